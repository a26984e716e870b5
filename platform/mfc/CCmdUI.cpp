/*
 * Keeps the item state an update handler sets, counting the calls.
 */
#include "platform/mfc/CCmdUI.h"

#include "platform/mfc/CCmdTarget.h"

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn ? TRUE : FALSE;
    ++m_nEnableCount;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!pTarget)
        return FALSE;
    if (pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr))
        return TRUE;
    if (bDisableIfNoHndler) {
        AFX_CMDHANDLERINFO query;
        // The non-null query makes this a question: no handler runs, and the answer becomes the
        // enabled state.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &query));
    }
    return FALSE;
}

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
    ++m_nSetCheckCount;
}

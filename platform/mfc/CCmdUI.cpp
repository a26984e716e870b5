#include "platform/mfc/CCmdUI.h"

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn ? TRUE : FALSE;
    ++m_nEnableCount;
}

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
    ++m_nSetCheckCount;
}

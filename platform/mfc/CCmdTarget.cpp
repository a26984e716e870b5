/*
 * Routes a command to the object's own handler table through a virtual call; the base has no
 * handlers.
 */
#include "platform/mfc/CCmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    return OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CCmdTarget::OnCommandMap(UINT, int, void*, void*) { return FALSE; }

/*
 * Controls how a child frame may be closed and in what order its windows go. OnCreate uses the
 * close flag once for the look of the menu item, while OnSysCommand checks it afresh for each
 * SC_CLOSE.
 */
#include "core/framework/VywMDIChildWnd.h"

#include "core/framework/FrameworkStrings.h"
#include "core/base/StringUtil.h"
#include "core/framework/VywMDIFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CView.h"
#include "platform/win32/MessageBox.h"

namespace Vy {

IMPLEMENT_DYNCREATE(VywMDIChildWnd, CMDIChildWnd)

VywMDIChildWnd::VywMDIChildWnd() = default;

VywMDIChildWnd::~VywMDIChildWnd() = default;

int VywMDIChildWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMDIChildWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // For a live Close item EnableCloseButton(true) must come before the window is created; a
    // later call changes only what OnSysCommand does.
    if (!m_bEnableCloseButton)
        if (CMenu* menu = GetSystemMenu(FALSE))
            menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return 0;
}

void VywMDIChildWnd::OnSysCommand(UINT nID, LPARAM lParam)
{
    if (nID == SC_CLOSE) {
        if (!m_bEnableCloseButton)
            return;
        if (VywMDIFrameWnd* frame = FindVywMainFrame(); frame && frame->IsCommandRunning()) {
            AfxMessageBox(LoadResourceString(IDS_CANNOT_CLOSE_COMMAND_RUNNING).c_str());
            return;
        }
    }
    CMDIChildWnd::OnSysCommand(nID, lParam);
}

BOOL VywMDIChildWnd::DestroyWindow()
{
    // The view goes first, while its parent frame still exists.
    if (CView* view = GetActiveView())
        view->DestroyWindow();
    return CMDIChildWnd::DestroyWindow();
}

} // namespace Vy

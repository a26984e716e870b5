/*
 * Holds the child frames in one vector in activation order, and takes the active child, the
 * z-order, the cascade order and the first target of commands from it. Children enter through
 * AddChild and leave through RemoveChild, both called by the child itself. The pointers are not
 * owned, so whichever side dies first breaks the link.
 */
#include "platform/mfc/CMDIFrameWnd.h"

#include "platform/mfc/CMDIChildWnd.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd()
{
    // A child may outlive the frame; with a null pointer its destructor skips RemoveChild.
    for (CMDIChildWnd* child : m_children)
        child->m_pMDIFrame = nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    if (pbMaximized)
        *pbMaximized = FALSE;
    return m_children.empty() ? nullptr : m_children.back();
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    auto it = std::find(m_children.begin(), m_children.end(), pWndActivate);
    if (it == m_children.end())
        return;
    CMDIChildWnd* child = *it;
    // Activating A in the order A, B, C gives B, C, A: the others keep their order. The child is
    // told last, when MDIGetActive already returns it.
    m_children.erase(it);
    m_children.push_back(child);
    child->OnChildActivate();
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const { return {m_children.rbegin(), m_children.rend()}; }

void CMDIFrameWnd::TileChildren(const std::vector<CMDIChildWnd*>& children, bool vertical)
{
    std::vector<CMDIChildWnd*> ours;
    for (CMDIChildWnd* child : children)
        if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
            ours.push_back(child);
    if (ours.empty())
        return;
    CRect client;
    GetClientRect(&client);
    const int count = static_cast<int>(ours.size());
    for (int i = 0; i < count; ++i) {
        if (vertical) {
            // Both edges are computed from the full width, so rounding leaves no gaps: width 100
            // with three children gives edges 0, 33, 66 and 100.
            const int left = client.Width() * i / count;
            const int right = client.Width() * (i + 1) / count;
            ours[static_cast<size_t>(i)]->MoveWindow(left, 0, right - left, client.Height());
        } else {
            const int top = client.Height() * i / count;
            const int bottom = client.Height() * (i + 1) / count;
            ours[static_cast<size_t>(i)]->MoveWindow(0, top, client.Width(), bottom - top);
        }
    }
}

void CMDIFrameWnd::MDICascade()
{
    CRect client;
    GetClientRect(&client);
    int offset = 0;
    for (CMDIChildWnd* child : m_children) {   // bottom first
        child->MoveWindow(offset, offset, client.Width() * 2 / 3, client.Height() * 2 / 3);
        offset += 24;
    }
}

void CMDIFrameWnd::MDIMaximize(CWnd* pWnd)
{
    if (std::find(m_children.begin(), m_children.end(), pWnd) == m_children.end())
        return;
    CRect client;
    GetClientRect(&client);
    pWnd->MoveWindow(0, 0, client.Width(), client.Height());
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CMDIChildWnd* active = MDIGetActive(); active && active->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    // Erasing first keeps a child in the list once; adding it again only makes it active.
    std::erase(m_children, child);
    m_children.push_back(child);
}

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child) { std::erase(m_children, child); }

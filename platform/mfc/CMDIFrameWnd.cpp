#include "platform/mfc/CMDIFrameWnd.h"

#include "platform/mfc/CMDIChildWnd.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd()
{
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
    m_children.erase(it);
    m_children.push_back(child);
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    std::erase(m_children, child);
    m_children.push_back(child);
}

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child) { std::erase(m_children, child); }

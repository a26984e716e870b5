/*
 * Models a trackbar that turns keys and mouse drags into positions and reports them to its parent
 * as scroll messages. Input handlers store m_nPos first and call Notify afterwards, so a parent
 * handler that asks for the position gets the new one. Positions pass through Clamp or come from
 * the range itself, which relies on m_nMin <= m_nMax. SetPos and the range setters change the
 * position without notifying.
 */
#include "platform/mfc/CSliderCtrl.h"

#include "platform/mfc/CDialog.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/DialogTemplate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

namespace {

// The initialiser runs during static initialisation and registers the factory for this window
// class name.
[[maybe_unused]] const bool g_registered = [] {
    RegisterControlClass(L"msctls_trackbar32", [] { return std::make_unique<CSliderCtrl>(); });
    return true;
}();

} // namespace

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"msctls_trackbar32", L"", dwStyle, rect, pParentWnd, nID);
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const
{
    nMin = m_nMin;
    nMax = m_nMax;
}

// A minimum above the maximum collapses the range onto nMax: SetRange(10, 5) gives 5..5. That
// keeps std::clamp's bounds in order before the position is fitted in.
void CSliderCtrl::SetRange(int nMin, int nMax, BOOL)
{
    m_nMin = std::min(nMin, nMax);
    m_nMax = nMax;
    m_nPos = Clamp(m_nPos);
}

void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw) { SetRange(nMin, m_nMax, bRedraw); }
void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw) { SetRange(std::min(m_nMin, nMax), nMax, bRedraw); }

void CSliderCtrl::SetPos(int nPos) { m_nPos = Clamp(nPos); }

int CSliderCtrl::SetLineSize(int nSize)
{
    const int old = m_nLineSize;
    m_nLineSize = std::max(nSize, 1);
    return old;
}

// A stored size of 0 means automatic: a fifth of the range, but at least 1. The range 0..100 gives
// 20, and 0..3 gives 1.
int CSliderCtrl::GetPageSize() const
{
    if (m_nPageSize > 0)
        return m_nPageSize;
    return static_cast<int>(std::max<long long>((static_cast<long long>(m_nMax) - m_nMin) / 5, 1));
}

int CSliderCtrl::SetPageSize(int nSize)
{
    // Reports the size in effect, so an automatic size comes back as its computed value, not as 0.
    const int old = GetPageSize();
    m_nPageSize = std::max(nSize, 0);
    return old;
}

int CSliderCtrl::Clamp(int nPos) const { return std::clamp(nPos, m_nMin, m_nMax); }

void CSliderCtrl::Notify(UINT code)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    const UINT message = (GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // The high word carries only the low 16 bits of the position: 70000 arrives as 4464. A handler
    // needing the full value must call GetPos.
    const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(m_nPos)) << 16) | code;
    parent->SendMessage(message, wParam, reinterpret_cast<LPARAM>(m_hWnd));
}

// Sends a drag's closing sequence in one go, so a parent reacts as it would to the mouse.
void CSliderCtrl::DragTo(int nPos)
{
    m_nPos = Clamp(nPos);
    Notify(TB_THUMBTRACK);
    Notify(TB_THUMBPOSITION);
    Notify(TB_ENDTRACK);
}

// Maps the channel, the client length less a margin at both ends, linearly onto the range. With
// 0..100 and a channel of 200, a point 50 past the margin gives 25. Without room for a channel the
// result is the minimum.
int CSliderCtrl::PositionFromPoint(CPoint point) const
{
    CRect client;
    GetClientRect(&client);
    const bool vertical = (GetStyle() & TBS_VERT) != 0;
    const int length = (vertical ? client.Height() : client.Width()) - 2 * kChannelMargin;
    if (length <= 0)
        return m_nMin;
    const int along = std::clamp((vertical ? point.y : point.x) - kChannelMargin, 0, length);
    // Subtracting as double avoids int overflow for very wide ranges.
    const double span = static_cast<double>(m_nMax) - m_nMin;
    return Clamp(static_cast<int>(std::lround(m_nMin + span * along / length)));
}

void CSliderCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (!IsWindowEnabled())
        return;
    // The sum is made in 64 bits and clamped before narrowing, so a large step near the int limits
    // cannot overflow.
    const auto step = [this](long long delta) {
        return Clamp(static_cast<int>(std::clamp<long long>(m_nPos + delta, m_nMin, m_nMax)));
    };
    UINT code = 0;
    int pos = m_nPos;
    switch (static_cast<int>(nChar)) {
    case VK_LEFT:
    case VK_UP:
        code = TB_LINEUP;
        pos = step(-m_nLineSize);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        code = TB_LINEDOWN;
        pos = step(m_nLineSize);
        break;
    case VK_PRIOR:
        code = TB_PAGEUP;
        pos = step(-GetPageSize());
        break;
    case VK_NEXT:
        code = TB_PAGEDOWN;
        pos = step(GetPageSize());
        break;
    case VK_HOME:
        code = TB_TOP;
        pos = m_nMin;
        break;
    case VK_END:
        code = TB_BOTTOM;
        pos = m_nMax;
        break;
    default:
        // Other keys leave the position alone and send nothing.
        return;
    }
    m_nPos = pos;
    // Sent even when the position was already at the end and did not change.
    Notify(code);
    Notify(TB_ENDTRACK);
}

void CSliderCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    SetFocus();
    // With the capture, moves and the button release arrive even outside the window;
    // PositionFromPoint limits such points to the channel.
    SetCapture();
    m_bTracking = true;
    m_nPos = PositionFromPoint(point);
    Notify(TB_THUMBTRACK);
}

void CSliderCtrl::OnMouseMove(UINT, CPoint point)
{
    if (!m_bTracking)
        return;
    const int pos = PositionFromPoint(point);
    // Moves that round to the same position are not reported again.
    if (pos == m_nPos)
        return;
    m_nPos = pos;
    Notify(TB_THUMBTRACK);
}

void CSliderCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (!m_bTracking)
        return;
    // Cleared before the parent is notified, so mouse moves handled during those calls no longer
    // drag.
    m_bTracking = false;
    ::ReleaseCapture();
    m_nPos = PositionFromPoint(point);
    Notify(TB_THUMBPOSITION);
    Notify(TB_ENDTRACK);
}

// Copies the position out when saving and in when loading. Loading goes through SetPos, so the
// slider clamps the value while the caller's variable keeps it unchanged.
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    pDX->PrepareCtrl(nIDC);
    // The cast gives null both for a missing control and for one of another class, so both end in
    // the exception.
    auto* slider = dynamic_cast<CSliderCtrl*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    if (!slider)
        throw std::logic_error("DDX_Slider: control " + std::to_string(nIDC) + " is no trackbar");
    if (pDX->m_bSaveAndValidate)
        value = slider->GetPos();
    else
        slider->SetPos(value);
}

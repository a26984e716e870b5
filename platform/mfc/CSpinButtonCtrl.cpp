/*
 * Implements the stepping of an up-down control and the hand-over of arrow keys from its buddy
 * window. Clicks, keys and Up()/Down() meet in Step, which asks the parent, moves the position,
 * updates the buddy and then reports the scroll. SetBuddy enters the buddy's handle in a
 * process-wide table under a mutex, TakeBuddyKey looks up a key's window there, and destroying the
 * window or the object takes the entries out again.
 */
#include "platform/mfc/CSpinButtonCtrl.h"

#include "platform/mfc/DialogTemplate.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <string>

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {

[[maybe_unused]] const bool g_registered = [] {
    RegisterControlClass(L"msctls_updown32", [] { return std::make_unique<CSpinButtonCtrl>(); });
    return true;
}();

// Which up-down control each buddy window belongs to, for its arrow keys.
struct BuddyTable {
    std::mutex mutex;
    std::unordered_map<HWND, CSpinButtonCtrl*> spins;
};

BuddyTable& Buddies()
{
    static BuddyTable table;
    return table;
}

// Takes the table's lock itself, so a caller must not hold that mutex, which is not recursive.
void ForgetBuddiesOf(const CSpinButtonCtrl* spin)
{
    BuddyTable& table = Buddies();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.spins, [spin](const auto& entry) { return entry.second == spin; });
}

} // namespace

CSpinButtonCtrl::~CSpinButtonCtrl() { ForgetBuddiesOf(this); }

void CSpinButtonCtrl::OnDestroy()
{
    ForgetBuddiesOf(this);
    CWnd::OnDestroy();
}

bool CSpinButtonCtrl::TakeBuddyKey(HWND hWnd, UINT nChar)
{
    const int key = static_cast<int>(nChar);
    if (!hWnd || (key != VK_UP && key != VK_DOWN))
        return false;
    CSpinButtonCtrl* spin = nullptr;
    {
        BuddyTable& table = Buddies();
        std::lock_guard lock(table.mutex);
        const auto it = table.spins.find(hWnd);
        if (it == table.spins.end())
            return false;
        spin = it->second;
    }
    // The buddy must still be this window (a window made later may have
    // been given the handle of a destroyed buddy).
    if (!spin->m_hWnd || !(spin->GetStyle() & UDS_ARROWKEYS) || !spin->m_pBuddy || spin->m_pBuddy->m_hWnd != hWnd)
        return false;
    // The lock is already released here: Step sends messages, and a handler that calls SetBuddy
    // locks the same mutex.
    if (key == VK_UP)
        spin->Up();
    else
        spin->Down();
    return true;
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"msctls_updown32", L"", dwStyle, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    m_nLower = nLower;
    m_nUpper = nUpper;
    // The bounds must be stored first, as Clamp reads them.
    m_nPos = Clamp(m_nPos);
}

void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const
{
    nLower = m_nLower;
    nUpper = m_nUpper;
}

int CSpinButtonCtrl::Clamp(int nPos) const
{
    // The bounds may be stored in either order, but std::clamp needs the lower one first.
    return std::clamp(nPos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
}

int CSpinButtonCtrl::SetPos32(int nPos)
{
    const int old = m_nPos;
    m_nPos = Clamp(nPos);
    return old;
}

int CSpinButtonCtrl::GetPos32(BOOL* lpbError) const
{
    if (lpbError)
        *lpbError = FALSE;
    return m_nPos;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    CWnd* old = m_pBuddy;
    m_pBuddy = pWndBuddy;
    ForgetBuddiesOf(this);
    // A buddy without a window yet gets no entry, so its keys are not taken until SetBuddy is
    // called again.
    if (pWndBuddy && pWndBuddy->m_hWnd) {
        BuddyTable& table = Buddies();
        std::lock_guard lock(table.mutex);
        table.spins[pWndBuddy->m_hWnd] = this;
    }
    return old;
}

void CSpinButtonCtrl::Step(int direction)
{
    if (!IsWindowEnabled())
        return;
    // One step toward the upper value (up) or the lower one (down).
    const int delta = (m_nUpper >= m_nLower ? 1 : -1) * direction;
    NMUPDOWN change;
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = m_nPos;
    change.iDelta = delta;
    if (NotifyParent(change.hdr) != 0)
        return;   // refused
    const long long low = std::min(m_nLower, m_nUpper);
    const long long high = std::max(m_nLower, m_nUpper);
    // The parent may have changed iDelta, so the sum is made in 64 bits and cannot overflow. In
    // the default range of 100 down to 0, Up from 50 gives 49; Up from 0 gives -1, which wraps to
    // 100 or is dropped.
    long long next = static_cast<long long>(m_nPos) + change.iDelta;
    if (next < low || next > high) {
        if (!(GetStyle() & UDS_WRAP))
            return;
        next = next < low ? high : low;
    }
    m_nPos = static_cast<int>(next);
    if ((GetStyle() & UDS_SETBUDDYINT) && m_pBuddy)
        m_pBuddy->SetWindowText(std::to_wstring(m_nPos).c_str());
    if (CWnd* parent = GetParent()) {
        const UINT message = (GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        // Position 70000 travels as 4464, its low 16 bits.
        const WPARAM position = static_cast<WPARAM>(static_cast<WORD>(m_nPos)) << 16;
        parent->SendMessage(message, position | SB_THUMBPOSITION, reinterpret_cast<LPARAM>(m_hWnd));
        parent->SendMessage(message, position | SB_ENDSCROLL, reinterpret_cast<LPARAM>(m_hWnd));
    }
}

void CSpinButtonCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    const bool horizontal = (GetStyle() & UDS_HORZ) != 0;
    const int key = static_cast<int>(nChar);
    if (key == (horizontal ? VK_RIGHT : VK_UP))
        Up();
    else if (key == (horizontal ? VK_LEFT : VK_DOWN))
        Down();
}

void CSpinButtonCtrl::OnLButtonDown(UINT, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // In a vertical control 21 pixels high, y 0 to 9 steps up and the rest down.
    if (GetStyle() & UDS_HORZ)
        Step(point.x >= client.Width() / 2 ? +1 : -1);
    else
        Step(point.y < client.Height() / 2 ? +1 : -1);
}

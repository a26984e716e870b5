// CSpinButtonCtrl: an up-down control with a 32-bit range and position.
//
// A press of its upper (or, for UDS_HORZ, right) half, the Up (Right) key
// or Up() moves the position one step toward the range's second value,
// the lower half, Down (Left) or Down() one step back toward the first:
// the parent first gets UDN_DELTAPOS (WM_NOTIFY, NMUPDOWN: the position and
// the step) and may refuse it with a non-zero answer; then the position
// changes (kept within the range, or wrapped with UDS_WRAP), the buddy shows
// it when UDS_SETBUDDYINT is set, and the parent gets WM_VSCROLL (WM_HSCROLL
// for UDS_HORZ) with SB_THUMBPOSITION and the position's low 16 bits, then
// SB_ENDSCROLL. At an end without wrapping nothing moves and nothing is
// sent after UDN_DELTAPOS. SetPos32 and SetRange32 tell nobody.
//
// With UDS_ARROWKEYS the Up and Down keys pressed in the buddy window are
// the control's steps (Up() and Down()) and do not reach the buddy, as the
// control takes them from the buddy's messages (WM_KEYDOWN); other keys go
// on to the buddy.
//
// Registered for dialog templates as "msctls_updown32". One thread at a
// time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CWnd.h"

// Up-down styles.
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);

struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)

public:
    ~CSpinButtonCtrl() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetRange32(int nLower, int nUpper);
    void GetRange32(int& nLower, int& nUpper) const;
    // Kept within the range; the previous position.
    int SetPos32(int nPos);
    // lpbError: FALSE (the position is the control's own).
    int GetPos32(BOOL* lpbError = nullptr) const;
    // The previous buddy.
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const { return m_pBuddy; }

    // One step as the user makes it (see above).
    void Up() { Step(+1); }
    void Down() { Step(-1); }

    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnDestroy() override;

    // A key pressed in a window (its WM_KEYDOWN, before the window's own
    // handling): true when an up-down control with UDS_ARROWKEYS whose buddy
    // it is took it as a step.
    static bool TakeBuddyKey(HWND hWnd, UINT nChar);

private:
    int Clamp(int nPos) const;
    void Step(int direction);

    int m_nLower = 100;   // the system's default range runs from 100 down to 0
    int m_nUpper = 0;
    int m_nPos = 0;
    CWnd* m_pBuddy = nullptr;
};

// CSliderCtrl: a trackbar with a 32-bit range and position.
//
// The position is kept within the range. The user moves it with the keys
// (arrows by the line size 1, Page Up/Down by the page size, a fifth of the
// range unless set, Home/End to the ends) or the mouse (the thumb follows a
// press and a drag along the channel); each move tells the parent with
// WM_HSCROLL (WM_VSCROLL for TBS_VERT): the trackbar code in the low word,
// the position in the high word (its low 16 bits: read GetPos for the
// 32-bit value), the control in lParam; a key or a release ends with
// TB_ENDTRACK. SetPos, SetRange and friends tell nobody.
//
// Fixed metrics: the channel runs from kChannelMargin pixels after the
// client's start to kChannelMargin before its end; a point on it maps
// linearly (rounded) onto the range.
//
// Registered for dialog templates as "msctls_trackbar32". One thread at a
// time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CWnd.h"

class CDataExchange;

// Trackbar styles.
inline constexpr DWORD TBS_HORZ = 0x0000;
inline constexpr DWORD TBS_VERT = 0x0002;
inline constexpr DWORD TBS_TOP = 0x0004;
inline constexpr DWORD TBS_NOTICKS = 0x0010;

// Trackbar codes of WM_HSCROLL / WM_VSCROLL.
inline constexpr UINT TB_LINEUP = 0;
inline constexpr UINT TB_LINEDOWN = 1;
inline constexpr UINT TB_PAGEUP = 2;
inline constexpr UINT TB_PAGEDOWN = 3;
inline constexpr UINT TB_THUMBPOSITION = 4;
inline constexpr UINT TB_THUMBTRACK = 5;
inline constexpr UINT TB_TOP = 6;
inline constexpr UINT TB_BOTTOM = 7;
inline constexpr UINT TB_ENDTRACK = 8;

class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)

public:
    static constexpr int kChannelMargin = 8;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void GetRange(int& nMin, int& nMax) const;
    // A minimum above the maximum is taken as the maximum; the position
    // follows into the new range.
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    int GetPos() const { return m_nPos; }
    void SetPos(int nPos);
    int GetLineSize() const { return m_nLineSize; }
    int SetLineSize(int nSize);
    // The page size (0: a fifth of the range, at least 1).
    int GetPageSize() const;
    int SetPageSize(int nSize);

    // The user drags the thumb to a position (the mouse, as the tests drive
    // it): TB_THUMBTRACK, TB_THUMBPOSITION and TB_ENDTRACK.
    void DragTo(int nPos);
    // The channel position of a client point (see the metrics above).
    int PositionFromPoint(CPoint point) const;

    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

private:
    int Clamp(int nPos) const;
    void Notify(UINT code);

    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos = 0;
    int m_nLineSize = 1;
    int m_nPageSize = 0;
    bool m_bTracking = false;
};

// The trackbar's position as a dialog member (both directions);
// std::logic_error when the control is no trackbar.
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);

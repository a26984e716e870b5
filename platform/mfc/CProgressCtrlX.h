// CProgressCtrlX: the enhanced progress bar control (a smooth bar with a
// gradient, an optional percentage text and a "snake" mode for work of
// unknown length), headless.
//
// The control keeps the state that its owner sets (range, position, step,
// text format, snake, colours and borders) and draws nothing; the progress
// dialog reads the state back to present it through the user-interface back
// end. In snake mode StepIt moves the snake and wraps from the upper end of
// the range back to the lower one; otherwise StepIt stops at the upper end.
// Used by the thread that owns the dialog; nothing throws.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/WinTypes.h"

// Text styles of SetTextFormat.
inline constexpr DWORD PBS_SHOW_PERCENT = 0x0100;
inline constexpr DWORD PBS_SHOW_POSITION = 0x0200;

class CProgressCtrlX : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrlX)

public:
    CProgressCtrlX();
    ~CProgressCtrlX() override;

    // The range; a lower end above the upper one is swapped. The position is
    // clamped into the new range.
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    // The old position; the new one is clamped into the range.
    int SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    // The old step.
    int SetStep(int nStep);
    // Advances by the step and returns the old position (see above).
    int StepIt();

    // fmt: a printf format of one int (the percentage with PBS_SHOW_PERCENT,
    // the position with PBS_SHOW_POSITION); empty or null: no text.
    void SetTextFormat(LPCTSTR fmt, DWORD style);
    // The text the bar shows now (empty without a format).
    CString GetText() const;
    // The whole percentage of the position in the range (0 for an empty range).
    int GetPercent() const;

    void SetSnake(BOOL bSnake) { m_bSnake = bSnake != FALSE; }
    BOOL GetSnake() const { return m_bSnake ? TRUE : FALSE; }
    // The snake's tail in per cent of the bar.
    void SetSnakeTail(int nTailSize) { m_nSnakeTail = nTailSize; }
    int GetSnakeTail() const { return m_nSnakeTail; }
    void SetRubberBar(BOOL bRubber) { m_bRubberBar = bRubber != FALSE; }
    BOOL GetRubberBar() const { return m_bRubberBar ? TRUE : FALSE; }
    void SetBorders(const CRect& borders) { m_borders = borders; }
    const CRect& GetBorders() const { return m_borders; }
    void SetBkColor(COLORREF color) { m_bkColor = color; }
    COLORREF GetBkColor() const { return m_bkColor; }
    void SetGradientColors(COLORREF start, COLORREF end);
    void GetGradientColors(COLORREF& start, COLORREF& end) const;

private:
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    int m_nStep = 10;
    CString m_strFormat;
    DWORD m_dwTextStyle = 0;
    bool m_bSnake = false;
    int m_nSnakeTail = 0;
    bool m_bRubberBar = false;
    CRect m_borders;
    COLORREF m_bkColor = 0;
    COLORREF m_gradientStart = 0;
    COLORREF m_gradientEnd = 0;
};

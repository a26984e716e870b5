/*
 * Holds a progress bar's state and computes the percentage and text from it on request. Changes to
 * the range or position keep m_nLower <= m_nPos <= m_nUpper, which std::clamp and GetPercent rely
 * on. Sums and differences that could leave the int range are done in 64 bits.
 */
#include "platform/mfc/CProgressCtrlX.h"

#include <algorithm>
#include <string>

IMPLEMENT_DYNAMIC(CProgressCtrlX, CWnd)

CProgressCtrlX::CProgressCtrlX() = default;

CProgressCtrlX::~CProgressCtrlX() = default;

void CProgressCtrlX::SetRange32(int nLower, int nUpper)
{
    m_nLower = std::min(nLower, nUpper);
    m_nUpper = std::max(nLower, nUpper);
    m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
}

void CProgressCtrlX::GetRange(int& nLower, int& nUpper) const
{
    nLower = m_nLower;
    nUpper = m_nUpper;
}

int CProgressCtrlX::SetPos(int nPos)
{
    const int old = m_nPos;
    m_nPos = std::clamp(nPos, m_nLower, m_nUpper);
    return old;
}

int CProgressCtrlX::SetStep(int nStep)
{
    const int old = m_nStep;
    m_nStep = nStep;
    return old;
}

int CProgressCtrlX::StepIt()
{
    const int old = m_nPos;
    // In 64 bits: a step near the int limits must not overflow.
    const long long next = static_cast<long long>(m_nPos) + m_nStep;
    // The wrap needs a step past the end, so the full bar is seen first: in 0..100 with step 10,
    // 90 goes to 100 and the next step to 0. A negative step never wraps; it stops at the lower
    // end.
    if (m_bSnake && next > m_nUpper)
        m_nPos = m_nLower;
    else
        m_nPos = static_cast<int>(std::clamp<long long>(next, m_nLower, m_nUpper));
    return old;
}

void CProgressCtrlX::SetTextFormat(LPCTSTR fmt, DWORD style)
{
    m_strFormat = fmt ? fmt : L"";
    m_dwTextStyle = style;
}

// Rounds down: position 2 in 0..3 gives 200 / 3 = 66.
int CProgressCtrlX::GetPercent() const
{
    const long long span = static_cast<long long>(m_nUpper) - m_nLower;
    if (span <= 0)
        return 0;
    return static_cast<int>((static_cast<long long>(m_nPos) - m_nLower) * 100 / span);
}

CString CProgressCtrlX::GetText() const
{
    // A format alone shows nothing; one of the two style bits must be set as well.
    if (m_strFormat.IsEmpty() || (m_dwTextStyle & (PBS_SHOW_PERCENT | PBS_SHOW_POSITION)) == 0)
        return CString();
    // The percentage wins when both bits are set.
    const int value = (m_dwTextStyle & PBS_SHOW_PERCENT) ? GetPercent() : m_nPos;
    // The format is expanded here rather than handed to a printf: only %d
    // (the value) and %% are understood, anything else is copied as it is.
    const std::wstring format = m_strFormat.GetString();
    std::wstring text;
    for (size_t i = 0; i < format.size(); ++i) {
        // With the value 42, "%d%%" becomes "42%". A single % at the end has no partner and is
        // copied.
        if (format[i] == L'%' && i + 1 < format.size()) {
            if (format[i + 1] == L'd') {
                text += std::to_wstring(value);
                ++i;
                continue;
            }
            if (format[i + 1] == L'%') {
                text += L'%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return CString(text);
}

void CProgressCtrlX::SetGradientColors(COLORREF start, COLORREF end)
{
    m_gradientStart = start;
    m_gradientEnd = end;
}

void CProgressCtrlX::GetGradientColors(COLORREF& start, COLORREF& end) const
{
    start = m_gradientStart;
    end = m_gradientEnd;
}

#pragma once
// CalcVolumeDialog: asks for one number within an inclusive range and
// remembers the last confirmed number per dialog title (registry section
// "CalcVolumeDialog", the title as value name, a REG_BINARY double of exactly
// 8 bytes; another size is ignored). The label shows the range after the
// caller's text ("Z" over 12..85 reads "Z[12.000000～85.000000]"). On opening,
// the remembered value (else 0) is clamped to the range; an answer outside the
// range gets the standard validation message and the dialog asks again. An
// answer that reads as an end of the range as the dialog shows it (the
// label's six decimals, the field's and the message's 15 digits) is that end,
// so that the proposed value, an end clamped to, and the ends as named are
// accepted, though their texts may read back a little outside. OK saves the
// value, Cancel saves nothing. User-interface thread only.

#include "platform/mfc/CDialog.h"
#include "platform/opennurbs/ON_Interval.h"

class CalcVolumeDialog : public CDialog
{
public:
    enum { IDD = 23360 };
    static constexpr int IDC_VALUE = 1204;
    static constexpr int IDC_LABEL = 1205;

    CalcVolumeDialog(const wchar_t* title, const wchar_t* label, const ON_Interval& range, CWnd* parent = nullptr);
    ~CalcVolumeDialog() override;

    CString m_strTitle;
    CString m_strLabel;
    ON_Interval m_range;
    double m_dValue = 0.0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

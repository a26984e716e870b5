// DicomHeaderEditDialog: lets the user check and correct the voxel spacing
// read from a DICOM series before its import goes on.
//
// The caller sets the pixel spacing (x, y), the slice pitch z, whether z may
// be edited and a description of the series, calls DoModal and on IDOK reads
// the three values back. OK refuses a text that is not a number and a z
// pitch outside [0.001, 1000] (through the data exchange), and a pixel
// spacing of 0 or less with "PixelSpacingには正の値を指定してください"; the dialog
// then stays open. Cancel leaves the caller's values. User-interface thread
// only.
#pragma once

#include "platform/mfc/CDialog.h"

class DicomHeaderEditDialog : public CDialog
{
public:
    enum { IDD = 133 };
    static constexpr int IDC_DESCRIPTION = 133;
    static constexpr int IDC_SPACING_X = 1005;
    static constexpr int IDC_SPACING_Y = 1006;
    static constexpr int IDC_PITCH_Z = 1009;

    explicit DicomHeaderEditDialog(CWnd* parent = nullptr);

    double m_dPixelSpacingX = 0.0;
    double m_dPixelSpacingY = 0.0;
    double m_dPitchZ = 0.0;
    bool m_bZEditable = false;
    CString m_strDescription;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

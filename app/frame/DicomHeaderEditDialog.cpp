/*
 * Builds the dialog's controls in code, moves the spacing values between them and the members by
 * data exchange, and checks them on OK.
 */
#include "app/frame/DicomHeaderEditDialog.h"

#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

DicomHeaderEditDialog::DicomHeaderEditDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"DICOMヘッダ編集");
    AddControl(IDC_DESCRIPTION, L"");
    AddControl(IDC_SPACING_X, L"Pixel Spacing");
    AddControl(IDC_SPACING_Y, L"");
    AddControl(IDC_PITCH_Z, L"Z方向ピッチ");
}

BOOL DicomHeaderEditDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetControlReadOnly(IDC_DESCRIPTION);
    if (!m_bZEditable)
        EnableDlgItem(IDC_PITCH_Z, FALSE);
    return TRUE;
}

void DicomHeaderEditDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SPACING_X, m_dPixelSpacingX);
    DDX_Text(pDX, IDC_SPACING_Y, m_dPixelSpacingY);
    DDX_Text(pDX, IDC_PITCH_Z, m_dPitchZ);
    // Comes straight after its DDX_Text, since a range check applies to the control exchanged
    // last.
    DDV_MinMaxDouble(pDX, m_dPitchZ, 0.001, 1000.0);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
}

void DicomHeaderEditDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The negated comparisons also refuse NaN, which a test for <= 0 would let through.
    if (!(m_dPixelSpacingX > 0.0) || !(m_dPixelSpacingY > 0.0)) {
        AfxMessageBox(L"PixelSpacingには正の値を指定してください", MB_OK);
        return;
    }
    // Closes directly, as the exchange above has already filled the members.
    EndDialog(IDOK);
}

/*
 * Gives the option dialogs their controls, their checks and, for some, their stored values.
 * Constructors add the controls; OnInitDialog then brings in stored values or members the caller
 * set between construction and DoModal. DoDataExchange moves values between controls and members
 * in both directions and checks them on the way back. The OnOK overrides run that exchange first
 * and stop when it fails, so refused input is neither saved nor closes the dialog. Units travel
 * outside the exchange, as list text matched against the unit table.
 */
#include "app/frame/OptionDialogs.h"

#include "app/frame/UnitTable.h"
#include "core/base/RegistryUtil.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <cmath>

namespace {

const std::vector<std::wstring> kCheckChoices = {L"いいえ", L"はい"};

// The selected unit of a unit list; the previous unit when none is selected
// (a caller's unit that is not in the table selects nothing).
void TakeSelectedUnit(const CDialog& dialog, int nIDC, std::wstring& unit)
{
    CString selected;
    dialog.GetDlgItemText(nIDC, selected);
    if (!selected.IsEmpty())
        unit = selected.GetString();
}

// A remembered BOOL as the check box takes it: any value but 0 is on (a
// store written elsewhere may hold another one than 1).
BOOL AsSwitch(int32_t stored)
{
    // Needed because MFC check boxes know a third state: a stored 2 would show as indeterminate,
    // while here it becomes TRUE.
    return stored != 0 ? TRUE : FALSE;
}

// Shows the unit in the list, or nothing when it is not a table row.
void SelectUnit(CDialog& dialog, int nIDC, const std::wstring& unit)
{
    const std::vector<std::wstring> names = GetUnitNames();
    const bool known = std::find(names.begin(), names.end(), unit) != names.end();
    dialog.SetDlgItemText(nIDC, known ? unit.c_str() : L"");
}

} // namespace

// --- ReportDialog ---------------------------------------------------------

ReportDialog::ReportDialog(CWnd* parent) : ModelessWaitDialog(IDD, parent)
{
    SetWindowText(L"レポート");
    AddControl(IDC_REPORT, L"レポート");
    SetControlReadOnly(IDC_REPORT);
}

INT_PTR ReportDialog::DoModal()
{
    return DoModelessWait();
}

void ReportDialog::DoDataExchange(CDataExchange* pDX)
{
    ModelessWaitDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_REPORT, m_strReport);
}

// --- ToleranceDialog ------------------------------------------------------

ToleranceDialog::ToleranceDialog(double tolerance, const ON_Interval& allowed, const wchar_t* section, CWnd* parent)
    : RememberedValueDialog<double>({IDD, L"トレランス設定", L"トレランス (mm)", IDC_TOLERANCE,
                                     section ? section : L"ToleranceDialog", L"TOLERANCE", tolerance,
                                     Bounds{allowed[0], allowed[1]}},
                                    parent)
    , m_allowed(allowed)
    , m_strSection(section ? section : L"ToleranceDialog")
{}

// --- TransformDialog ------------------------------------------------------

TransformDialog::TransformDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"アフィン変換");
    const wchar_t* const axes[3] = {L"スケーリング X", L"スケーリング Y", L"スケーリング Z"};
    for (int i = 0; i < 3; ++i)
        AddControl(IDC_SCALE[i], axes[i]);
}

void TransformDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 3; ++i) {
        DDX_Text(pDX, IDC_SCALE[i], m_dScale[i]);
        // The reciprocal is tested rather than the factor: 0 gives infinity, and so does 1e-310,
        // whose reciprocal exceeds the range of a double, while -1 passes. Without
        // m_bSaveAndValidate the members are only being shown, so no message appears.
        if (pDX->m_bSaveAndValidate && !std::isfinite(1.0 / m_dScale[i])) {
            AfxMessageBox(kZeroFactorText, MB_ICONEXCLAMATION);
            pDX->Fail();
        }
    }
}

// --- CreateMeshNormalDialog -----------------------------------------------

CreateMeshNormalDialog::CreateMeshNormalDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"法線作成パラメータ");
    AddControl(IDC_ANGLE, L"法線をマージする角度トレランス(度)\n0のときマージを行いません\n負のとき角度に関係なくマージします");
}

void CreateMeshNormalDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ANGLE, m_dCreaseAngle);
    // The range reaches below 0 because a negative angle has its own meaning, merging whatever the
    // angle, while 0 means no merging.
    DDV_MinMaxDouble(pDX, m_dCreaseAngle, -1.0, 180.0);
}

// --- CTessellateOptionDialog ----------------------------------------------

namespace {
constexpr const wchar_t* kTessellateSection = L"TessellateOptionDialog";
}

CTessellateOptionDialog::CTessellateOptionDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"テセレートオプション");
    AddControl(IDC_DIST_TOL, L"距離トレランス(mm)");
    AddControl(IDC_CREASE_ANGLE, L"法線マージ角度トレランス(degree)");
    AddControl(IDC_CIRCLE_DIV_TOL, L"円の最小分割頂点数");
    AddControl(IDC_RECREATE_UV, L"UVカーブを再作成する", kCheckChoices);
}

void CTessellateOptionDialog::GetValues(double& distTol, double& creaseAngle, double& circleDivTol,
                                        bool& recreateUV) const
{
    distTol = m_dDistTol;
    // The dialog and the registry hold degrees; only this output is in radians, so 15 becomes
    // about 0.2618.
    creaseAngle = m_dCreaseAngle * 3.141592653589793 / 180.0;
    circleDivTol = m_dCircleDivTol;
    recreateUV = m_bReCreateUV != FALSE;
}

void CTessellateOptionDialog::OnDefaults()
{
    // These values repeat the member initialisers of the class, so a changed default has to be
    // changed in both places.
    m_dDistTol = 0.01;
    m_dCreaseAngle = 15.0;
    m_dCircleDivTol = 8.0;
    m_bReCreateUV = FALSE;
    // Pushes the members out to the controls; without it the old entries would stay visible and OK
    // would read them back over the defaults.
    UpdateData(FALSE);
}

BOOL CTessellateOptionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    double value = 0.0;
    // Each value is loaded on its own: one that cannot be loaded leaves its member as the caller
    // or the initialiser set it, while the others still take effect.
    if (Vy::RegistryUtil::Load(kTessellateSection, L"DistTol", value))
        m_dDistTol = value;
    if (Vy::RegistryUtil::Load(kTessellateSection, L"CreaseAngle", value))
        m_dCreaseAngle = value;
    if (Vy::RegistryUtil::Load(kTessellateSection, L"CircleDivTol", value))
        m_dCircleDivTol = value;
    int32_t flag = 0;
    if (Vy::RegistryUtil::Load(kTessellateSection, L"RECREATE_UV", flag))
        m_bReCreateUV = AsSwitch(flag);
    // The base class has already filled the controls from the members, so they are filled again
    // now that the loads may have changed them.
    UpdateData(FALSE);
    return TRUE;
}

void CTessellateOptionDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Each range check directly follows the exchange of its own control, as MFC requires, so that
    // a refused value puts the focus back on the right field.
    DDX_Text(pDX, IDC_DIST_TOL, m_dDistTol);
    DDV_MinMaxDouble(pDX, m_dDistTol, 1e-5, 1000.0);
    DDX_Text(pDX, IDC_CREASE_ANGLE, m_dCreaseAngle);
    DDV_MinMaxDouble(pDX, m_dCreaseAngle, 0.0, 180.0);
    DDX_Text(pDX, IDC_CIRCLE_DIV_TOL, m_dCircleDivTol);
    DDV_MinMaxDouble(pDX, m_dCircleDivTol, 3.0, 360.0);
    DDX_Check(pDX, IDC_RECREATE_UV, m_bReCreateUV);
}

void CTessellateOptionDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    Vy::RegistryUtil::Save(kTessellateSection, L"DistTol", m_dDistTol);
    Vy::RegistryUtil::Save(kTessellateSection, L"CreaseAngle", m_dCreaseAngle);
    Vy::RegistryUtil::Save(kTessellateSection, L"CircleDivTol", m_dCircleDivTol);
    // Stored as int32_t so that its size matches the four bytes that the Load in OnInitDialog
    // expects.
    Vy::RegistryUtil::Save(kTessellateSection, L"RECREATE_UV", int32_t{m_bReCreateUV});
    EndDialog(IDOK);
}

// --- AbaqusImportOptionDialog ---------------------------------------------

AbaqusImportOptionDialog::AbaqusImportOptionDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"ABAQUSインポートオプション");
    AddControl(IDC_UNIT, L"ファイルの単位系", GetUnitNames());
    AddControl(IDC_DIVISION, L"2次曲線の分割方法", {L"始点、通過点、終点を結ぶポリライン", L"始点、終点を結ぶ直線"});
    AddControl(IDC_KEEP_TOPOLOGY, L"ノードの節点番号によらず位相を同一に保つ", kCheckChoices);
}

BOOL AbaqusImportOptionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The unit is not part of DoDataExchange, so the base call above does not show it and it has
    // to be selected here.
    SelectUnit(*this, IDC_UNIT, m_strUnit);
    return TRUE;
}

void AbaqusImportOptionDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // DDX_Radio stores the zero-based position of the chosen entry, so the order of the texts in
    // the constructor fixes the meaning: 0 keeps the middle point, 1 drops it.
    DDX_Radio(pDX, IDC_DIVISION, m_nDivisionMode);
    DDX_Check(pDX, IDC_KEEP_TOPOLOGY, m_bKeepTopology);
}

void AbaqusImportOptionDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    TakeSelectedUnit(*this, IDC_UNIT, m_strUnit);
    EndDialog(IDOK);
}

// --- ExportRhinoOptionDialog ----------------------------------------------

ExportRhinoOptionDialog::ExportRhinoOptionDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"3DMエクスポートオプション");
    AddControl(IDC_VERSION, L"3dm(Rhino) ファイル出力バージョン", {L"Rhino V4.0", L"Rhino V3.0"});
}

BOOL ExportRhinoOptionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Replaces the constructor's title with the caller's, which is set only after construction.
    SetWindowText(m_strCaption.c_str());
    return TRUE;
}

void ExportRhinoOptionDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_VERSION, m_nVersion);
}

// --- UnitDialog -----------------------------------------------------------

UnitDialog::UnitDialog(CWnd* parent) : CDialog(IDD, parent)
{
    AddControl(IDC_UNIT, L"読み込むファイルの単位系を指定してください", GetUnitNames());
}

BOOL UnitDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption.c_str());
    SelectUnit(*this, IDC_UNIT, m_strUnit);
    return TRUE;
}

void UnitDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    TakeSelectedUnit(*this, IDC_UNIT, m_strUnit);
    EndDialog(IDOK);
}

// --- ExportSTLDialog ------------------------------------------------------

ExportSTLDialog::ExportSTLDialog(const wchar_t* defaultExtension, const wchar_t* fileName, DWORD flags,
                                 const wchar_t* filter, CWnd* parent)
    : CFileDialog(FALSE, defaultExtension, fileName, flags, filter, parent, 0, TRUE)
{
    AddControl(IDC_BINARY, L"バイナリ形式で出力する", kCheckChoices);
}

BOOL ExportSTLDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    int32_t stored = 0;
    // When nothing can be loaded, the caller's m_bBinary stands; the UpdateData below shows
    // whichever value won.
    if (Vy::RegistryUtil::Load(L"ExportSTLDialog", L"BinarySTL", stored))
        m_bBinary = AsSwitch(stored);
    UpdateData(FALSE);
    return TRUE;
}

void ExportSTLDialog::DoDataExchange(CDataExchange* pDX)
{
    CFileDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_BINARY, m_bBinary);
}

BOOL ExportSTLDialog::OnFileNameOK()
{
    if (!UpdateData(TRUE))
        return FALSE;
    // The choice is stored before the base class decides on the file name, so it is kept even if
    // the base refuses that name.
    Vy::RegistryUtil::Save(L"ExportSTLDialog", L"BinarySTL", int32_t{m_bBinary});
    return CFileDialog::OnFileNameOK();
}

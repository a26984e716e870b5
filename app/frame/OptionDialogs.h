#pragma once
// The small option dialogs the mesh, exchange and import commands share. A
// command builds one on the stack, sets its public members, runs DoModal and
// reads the members back after IDOK.
//
//  - ReportDialog (173, "レポート"): a read-only report text; DoModal shows it
//    modeless and waits in the core's modal loop (commands stay disabled
//    meanwhile): IDOK, IDCANCEL, or IDABORT when the program quits.
//  - ToleranceDialog (176, "トレランス設定"): one tolerance within an allowed
//    interval, remembered as "TOLERANCE" (8 bytes) in the caller's section
//    ("ToleranceDialog" for none).
//  - TransformDialog (194, "アフィン変換"): three scale factors.
//  - CreateMeshNormalDialog (190, "法線作成パラメータ"): a crease angle in
//    degrees within [-1, 180].
//  - CTessellateOptionDialog (137, "テセレートオプション"): distance tolerance
//    [1e-5, 1000], crease angle [0, 180] degrees, circle division [3, 360],
//    recreate UV curves; remembered in section "TessellateOptionDialog"
//    ("DistTol", "CreaseAngle", "CircleDivTol" 8 bytes, "RECREATE_UV" 4).
//  - AbaqusImportOptionDialog (23351): the file's unit, the division of
//    quadratic curves (0 polyline through start, middle, end; 1 straight
//    line) and whether the topology is kept whatever the node numbers.
//  - ExportRhinoOptionDialog (23348): the 3dm version (0 "Rhino V4.0", 1
//    "Rhino V3.0") under the caller's caption.
//  - UnitDialog (189, "単位系"): the file's unit.
//  - ExportSTLDialog: the save-file dialog with the check box "バイナリ形式で
//    出力する", remembered as "ExportSTLDialog"/"BinarySTL" (4 bytes) when a
//    file name is confirmed.
// Registry values are raw binary values, taken only at exactly their size;
// OK saves them only after the values passed their checks. A unit list with
// no entry chosen (the caller's unit is not in the table) keeps the caller's
// unit on OK. User-interface thread only.

#include "app/frame/RememberedValueDialog.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/opennurbs/ON_Interval.h"
#include "ui/ModelessWaitDialog.h"

#include <string>

class ReportDialog : public VyUI::ModelessWaitDialog
{
public:
    enum { IDD = 173 };
    static constexpr int IDC_REPORT = 1102;

    explicit ReportDialog(CWnd* parent = nullptr);
    INT_PTR DoModal() override;

    CString m_strReport;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class ToleranceDialog : public RememberedValueDialog<double>
{
public:
    enum { IDD = 176 };
    static constexpr int IDC_TOLERANCE = 1110;

    // A null section means "ToleranceDialog".
    ToleranceDialog(double tolerance, const ON_Interval& allowed, const wchar_t* section, CWnd* parent = nullptr);

    double& m_dTolerance = m_value;
    ON_Interval m_allowed;
    std::wstring m_strSection;
};

// Refuses a factor of 0 (also one so small that its reciprocal is no
// number): it would flatten the shapes for good, and meshes, whose normals
// need the inverse, could not follow it. Negative factors mirror.
class TransformDialog : public CDialog
{
public:
    enum { IDD = 194 };
    static constexpr int IDC_SCALE[3] = {1113, 1114, 1115};
    static constexpr const wchar_t* kZeroFactorText = L"スケーリングの倍率に0は指定できません";

    explicit TransformDialog(CWnd* parent = nullptr);

    double m_dScale[3] = {1.0, 1.0, 1.0};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CreateMeshNormalDialog : public CDialog
{
public:
    enum { IDD = 190 };
    static constexpr int IDC_ANGLE = 1113;

    explicit CreateMeshNormalDialog(CWnd* parent = nullptr);

    double m_dCreaseAngle = 0.0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CTessellateOptionDialog : public CDialog
{
public:
    enum { IDD = 137 };
    static constexpr int IDC_DIST_TOL = 1009;
    static constexpr int IDC_CREASE_ANGLE = 1011;
    static constexpr int IDC_CIRCLE_DIV_TOL = 1012;
    static constexpr int IDC_RECREATE_UV = 1162;
    static constexpr int IDC_DEFAULTS = 3;

    explicit CTessellateOptionDialog(CWnd* parent = nullptr);

    // The crease angle in radians.
    void GetValues(double& distTol, double& creaseAngle, double& circleDivTol, bool& recreateUV) const;
    // "標準値に戻す(&I)": the defaults into the members and controls; nothing
    // is saved until OK.
    void OnDefaults();

    double m_dDistTol = 0.01;
    double m_dCreaseAngle = 15.0;
    double m_dCircleDivTol = 8.0;
    BOOL m_bReCreateUV = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

class AbaqusImportOptionDialog : public CDialog
{
public:
    enum { IDD = 23351 };
    static constexpr int IDC_UNIT = 1130;
    static constexpr int IDC_DIVISION = 1141;
    static constexpr int IDC_KEEP_TOPOLOGY = 1143;

    explicit AbaqusImportOptionDialog(CWnd* parent = nullptr);

    int m_nDivisionMode = 0;
    std::wstring m_strUnit = L"millimeters";
    BOOL m_bKeepTopology = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

class ExportRhinoOptionDialog : public CDialog
{
public:
    enum { IDD = 23348 };
    static constexpr int IDC_VERSION = 1134;

    explicit ExportRhinoOptionDialog(CWnd* parent = nullptr);

    int m_nVersion = 0;
    std::wstring m_strCaption;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

class UnitDialog : public CDialog
{
public:
    enum { IDD = 189 };
    static constexpr int IDC_UNIT = 1130;

    explicit UnitDialog(CWnd* parent = nullptr);

    std::wstring m_strUnit = L"millimeters";
    std::wstring m_strCaption = L"単位系";

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class ExportSTLDialog : public CFileDialog
{
public:
    static constexpr int IDC_BINARY = 1129;

    ExportSTLDialog(const wchar_t* defaultExtension, const wchar_t* fileName, DWORD flags, const wchar_t* filter,
                    CWnd* parent = nullptr);

    BOOL m_bBinary = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnFileNameOK() override;
};

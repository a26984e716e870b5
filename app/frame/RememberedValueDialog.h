#pragma once
// RememberedValueDialog: the small modal dialogs that ask one number and
// remember it in the registry (a section, usually named after the dialog, and
// a REG_BINARY value of the number's exact size, read on opening and used only
// when of that size, written on OK after validation; Cancel writes nothing).
// With bounds, an answer outside them gets the standard validation message
// and the dialog asks again; without, any number the field reads is taken.
//
// DilationDialog ("ボクセル膨張", "膨張ボクセル数", edit 1227) and ErosionDialog
// ("ボクセル縮小", "縮小ボクセル数", edit 1113) ask the pass count 1..500,
// default 10 ("DilationDialog" "Dilation_SIZE", "ErosionDialog"
// "EROSION_SIZE"). DivisionVoxelDialog ("ボクセル出力", "解像度(mm/voxel)",
// edit 1113) asks the voxel size in millimetres per voxel, 1e-12..1e12,
// default 0.01 ("DivisionVoxelDialog" "THICKNESS", 8 bytes). The mesh
// commands' ToleranceDialog, SmoothMeshDialog and OffsetDialog are made the
// same way. User-interface thread only.

#include <optional>
#include <string>

#include "platform/mfc/CDialog.h"

template <class T>
class RememberedValueDialog : public CDialog
{
public:
    // The values an answer may take, both ends included.
    struct Bounds
    {
        T min;
        T max;
    };
    struct Layout
    {
        UINT templateID;
        const wchar_t* caption;
        const wchar_t* label;
        int editID;
        std::wstring section;
        const wchar_t* key;
        T defaultValue;
        std::optional<Bounds> bounds; // none: an unbounded field
    };

    explicit RememberedValueDialog(const Layout& layout, CWnd* parent = nullptr);

    T m_value;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    Layout m_layout;
};

class DilationDialog : public RememberedValueDialog<int>
{
public:
    explicit DilationDialog(CWnd* parent = nullptr);
    int& m_nSize = m_value;
};

class ErosionDialog : public RememberedValueDialog<int>
{
public:
    explicit ErosionDialog(CWnd* parent = nullptr);
    int& m_nSize = m_value;
};

class DivisionVoxelDialog : public RememberedValueDialog<double>
{
public:
    explicit DivisionVoxelDialog(CWnd* parent = nullptr);
    double& m_dThickness = m_value;
};

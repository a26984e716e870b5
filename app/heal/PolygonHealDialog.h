// PolygonHealDialog: asks for the healing resolution, the number of voxels
// along the longest side of the meshes' bounding box (50, 100, 200, 500 or
// 1000), and shows the precision the distance-offset healer reaches with it.
//
// The last confirmed choice is remembered in the registry (section
// "PolygonHealDialog", value "Resolution": the choice's index as 4 binary
// bytes); cancelling leaves it unchanged. User-interface thread only.
#pragma once

#include "platform/mfc/CDialog.h"
#include "platform/opennurbs/ON_BoundingBox.h"

#include <array>

class PolygonHealDialog : public CDialog
{
    DECLARE_DYNAMIC(PolygonHealDialog)

public:
    enum { IDD = 218 };
    // The resolution list and the precision edit.
    static constexpr int IDC_RESOLUTION = 1229;
    static constexpr int IDC_PRECISION = 1113;
    // The button "バージョン情報...": the application's about command (57664)
    // goes to the main window, which shows the about box; the dialog stays.
    static constexpr int IDC_ABOUT = 1022;
    static constexpr UINT ID_APP_ABOUT = 57664;

    explicit PolygonHealDialog(const ON_BoundingBox& box, CWnd* pParent = nullptr);
    ~PolygonHealDialog() override;

    // The resolution of the current choice; 50 for no or an unknown choice.
    int GetResolution() const;

    // Where the current choice came from: the remembered choice, none (the
    // first choice, 50, also for a remembered index that names no choice), or
    // the user, who changed it while the dialog was open.
    enum class Source
    {
        Default,
        Remembered,
        Chosen,
    };
    Source GetResolutionSource() const { return m_source; }

    // The remembered choice as the dialog starts with it (its resolution, and
    // Remembered or Default), read without showing the dialog and without
    // remembering anything.
    static int RememberedResolution(Source& source);

    // The about button's click; the rest as CDialog's.
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    using CDialog::OnCmdMsg;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnControlChange(int nIDC) override;

    // Shows the precision of the chosen resolution.
    void UpdatePrecisionText();

private:
    int m_nResolutionIndex = 0;
    ON_BoundingBox m_box;
    Source m_source = Source::Default;
    int m_nInitialIndex = 0;
};

// The healer's voxel counts for the resolution: the longest extent of the box
// gets the resolution, the others proportionally (rounded, halves away from
// zero), never fewer than 10. A box whose longest extent is not positive (a
// single point, an empty box) gets 10 along every axis.
std::array<int, 3> CalcHealVoxelCounts(int resolution, const ON_BoundingBox& box);

// The precision a healer of the type reaches on the box with the counts:
// 1.2 voxel diagonals of the distance-offset healer's padded volume; -1 for
// any other healer type.
double CalcHealPrecision(int healerType, const ON_BoundingBox& box, const std::array<int, 3>& counts);

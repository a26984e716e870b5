// PolygonToVoxelWithSizeDialog: the voxel size dialog of the polygon-to-voxel
// conversion: voxels along each axis (10..1000), margin cells on each side,
// the voxel type, and the part of the mesh box to convert (the range), set by
// six edits and six trackbars (positions 0..1000 over the box). The range is
// shown live in the command's view as six clip planes 1e-5 outside it.
//
// Counts, margins and type are remembered in the registry (section
// "PolygonToVoxelWithSizeDialog", 4-byte binary values "X_SIZE", "Y_SIZE",
// "Z_SIZE", "X_MARGIN", "Y_MARGIN", "Z_MARGIN", "TYPE"); OK saves them,
// Cancel leaves them. A range value typed outside the box or across the other
// end of its axis returns to its previous value; a trackbar moved onto or
// next to its partner jumps back to its last accepted position. OK swaps a
// minimum greater than its maximum. A text a change handler could not read
// (a range edit's, refused with the data exchange's message, or a trackbar
// position that is no number) puts the field back and makes the next OK keep
// the dialog open: the user sees the value put back before anything runs.
//
// While it is open the view (when given) is clipped to the range by six
// planes just outside it, and redrawn with its drawer status marked changed;
// OK, Cancel and the destructor remove the planes. Used as a modeless-wait
// dialog on the caller's stack; user-interface thread only.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Plane.h"
#include "ui/ModelessWaitDialog.h"

#include <array>
#include <vector>

class Tarnwick_3DViewBase;

class PolygonToVoxelWithSizeDialog : public VyUI::ModelessWaitDialog
{
    DECLARE_DYNAMIC(PolygonToVoxelWithSizeDialog)

public:
    // Controls.
    static constexpr int IDC_COUNT[3] = {1209, 1210, 1211};
    // Range edits and trackbars in range order: min x, max x, min y, max y,
    // min z, max z.
    static constexpr int IDC_RANGE_EDIT[6] = {1125, 1119, 1126, 1120, 1127, 1121};
    static constexpr int IDC_RANGE_TRACK[6] = {1213, 1212, 1215, 1214, 1217, 1216};
    static constexpr int kTrackMax = 1000;

    PolygonToVoxelWithSizeDialog(UINT templateID, Tarnwick_3DViewBase* view, CWnd* parent);
    ~PolygonToVoxelWithSizeDialog() override;

    // Bounds and range both become the box (min x, max x, min y, ...).
    void SetBoundingBox(const ON_BoundingBox& box);
    void GetRangeBox(ON_BoundingBox& box) const;

    // The six clip planes of the range: normals into the range, each plane
    // 1e-5 outside it.
    std::vector<ON_Plane> MakeClipPlanes() const;

    int m_nVoxelCount[3] = {100, 100, 100};
    int m_nMargin[3] = {1, 1, 1};
    int m_nVoxelType = 0;
    double m_dBounds[6] = {0, 0, 0, 0, 0, 0};
    double m_dRange[6] = {0, 0, 0, 0, 0, 0};

    // The trackbar's position and its last accepted one.
    int GetTrackPos(int i) const;
    int GetAcceptedTrackPos(int i) const { return m_nAcceptedPos[i]; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnControlChange(int nIDC) override;

    // A range edit lost the focus: refuses values outside the bounds or across
    // the other end of the axis, moves the trackbar (not its accepted
    // position), shows the planes.
    void OnRangeEditKillFocus();
    // A trackbar moved (index 0..5, or -1 for another control).
    void OnHScroll(int track);
    void UpdateClipPlanes();
    void RefreshView();

    void SetTrackPos(int i, int pos);
    void LoadRegistry();

    Tarnwick_3DViewBase* m_pView;
    int m_nAcceptedPos[6] = {0, kTrackMax, 0, kTrackMax, 0, kTrackMax};

private:
    void RemoveClipPlanes();
    // The trackbar's position, or false when its text is no number.
    bool ReadTrackPos(int i, int& pos) const;

    // A change handler refused a text since the last OK.
    bool m_bRefused = false;
};

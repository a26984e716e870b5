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

    explicit PolygonHealDialog(const ON_BoundingBox& box, CWnd* pParent = nullptr);
    ~PolygonHealDialog() override;

    // The resolution of the current choice; 50 for no or an unknown choice.
    int GetResolution() const;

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

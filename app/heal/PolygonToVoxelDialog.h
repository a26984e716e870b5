// PolygonToVoxelDialog: the dialog "ボクセル化解像度" (template 203) of the
// polygon-to-voxel conversion: PolygonToVoxelWithSizeDialog with the margins
// (1..1000) and the voxel type (the radio group of six, see
// PolygonToVoxelUtil.h). For an open mesh (m_bOpenMesh) the type starts at 0
// and the last two types, which need a closed mesh, cannot be chosen; so it
// does when the remembered type is none of the six.
#pragma once

#include "app/heal/PolygonToVoxelWithSizeDialog.h"

class PolygonToVoxelDialog : public PolygonToVoxelWithSizeDialog
{
    DECLARE_DYNAMIC(PolygonToVoxelDialog)

public:
    enum { IDD = 203 };
    static constexpr int IDC_MARGIN[3] = {1116, 1117, 1118};
    static constexpr int IDC_TYPE = 1228;

    PolygonToVoxelDialog(Tarnwick_3DViewBase* view, CWnd* parent);
    ~PolygonToVoxelDialog() override;

    bool m_bOpenMesh = false;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

// The radio labels of the voxel types, in type order.
const std::vector<std::wstring>& VoxelTypeLabels();

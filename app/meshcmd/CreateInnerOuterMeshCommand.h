#pragma once
// CreateInnerOuterMeshCommand (33098, "内外面作成"): voxelises the meshes of
// the view's model (signed distance, positive inside, the voxel counts of
// CreateInnerOuterMeshDialog) into the other main view's model and extracts
// two surfaces from the volume by marching cubes: the outer one at level 0
// (the meshes' surface) and the inner one at the dialog's offset, which so
// lies that length inside it. Both replace the other view's model, as
// instances "外面(青)" and "内面(緑)"; the triangles where they intersect
// are coloured (pink on the outer, orange on the inner surface) and the
// number of intersecting pairs is reported when there is one. Then the
// other view's frame comes to the front and the assembly palette's tree is
// expanded.
//
// Without another view it says so before any dialog and changes nothing. A
// failed voxelisation shows the conversion's message and stops; a stopped
// one stops silently: the surfaces are never taken from an older volume.
//
// CreateInnerOuterMeshDialog (214, "内外面生成"): the voxel counts along x,
// y and z (edits 1113-1115, 10 to 1000; 100, 100, 500 at first) and the
// offset (edit 1059, 0.01 to 10; 0.1 at first), remembered as "X_SIZE",
// "Y_SIZE", "Z_SIZE" (4 bytes) and "OFFSET" (8 bytes) in section
// "CreateInnerOuterMeshDialog" when accepted.
//
// User-interface thread only.

#include <cstdint>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/mfc/CDialog.h"

namespace Vy {
class VyvView;
} // namespace Vy

namespace InnerOuterMeshText {
inline constexpr const wchar_t* kOuterName = L"外面(青)";
inline constexpr const wchar_t* kInnerName = L"内面(緑)";
// printf format: the number of intersecting triangle pairs.
inline constexpr const wchar_t* kIntersecting = L"内外面が干渉しています（干渉数%d）\n内外差オフセットを大きくしてください";
} // namespace InnerOuterMeshText

class CreateInnerOuterMeshDialog : public CDialog
{
public:
    enum { IDD = 214 };
    static constexpr int IDC_SIZE_X = 1113;
    static constexpr int IDC_SIZE_Y = 1114;
    static constexpr int IDC_SIZE_Z = 1115;
    static constexpr int IDC_OFFSET = 1059;

    explicit CreateInnerOuterMeshDialog(CWnd* parent = nullptr);

    int32_t m_nSizeX = 100;
    int32_t m_nSizeY = 100;
    int32_t m_nSizeZ = 500;
    double m_dOffset = 0.1;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

class CreateInnerOuterMeshCommand : public TarnwickUninterruptCommand
{
public:
    explicit CreateInnerOuterMeshCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};

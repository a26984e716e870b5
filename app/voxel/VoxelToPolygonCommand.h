#pragma once
// VoxelToPolygonCommand ("ボクセル→ポリゴン", 33075): turns the first raster
// image of the view's model into a triangle mesh at the threshold the voxel
// palette shows and puts it into the other main 3-D view (FindResultView),
// whose model it replaces, seen from the command view's camera; then
// reports "%lf sec, %zu vertexes, %zu triangles". The mesh lies there under
// no placement where the view shows the image: moved by the placement of
// the image's instance, a mirroring one turning the triangles so that the
// surface still faces out (ShownPlacements).
//
// The method (marching cubes, marching tetrahedra split in two or four)
// comes from VoxelToPolygonDialog. A normal volume (ON_3fVector) is first
// made a binary 8-bit volume (non-zero vectors solid) and the mesh's
// vertices then take normals interpolated from it; other meshes get one
// normal per triangle.
//
// Without an image: "ボクセルが存在しません"; without a view for the result:
// kNoTargetView before any dialog; an image shown under a placement that
// is not finite: ShownPlacementText::kNotFinite before any dialog. They
// change nothing. With the palette's
// threshold display off, or a float volume shown without a distance or
// general quantizer, the command ends silently. A volume with fewer than two
// voxels along an axis (unless marching cubes' air layer closes it; never
// for a normal volume, whose normals are sampled between voxel centres)
// shows kTooFewVoxels and changes nothing. A failure of the
// polygonisation shows its text. A normal volume with a rotated frame or a
// zero voxel pitch throws to the command base. User-interface thread only.

#include <array>
#include <cstddef>

#include <boost/intrusive_ptr.hpp>
#include <boost/multi_array.hpp>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/mfc/CDialog.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
class VyvView;
} // namespace Vy

namespace VoxelToPolygonText {
inline constexpr const wchar_t* kNoTargetView = L"ポリゴンを表示する別の3Dビューがありません";
inline constexpr const wchar_t* kTooFewVoxels = L"ボクセル数が2に満たない軸があるため、ポリゴンを作成できません";
}

// "ポリゴン化": the method 0..2 (radio 1218), remembered in "VoxelToPolygonDialog"
// "METHOD" (4 bytes; a stored value outside 0..2 is ignored).
class VoxelToPolygonDialog : public CDialog
{
public:
    enum : int { IDD = 215, IDC_METHOD = 1218 };
    explicit VoxelToPolygonDialog(CWnd* parent = nullptr);
    int m_nMethod = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

class VoxelToPolygonCommand : public TarnwickUninterruptCommand
{
public:
    explicit VoxelToPolygonCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    bool Run();
    Vy::VyvView* m_pView;
};

// The iso value of the palette's threshold for the image: the threshold
// level; for a float or double image the value of that level under the
// view's distance or general quantizer. False without a threshold or such a
// quantizer. `margin`, when given, is how far below it the surface is taken,
// so that no voxel whose value is the threshold's lies on it: kIsoMargin for
// levels that are the voxels' own values, kIsoMargin of the quantizer's value
// range for a float or double image (its values may be lengths of any size).
constexpr double kIsoMargin = 1e-6;
bool GetPolygonizeIsoValue(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image, Vy::VyvView* view, double& iso,
                           double* margin = nullptr);

// A new 8-bit image in the normal image's model (in no body) with its frame:
// 255 where the normal is not the zero vector, 0 elsewhere.
boost::intrusive_ptr<Vy::VymRasterImage3D> MakeBinaryVolumeFromNormals(const Vy::VymRasterImage3D& normals);

// World points to fractional voxel indexes (voxel centres at whole numbers)
// of an axis-aligned image. std::runtime_error "not supported voxel
// coordinate" for a rotated or sheared frame, "voxel size is zero" for an
// axis without extent.
class VoxelIndexMapper
{
public:
    VoxelIndexMapper(const Vy::VymRasterImage3D& image, const std::array<size_t, 3>& counts);
    std::array<double, 3> Map(const ON_3dPoint& p) const;

private:
    ON_3dPoint m_origin;
    double m_size[3];
};

// Trilinear samples of a normal volume at fractional indexes (beyond the
// last cell the last cell's far side, before the first its near side;
// within half a voxel of the low border the fraction is negative).
// std::runtime_error "voxel size is too small" unless every extent exceeds 1.
class VoxelNormalSampler
{
public:
    explicit VoxelNormalSampler(const boost::multi_array<ON_3fVector, 3>& volume);
    ON_3fVector Sample(double x, double y, double z) const;

private:
    const boost::multi_array<ON_3fVector, 3>& m_volume;
    size_t m_n[3];
};

// Per-vertex normals of the mesh from the normal image (unit, or zero where
// the sample is zero); the normal index array copies the vertex index array.
void AssignVertexNormalsFromVoxels(Vy::VyaMeshPrimitive& mesh, const Vy::VymRasterImage3D& normals);

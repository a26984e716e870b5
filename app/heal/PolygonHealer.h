// Polygon healers: turn one triangle mesh, open, self-intersecting or badly
// connected as it may be, into closed meshes by voxelising it into a volume a
// little larger than the mesh and extracting an iso-surface again.
//
// Three kinds differ in how the volume is filled, at which level the surface
// is taken and what they do afterwards:
//   PolygonHealerBinary          8-bit drawn shell, inside filled, level 127
//   PolygonHealerDistanceOffset  float distances near the mesh, level 0.6
//                                voxel diagonals, outermost shell kept
//   PolygonHealerDistance        float signed distances, level 0
// A healer reads the caller's mesh and never changes it: it holds the mesh
// read-only while it lives (no copy: a million triangles are 36 MB), and
// the caller leaves the mesh unchanged meanwhile. Heal runs each long step
// under a progress dialog whose status line shows what went wrong, and then
// carries the outcome to its caller: a Stop pressed in any dialog raises
// VyUI::CancelException ("cancel"); a step that failed raises its own
// exception again on the calling thread (std::runtime_error with the step's
// text, std::bad_alloc, ...), after its dialog has closed. An empty result
// means the heal ran to its end and nothing was left at this resolution.
// User-interface thread only.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"

#include <boost/intrusive_ptr.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <memory>
#include <optional>
#include <string>

namespace Vy {
class VyaMeshPrimitive;
class VymModel;
class VymRasterImage3D;
} // namespace Vy

class HealPhaseObserver;

namespace VyDicom {
struct PolygonizeOptions;
}

struct HealerType
{
    enum : int32_t
    {
        PolygonHealerBinary = 0,
        PolygonHealerDistanceOffset = 1,
        PolygonHealerDistance = 2,
    };
};

// Voxels added on each side of the healer's grid, at the least.
inline constexpr int kHealMargin = 6;

// The origin and the three whole-volume axis vectors of a grid.
struct PaddedGrid
{
    ON_3dPoint origin;
    ON_3dVector x, y, z;
};

// The grid over the box grown by the margins (CalcPaddedBox).
PaddedGrid CalcPaddedGrid(const ON_BoundingBox& box, const std::array<int, 3>& counts,
                          const std::array<int, 3>& margins);

// The healer's margins for a mesh box and its voxel counts: kHealMargin on
// each side, more along an axis whose voxels are much thinner than the voxel
// diagonal. The level of the distance-offset healer is 0.6 voxel diagonals,
// set by the longest voxel edges, while a thin side of the box has at least
// 10 voxels of its own, short ones: along every axis the margin holds the
// level and one voxel of that axis beyond it, so the surface at the level
// closes inside the grid whatever the box's aspect. A box of near-cubic
// voxels keeps kHealMargin everywhere (more is needed only when the diagonal
// exceeds 7.5 voxel edges of an axis); an axis of no extent too, as no margin
// widens it.
std::array<int, 3> CalcHealMargins(const ON_BoundingBox& box, const std::array<int, 3>& counts);

// The healer's grid for a mesh box and its voxel counts: the box grown by
// CalcHealMargins, and its voxels along each axis (the counts plus both
// margins).
struct HealGrid : PaddedGrid
{
    std::array<int, 3> margins{};
    std::array<std::size_t, 3> extents{};

    // The edges of one voxel along x, y and z.
    ON_3dVector Pitch() const;
};
HealGrid CalcHealGrid(const ON_BoundingBox& box, const std::array<int, 3>& counts);

class PolygonHealer
{
public:
    using MeshList = std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>;

    virtual ~PolygonHealer();

    // Voxelises, polygonises and post-processes; the result meshes, none
    // when no surface was left. Throws as said above.
    MeshList Heal();
    // The filled volume, never null (a stop or a failure throws as above).
    // The volume belongs to a model of the healer's own, which lives as long
    // as the healer (a shape does not keep its model alive).
    boost::intrusive_ptr<Vy::VymRasterImage3D> Voxelize();

    // Told of each phase of the following heals (null: nobody); not owned.
    void SetPhaseObserver(HealPhaseObserver* observer) { m_pObserver = observer; }

protected:
    // counts: the grid size without margins. The mesh is held, not copied.
    PolygonHealer(const std::array<int, 3>& counts, boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh);

    // The surface of the volume, before PostProcessMesh; throws as Heal.
    // By default: Voxelize, PostProcessVoxel, marching cubes at the level of
    // the voxel method.
    virtual boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExtractSurface();
    // The healer's 8-bit volume over the mesh's padded box, zero-filled, in
    // the healer's model.
    boost::intrusive_ptr<Vy::VymRasterImage3D> AllocateVolume();
    // The same image without its volume (origin and axis vectors only), and
    // the extents its volume would have (the counts plus the margins).
    boost::intrusive_ptr<Vy::VymRasterImage3D> MakeGridImage();
    std::array<std::size_t, 3> GridExtents() const;
    // The grid over the mesh's box (CalcHealGrid), found on the first call:
    // the mesh does not change while the healer lives, and a million
    // triangles take a noticeable while to walk.
    const HealGrid& Grid() const;
    // The marching cubes' options every healer starts from.
    static VyDicom::PolygonizeOptions HealPolygonizeOptions();
    // The mesh of a polygonisation; CancelException for a stopped one (no
    // mesh, no text), std::bad_alloc for one that ran out of memory,
    // std::runtime_error with the text of another failed one.
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizedOrThrow(
        boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, const std::wstring& error);
    virtual void PostProcessVoxel(boost::intrusive_ptr<Vy::VymRasterImage3D> image);
    virtual void PostProcessMesh();
    // The voxel method of the voxeliser this healer fills its volume with.
    virtual int GetVoxelMethod() const = 0;

    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> m_pMesh;   // the caller's, read only
    MeshList m_results;
    std::array<int, 3> m_counts;
    boost::intrusive_ptr<Vy::VymModel> m_pModel;
    boost::intrusive_ptr<Vy::VymRasterImage3D> m_pVolume; // while Heal polygonises it
    HealPhaseObserver* m_pObserver = nullptr;

private:
    mutable std::optional<HealGrid> m_grid;   // Grid(), once found
};

// A new healer of the type; std::runtime_error "Unsupported HealerType." for
// an unknown type.
std::unique_ptr<PolygonHealer> CreatePolygonHealer(int healerType, const std::array<int, 3>& counts,
                                                   const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh);

#pragma once
// The model drawer's per-shape caches of the volume display (internal to
// the volume display sources).
//
//  - ClippingDisplayCache: the six face planes of the shape's box (normals
//    into the box) and GL clip equations of the box grown by 1e-5 of each
//    axis vector on every side.
//  - VoxelDisplayCache: the shape's volume renderer, what was uploaded to it
//    (change counts, the bit depths the colour tables were sent for) and the
//    reduction level that fitted the card (-1 until an upload succeeded).
//    Valid while the slice type is 2 and the drawer keeps the same quantizer
//    object; volume and label changes are re-uploaded, not rebuilt.
//  - SliceDisplayCache: one slice of the shape: rectangle, texture and colour
//    image, border and octree lines, and for picking the id image, the label
//    image and the segment table (cells sorted by label, then by cell, so
//    the table never depends on the thread count). Valid while the slice
//    plane, axis, type, ignore-alpha setting and model transform are the ones
//    it was made for and the shape is unchanged.
// Drawing thread only, with the drawer's context current.

#include "core/drawer/VyvModelDrawer.h"
#include "core/model/VyuLimitPlane.h"
#include "core/drawer/VyvRasterImage3DSelectionPortion.h"
#include "core/volumedisplay/SliceImages.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ON_Line;

namespace Vy {

class VoxelHolder;
class VyvVoxelRenderer;
class VyvModelDrawerStatus;

class ClippingDisplayCache : public VyvModelDrawer::DisplayCache
{
public:
    void SetClippingPlanes(const VymIVoxel& voxel);

    std::array<ON_Plane, 6> m_planes{};
    std::array<std::array<double, 4>, 6> m_clipEquations{};
};

// Loads the cache's six equations into GL_CLIP_PLANE0..5 (through the
// context, in double precision) and enables them for its lifetime.
class BoxClipPlanes
{
public:
    BoxClipPlanes(const VyvRenderingContext& context, const ClippingDisplayCache& cache);
    ~BoxClipPlanes();
    BoxClipPlanes(const BoxClipPlanes&) = delete;
    BoxClipPlanes& operator=(const BoxClipPlanes&) = delete;
};

class VoxelDisplayCache : public ClippingDisplayCache
{
public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    VoxelDisplayCache(const VoxelHolder& holder, std::shared_ptr<VyvVoxelRenderer> renderer,
                      std::shared_ptr<const VyvModelDrawer::VoxelQuantizer> quantizer);
    bool IsValid(const VymShape* shape, const VyvModelDrawer* drawer) const override;

    const std::shared_ptr<VyvVoxelRenderer>& GetRenderer() const { return m_renderer; }
    bool IsShapeChanged(const VoxelHolder& holder) const;
    bool IsVolumeChanged(const VoxelHolder& holder) const;
    bool IsSegmentChanged(const VoxelHolder& holder) const;
    // The status's count moved, or the holder's bit depth is not the one the
    // table was last sent for (a 256-entry table cannot serve 16-bit data).
    bool IsVolumeColorChanged(const VyvModelDrawerStatus& status, const VoxelHolder& holder) const;
    bool IsSegmentColorChanged(const VyvModelDrawerStatus& status, const VoxelHolder& holder) const;
    void UploadVolume(VoxelHolder& holder);
    void UploadSegments(VoxelHolder& holder);
    void UploadVolumeColors(const VoxelHolder& holder, const VyvModelDrawerStatus& status,
                            const VyvModelDrawer::ColorTable& table);
    void UploadSegmentColors(const VoxelHolder& holder, const VyvModelDrawerStatus& status,
                             const VyvModelDrawer::ColorTable& table);
    // Draws with the renderer's unit cube on the shape's box; the screening
    // operator (may be null) sets the layer count for this draw only.
    void ExecRenderer(const VyvModelDrawer::ScreeningOperator* screening, const VymIVoxel& voxel,
                      VyvRenderingContext* context);

    VyvVboHolder m_octreeLines;
    // The box (its clip equations) and the volume change count the octree
    // lines held were made for: lines of another placement or of other
    // cells are made again.
    std::optional<std::pair<std::array<std::array<double, 4>, 6>, std::uint32_t>> m_octreeLinesMadeFor;
    std::shared_ptr<VyvVoxelRenderer> m_renderer;
    std::shared_ptr<const VyvModelDrawer::VoxelQuantizer> m_quantizer;
    std::uint32_t m_uploadedVolumeCount = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t m_uploadedSegmentCount = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t m_uploadedVolumeColorCount = kNever;
    std::uint64_t m_uploadedSegmentColorCount = kNever;
    std::optional<bool> m_volumeTable8Bit;
    std::optional<bool> m_segmentTable8Bit;
    int m_reductionLevel = -1;
    std::array<std::size_t, 3> m_creationShape{};
    std::array<std::size_t, 3> m_displayShape{};
};

class VoxelDisplayCacheCreator : public VyvModelDrawer::DisplayCacheCreator
{
public:
    VoxelDisplayCacheCreator(const VoxelHolder& holder, std::shared_ptr<VyvVoxelRenderer> renderer,
                             std::shared_ptr<const VyvModelDrawer::VoxelQuantizer> quantizer)
        : m_holder(holder), m_renderer(std::move(renderer)), m_quantizer(std::move(quantizer))
    {
    }
    VyvModelDrawer::DisplayCache* Create(const VymShape* shape) override;

private:
    const VoxelHolder& m_holder;
    std::shared_ptr<VyvVoxelRenderer> m_renderer;
    std::shared_ptr<const VyvModelDrawer::VoxelQuantizer> m_quantizer;
};

class SliceDisplayCache : public ClippingDisplayCache
{
public:
    using SegmentTable = VyvRasterImage3DSelectionPortion::SegmentTable;

    bool IsValid(const VymShape* shape, const VyvModelDrawer* drawer) const override;
    void OnDestory(VyvRenderingContext* context) override;

    bool IsColorCurrent(const VyvModelDrawer& drawer) const;
    // The status's slice plane in shape coordinates.
    ON_Plane ShapePlane(const ON_Xform& xform) const;
    void UpdateSliceRectangle(const VymIVoxel& voxel, const ON_Xform& xform);
    void UpdateSliceTexture(const VymIVoxel& voxel, const ON_Xform& xform, const VyvModelDrawer& drawer,
                            VyvRenderingContext* context);
    void UpdateIdImage(const VymIVoxel& voxel, const ON_Xform& xform);
    void UpdateSegmentTable(const VymIVoxel& voxel, const VoxelSamplerBase* sampler, const ON_Xform& xform);
    BorderImagePtr GetRasterSeparator(const VymIVoxel& voxel, const ON_Xform& xform,
                                      const VoxelSamplerBase* sampler) const;
    BorderImagePtr GetOctreeSeparator(const VymOctree& octree, const ON_Xform& xform) const;
    void BuildBorderLines(const boost::multi_array<unsigned char, 2>& separator, std::vector<ON_Line>& lines) const;

    ON_Plane m_slicePlane;
    Slice::Axis m_axis = Slice::kDefaultAxis;
    Slice::Type m_type = Slice::kDrawVolumeAsVoxels;
    // The model transform the slice was cut under: the plane is kept in the
    // world, so a moved instance cuts the shape elsewhere.
    ON_Xform m_xform = ON_Xform::IdentityTransformation;
    std::uint64_t m_volumeColorCount = 0;
    std::uint64_t m_segmentColorCount = 0;
    VyuLimitPlane m_rectangle;
    std::vector<ON_Line> m_borderLines;
    std::vector<ON_Line> m_octreeLines;
    unsigned m_texture = 0;
    VyvVboHolder m_borderLineHolder;
    VyvVboHolder m_octreeLineHolder;
    VyvVboHolder m_tileHolder;
    std::vector<VyvVboHolder> m_segmentTileHolders;
    ColorImagePtr m_colorImage;
    IdImagePtr m_idImage;
    std::shared_ptr<boost::multi_array<std::uint32_t, 2>> m_labelImage;
    std::shared_ptr<SegmentTable> m_segmentTable;
    bool m_ignoreAlpha = true;

private:
    bool IsSliceType() const { return m_type == 0 || m_type == 1; }
    template <class L>
    bool BuildSegmentTable(const VymIVoxel& voxel, const VoxelSamplerBase* sampler, const ON_Xform& xform);
};

class SliceDisplayCacheCreator : public VyvModelDrawer::DisplayCacheCreator
{
public:
    VyvModelDrawer::DisplayCache* Create(const VymShape* shape) override;
};

// The segment table of a label image: cells ordered by label, then by cell;
// one entry per label with its first position.
std::shared_ptr<VyvRasterImage3DSelectionPortion::SegmentTable> MakeSegmentTable(
    const boost::multi_array<std::uint32_t, 2>& labels);

} // namespace Vy

/*
 * Keeps what is needed to draw a voxel shape, as a clipped volume or as a textured slice, so that
 * it is rebuilt only when its source changes. The volume cache compares the change counters of the
 * voxel and the drawer with those noted at its last uploads; the matching upload must follow a
 * reported change before the renderer is run. The slice cache brings its plane into the shape's
 * own space and derives the rectangle, texture, identifiers, label table and borders from it.
 * These share one pixel layout, and the rectangle must be current before border lines are built.
 */
#include "core/volumedisplay/VolumeDisplayCaches.h"

#include "core/model/VymIVoxel.h"
#include "core/voxel/VymOctree.h"
#include "core/drawer/VyvModelDrawerStatus.h"
#include "core/render/VyvRenderingContext.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "core/volumedisplay/SliceShapes.h"
#include "core/volumedisplay/VoxelHolders.h"
#include "core/volumedisplay/VoxelSlicing.h"
#include "core/volumedisplay/VyvVoxelRenderer.h"
#include "platform/opennurbs/ON_Line.h"

#include <GL/glew.h>

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace Vy {

// ---- Clipping planes -------------------------------------------------------------------

void ClippingDisplayCache::SetClippingPlanes(const VymIVoxel& voxel)
{
    const ON_3dPoint origin = voxel.GetOrigin();
    const ON_3dVector axes[3] = {voxel.GetVectorX(), voxel.GetVectorY(), voxel.GetVectorZ()};
    const double e = 0.00001;
    // Planes 0 to 2 pass through the origin facing inward, and planes 3 to 5 lie on the opposite
    // faces facing back, so inside points have positive distances. Each is first pushed outward by
    // a fraction e of its axis: an axis of length 200 puts the pair at -0.002 and 200.002, which
    // keeps points lying on a face from being clipped by rounding. The normals are the axes
    // themselves, so the planes bound the volume only if the axes are perpendicular.
    for (int i = 0; i < 3; ++i) {
        const ON_3dVector unit = axes[i].UnitVector();
        m_planes[i].CreateFromNormal(origin - e * axes[i], unit);
        m_planes[i + 3].CreateFromNormal(origin + axes[i] + e * axes[i], -unit);
    }
    // The clip equations must be copied now, while the planes are still widened. After the next
    // loop the slack would be gone.
    for (int i = 0; i < 6; ++i) {
        const ON_PlaneEquation& q = m_planes[i].plane_equation;
        m_clipEquations[i] = {q.x, q.y, q.z, q.d};
    }
    // The planes return to the true faces. The equation is stored apart from the origin, so it has
    // to be updated after each move.
    for (int i = 0; i < 3; ++i) {
        m_planes[i].origin = m_planes[i].origin + e * axes[i];
        m_planes[i].UpdateEquation();
        m_planes[i + 3].origin = m_planes[i + 3].origin - e * axes[i];
        m_planes[i + 3].UpdateEquation();
    }
}

BoxClipPlanes::BoxClipPlanes(const VyvRenderingContext& context, const ClippingDisplayCache& cache)
{
    for (int i = 0; i < 6; ++i) {
        context.SetClipPlane(GL_CLIP_PLANE0 + i, cache.m_clipEquations[i].data());
        glEnable(GL_CLIP_PLANE0 + i);
    }
}

// The six planes are switched off, not set back to an earlier state. A second object living inside
// the scope of the first would therefore end the clipping of both.
BoxClipPlanes::~BoxClipPlanes()
{
    for (int i = 0; i < 6; ++i)
        glDisable(GL_CLIP_PLANE0 + i);
}

// ---- Volume rendering ---------------------------------------------------------------------

VoxelDisplayCache::VoxelDisplayCache(const VoxelHolder& holder, std::shared_ptr<VyvVoxelRenderer> renderer,
                                     std::shared_ptr<const VyvModelDrawer::VoxelQuantizer> quantizer)
    : m_renderer(std::move(renderer)), m_quantizer(std::move(quantizer)), m_creationShape(holder.GetShape()),
      m_displayShape(m_creationShape)
{
}

// The quantizer is compared by identity, so a drawer with another quantizer object needs a new
// cache even if both would give equal values. Changed voxels or colours do not invalidate the
// cache; the tests below report them for a fresh upload.
bool VoxelDisplayCache::IsValid(const VymShape*, const VyvModelDrawer* drawer) const
{
    return drawer->GetDrawSliceType() == Slice::kDrawVolumeAsVoxels &&
           drawer->GetVoxelQuantizer().get() == m_quantizer.get();
}

bool VoxelDisplayCache::IsShapeChanged(const VoxelHolder& holder) const
{
    return holder.GetShape() != m_creationShape;
}

bool VoxelDisplayCache::IsVolumeChanged(const VoxelHolder& holder) const
{
    // The counters are compared for inequality, not for order, so any difference leads to an
    // upload.
    return holder.GetVoxel()->GetVolumeChangedCount() != m_uploadedVolumeCount;
}

bool VoxelDisplayCache::IsSegmentChanged(const VoxelHolder& holder) const
{
    return holder.GetVoxel()->GetSegmentChangedCount() != m_uploadedSegmentCount;
}

bool VoxelDisplayCache::IsVolumeColorChanged(const VyvModelDrawerStatus& status, const VoxelHolder& holder) const
{
    // The width counts as well as the counter. An 8-bit holder uploads 256 colours and a 16-bit
    // one 65536, so a change of width needs a new table even when no colour was edited.
    return status.m_nVolumeColorChangedCount != m_uploadedVolumeColorCount || m_volumeTable8Bit != holder.Is8Bit();
}

bool VoxelDisplayCache::IsSegmentColorChanged(const VyvModelDrawerStatus& status, const VoxelHolder& holder) const
{
    const SegmentHolder* segments = holder.GetSegmentHolder();
    if (!segments)
        return false;
    return status.m_nSegmentColorChangedCount != m_uploadedSegmentColorCount ||
           m_segmentTable8Bit != segments->Is8Bit();
}

void VoxelDisplayCache::UploadVolume(VoxelHolder& holder)
{
    m_uploadedVolumeCount = holder.GetVoxel()->GetVolumeChangedCount();
    // The casts pick the overload, and with it the voxel width that the renderer sees. An empty
    // holder passes a null pointer but still its shape.
    if (holder.IsEmpty())
        m_renderer->SetVolumes(static_cast<const std::uint8_t*>(nullptr), holder.GetShape());
    else if (holder.Is8Bit())
        m_renderer->SetVolumes(static_cast<const std::uint8_t*>(holder.GetData()), holder.GetShape());
    else
        m_renderer->SetVolumes(static_cast<const std::uint16_t*>(holder.GetData()), holder.GetShape());
}

void VoxelDisplayCache::UploadSegments(VoxelHolder& holder)
{
    m_uploadedSegmentCount = holder.GetVoxel()->GetSegmentChangedCount();
    SegmentHolder* segments = holder.GetSegmentHolder();
    // Without segments the renderer gets a null pointer and zero extents, in place of the labels
    // from an earlier upload.
    if (!segments)
        m_renderer->SetSegments(static_cast<const std::uint8_t*>(nullptr), {0, 0, 0});
    else if (segments->Is8Bit())
        m_renderer->SetSegments(static_cast<const std::uint8_t*>(segments->GetData()), segments->GetShape());
    else
        m_renderer->SetSegments(static_cast<const std::uint16_t*>(segments->GetData()), segments->GetShape());
}

namespace {

// N must not exceed the size of the table. The copy is made on the heap because 65536 colours of
// four bytes take 256 KiB, which is much for a stack frame.
template <std::size_t N>
std::unique_ptr<boost::array<ON_Color, N>> FirstEntries(const VyvModelDrawer::ColorTable& table)
{
    auto entries = std::make_unique<boost::array<ON_Color, N>>();
    std::copy(table.begin(), table.begin() + N, entries->begin());
    return entries;
}

} // namespace

void VoxelDisplayCache::UploadVolumeColors(const VoxelHolder& holder, const VyvModelDrawerStatus& status,
                                           const VyvModelDrawer::ColorTable& table)
{
    m_uploadedVolumeColorCount = status.m_nVolumeColorChangedCount;
    if (holder.Is8Bit())
        m_renderer->SetVolumeColors(*FirstEntries<256>(table));
    else
        m_renderer->SetVolumeColors(*FirstEntries<65536>(table));
    // The width is noted after the upload for IsVolumeColorChanged to compare with the holder.
    m_volumeTable8Bit = holder.Is8Bit();
}

void VoxelDisplayCache::UploadSegmentColors(const VoxelHolder& holder, const VyvModelDrawerStatus& status,
                                            const VyvModelDrawer::ColorTable& table)
{
    const SegmentHolder* segments = holder.GetSegmentHolder();
    m_uploadedSegmentColorCount = status.m_nSegmentColorChangedCount;
    if (!segments)
        return;
    if (segments->Is8Bit())
        m_renderer->SetSegmentColors(*FirstEntries<256>(table));
    else
        m_renderer->SetSegmentColors(*FirstEntries<65536>(table));
    m_segmentTable8Bit = segments->Is8Bit();
}

void VoxelDisplayCache::ExecRenderer(const VyvModelDrawer::ScreeningOperator* screening, const VymIVoxel& voxel,
                                     VyvRenderingContext* context)
{
    // The unit cube of the renderer spans the volume: its axes and origin
    // join the model-view matrix in double precision, so that a volume far
    // from the model origin is drawn where it lies.
    const ON_3dPoint o = voxel.GetOrigin();
    const ON_3dVector x = voxel.GetVectorX(), y = voxel.GetVectorY(), z = voxel.GetVectorZ();
    ON_Xform cube(1.0);
    const ON_3dVector columns[3] = {x, y, z};
    // The axes become the columns and the origin the translation, so the cube point (a, b, c) maps
    // to o + a x + b y + c z. With origin (10, 0, 0) and x = (200, 0, 0), the corner (1, 0, 0)
    // lands at (210, 0, 0).
    for (int c = 0; c < 3; ++c) {
        cube.m_xform[0][c] = columns[c].x;
        cube.m_xform[1][c] = columns[c].y;
        cube.m_xform[2][c] = columns[c].z;
    }
    cube.m_xform[0][3] = o.x;
    cube.m_xform[1][3] = o.y;
    cube.m_xform[2][3] = o.z;
    const int layers = m_renderer->GetNumberOfLayers();
    if (screening) {
        // An answer of all layers or more screens nothing: more layers than
        // the renderer has would only cost, and past the int range they
        // became none or an allocation that fails every drawing.
        const unsigned all = unsigned(std::max(layers, 0));
        // The minimum is taken on unsigned values, before the conversion to int. With 512 layers
        // an answer of 100 gives 100, and an answer of 2000 gives 512.
        m_renderer->SetNumberOfLayers(int(std::min(screening->GetScreeningCount(2, false, all), all)));
    }
    struct Restore {
        VyvVoxelRenderer& renderer;
        int layers;
        ~Restore() { renderer.SetNumberOfLayers(layers); }
    };
    // Puts the layer count back on every way out, including an exception from Exec. Otherwise the
    // next drawing would start from the reduced count and could reduce it again.
    const Restore restore{*m_renderer, layers};
    const VyvRenderingContext::TransformScope inCube(*context, cube);
    m_renderer->Exec(context);
}

VyvModelDrawer::DisplayCache* VoxelDisplayCacheCreator::Create(const VymShape* shape)
{
    // The unique pointer frees the cache if SetData throws. After release the caller owns it,
    // while the holder, the renderer and the quantizer stay shared with this creator.
    auto cache = std::make_unique<VoxelDisplayCache>(m_holder, m_renderer, m_quantizer);
    cache->SetData(shape);
    return cache.release();
}

// ---- Slices ---------------------------------------------------------------------------------

bool SliceDisplayCache::IsValid(const VymShape* shape, const VyvModelDrawer* drawer) const
{
    // Edited colour tables are left out on purpose of this test: IsColorCurrent reports them, and
    // they call for a new texture only, not for a new rectangle or identifier image.
    const auto& plane = drawer->GetDrawSliceRasterImage3DPlane();
    return plane.first == m_slicePlane && plane.second == m_axis && drawer->GetDrawSliceType() == m_type &&
           drawer->IsIgnoreAlphaForSliceVoxel() == m_ignoreAlpha && DisplayCache::IsValid(shape);
}

void SliceDisplayCache::OnDestory(VyvRenderingContext* context)
{
    // The texture can be deleted only through a context. The handle is cleared in either case, so
    // a second call deletes nothing.
    if (m_texture && context)
        context->DeleteTexture(m_texture);
    m_texture = 0;
}

bool SliceDisplayCache::IsColorCurrent(const VyvModelDrawer& drawer) const
{
    const auto status = drawer.GetStatus();
    return status->m_nVolumeColorChangedCount == m_volumeColorCount &&
           status->m_nSegmentColorChangedCount == m_segmentColorCount;
}

ON_Plane SliceDisplayCache::ShapePlane(const ON_Xform& xform) const
{
    // The stored plane is in model space, while the slice functions work in the shape's own space.
    // For a shape moved by 10 along z, the plane z = 12 becomes z = 2. The copy leaves
    // m_slicePlane as it was, which IsValid relies on.
    ON_Plane plane = m_slicePlane;
    plane.Transform(xform.Inverse());
    return plane;
}

void SliceDisplayCache::UpdateSliceRectangle(const VymIVoxel& voxel, const ON_Xform& xform)
{
    if (!IsSliceType())
        return;
    GetSlicePlane(ShapePlane(xform), &voxel, m_rectangle);
}

void SliceDisplayCache::UpdateSliceTexture(const VymIVoxel& voxel, const ON_Xform& xform,
                                           const VyvModelDrawer& drawer, VyvRenderingContext* context)
{
    if (!IsSliceType())
        return;
    // All images of this cache are made without flip and from the same plane, so pixel (u, v)
    // means the same place in the texture, the identifiers, the labels and the borders.
    ColorImagePtr image = GetRasterSliceColorImage(ShapePlane(xform), false, &voxel, &drawer);
    if (!image)
        return;
    const bool ignoreAlpha = drawer.IsIgnoreAlphaForSliceVoxel();
    // Alpha values from 1 to 254 become 255, while 0 and 255 stay, so the texture holds just these
    // two. An alpha of 128, for instance, is stored as 255.
    if (!ignoreAlpha) {
        ON_Color* pixel = image->data();
        for (std::size_t i = 0; i < image->num_elements(); ++i)
            if (pixel[i].Alpha() != 0 && pixel[i].Alpha() != 255)
                pixel[i].SetAlpha(255);
    }
    m_colorImage = image;
    if (m_texture)
        context->DeleteTexture(m_texture);
    // The handle is cleared before the new texture is made. If CreateTexture throws, the cache
    // does not keep a deleted handle that would be deleted once more.
    m_texture = 0;
    m_texture = context->CreateTexture(*image, ignoreAlpha);
}

void SliceDisplayCache::UpdateIdImage(const VymIVoxel& voxel, const ON_Xform& xform)
{
    // Identifiers follow from the position in the grid, not from voxel values or colours, so an
    // image that exists is kept.
    if (!IsSliceType() || m_idImage)
        return;
    m_idImage = GetRasterSliceId(ShapePlane(xform), false, &voxel);
}

// Groups the pixels by label. For the labels 7, 3, 7, 3 the sorted pairs are (3,1), (3,3), (7,0),
// (7,2), so cells becomes 1, 3, 0, 2 and index holds label 3 starting at 0 and label 7 starting at
// 2. A run ends where the next entry starts, the last one at the end of cells. An empty image
// gives two empty lists.
std::shared_ptr<VyvRasterImage3DSelectionPortion::SegmentTable> MakeSegmentTable(
    const boost::multi_array<std::uint32_t, 2>& labels)
{
    auto table = std::make_shared<VyvRasterImage3DSelectionPortion::SegmentTable>();
    const std::size_t count = labels.num_elements();
    const std::uint32_t* label = labels.data();
    // Pixel numbers are stored in 32 bits, so the image must have no more than 2^32 pixels.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cells(count);
    for (std::size_t i = 0; i < count; ++i)
        cells[i] = {label[i], std::uint32_t(i)};
    // The parallel sort is not stable, but no two pairs are equal because each holds its own pixel
    // number. Both branches therefore give the same order.
    if (count > 2048 && std::thread::hardware_concurrency() > 1)
        tbb::parallel_sort(cells.begin(), cells.end());
    else
        std::sort(cells.begin(), cells.end());
    table->cells.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        table->cells[i] = cells[i].second;
        // The test for i == 0 comes first because back() must not be called on the empty index.
        if (i == 0 || cells[i].first != table->index.back().segment)
            table->index.push_back({cells[i].first, std::uint32_t(i)});
    }
    return table;
}

template <class L>
bool SliceDisplayCache::BuildSegmentTable(const VymIVoxel& voxel, const VoxelSamplerBase* sampler,
                                          const ON_Xform& xform)
{
    // A sampler alone decides the type when one is given; the stored labels count only without
    // one. False means that L does not fit or that no image came back, and the caller then tries
    // the next type.
    if (sampler ? !dynamic_cast<const VoxelSampler<L>*>(sampler) : !HasSliceSegmentType<L>(voxel))
        return false;
    const auto labels = GetSliceSegmentLabels<L>(ShapePlane(xform), false, &voxel, sampler);
    if (!labels)
        return false;
    auto wide = std::make_shared<boost::multi_array<std::uint32_t, 2>>(
        boost::extents[labels->shape()[0]][labels->shape()[1]], boost::fortran_storage_order());
    // Both images are dense and store the first index fastest, so a linear copy keeps each pixel
    // at u + v A. The pixel numbers in the table refer to this layout.
    std::copy(labels->data(), labels->data() + labels->num_elements(), wide->data());
    m_labelImage = wide;
    m_segmentTable = MakeSegmentTable(*wide);
    return true;
}

void SliceDisplayCache::UpdateSegmentTable(const VymIVoxel& voxel, const VoxelSamplerBase* sampler,
                                           const ON_Xform& xform)
{
    // The table is built once and then kept. If none of the three types fits, it stays null and
    // the next call tries again.
    if (!IsSliceType() || m_segmentTable)
        return;
    if (BuildSegmentTable<unsigned char>(voxel, sampler, xform))
        return;
    if (BuildSegmentTable<unsigned short>(voxel, sampler, xform))
        return;
    BuildSegmentTable<unsigned int>(voxel, sampler, xform);
}

BorderImagePtr SliceDisplayCache::GetRasterSeparator(const VymIVoxel& voxel, const ON_Xform& xform,
                                                     const VoxelSamplerBase* sampler) const
{
    if (!IsSliceType())
        return nullptr;
    return GetRasterSliceSegmentSeparator(ShapePlane(xform), false, &voxel, sampler);
}

BorderImagePtr SliceDisplayCache::GetOctreeSeparator(const VymOctree& octree, const ON_Xform& xform) const
{
    if (!IsSliceType())
        return nullptr;
    // The local variable holds the sampler for the whole call, since only its bare pointer is
    // passed on.
    const auto sampler = octree.GetOctreeVoxel()->GetMortonOrderSampler();
    return GetOctreeSliceSeparator(ShapePlane(xform), false, &octree, sampler.get());
}

void SliceDisplayCache::BuildBorderLines(const boost::multi_array<unsigned char, 2>& separator,
                                         std::vector<ON_Line>& lines) const
{
    // The rectangle is measured from its centre, so p00 is the corner of pixel (0, 0).
    // UpdateSliceRectangle must have run for the same plane, or the lines miss the texture.
    const double w = m_rectangle.Width(), h = m_rectangle.Height();
    const ON_3dPoint p00 = m_rectangle.PointAt(-w / 2, -h / 2);
    const ON_3dPoint p10 = m_rectangle.PointAt(w / 2, -h / 2);
    const ON_3dPoint p01 = m_rectangle.PointAt(-w / 2, h / 2);
    const std::size_t A = separator.shape()[0], B = separator.shape()[1];
    // Leaves before the divisions below when there are no pixels.
    if (A == 0 || B == 0)
        return;
    const ON_3dVector du = (p10 - p00) / double(A);
    const ON_3dVector dv = (p01 - p00) / double(B);
    // The flags are read as one dense buffer with the first index fastest, the layout that
    // MarkLabelBorders produces.
    const unsigned char* flags = separator.data();
    for (std::size_t v = 0; v < B; ++v)
        for (std::size_t u = 0; u < A; ++u) {
            const unsigned char f = flags[u + v * A];
            if (!f)
                continue;
            // The point c is the far corner of the pixel: bit 1 draws the edge towards the next
            // column, bit 2 the edge towards the next row. On an 8 x 4 rectangle with 4 x 2
            // pixels, pixel (1, 0) has c at (4, 2) from p00; bit 1 gives the line to (4, 0) and
            // bit 2 the line to (2, 2). Lines are appended, so earlier content of the vector
            // stays.
            const ON_3dPoint c = p00 + double(u + 1) * du + double(v + 1) * dv;
            if (f & 1)
                lines.emplace_back(c, c - dv);
            if (f & 2)
                lines.emplace_back(c, c - du);
        }
}

VyvModelDrawer::DisplayCache* SliceDisplayCacheCreator::Create(const VymShape* shape)
{
    // The new cache has only its shape; the Update methods fill in the rest. As with the volume
    // cache, the caller owns the released pointer.
    auto cache = std::make_unique<SliceDisplayCache>();
    cache->SetData(shape);
    return cache.release();
}

} // namespace Vy

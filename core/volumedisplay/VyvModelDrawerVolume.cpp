// The model drawer's hooks for voxel shapes: volume rendering with a
// resolution that fits the card, the box frame and the octree cell lines.
// Slices and voxel picking are in VyvModelDrawerSlice.cpp.

#include "core/drawer/VycPickFilter.h"
#include "core/model/VymIVoxel.h"
#include "core/voxel/VymOctree.h"
#include "core/render/VideoMemoryQuery.h"
#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLException.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/render/VyvRenderingContext.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/volumedisplay/SliceShapes.h"
#include "core/volumedisplay/VolumeDisplayCaches.h"
#include "core/volumedisplay/VolumeDrawing.h"
#include "core/volumedisplay/VoxelHolders.h"
#include "core/volumedisplay/VyvVoxelRenderer.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "platform/opennurbs/ON_Line.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {

constexpr int kRendererLayers = 1000;
constexpr double kMemoryShare = 0.7;
constexpr int kUploadAttempts = 10;

// Shared by all drawers: one VyvGLSLException stops volume rendering everywhere until
// EnableVolumeRendering is called.
bool g_rendererDisabled = false;
std::optional<VolumeTextureLimits> g_limitOverride;
std::optional<VolumeTextureLimits> g_limitsRead;

// An override wins over the card's values. Without one the card is asked once, and the answer is
// kept until SetVolumeTextureLimits is called with no value.
VolumeTextureLimits CurrentLimits()
{
    if (g_limitOverride)
        return *g_limitOverride;
    if (!g_limitsRead) {
        VolumeTextureLimits limits;
        GLint largest = 0;
        glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
        // Errors left from earlier calls are drained here, so that the check after the next query
        // tells only whether the card knows that query.
        while (glGetError() != GL_NO_ERROR) {
        }
        GLint kib = 0;
        glGetIntegerv(0x9048 /* GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX */, &kib);
        if (glGetError() == GL_NO_ERROR) {
            // The query answers in KiB: 8388608 becomes 8192 MiB.
            limits.videoMemoryMiB = kib / 1024.0;
        } else {
            // A size that stays at -1 switches off the memory test in OnDrawVolumeAsVoxel, which
            // looks only at positive sizes.
            limits.videoMemoryMiB = -1.0;
            GetVideoMemorySize(&limits.videoMemoryMiB);
        }
        limits.max3DTextureSize = largest;
        g_limitsRead = limits;
    }
    return *g_limitsRead;
}

std::size_t LargestAxis(const std::array<std::size_t, 3>& shape)
{
    // Of equal axes the first wins: {256, 512, 512} gives 1.
    return std::size_t(std::max_element(shape.begin(), shape.end()) - shape.begin());
}

} // namespace

void SetVolumeTextureLimits(std::optional<VolumeTextureLimits> limits)
{
    g_limitOverride = limits;
    if (!limits)
        g_limitsRead.reset();
}

bool IsVolumeRenderingDisabled()
{
    return g_rendererDisabled;
}

void EnableVolumeRendering()
{
    g_rendererDisabled = false;
}

void VyvModelDrawer::OnDrawVolume(boost::intrusive_ptr<VymIVoxel> volume)
{
    if (!StampShape(volume.get()))
        return;
    // While picking with a filter, the shape is passed over unless the filter admits volumes or
    // bodies; a pick without a filter goes on.
    if (m_pPickOperation) {
        const VycPickFilter* filter = m_pPickOperation->GetFilter();
        if (filter && !filter->m_bVolume && !filter->m_bBody)
            return;
    }
    if (GetDrawSliceType() == Slice::kDrawVolumeAsVoxels)
        OnDrawVolumeAsVoxel(volume);
    else
        OnDrawVolumeAsSlice(volume);
    // The frame is drawn after either path, even when volume rendering is disabled and
    // OnDrawVolumeAsVoxel returned at once.
    OnDrawVoxelFrame(volume->GetOrigin(), {volume->GetVectorX(), volume->GetVectorY(), volume->GetVectorZ()});
}

void VyvModelDrawer::OnDrawVolumeAsVoxel(boost::intrusive_ptr<VymIVoxel> volume)
{
    if (g_rendererDisabled || !VyvVoxelRenderer::IsAvailableGLVersion())
        return;
    if (m_pPickOperation)
        return; // volume-rendered shapes take no part in picking
    // The holder is made anew at every drawing; the change tests of the cache decide below which
    // parts of it are uploaded.
    const std::shared_ptr<VoxelHolder> holder = CreateVoxelHolder(volume, m_pVoxelQuantizer);
    if (!holder)
        return;

    // A cache left by slice drawing fails the cast and counts as none, so a voxel cache is
    // created.
    auto* cache = dynamic_cast<VoxelDisplayCache*>(FindLinkedDisplayCache(volume.get()));
    if (cache && cache->IsShapeChanged(*holder)) {
        DestroyDisplayCache(m_DisplayCaches.find(volume.get()));
        cache = nullptr;
    }
    if (!cache) {
        auto renderer = std::make_shared<VyvVoxelRenderer>(kRendererLayers, false, 0.0f);
        VoxelDisplayCacheCreator creator(*holder, renderer, m_pVoxelQuantizer);
        cache = static_cast<VoxelDisplayCache*>(LinkDisplayCache(volume.get(), &creator));
    }
    // The cache outlives changes of the shape's placement (it stays valid
    // while only the volume changes): the box its octree lines are clipped
    // to is taken from the shape at every drawing.
    cache->SetClippingPlanes(*volume);
    const ScreeningOperator* screening = m_pStatus->m_bScreening ? m_pScreeningOperator.get() : nullptr;
    const auto uploadColors = [&] {
        if (cache->IsVolumeColorChanged(*m_pStatus, *holder))
            cache->UploadVolumeColors(*holder, *m_pStatus, *m_VolumeColorTable);
        if (cache->IsSegmentColorChanged(*m_pStatus, *holder))
            cache->UploadSegmentColors(*holder, *m_pStatus, *m_SegmentColorTable);
    };

    // A negative level marks a cache whose first upload has not succeeded yet. It is replaced only
    // after a complete drawing, so a failed one leaves the next drawing to start over.
    if (cache->m_reductionLevel < 0) {
        // First upload: reduce until the volume fits the largest 3-D texture
        // and the share of video memory, then while the card reports that it
        // is out of memory.
        const VolumeTextureLimits limits = CurrentLimits();
        std::array<std::size_t, 3> s = holder->GetShape();
        int pending = 0;
        int level = 0;
        // Passes that only halve use up attempts too. With a limit of 512, a 2048 x 512 x 512
        // volume goes to 1024 and then 512 in two passes, and the third uploads with pending at 2.
        for (int attempt = 0; attempt < kUploadAttempts; ++attempt) {
            const std::size_t k = LargestAxis(s);
            if (limits.max3DTextureSize > 0 && s[k] > std::size_t(limits.max3DTextureSize)) {
                s[k] /= 2;
                ++pending;
                ++level;
                continue;
            }
            // Halvings still pending count as powers of two. With 8192 MiB of video memory the
            // bound is 5734.4 MiB: a volume of 16384 MiB passes at pending 2, as 16384 / 4 = 4096.
            if (limits.videoMemoryMiB > 0 &&
                holder->CalcMemorySize() / std::ldexp(1.0, pending) > kMemoryShare * limits.videoMemoryMiB) {
                ++pending;
                ++level;
                continue;
            }
            try {
                if (pending > 0) {
                    holder->ReduceVolume(pending);
                    holder->ReduceSegments(pending);
                    // Reset so that a retry after an out-of-memory error does not apply these
                    // reductions a second time.
                    pending = 0;
                }
                cache->UploadVolume(*holder);
                cache->UploadSegments(*holder);
                uploadColors();
                cache->ExecRenderer(screening, *volume, m_pRC);
                cache->m_reductionLevel = level;
                // OnDrawOctreeLines compares this reduced shape with the octree's own to choose
                // the depth of its lines.
                cache->m_displayShape = holder->GetShape();
                break;
            } catch (const VyvGLSLException&) {
                // A smaller volume would not cure a shader failure, so no further attempt is made,
                // now or at later drawings.
                g_rendererDisabled = true;
                break;
            } catch (const VyvGLException& error) {
                if (error.GetGLError() != GL_OUT_OF_MEMORY)
                    break;
                try {
                    // The level reaches the cache only after a successful pass, so it may be
                    // raised before a reduction that can throw.
                    ++level;
                    holder->ReduceVolume(1);
                    holder->ReduceSegments(1);
                } catch (...) {
                    break;
                }
            } catch (...) {
                break;
            }
        }
    } else {
        // Changed data is reduced by the level the first upload settled on, which keeps the
        // displayed resolution; unchanged parts are not uploaded again.
        const int level = cache->m_reductionLevel;
        if (cache->IsVolumeChanged(*holder)) {
            holder->ReduceVolume(level);
            cache->UploadVolume(*holder);
        }
        if (cache->IsSegmentChanged(*holder)) {
            holder->ReduceSegments(level);
            cache->UploadSegments(*holder);
        }
        uploadColors();
        cache->ExecRenderer(screening, *volume, m_pRC);
    }

    // The renderer sets GL state directly, so the context's cached state is synchronized before
    // lines are drawn through the context.
    m_pRC->SyncCachedGLStatus(false);
    // Has to live until the end of the function, so that the clip planes cover the drawing of the
    // octree lines.
    const BoxClipPlanes planes(*m_pRC, *cache);
    OnDrawOctreeLines(volume);
}

void VyvModelDrawer::OnDrawVoxelFrame(const ON_3dPoint& origin, const std::array<ON_3dVector, 3>& axes)
{
    if (m_pPickOperation || IsDrawingSelectedElement() || !IsShowBoundingBox())
        return;
    // The bits of the index choose the axes: 4 for axes[0], 2 for axes[1], 1 for axes[2]. So c[5]
    // is origin + axes[0] + axes[2], and each edge joins two indices that differ in one bit.
    ON_3dPoint c[8];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 2; ++i)
                c[4 * a + 2 * b + i] = origin + double(a) * axes[0] + double(b) * axes[1] + double(i) * axes[2];
    m_pRC->DisableLighting();
    m_pRC->SetColor(ON_Color(255, 0, 0, 255));
    for (int k = 0; k < 4; ++k)
        m_pRC->DrawLine(c[k], c[k + 4]);
    m_pRC->SetColor(ON_Color(0, 255, 0, 255));
    // These are the corners without axes[1], so k + 2 is the neighbor along that axis.
    for (int k : {0, 1, 4, 5})
        m_pRC->DrawLine(c[k], c[k + 2]);
    m_pRC->SetColor(ON_Color(0, 0, 255, 255));
    for (int k : {0, 2, 4, 6})
        m_pRC->DrawLine(c[k], c[k + 1]);
    m_pRC->EnableLighting();
}

void VyvModelDrawer::OnDrawOctreeLines(boost::intrusive_ptr<const VymIVoxel> volume)
{
    if (m_pPickOperation || IsDrawingSelectedElement() || !IsShowOctreeLines())
        return;
    const VymOctree* octree = AsOctree(*volume);
    if (!octree)
        return;
    const bool wasLit = m_pRC->IsEnabledLighting();
    m_pRC->DisableLighting();
    const ON_Color color = GetOctreeLinesColor();
    glColor4ub(GLubyte(color.Red()), GLubyte(color.Green()), GLubyte(color.Blue()), GLubyte(color.Alpha()));
    m_pRC->SetLineWidth(GetOctreeLinesWidth());
    DisplayCache* cache = FindLinkedDisplayCache(volume.get());
    if (auto* slice = dynamic_cast<SliceDisplayCache*>(cache)) {
        // With the depth test off, nothing drawn earlier can hide the lines.
        m_pRC->DisableDepthTest();
        m_pRC->DrawLineSet(slice->m_octreeLines, boost::none, slice->m_octreeLineHolder, boost::none);
        m_pRC->EnableDepthTest();
    } else if (auto* voxel = dynamic_cast<VoxelDisplayCache*>(cache)) {
        // The lines are reused while both the clip equations and the volume's change count are
        // those they were made for. A change in either empties the holder, which has them built
        // again below.
        const std::pair madeFor(voxel->m_clipEquations, volume->GetVolumeChangedCount());
        if (voxel->m_octreeLinesMadeFor != madeFor)
            voxel->m_octreeLines = VyvVboHolder{};
        if (voxel->m_octreeLines.HoldsBuffer()) {
            m_pRC->DrawLineSet({}, boost::none, voxel->m_octreeLines, boost::none);
        } else {
            const auto store = octree->GetOctreeVoxel();
            const std::size_t full = octree->VoxelShape()[0];
            const std::size_t shown = std::max<std::size_t>(voxel->m_displayShape[0], 1);
            // A reduced volume gets coarser lines. A full size of 1024 shown at 256 gives log2(4)
            // = 2, so a DepthMax of 10 becomes 8; ratios in between are rounded down.
            const int up = full > shown ? int(std::floor(std::log2(double(full) / double(shown)))) : 0;
            // Clamped before the cast, since a negative depth would wrap to a large unsigned
            // value.
            const auto depth = static_cast<unsigned char>(std::max(0, int(store->DepthMax()) - up));
            m_pRC->DrawLineSet(store->GetOctreeLines(volume, depth), boost::none, voxel->m_octreeLines, boost::none);
            voxel->m_octreeLinesMadeFor = madeFor;
        }
    }
    if (wasLit)
        m_pRC->EnableLighting();
}

// Returns null when the shape has no display cache or one of another kind.
std::shared_ptr<const VyvVoxelRenderer> VyvModelDrawer::GetVoxelRenderer(
    boost::intrusive_ptr<const VymIVoxel> shape) const
{
    const auto* cache = dynamic_cast<const VoxelDisplayCache*>(FindLinkedDisplayCache(shape.get()));
    return cache ? cache->GetRenderer() : nullptr;
}

std::shared_ptr<VyvVoxelRenderer> VyvModelDrawer::GetModifiableVoxelRenderer(
    boost::intrusive_ptr<const VymIVoxel> shape)
{
    // The count goes up at every call, even when null is returned, as the caller may replace
    // colors through the renderer handed out.
    ++m_pStatus->m_nVolumeColorChangedCount;
    auto* cache = dynamic_cast<VoxelDisplayCache*>(FindLinkedDisplayCache(shape.get()));
    return cache ? cache->GetRenderer() : nullptr;
}

} // namespace Vy

// The model drawer's slice display of voxel shapes: one textured slice with
// segment borders, octree cell lines and a frame; picking of the whole slice,
// single cells or whole segments; the highlight of a selected slice portion.

#include "core/drawer/VycPickFilter.h"
#include "core/model/VymIVoxel.h"
#include "core/voxel/VymOctree.h"
#include "core/render/DrawingOrigin.h"
#include "core/render/SortUniqueElements.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/render/VyvRenderingContext.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvRasterImage3DSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/volumedisplay/SliceShapes.h"
#include "core/volumedisplay/VolumeDisplayCaches.h"
#include "platform/opennurbs/ON_Line.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace Vy {

namespace {

// In GL selection, a segment with more cells than this keeps a buffer of its own between picks; a
// smaller one has its cells listed anew each time.
constexpr std::size_t kSegmentHolderCells = 1024;

// The line where two planes meet; false when they are parallel.
bool IntersectPlanes(const ON_Plane& a, const ON_Plane& b, ON_Line& line)
{
    const ON_3dVector d = ON_CrossProduct(a.zaxis, b.zaxis);
    const double length2 = d * d;
    // For unit normals the squared length is the squared sine of the angle between the planes. The
    // negated form also refuses NaN.
    if (!(length2 > 1e-24))
        return false;
    const double ha = a.zaxis * ON_3dVector(a.origin.x, a.origin.y, a.origin.z);
    const double hb = b.zaxis * ON_3dVector(b.origin.x, b.origin.y, b.origin.z);
    // The point of the line nearest to the world origin. The product of a's normal with b.zaxis x
    // d is length2 and with the second term 0, so p has the height ha over plane a, and likewise
    // hb over b.
    const ON_3dVector p = (ha * ON_CrossProduct(b.zaxis, d) + hb * ON_CrossProduct(d, a.zaxis)) / length2;
    const ON_3dPoint from(p.x, p.y, p.z);
    line = ON_Line(from, from + d);
    return true;
}

// Reverses the numbering u + v x columns: with 5 columns, cell 7 is column 2 of row 1.
CPoint CellPoint(std::uint32_t cell, std::size_t columns)
{
    return CPoint(int(cell % columns), int(cell / columns));
}

// Lighting off, alpha test and 2-D texturing on with the slice texture bound
// (clamped, nearest, replacing the colour, opaque current colour); the
// opposite at the end.
class SliceTextureBinder
{
public:
    SliceTextureBinder(VyvRenderingContext& context, GLuint texture) : m_context(context)
    {
        context.DisableLighting();
        context.EnableAlphaTest();
        context.EnableTexture2D();
        context.BindTexture2D(texture);
        context.SetTexParameter2D(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        context.SetTexParameter2D(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        context.SetTexParameter2D(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        context.SetTexParameter2D(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        context.SetTextureEnvMode(GL_REPLACE);
        // An RGB texture takes its alpha from the current colour: opaque, so
        // that a colour left by earlier drawing (the half-transparent segment
        // border) does not blend the slice away.
        glColor4ub(255, 255, 255, 255);
    }
    // Sets fixed states and does not restore earlier ones. Lighting is on afterwards, so code that
    // goes on to draw unlit lines has to switch it off again.
    ~SliceTextureBinder()
    {
        m_context.EnableLighting();
        m_context.DisableAlphaTest();
        m_context.DisableTexture2D();
        m_context.BindTexture2D(0);
    }

private:
    VyvRenderingContext& m_context;
};

// The slice's rectangle R, its A x B cells (size) and the buffer of its cell
// quads G, as the drawing steps name them.
struct SliceGrid {
    const VyuLimitPlane& R;
    std::size_t A, B;
    CSize size;
    VyvVboHolder& G;
};

// Needs a cache whose m_colorImage exists. The result refers to the cache's rectangle and buffer
// and must not outlive the cache.
SliceGrid GridOf(SliceDisplayCache& cache)
{
    const std::size_t A = cache.m_colorImage->shape()[0];
    const std::size_t B = cache.m_colorImage->shape()[1];
    return {cache.m_rectangle, A, B, CSize{int(A), int(B)}, cache.m_Vbo};
}

} // namespace

// Gets the cache up to date first, then does exactly one of three things: pick, draw the highlight
// of a selection, or draw the slice itself. The clip planes are set up before the choice and so
// apply to all three.
void VyvModelDrawer::OnDrawVolumeAsSlice(boost::intrusive_ptr<VymIVoxel> volume)
{
    const VoxelSamplerBase* sampler = m_pSegmentSamplerForSlice.get();
    SliceDisplayCache* cache = ProvideSliceDisplayCache(volume, sampler);

    // Nothing to show: only the frame is drawn.
    const VyuLimitPlane& R = cache->m_rectangle;
    // The steps below read the cell counts from m_colorImage through GridOf without checking it
    // again.
    if (R.Width() == 0.0 || R.Height() == 0.0 || !cache->m_texture || !cache->m_colorImage)
        return;
    const BoxClipPlanes planes(*m_pRC, *cache);
    struct ClipSync {
        VyvPickOperation* pick;
        ~ClipSync()
        {
            if (pick)
                pick->SyncClipSetting();
        }
    };
    std::optional<ClipSync> sync;
    if (m_pPickOperation) {
        m_pPickOperation->SyncClipSetting();
        // The guard repeats the synchronisation when the function is left, also when PickSlice
        // throws.
        sync.emplace(ClipSync{m_pPickOperation});
        PickSlice(volume, cache, sampler);
    } else if (IsDrawingSelectedElement()) {
        DrawSelectedSlicePortion(cache);
    } else {
        DrawSliceWithBorders(volume, cache);
    }
}

// The slice cache: renewed colours, or a new cache for new settings.
SliceDisplayCache* VyvModelDrawer::ProvideSliceDisplayCache(const boost::intrusive_ptr<VymIVoxel>& volume,
                                                            const VoxelSamplerBase* sampler)
{
    const VymIVoxel& voxel = *volume;
    SliceDisplayCache* cache = nullptr;
    std::optional<VyvVboHolder> rememberedTiles;
    std::size_t rememberedColumns = 0, rememberedRows = 0;
    const auto entry = m_DisplayCaches.find(volume.get());
    if (entry != m_DisplayCaches.end()) {
        if (auto* found = dynamic_cast<SliceDisplayCache*>(entry->second.get())) {
            // The transform is compared as well, because the rectangle, texture and border lines
            // were all computed with it.
            if (IsValidDisplayCache(volume.get(), *found) && found->m_xform == m_Xform) {
                cache = found;
                // A change of colours alone renews the texture; the rectangle, border lines and
                // cell buffers of the cache stay as they are.
                if (!cache->IsColorCurrent(*this)) {
                    cache->m_volumeColorCount = m_pStatus->m_nVolumeColorChangedCount;
                    cache->m_segmentColorCount = m_pStatus->m_nSegmentColorChangedCount;
                    cache->UpdateSliceTexture(voxel, m_Xform, *this, m_pRC);
                }
            } else {
                // Copied out together with the grid size before the cache is destroyed, since
                // found must not be used after that.
                rememberedTiles = found->m_tileHolder;
                if (found->m_colorImage) {
                    rememberedColumns = found->m_colorImage->shape()[0];
                    rememberedRows = found->m_colorImage->shape()[1];
                }
                DestroyDisplayCache(entry);
            }
        }
    }
    if (!cache) {
        SliceDisplayCacheCreator creator;
        // The new cache is already in the drawer's map before it is filled, which is why
        // everything after this runs under the try. The cast relies on the creator making a
        // SliceDisplayCache.
        cache = static_cast<SliceDisplayCache*>(LinkDisplayCache(volume.get(), &creator));
        try {
            cache->m_slicePlane = m_pStatus->m_DrawSliceRasterImage3DPlane.first;
            cache->m_axis = m_pStatus->m_DrawSliceRasterImage3DPlane.second;
            cache->m_type = GetDrawSliceType();
            // The next call compares this with the current transform to decide whether the cache
            // can stay.
            cache->m_xform = m_Xform;
            cache->m_volumeColorCount = m_pStatus->m_nVolumeColorChangedCount;
            cache->m_segmentColorCount = m_pStatus->m_nSegmentColorChangedCount;
            cache->SetClippingPlanes(voxel);
            cache->UpdateSliceRectangle(voxel, m_Xform);
            cache->UpdateSliceTexture(voxel, m_Xform, *this, m_pRC);
            cache->m_ignoreAlpha = IsIgnoreAlphaForSliceVoxel();
            // The remembered holder serves drawings of all cells at once, and cell numbers depend
            // on the column count, so it is taken over just for a grid with the same columns and
            // rows.
            if (rememberedTiles && cache->m_colorImage && cache->m_colorImage->shape()[0] == rememberedColumns &&
                cache->m_colorImage->shape()[1] == rememberedRows)
                cache->m_tileHolder = *rememberedTiles;
            const bool labels =
                HasSliceSegmentType<unsigned char>(voxel) || HasSliceSegmentType<unsigned short>(voxel);
            if (AsRaster(voxel)) {
                // A raster gets borders from its own labels or from the separate segment sampler;
                // either is enough.
                if (sampler || labels)
                    if (const auto borders = cache->GetRasterSeparator(voxel, m_Xform, sampler))
                        cache->BuildBorderLines(*borders, cache->m_borderLines);
            } else if (const VymOctree* octree = AsOctree(voxel)) {
                // Unlike a raster, an octree needs labels of its own here, even when a sampler is
                // set. The cell lines below do not depend on labels.
                if (labels)
                    if (const auto borders = cache->GetRasterSeparator(voxel, m_Xform, sampler))
                        cache->BuildBorderLines(*borders, cache->m_borderLines);
                if (const auto cells = cache->GetOctreeSeparator(*octree, m_Xform))
                    cache->BuildBorderLines(*cells, cache->m_octreeLines);
            }
        } catch (...) {
            // A half-made cache would pass for a valid one next time.
            DestroyDisplayCache(m_DisplayCaches.find(volume.get()));
            throw;
        }
    }
    return cache;
}

// Picking: the whole slice, its cells or its segments, as the filter asks.
void VyvModelDrawer::PickSlice(const boost::intrusive_ptr<VymIVoxel>& volume, SliceDisplayCache* cache,
                               const VoxelSamplerBase* sampler)
{
    const VymIVoxel& voxel = *volume;
    const auto [R, A, B, size, G] = GridOf(*cache);
    m_pRC->DisableLighting();
    struct Relight {
        VyvRenderingContext* rc;
        // Turns lighting on again on every way out, the early returns and the exceptions included.
        ~Relight() { rc->EnableLighting(); }
    } relight{m_pRC};
    const VycPickFilter* filter = m_pPickOperation->GetFilter();
    const bool cells = filter && filter->m_bVoxel;
    const bool segments = filter && filter->m_bSegment;
    // Builds the table when it is first needed and raises an error if the volume yields none, so
    // the segment branch can use it without a check.
    const auto needTable = [&] {
        cache->UpdateSegmentTable(voxel, sampler, m_Xform);
        if (!cache->m_segmentTable)
            throw std::runtime_error("invalid segment");
    };
    // Without a cell or segment filter the slice is picked as one shape: the primitive count is 0
    // and a single rectangle is drawn.
    if (!cells && !segments) {
        if (m_pPickOperation->PickShape(volume, VyvPickOperation::PRIMITIVE_QUAD, 0, this, 0))
            m_pRC->DrawPlane(R);
        return;
    }
    // The selection portion made from this pick later takes over m_idImage, so it has to be
    // current by now.
    cache->UpdateIdImage(voxel, m_Xform);
    // One quad per cell, numbered like the cells.
    if (!m_pPickOperation->PickShape(volume, VyvPickOperation::PRIMITIVE_QUAD, unsigned(A * B), this, 0))
        return;
    // Outside GL selection a single call draws all cells from the cached buffer. The result is a
    // cell number even when segments are wanted; OnCreateRasterImage3DSelectionPortion turns it
    // into a label.
    if (!m_pPickOperation->IsGLSelect()) {
        // The table is not used for this drawing, but a volume without segments is refused here
        // already.
        if (segments)
            needTable();
        m_pRC->DrawTile(R, size, boost::none, G, cache->m_tileHolder);
    } else if (cells) {
        if (segments)
            needTable();
        std::vector<CPoint> one(1);
        for (std::size_t v = 0; v < B; ++v)
            for (std::size_t u = 0; u < A; ++u) {
                one[0] = CPoint(int(u), int(v));
                // GL selection reports names, so each cell is drawn by itself under its number:
                // with A = 5, column 2 of row 1 gets 7, which CellPoint turns back.
                glPushName(GLuint(u + v * A));
                m_pRC->DrawTile(R, size, one, G, boost::none);
                glPopName();
            }
    } else {
        needTable();
        const SliceDisplayCache::SegmentTable& table = *cache->m_segmentTable;
        // One holder per table entry, matched by position i.
        cache->m_segmentTileHolders.resize(table.index.size());
        std::vector<CPoint> listed;
        for (std::size_t i = 0; i < table.index.size(); ++i) {
            const auto range = table.GetCellRange(i);
            const std::size_t count = std::size_t(range.second - range.first);
            boost::optional<VyvVboHolder&> holder;
            // Exactly 1024 cells still go without a holder.
            if (count > kSegmentHolderCells)
                holder = cache->m_segmentTileHolders[i];
            listed.clear();
            // Once the holder has a buffer, the cells come from there and the list stays empty.
            if (!(holder && holder->HoldsBuffer()))
                for (auto cell = range.first; cell != range.second; ++cell)
                    listed.push_back(CellPoint(*cell, A));
            // The name is the segment's first cell, not its label, so that picked ids are cell
            // numbers in every mode and the same look-up leads back to the label. An empty range
            // has no first cell to read and gets 0.
            glPushName(count ? GLuint(*range.first) : 0u);
            m_pRC->DrawTile(R, size, listed, G, holder);
            glPopName();
        }
    }
}

// The highlight of a selected portion.
void VyvModelDrawer::DrawSelectedSlicePortion(SliceDisplayCache* cache)
{
    const auto [R, A, B, size, G] = GridOf(*cache);
    m_pRC->DisableLighting();
    // The highlight lies in the plane of the slice, where a depth test would hide parts of it.
    // There is no guard here: the states are set back at the end of the method.
    m_pRC->DisableDepthTest();
    glColor4fv(m_SelectedElementColor.data());
    auto portion = std::dynamic_pointer_cast<VyvRasterImage3DSelectionPortion>(m_pDrawingSelectedElement->m_portion);
    // No portion means that the slice was selected as a whole, as
    // OnCreateRasterImage3DSelectionPortion returns null in that case.
    if (!portion) {
        m_pRC->DrawPlane(R);
    } else {
        const std::vector<unsigned>& ids = portion->m_elements;
        // The table decides how ids are read: with it they are segment labels, without it cell
        // numbers.
        const auto* table = portion->m_pSegmentTable.get();
        const bool borderOnly = IsDrawSelectedSegmentBorderOnly();
        const float borderWidth = float(GetVoxelSegmentBorderWidth());
        const auto segmentColor = [&](unsigned id) {
            // An id beyond the colour table is shown in white. The alpha is forced to opaque, so a
            // segment that is transparent in the table still gets a visible outline.
            ON_Color color = id < m_SegmentColorTable->size() ? (*m_SegmentColorTable)[id] : ON_Color(255, 255, 255);
            color.SetAlpha(255);
            return color;
        };
        // Reuses the buffers from an earlier pass through the last branch. Holders match ids by
        // position, so the sizes have to agree; a holder without a buffer belongs to a segment
        // that had no cells in this slice.
        if (borderOnly && table && portion->m_vboPerElement.size() == ids.size()) {
            m_pRC->SetLineWidth(borderWidth);
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (portion->m_vboPerElement[i].HoldsBuffer()) {
                    const ON_Color c = segmentColor(ids[i]);
                    glColor4ub(GLubyte(c.Red()), GLubyte(c.Green()), GLubyte(c.Blue()), 255);
                    m_pRC->DrawTileBorder(R, size, {}, G, portion->m_vboPerElement[i]);
                }
            m_pRC->SetLineWidth(1.0f);
        } else if (!borderOnly && portion->m_vboAll.HoldsBuffer()) {
            const std::vector<CPoint> none;
            // Line mode draws the outlines of the cell quads instead of filled ones. It is global
            // GL state, so it is set back to fill straight after the call.
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            m_pRC->DrawTile(R, size, none, G, portion->m_vboAll);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        } else {
            const bool perSegment = borderOnly && table;
            // Segment outlines need one list each, as each has its own colour; otherwise all cells
            // go into a single list.
            std::vector<std::vector<CPoint>> lists(perSegment ? ids.size() : 1);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                std::vector<CPoint>& list = lists[perSegment ? i : 0];
                if (table) {
                    const auto range = table->FindCellRange(ids[i]);
                    for (auto cell = range.first; cell != range.second; ++cell)
                        list.push_back(CellPoint(*cell, A));
                } else if (ids[i] < A * B) {
                    list.push_back(CellPoint(ids[i], A));
                }
            }
            if (borderOnly) {
                m_pRC->SetLineWidth(borderWidth);
                if (perSegment) {
                    // Sized for all ids before drawing, so that holder i belongs to id i even
                    // where a segment is empty and gets no buffer.
                    portion->m_vboPerElement.resize(ids.size());
                    for (std::size_t i = 0; i < lists.size(); ++i)
                        if (!lists[i].empty()) {
                            m_pRC->SetColor(segmentColor(ids[i]));
                            m_pRC->DrawTileBorder(R, size, lists[i], G, portion->m_vboPerElement[i]);
                        }
                } else {
                    // A cell selection has no segment colours: its outline
                    // in the highlight colour.
                    m_pRC->DrawTileBorder(R, size, lists[0], G, boost::none);
                }
                m_pRC->SetLineWidth(1.0f);
            } else {
                glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
                boost::optional<VyvVboHolder&> holder;
                // A small selection is sent anew on each draw. A large one fills m_vboAll, and the
                // next draw then takes the shorter branch above without collecting cells.
                if (lists[0].size() >= portion->GetMinimumCountToUseVbo())
                    holder = portion->m_vboAll;
                m_pRC->DrawTile(R, size, lists[0], G, holder);
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            }
        }
    }
    m_pRC->EnableDepthTest();
    m_pRC->EnableLighting();
}

// The slice, its borders, its octree cells and its frame.
void VyvModelDrawer::DrawSliceWithBorders(const boost::intrusive_ptr<VymIVoxel>& volume, SliceDisplayCache* cache)
{
    const VyuLimitPlane& R = cache->m_rectangle;
    const double w = R.Width(), h = R.Height();
    // The rectangle's origin is its centre, so the corners lie half the width and height to either
    // side.
    const ON_3dPoint p00 = R.PointAt(-w / 2, -h / 2), p10 = R.PointAt(w / 2, -h / 2);
    const ON_3dPoint p01 = R.PointAt(-w / 2, h / 2), p11 = R.PointAt(w / 2, h / 2);
    {
        // Measured from the slice's own origin (DrawingOrigin.h).
        DrawingOrigin from;
        for (const ON_3dPoint& p : {p00, p10, p11, p01})
            from.Add(p);
        const ON_3dPoint origin = from.Get();
        const auto vertex = [&origin](const ON_3dPoint& p) {
            // The subtraction is done in double precision, which keeps small offsets exact far
            // from the world origin; the transform scope below moves the drawing back to its
            // place.
            glVertex3d(p.x - origin.x, p.y - origin.y, p.z - origin.z);
        };
        const VyvRenderingContext::TransformScope atOrigin(*m_pRC, origin);
        const SliceTextureBinder binder(*m_pRC, cache->m_texture);
        glBegin(GL_QUADS);
        // Texture x runs along the rectangle's x axis and texture y along its y axis, so the first
        // column and row of the image lie at p00.
        glTexCoord2d(0, 0);
        vertex(p00);
        glTexCoord2d(1, 0);
        vertex(p10);
        glTexCoord2d(1, 1);
        vertex(p11);
        glTexCoord2d(0, 1);
        vertex(p01);
        glEnd();
    }
    // The binder's destructor has just switched lighting on; the lines are drawn in plain colours.
    m_pRC->DisableLighting();
    const ON_Color border = GetVoxelSegmentBorderColor();
    // A width of 0 or a fully transparent colour turns the borders off.
    if (GetVoxelSegmentBorderWidth() > 0 && border.Alpha() != 0) {
        // The border lines lie in the slice's own plane and would otherwise compete with it for
        // depth.
        m_pRC->DisableDepthTest();
        m_pRC->SetLineWidth(float(GetVoxelSegmentBorderWidth()));
        m_pRC->SetColor(border);
        m_pRC->DrawLineSet(cache->m_borderLines, boost::none, cache->m_borderLineHolder, boost::none);
        m_pRC->EnableDepthTest();
    }
    OnDrawOctreeLines(volume);
    if (IsShowBoundingBox()) {
        m_pRC->SetLineWidth(1.0f);
        // For an oblique slice the rectangle is larger than the cut, so its edges are no frame;
        // the lines where the slice meets the stored planes are drawn instead.
        if (cache->m_axis == 3 || cache->m_type != 0) {
            m_pRC->SetColor(ON_Color(255, 255, 255, 255));
            for (const ON_Plane& face : cache->m_planes) {
                ON_Line line;
                double t = 0;
                if (IntersectPlanes(R, face, line) && line.ClosestPointTo(R.origin, &t)) {
                    // Line parameters count in lengths of the line's direction vector, so the
                    // division makes the reach w + h in world units. With w = h = 10 and a
                    // direction of length 0.5 it is 40 parameters or 20 units. This is beyond
                    // every corner, as none is farther than half the diagonal from the centre.
                    const double reach = (w + h) / line.Length();
                    m_pRC->DrawLine(line.PointAt(t - reach), line.PointAt(t + reach));
                }
            }
        } else {
            // The clamp keeps the subscripts of the two colour tables in range.
            const int axis = std::clamp(int(cache->m_axis), 0, 2);
            const ON_Color red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
            // c1 colours the edges along the slice's columns, c2 those along its rows, with red
            // for x, green for y and blue for z. The cyclic order is that of AxisSliceGrid: axis 0
            // shows y across and z up, hence green and blue.
            const ON_Color c1[3] = {green, blue, red};
            const ON_Color c2[3] = {blue, red, green};
            m_pRC->SetColor(c1[axis]);
            m_pRC->DrawLine(p00, p10);
            m_pRC->DrawLine(p01, p11);
            m_pRC->SetColor(c2[axis]);
            m_pRC->DrawLine(p00, p01);
            m_pRC->DrawLine(p10, p11);
        }
    }
    m_pRC->EnableLighting();
}

// Turns picked cell numbers into the portion that DrawSelectedSlicePortion draws later. Under the
// segment filter the ids become segment labels on the way; if both filters are set, segments win.
std::shared_ptr<VyvSelectionPortion> VyvModelDrawer::OnCreateRasterImage3DSelectionPortion(
    boost::intrusive_ptr<VymIVoxel> volume, const std::vector<unsigned>& ids, const VycPickFilter* filter)
{
    // Null stands for the whole slice, which matches the pick without cells or segments in
    // PickSlice.
    if (!filter || (!filter->m_bVoxel && !filter->m_bSegment))
        return nullptr;
    auto* cache = dynamic_cast<SliceDisplayCache*>(FindLinkedDisplayCache(volume.get()));
    if (!cache)
        return nullptr;
    auto portion = std::make_shared<VyvRasterImage3DSelectionPortion>();
    portion->m_plane = cache->m_rectangle;
    // The portion takes the rectangle and id image from the cache as they are at the time of the
    // pick.
    portion->m_pSliceIds = cache->m_idImage;
    portion->m_elements = ids;
    if (filter->m_bSegment) {
        // Cells picked by name under the cell switch never built the labels.
        cache->UpdateSegmentTable(*volume, m_pSegmentSamplerForSlice.get(), m_Xform);
        if (!cache->m_labelImage || !cache->m_segmentTable)
            throw std::runtime_error("invalid segment");
        const std::size_t cells = cache->m_labelImage->num_elements();
        const std::uint32_t* labels = cache->m_labelImage->data();
        for (unsigned& id : portion->m_elements) {
            // Checked before the look-up, so a stale or wrong id raises an error instead of
            // reading past the label image.
            if (id >= cells)
                throw std::out_of_range("picked voxel cell does not exist");
            id = labels[id];
        }
        // Setting the table also marks the ids as labels for the drawing code.
        portion->m_pSegmentTable = cache->m_segmentTable;
    }
    // Several picked cells can belong to one segment: cells 3, 4 and 9 with labels 7, 7 and 2 end
    // as the elements 2 and 7.
    SortUniqueElements(portion->m_elements);
    return portion;
}

} // namespace Vy

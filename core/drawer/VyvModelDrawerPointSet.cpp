// The model drawer's hooks of point sets, polylines, line sets and
// annotations, and of the B-rep shapes.
#include "core/drawer/VyvModelDrawerCaches.h"

#include "core/drawer/VycPickFilter.h"
#include "core/geometry/VectorTypes.h"
#include "core/model/VymAnnotation.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLineSet.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymSurface.h"
#include "core/model/VymVertex.h"
#include "core/render/DrawingOrigin.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvVboManager.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "platform/opennurbs/ON_Line.h"

#include <GL/glew.h>
#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace Vy {

using ModelDrawerCaches::PointSetDisplayCache;
using ModelDrawerCaches::PointSetDisplayCacheCreator;

namespace {

// Decides how a new point-set cache colours its points: one colour for the
// set, or a list (decoded segment colours or the shape's point colours).
void DecideColoring(const VymPointSet& set, const VyvModelDrawer::ColorTable& segmentTable,
                    PointSetDisplayCache& cache)
{
    // The colour pointer set below refers either to the cache's own list or directly to the set's
    // colour vector, so neither may be reallocated while the cache is used for drawing.
    const std::size_t P = set.GetPoints().size();
    const ON_Color c0 = set.GetColor();
    const std::vector<ON_Color>& C = set.GetColors();
    const std::vector<unsigned short>& S = set.GetSegments();
    // A colour list whose length differs from the point count is not treated as per-point; the
    // segment codes and the fallbacks then work from the set's single colour or the first listed
    // colour.
    const bool colorPerPoint = C.size() == P && P > 0;
    std::vector<ON_Color>& L = cache.m_Colors;
    L.clear();

    // With one segment number per point, each point's colour is decoded through its own table
    // entry. A set of one point with one segment lands here too, not in the single-segment branch.
    if (S.size() == P && P > 0)
    {
        L.resize(P);
        for (std::size_t i = 0; i < P; ++i)
            L[i] = VyvModelDrawer::DecodeSegmentColor(colorPerPoint ? C[i] : c0, segmentTable[S[i]]);
    }
    else if (S.size() == 1)
    {
        // One segment number covers the whole set, and the alpha of its table entry selects the
        // treatment. An alpha of 141 leaves the list empty, so the shape's own colours are used
        // further down. An alpha of 100 decodes each point colour separately, while 200 decodes
        // just the first colour for the whole set. An alpha of 251 decodes separately if the point
        // alphas differ, and otherwise acts like 200.
        const ON_Color code = segmentTable[S[0]];
        const int a = code.Alpha();
        // Without point colours the shape's colour stands for the first one.
        const ON_Color first = C.empty() ? c0 : C[0];
        const bool alphasDiffer = colorPerPoint && std::any_of(C.begin(), C.end(), [&](const ON_Color& c) {
                                      return c.Alpha() != C[0].Alpha();
                                  });
        if (a == 141)
        {
        }
        else if ((a == 251 && alphasDiffer) || (a >= 40 && a <= 140))
        {
            if (C.empty())
                L.push_back(VyvModelDrawer::DecodeSegmentColor(first, code));
            else
                for (const ON_Color& c : C)
                    L.push_back(VyvModelDrawer::DecodeSegmentColor(c, code));
        }
        else
        {
            L.push_back(VyvModelDrawer::DecodeSegmentColor(first, code));
        }
    }

    // Both results are reset first, because the branches below set just one of them. A null
    // pointer together with a colour of alpha 0 means that nothing is to be drawn, and
    // OnDrawPointSet returns early on that pair.
    cache.m_pColors = nullptr;
    cache.m_Color = ON_Color(0u);
    // A list of exactly P colours is used point by point, and a list of one colours the whole set.
    // Any other length, such as the empty list left by alpha 141, falls back to the shape's own
    // colours. For P = 1 the single entry counts as a per-point list.
    if (L.size() == P && P > 0)
    {
        if (std::all_of(L.begin(), L.end(), [](const ON_Color& c) { return c.Alpha() == 0; }))
            cache.m_Color = ON_Color(0u);
        else
            cache.m_pColors = &L;
    }
    else if (L.size() != 1)
    {
        if (!colorPerPoint)
            cache.m_Color = c0;
        else if (std::any_of(C.begin(), C.end(), [](const ON_Color& c) { return c.Alpha() != 0; }))
            cache.m_pColors = &C;
        else
            cache.m_Color = ON_Color(0u);
    }
    else
    {
        cache.m_Color = L[0];
    }

    // Points with alpha 0 are hidden by moving them to not-a-number positions instead of removing
    // them. The array keeps its length, so point i still matches colour i, normal i, the block
    // ranges and the indices in a selection. With no hidden point the copy stays empty and the
    // set's own points are drawn.
    cache.m_ShownPoints.clear();
    const std::vector<ON_Color>* colors = cache.m_pColors;
    if (colors && std::any_of(colors->begin(), colors->end(), [](const ON_Color& c) { return c.Alpha() == 0; }))
    {
        const float none = std::numeric_limits<float>::quiet_NaN();
        cache.m_ShownPoints = set.GetPoints();
        for (std::size_t i = 0; i < P; ++i)
            if ((*colors)[i].Alpha() == 0)
                cache.m_ShownPoints[i] = ON_3fPoint(none, none, none);
    }
}

// The size GL draws points or lines with: the setting, or one pixel (GL's
// smallest) for a setting that is no positive number in single precision
// (a point size shrunk to nothing by the mouse wheel, a line width of 0 or
// less as a document stored it, not a number). GL refuses such a size with
// an error that would end the whole picture.
float DrawnSize(double setting)
{
    // The test comes after the narrowing on purpose: 1e-60 is positive as a double but becomes 0
    // as a float, and so yields 1. Not a number fails the comparison and yields 1 as well.
    const float size = static_cast<float>(setting);
    return size > 0.0f ? size : 1.0f;
}

// Returns null, meaning unlit points, while normal lines are shown, or when the normals are
// missing or do not match the points in number. The pointer refers into the set, so it is valid no
// longer than the set's own vector.
const std::vector<ON_3fVector>* LightingNormals(const VymPointSet& set, bool showNormals)
{
    const auto& normals = set.GetNormals();
    return !showNormals && normals.size() == set.GetPoints().size() && !normals.empty() ? &normals : nullptr;
}

} // namespace

// What every drawing step of a point set names: its points, their count P,
// the cache's block count, the buffer manager and the point size.
struct VyvModelDrawer::PointSetPass {
    // This is a reference to either the set's points or the cache's copy with hidden points, so a
    // pass must not outlive the hook that builds it.
    const std::vector<ON_3fPoint>& points;
    unsigned P;
    std::size_t blocks;
    VyvVboManager* vbo;
    float pointSize;
};

// Registers the set with a running pick, finds or builds its display cache, brings that cache in
// line with the normal-line setting, and then hands over to one of three drawing steps. Those
// steps rely on the cache being current and on the GL state being restored here.
void VyvModelDrawer::OnDrawPointSet(boost::intrusive_ptr<VymPointSet> pointSet)
{
    if (!StampShape(pointSet.get()))
        return;
    const auto& points = pointSet->GetPoints();
    // The cast throws if the count does not fit an unsigned, rather than silently wrapping the
    // indices used for drawing and picking.
    const unsigned P = boost::numeric_cast<unsigned>(points.size());
    // A set can be picked as a point set or as a body. Its point count is passed on only if single
    // points may be picked; otherwise 0 is given. The last argument, 0, is the first point of the
    // first block; PickPointSetPoints announces the later blocks.
    if (m_pPickOperation)
    {
        const VycPickFilter* f = m_pPickOperation->GetFilter();
        if (!f->m_bPointSet && !f->m_bBody)
            return;
        if (!m_pPickOperation->PickShape(pointSet, VyvPickOperation::PRIMITIVE_POINT, f->m_bPoint ? P : 0u, this, 0))
            return;
    }

    const bool showNormals = m_pStatus->m_bShowNormalVectors;
    // The cast also gives null for a linked cache of another type, so in that case a point-set
    // cache is linked as well. Colouring is decided only here, at creation; later draws reuse it.
    auto* cache = dynamic_cast<PointSetDisplayCache*>(FindLinkedDisplayCache(pointSet.get()));
    if (!cache)
    {
        PointSetDisplayCacheCreator creator(*this);
        cache = static_cast<PointSetDisplayCache*>(LinkDisplayCache(pointSet.get(), &creator));
        cache->m_pNormals = LightingNormals(*pointSet, showNormals);
        DecideColoring(*pointSet, *m_SegmentColorTable, *cache);
    }
    if (!cache->m_pColors && cache->m_Color.Alpha() == 0)
        return;
    const std::vector<ON_3fPoint>& shown = cache->m_ShownPoints.empty() ? points : cache->m_ShownPoints;

    // The stored normal length doubles as a flag: non-zero means the cache was last prepared with
    // normal lines shown. If that disagrees with the current setting in either direction, the
    // uploaded blocks carry the wrong normals. They are emptied but their number is kept, since it
    // is the block count of the pass.
    if ((cache->m_dNormalLength != 0.0 && !showNormals) || (cache->m_dNormalLength == 0.0 && showNormals))
    {
        // Lighting normals come and go with the normal lines: upload again.
        cache->m_BlockVbos.assign(cache->m_BlockVbos.size(), VyvVboHolder());
        cache->m_NormalVbos.clear();
        cache->m_dNormalLength = showNormals ? GetPointSetNormalWorldSize() : 0.0;
        cache->m_pNormals = LightingNormals(*pointSet, showNormals);
    }

    // The destructor runs on every way out, exceptions included, so the next shape does not
    // inherit this set's point size, colour material or lighting state.
    struct Restore {
        VyvRenderingContext* rc;
        ~Restore()
        {
            glPointSize(1.0f);
            rc->DisableColorMaterial();
            rc->EnableLighting();
        }
    } restore{m_pRC};
    m_pRC->DisableTexture2D();
    const PointSetPass pass{shown, P, cache->m_BlockVbos.size(), m_pRC->GetVboMan(),
                            DrawnSize(m_pStatus->m_dPointSetSize)};
    // The highlight comes first: while a selected element is being drawn, it is chosen even if a
    // pick operation is present.
    if (m_pDrawingSelectedElement)
        DrawSelectedPointSetPortion(pass, cache);
    else if (m_pPickOperation)
        PickPointSetPoints(pass, cache);
    else
        DrawPointSetAndNormals(*pointSet, pass, cache);
}

// The highlight of a selected portion, or of the whole set.
void VyvModelDrawer::DrawSelectedPointSetPortion(const PointSetPass& pass, PointSetDisplayCache* cache)
{
    const auto& [points, P, blocks, vbo, pointSize] = pass;
    m_pRC->EnableColorMaterial();
    m_pRC->DisableLighting();
    // The block buffers may hold colours and normals from ordinary drawing. Ignoring both arrays
    // lets the single highlight colour take effect without a second upload. The guard below
    // switches them back on, or later shapes would lose their colours and lighting.
    vbo->SetIgnorePointer(GL_COLOR_ARRAY, 1);
    vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 1);
    // Two pixels are added so that the highlight shows around the ordinary point: a size of 3 is
    // highlighted with 5.
    glPointSize(pointSize + 2.0f);
    glColor4fv(m_SelectedElementColor.data());
    struct Arrays {
        VyvVboManager* vbo;
        ~Arrays()
        {
            vbo->SetIgnorePointer(GL_COLOR_ARRAY, 0);
            vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 0);
        }
    } arrays{vbo};
    // A portion of another type, or none at all, means that the whole set is highlighted by the
    // last branch.
    if (auto* stored = dynamic_cast<VyvPointSetSelectionPortion*>(m_pDrawingSelectedElement->m_portion.get()))
    {
        // Indices of P or more are dropped, as they would read past the points. The holder is
        // declared outside the call so that whatever it is given to own stays alive while the
        // selected portion is used.
        std::shared_ptr<VyvPointSetSelectionPortion> remaining;
        VyvPointSetSelectionPortion* selected =
            &RemainingElements(*stored, [&](unsigned p) { return p < P; }, remaining);
        BlockPortionElements e;
        GetScreenedPortion(1, *selected, e);
        // GetScreenedPortion takes an empty buffer vector as not yet filled and then supplies a
        // list as well. Giving it one slot per block lets this draw fill the slots, after which
        // later draws get the buffers without a list.
        if (e.buffer && e.buffer->empty())
            e.buffer->resize(blocks);
        for (std::size_t i = 0; i < blocks; ++i)
        {
            VyvVboHolder* indexBuffer = e.buffer && i < e.buffer->size() ? &(*e.buffer)[i] : nullptr;
            // With neither a list nor a filled index buffer there is nothing to restrict the block
            // to selected points, so it is skipped.
            if (!e.list && !(indexBuffer && indexBuffer->HoldsBuffer()))
                continue;
            m_pRC->DrawPointSet(points, Optional(cache->m_pNormals), boost::none, Optional(e.list),
                                cache->m_BlockVbos[i], Optional(indexBuffer), cache->BlockRange(i, P));
        }
    }
    else if (!DrawScreened(*cache, 1, P))
    {
        for (std::size_t i = 0; i < blocks; ++i)
            m_pRC->DrawPointSet(points, Optional(cache->m_pNormals), boost::none, boost::none,
                                cache->m_BlockVbos[i], boost::none, cache->BlockRange(i, P));
    }
}

// Picking: the points' blocks, or every point named alone in a select pass.
void VyvModelDrawer::PickPointSetPoints(const PointSetPass& pass, PointSetDisplayCache* cache)
{
    const auto& [points, P, blocks, vbo, pointSize] = pass;
    const VycPickFilter* f = m_pPickOperation->GetFilter();
    m_pRC->DisableColorMaterial();
    m_pRC->DisableLighting();
    vbo->SetIgnorePointer(GL_COLOR_ARRAY, 1);
    vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 1);
    glPointSize(pointSize);
    struct Arrays {
        VyvVboManager* vbo;
        ~Arrays()
        {
            vbo->SetIgnorePointer(GL_COLOR_ARRAY, 0);
            vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 0);
        }
    } arrays{vbo};
    // For GL selection each point is drawn under its own index as name, so a hit tells which point
    // was struck. Names cannot be changed between glBegin and glEnd, hence one pair per point.
    if (m_pPickOperation->IsGLSelect() && f->m_bPoint)
    {
        // Measured from the points' own origin, as the blocks are drawn.
        DrawingOrigin from;
        for (const ON_3fPoint& p : points)
            from.Add(p);
        const ON_3dPoint origin = from.Get();
        const VyvRenderingContext::TransformScope atOrigin(*m_pRC, origin);
        for (unsigned i = 0; i < P; ++i)
        {
            glPushName(i);
            glBegin(GL_POINTS);
            // The difference is taken in double precision and narrowed afterwards, which keeps the
            // small offsets exact enough when the points lie far from the world origin.
            glVertex3f(static_cast<float>(points[i].x - origin.x), static_cast<float>(points[i].y - origin.y),
                       static_cast<float>(points[i].z - origin.z));
            glEnd();
            glPopName();
        }
        return;
    }
    // Blocks not filled by drawing yet are filled here first.
    cache->FillEmptyBlocks([&](std::size_t i) {
        // Colours and normals are passed although picking ignores both arrays, because the same
        // buffers serve ordinary drawing later.
        m_pRC->DrawPointSet(points, Optional(cache->m_pNormals), Optional(cache->m_pColors), boost::none,
                            cache->m_BlockVbos[i], boost::none, cache->BlockRange(i, P));
    });
    const unsigned count = f->m_bPoint ? P : 0u;
    for (std::size_t i = 0; i < blocks; ++i)
    {
        // The first block was announced by OnDrawPointSet. Each later one is announced with no
        // shape and with the end of the block before it as its starting point: if block 0 ends at
        // 1000, block 1 starts at 1000. A refusal ends the loop.
        if (i > 0 && !m_pPickOperation->PickShape(nullptr, VyvPickOperation::PRIMITIVE_POINT, count, this,
                                                  cache->BlockEnd(i - 1, P)))
            break;
        if (cache->m_BlockVbos[i].HoldsBuffer())
            DrawBlockBuffer(*m_pRC, GL_POINTS, cache->m_BlockVbos[i], VboUtils::Range());
    }
}

// Ordinary drawing: the points lit by their normals or not, then the normal
// lines when they are shown.
void VyvModelDrawer::DrawPointSetAndNormals(const VymPointSet& pointSet, const PointSetPass& pass,
                                            PointSetDisplayCache* cache)
{
    const auto& [points, P, blocks, vbo, pointSize] = pass;
    const bool showNormals = m_pStatus->m_bShowNormalVectors;
    // The cached normals are null while normal lines are shown, so the points are then drawn unlit
    // in their plain colours.
    if (cache->m_pNormals)
        m_pRC->EnableLighting();
    else
        m_pRC->DisableLighting();
    if (!cache->m_pColors)
        m_pRC->SetColor(cache->m_Color);
    m_pRC->EnableColorMaterial();
    glPointSize(pointSize);
    if (!DrawScreened(*cache, 1, P))
        for (std::size_t i = 0; i < blocks; ++i)
            m_pRC->DrawPointSet(points, Optional(cache->m_pNormals), Optional(cache->m_pColors), boost::none,
                                cache->m_BlockVbos[i], boost::none, cache->BlockRange(i, P));

    const auto& normals = pointSet.GetNormals();
    // Normal lines are left out while screening is on, even if the setting asks for them.
    if (!m_pStatus->m_bScreening && showNormals && normals.size() == points.size() && !normals.empty())
    {
        // The length must be refreshed before it is read and before the cache is asked whether
        // lines are needed. When they are not, the list stays empty and the loop below draws from
        // the normal buffers alone.
        cache->RefreshNormalLength(*this);
        std::vector<ON_Line> lines;
        if (cache->NeedNormalLines(blocks))
        {
            lines.resize(P);
            const double length = cache->m_dNormalLength;
            for (std::size_t i = 0; i < P; ++i)
            {
                // If UnitNormal gives (0, 0, 1) and the length is 0.5, the point (1, 2, 3) gets a
                // line to (1, 2, 3.5). A hidden point's position is not a number, so both ends of
                // its line are too.
                const ON_3dPoint from(points[i].x, points[i].y, points[i].z);
                const ON_3dVector n =
                    ModelDrawerCaches::UnitNormal(ON_3dVector(normals[i].x, normals[i].y, normals[i].z));
                lines[i] = ON_Line(from, from + n * length);
            }
        }
        for (std::size_t i = 0; i < blocks; ++i)
            m_pRC->DrawLineSet(lines, Optional(cache->m_pColors), cache->m_NormalVbos[i], cache->BlockRange(i, P));
    }
}

// Lighting and texturing stay off after this call. The selection colour replaces the given one
// while a selected element is drawn.
void VyvModelDrawer::SetUnlitShapeColor(const ON_Color& color)
{
    m_pRC->DisableLighting();
    m_pRC->DisableTexture2D();
    if (m_pDrawingSelectedElement)
        glColor4fv(m_SelectedElementColor.data());
    else
        m_pRC->SetColor(color);
}

namespace {

// A shape's line width for the duration of its drawing: the lines drawn
// after it (facet edges, normal lines, B-rep edges, iso-curves) set no
// width of their own and would otherwise take it over.
class LineWidthScope
{
public:
    explicit LineWidthScope(float width)
    {
        // The current width must be read before the new one is set. DrawnSize turns a stored width
        // of 0 or less into 1.
        glGetFloatv(GL_LINE_WIDTH, &m_saved);
        glLineWidth(DrawnSize(width));
    }
    ~LineWidthScope() { glLineWidth(m_saved); }
    // A copy would restore the saved width a second time, possibly in the middle of another
    // shape's drawing.
    LineWidthScope(const LineWidthScope&) = delete;
    LineWidthScope& operator=(const LineWidthScope&) = delete;

private:
    GLfloat m_saved = 1.0f;
};

// Common start of the polyline and line-set hooks; false: draw nothing.
bool PickCurve(VyvPickOperation* pick, VymShape* shape, VyvModelDrawer* drawer)
{
    // Without a pick operation the curve is simply drawn. During a pick it must be wanted as a
    // curve or as a body, and the pick operation must accept it.
    if (!pick)
        return true;
    const VycPickFilter* f = pick->GetFilter();
    if (!f->m_bCurve && !f->m_bBody)
        return false;
    return pick->PickShape(shape, VyvPickOperation::PRIMITIVE_LINE, 0, drawer, 0);
}

} // namespace

void VyvModelDrawer::OnDrawPolyline(boost::intrusive_ptr<VymPolyline> polyline)
{
    if (!StampShape(polyline.get()))
        return;
    if (!PickCurve(m_pPickOperation, polyline.get(), this))
        return;
    // Fewer than two points make no segment, so no display cache is linked for such a polyline.
    if (polyline->GetPoints().size() < 2)
        return;
    DisplayCache* cache = FindOrLinkPlainDisplayCache(polyline.get());
    SetUnlitShapeColor(polyline->GetColor());
    // The scope needs a name: an unnamed temporary would restore the old width before the line is
    // drawn.
    const LineWidthScope width(polyline->GetLineWidth());
    m_pRC->DrawPolyline(polyline->GetPoints(), cache->m_Vbo);
}

void VyvModelDrawer::OnDrawLineSet(boost::intrusive_ptr<VymLineSet> lineSet)
{
    if (!StampShape(lineSet.get()))
        return;
    if (!PickCurve(m_pPickOperation, lineSet.get(), this))
        return;
    DisplayCache* cache = FindOrLinkPlainDisplayCache(lineSet.get());
    SetUnlitShapeColor(lineSet->GetColor());
    const LineWidthScope width(lineSet->GetLineWidth());
    // No colours are passed, so the lines take the colour set just above, and no range is passed,
    // so the whole set is drawn from one buffer.
    m_pRC->DrawLineSet(lineSet->GetLines(), boost::none, cache->m_Vbo, boost::none);
}

// The label and the arrows are two separate pick steps: the text's box first, then the lines. A
// refusal of the first skips everything, and a refusal of the second skips only the arrows.
void VyvModelDrawer::OnDrawAnnotation(boost::intrusive_ptr<VymAnnotation> annotation)
{
    if (!StampShape(annotation.get()))
        return;
    if (m_pPickOperation)
    {
        const VycPickFilter* f = m_pPickOperation->GetFilter();
        if (!f->m_bAnnotation && !f->m_bBody)
            return;
        // Picked by its text's box, a screen rectangle.
        if (!m_pPickOperation->PickShape(annotation, VyvPickOperation::PRIMITIVE_QUAD, 0, this, 0))
            return;
    }
    m_pRC->DisableLighting();
    std::vector<ON_3dPoint> position{annotation->GetTextPosition()};
    std::vector<CPoint> screen;
    m_pRC->CalcWorldToScreen(position, screen);
    const int x = screen[0].x;
    const int y = screen[0].y;
    const ON_Color& color = annotation->GetColor();
    const float c[4] = {float(color.FractionRed()), float(color.FractionGreen()), float(color.FractionBlue()),
                        float(color.FractionAlpha())};
    const std::wstring& text = annotation->GetText();
    // An anchor the projection puts beyond any window (points billions of
    // pixels away come out saturated) has no label to show, and measuring
    // and growing its box there would overflow. Its arrows are still drawn.
    constexpr long long kReach = 1 << 30;
    // The limit of 2^30, or 1073741824, leaves ample room in a 32-bit int for the text extent and
    // the margin. A saturated 2147483647 fails the test, where adding 2 would overflow. Taking the
    // absolute value as long long also handles the smallest int.
    const bool labelPlaced = std::llabs(x) <= kReach && std::llabs(y) <= kReach;
    if (labelPlaced && m_pDrawingSelectedElement)
    {
        CRect rect;
        m_pRC->DrawScreenText(text.c_str(), x, y, m_SelectedElementColor.data(), false, &rect);
        glColor4fv(m_SelectedElementColor.data());
        m_pRC->DrawScreenRect(rect);
    }
    else if (labelPlaced)
    {
        CRect rect;
        // The box has to be known before the background is filled, and the text is drawn again
        // afterwards so that it lies on top of the fill.
        m_pRC->DrawScreenText(text.c_str(), x, y, c, true, &rect);
        // A margin of two pixels surrounds the text: a box from 10 to 50 becomes 8 to 52.
        rect.left -= 2;
        rect.top -= 2;
        rect.right += 2;
        rect.bottom += 2;
        m_pRC->FillScreenRect(rect, vector4(0.0f, 0.0f, 0.0f, 0.3f));
        m_pRC->DrawScreenText(text.c_str(), x, y, c, false, nullptr);
    }
    // This step also runs when the label was not placed, so the arrows of an annotation with a
    // far-off anchor can still be picked.
    if (m_pPickOperation && !m_pPickOperation->PickShape(nullptr, VyvPickOperation::PRIMITIVE_LINE, 0, this, 0))
        return;
    glColor4fv(m_pDrawingSelectedElement ? m_SelectedElementColor.data() : c);
    for (const ON_3dPoint& head : annotation->GetArrowHeads())
        m_pRC->DrawLine(annotation->GetTextPosition(), head);
}

} // namespace Vy

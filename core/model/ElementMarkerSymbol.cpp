/*
 * Keeps coloured markers in member wrappers and answers the shape interface from them: a box, a
 * name, a transform that moves nothing and a stored record. The setters and AppendMarkedShape go
 * through the wrappers' notifying calls, while Serialize fills the members through
 * GetWithoutNotice. The box and the record cover different kinds of marker, so a new kind has to
 * be added to each of them separately. Serialize writes and reads one fixed field order, so its
 * two branches must change together.
 */
#include "core/model/ElementMarkerSymbol.h"

#include "core/model/PlaneSymbol.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymValueVectorRecord.h"
#include "mesh/VymArchive.h"
#include "platform/mfc/CArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"

namespace Vy {

IMPLEMENT_SERIAL(ElementMarkerSymbol, VymShape, 0)

VY_IMPLEMENT_MODEL_REFCOUNT(ElementMarkerSymbol)

namespace {

// Bytes of one stored marker: points of 24 bytes and colours of 4.
constexpr size_t kPointMarkerSize = 24 + 4;
// CheckCountFits is given these sizes, so they must match what Serialize writes per marker: ten
// line markers take 10 * 52 = 520 bytes.
constexpr size_t kLineMarkerSize = 24 + 24 + 4;

} // namespace

ElementMarkerSymbol::ElementMarkerSymbol()
    : m_points(this), m_lines(this), m_arcs(this), m_triangles(this), m_texts(this), m_shapes(this),
      m_color(this, ON_Color(255, 0, 0, 127)), m_name(this)
{
}

ElementMarkerSymbol::~ElementMarkerSymbol() = default;

void ElementMarkerSymbol::AppendMarkedShape(boost::intrusive_ptr<VymShape> shape)
{
    m_shapes.GetModifiable().push_back(std::move(shape));
}

void ElementMarkerSymbol::SetMarkerColor(const ON_Color& color)
{
    m_color.Set(color);
}

void ElementMarkerSymbol::SetMarkerName(const std::wstring& name)
{
    m_name.Set(name);
}

bool ElementMarkerSymbol::CalcBoundingBox(ON_BoundingBox& box) const
{
    ON_BoundingBox result;
    bool any = false;
    // Set starts a new box at the point while `any` is false and grows the box afterwards: (1,0,0)
    // followed by (3,2,0) gives the box between those two corners.
    const auto add = [&](const ON_3dPoint& point) {
        result.Set(point, any);
        any = true;
    };
    for (const PointMarker& marker : m_points.Get())
        add(marker.position);
    for (const LineMarker& marker : m_lines.Get())
    {
        add(marker.start);
        add(marker.end);
    }
    for (const ArcMarker& marker : m_arcs.Get())
    {
        ON_BoundingBox arcBox;
        // An arc that yields no box is passed over without touching `any`, so on its own it does
        // not make the symbol count as having an extent.
        if (!marker.arc.BoundingBox(arcBox))
            continue;
        // With no earlier marker `result` has no extent to unite with, so the first arc's box
        // replaces it.
        if (any)
            result.Union(arcBox);
        else
            result = arcBox;
        any = true;
    }
    for (const TriangleMarker& marker : m_triangles.Get())
        for (const ON_3dPoint& corner : marker.corners)
            add(corner);
    if (!any)
        return false;
    // The caller's box is written only here; a false answer leaves it as it was.
    box = result;
    return true;
}

bool ElementMarkerSymbol::CalcBoundingBoxForCalcScreenZ(ON_BoundingBox& box, const VyvView*) const
{
    return CalcBoundingBox(box);
}

std::wstring ElementMarkerSymbol::GetShapeName() const
{
    return L"ElementMarker";
}

bool ElementMarkerSymbol::Transform(const ON_Xform&, std::set<void*>& done)
{
    return !done.insert(this).second;
}

void ElementMarkerSymbol::OnTraverseChildren(VyaVisitor&) const
{
}

void ElementMarkerSymbol::Serialize(CArchive& ar)
{
    // See PlaneSymbol::Serialize: read first, the marker stands for the
    // current shape records.
    if (ar.IsLoading())
        ar.SetObjectSchema(kCurrentShapeSchema);
    VymShape::Serialize(ar);
    if (ar.IsStoring())
    {
        ar << static_cast<ULONGLONG>(m_points.Get().size());
        for (const PointMarker& marker : m_points.Get())
        {
            StorePoint(ar, marker.position);
            ar << marker.color;
        }
        ar << static_cast<ULONGLONG>(m_lines.Get().size());
        for (const LineMarker& marker : m_lines.Get())
        {
            StorePoint(ar, marker.start);
            StorePoint(ar, marker.end);
            ar << marker.color;
        }
        SerializeReferenceList(ar, m_shapes.GetWithoutNotice());
        ar << m_color.Get();
        ar << m_name.Get();
        return;
    }
    // Only loading gets this far, and the reads follow the order of the writes above.
    ULONGLONG count = 0;
    ar >> count;
    CheckCountFits(ar, count, kPointMarkerSize);
    // Markers are appended to whatever the vector already holds, hence the reserve of the old size
    // plus the count.
    std::vector<PointMarker>& points = m_points.GetWithoutNotice();
    points.reserve(points.size() + static_cast<size_t>(count));
    for (ULONGLONG i = 0; i < count; ++i)
    {
        PointMarker marker;
        LoadPoint(ar, marker.position);
        ar >> marker.color;
        points.push_back(marker);
    }
    ar >> count;
    CheckCountFits(ar, count, kLineMarkerSize);
    std::vector<LineMarker>& lines = m_lines.GetWithoutNotice();
    lines.reserve(lines.size() + static_cast<size_t>(count));
    for (ULONGLONG i = 0; i < count; ++i)
    {
        LineMarker marker;
        LoadPoint(ar, marker.start);
        LoadPoint(ar, marker.end);
        ar >> marker.color;
        lines.push_back(marker);
    }
    SerializeReferenceList(ar, m_shapes.GetWithoutNotice());
    ar >> m_color.GetWithoutNotice();
    ar >> m_name.GetWithoutNotice();
}

} // namespace Vy

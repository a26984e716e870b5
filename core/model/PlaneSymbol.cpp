#include "core/model/PlaneSymbol.h"

#include "core/model/VymModel.h"
#include "platform/mfc/CArchive.h"

namespace Vy {

// The record is the shape's own (the base's Serialize); schema 0.
IMPLEMENT_SERIAL(PlaneSymbol, VymShape, 0)

VY_IMPLEMENT_MODEL_REFCOUNT(PlaneSymbol)

PlaneSymbol::PlaneSymbol() : m_plane(this), m_nGridLineCount(this, 0), m_segmentId(this)
{
}

PlaneSymbol::~PlaneSymbol() = default;

void PlaneSymbol::SetPlane(const VyuLimitPlane& plane)
{
    m_plane.Set(plane);
}

void PlaneSymbol::SetGridLineCount(uint64_t count)
{
    m_nGridLineCount.Set(count);
}

void PlaneSymbol::SetSegmentId(const boost::optional<uint16_t>& id)
{
    m_segmentId.Set(id);
}

void PlaneSymbol::Serialize(CArchive& ar)
{
    // The archive takes the document's record version from the first object
    // that asks; a symbol (schema 0, no versions of its own) read first must
    // not make the document look older than the shape records it holds.
    if (ar.IsLoading())
        ar.SetObjectSchema(kCurrentShapeSchema);
    VymShape::Serialize(ar);
}

bool PlaneSymbol::CalcBoundingBox(ON_BoundingBox& box) const
{
    const VyuLimitPlane& plane = m_plane.Get();
    const double w = plane.Width() / 2.0;
    const double h = plane.Height() / 2.0;
    box = ON_BoundingBox(plane.PointAt(w, h), plane.PointAt(w, h));
    box.Set(plane.PointAt(w, -h), true);
    box.Set(plane.PointAt(-w, h), true);
    box.Set(plane.PointAt(-w, -h), true);
    return true;
}

std::wstring PlaneSymbol::GetShapeName() const
{
    return L"Plane";
}

bool PlaneSymbol::Transform(const ON_Xform&, std::set<void*>&)
{
    return false;
}

bool PlaneSymbol::DeepCopy(boost::intrusive_ptr<PlaneSymbol> target, VyuDuplicateMap& map) const
{
    const bool complete = VymShape::DeepCopy(target, map);
    target->SetPlane(m_plane.Get());
    return complete;
}

boost::intrusive_ptr<VymModelObject> PlaneSymbol::OnDuplicate(VyuDuplicateMap& map,
                                                              boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<PlaneSymbol>(map, std::move(target));
}

void PlaneSymbol::OnTraverseChildren(VyaVisitor&) const
{
}

} // namespace Vy

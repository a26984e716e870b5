/*
 * Holds a chain of points with one line width and gives it the box, transform, copy and archive
 * steps of a shape. Copying and archiving both handle the VymShape part first and the two values
 * of the polyline after it. The setters are modifying accesses, while loading writes through
 * GetWithoutNotice.
 */
#include "core/model/VymPolyline.h"

#include "core/model/VymModel.h"
#include "core/model/VymValueVectorRecord.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

IMPLEMENT_SERIAL(VymPolyline, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymPolyline)

VymPolyline::VymPolyline() : m_points(this), m_lineWidth(this, 1.0f)
{
}

VymPolyline::~VymPolyline() = default;

void VymPolyline::SetPoints(const std::vector<ON_3dPoint>& points)
{
    m_points.Set(points);
}

void VymPolyline::SetLineWidth(float width)
{
    m_lineWidth.Set(width);
}

bool VymPolyline::CalcBoundingBox(ON_BoundingBox& box) const
{
    ON_BoundingBox result;
    // The box starts invalid and grows point by point, so an empty chain fails the test below.
    // (0,0,0) and (2,1,0) give a flat box, which still counts as valid.
    for (const ON_3dPoint& p : m_points.Get())
        result.Set(p, true);
    // Unset or NaN points add nothing; a box made of none is no box.
    if (!result.IsValid())
        return false;
    box = result;
    return true;
}

std::wstring VymPolyline::GetShapeName() const
{
    return L"Polyline";
}

bool VymPolyline::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    // A second visit in one operation must not move the points again: a shift by 5 would become
    // 10.
    if (!done.insert(this).second)
        return true;
    // GetModifiable runs once for the whole loop, not once per point.
    for (ON_3dPoint& p : m_points.GetModifiable())
        p.Transform(xform);
    return true;
}

bool VymPolyline::DeepCopy(boost::intrusive_ptr<VymPolyline> target, VyuDuplicateMap& map) const
{
    const bool complete = VymShape::DeepCopy(target, map);
    target->SetPoints(m_points.Get());
    target->SetLineWidth(m_lineWidth.Get());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymPolyline::OnDuplicate(VyuDuplicateMap& map,
                                                              boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymPolyline>(map, std::move(target));
}

void VymPolyline::OnTraverseChildren(VyaVisitor&) const
{
}

void VymPolyline::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    if (ar.IsStoring())
    {
        StoreValueVector(ar, m_points.Get());
        ar << m_lineWidth.Get();
        return;
    }
    LoadValueVector(ar, m_points.GetWithoutNotice());
    ar >> m_lineWidth.GetWithoutNotice();
}

} // namespace Vy

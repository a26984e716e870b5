/*
 * Keeps a list of segments and one width, and provides the box, transform, copy and record for
 * them. No connection between segments is stored or assumed, so each is handled on its own by its
 * two end points.
 */
#include "core/model/VymLineSet.h"

#include "core/model/VymModel.h"
#include "core/model/VymValueVectorRecord.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

IMPLEMENT_SERIAL(VymLineSet, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymLineSet)

VymLineSet::VymLineSet() : m_lines(this), m_lineWidth(this, 1.0f)
{
}

VymLineSet::~VymLineSet() = default;

void VymLineSet::SetLines(const std::vector<ON_Line>& lines)
{
    m_lines.Set(lines);
}

void VymLineSet::SetLineWidth(float width)
{
    m_lineWidth.Set(width);
}

bool VymLineSet::CalcBoundingBox(ON_BoundingBox& box) const
{
    // Points are gathered in a local box so that the caller's box stays unchanged on failure. A
    // single line from (0, 2, 0) to (1, 0, 0) gives (0, 0, 0) to (1, 2, 0).
    ON_BoundingBox result;
    for (const ON_Line& line : m_lines.Get())
    {
        result.Set(line.from, true);
        result.Set(line.to, true);
    }
    // Unset or NaN points add nothing; a box made of none is no box.
    if (!result.IsValid())
        return false;
    box = result;
    return true;
}

std::wstring VymLineSet::GetShapeName() const
{
    return L"LineSet";
}

bool VymLineSet::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    // Moving the lines twice in one pass would apply the transform twice, so a repeat visit ends
    // here.
    if (!done.insert(this).second)
        return true;
    // The modifiable list is fetched once for the whole loop, not once per line.
    for (ON_Line& line : m_lines.GetModifiable())
        line.Transform(xform);
    return true;
}

bool VymLineSet::DeepCopy(boost::intrusive_ptr<VymLineSet> target, VyuDuplicateMap& map) const
{
    const bool complete = VymShape::DeepCopy(target, map);
    // The vector is copied by value, so later edits of either set leave the other alone.
    target->SetLines(m_lines.Get());
    target->SetLineWidth(m_lineWidth.Get());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymLineSet::OnDuplicate(VyuDuplicateMap& map,
                                                             boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymLineSet>(map, std::move(target));
}

void VymLineSet::OnTraverseChildren(VyaVisitor&) const
{
}

void VymLineSet::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    if (ar.IsStoring())
    {
        StoreValueVector(ar, m_lines.Get());
        ar << m_lineWidth.Get();
        return;
    }
    // Reading bypasses the change notice and must follow the order written above: lines, then
    // width.
    LoadValueVector(ar, m_lines.GetWithoutNotice());
    ar >> m_lineWidth.GetWithoutNotice();
}

} // namespace Vy

/*
 * Implements what shapes have in common: display attributes, the link to a parent body, default
 * boxes and labels, copying and archiving. The parent body and the list position belong together,
 * and GetNextShape relies on both to step through the body's list. Copying carries over the
 * attributes but leaves the link alone, whereas the archive stores the parent body too.
 */
#include "core/model/VymShape.h"

#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "mesh/VymArchive.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VymShape, VymBodyObject)

VY_IMPLEMENT_MODEL_REFCOUNT(VymShape)

VymShape::VymShape()
    : m_color(this, ON_Color(0, 255, 0, 255)),
      m_name(this),
      m_visible(this, true),
      m_parentBody(this, nullptr),
      m_position(this)
{
}

VymShape::~VymShape() = default;

void VymShape::SetColor(const ON_Color& color)
{
    m_color.Set(color);
}

void VymShape::SetName(const std::wstring& name)
{
    m_name.Set(name);
}

void VymShape::SetVisible(bool visible)
{
    m_visible.Set(visible);
}

boost::intrusive_ptr<VymShape> VymShape::GetNextShape() const
{
    const VymBody* body = m_parentBody.Get();
    // The body is tested first because EraseFromParentBody itself resets only the body. A default
    // position marks a shape with no recorded place, which must not be advanced.
    if (!body || m_position.Get() == Position{})
        return nullptr;
    const auto next = std::next(m_position.Get());
    if (next == body->GetShapes().end())
        return nullptr;
    return *next;
}

// The memo is mutable and bypasses the wrappers, so marking a shape as drawn does not count as a
// change.
void VymShape::SetLastDrawer(const void* drawer, size_t key) const
{
    m_pLastDrawer = drawer;
    m_nLastDrawKey = key;
}

bool VymShape::IsEqualLastDrawer(const void* drawer, size_t key) const
{
    // Both parts must match: the same drawer with a new key counts as not yet drawn. A new shape
    // matches a null drawer with key 0.
    return m_pLastDrawer == drawer && m_nLastDrawKey == key;
}

bool VymShape::CalcBoundingBox(ON_BoundingBox&) const
{
    return false;
}

bool VymShape::CalcBoundingBoxFromProxyMesh(ON_BoundingBox& box) const
{
    // This is a virtual call, so a kind that overrides only CalcBoundingBox gets its own box here
    // as well.
    return CalcBoundingBox(box);
}

bool VymShape::CalcBoundingBoxForCalcScreenZ(ON_BoundingBox& box, const VyvView*) const
{
    return CalcBoundingBox(box);
}

std::wstring VymShape::GetShapeName() const
{
    return L"Shape";
}

std::wstring VymShape::GetLabelName() const
{
    if (!GetName().empty())
        return GetName();
    std::wstring label = GetShapeName();
    std::wstring uuid;
    // An unnamed polyline reads "Polyline: " plus its GUID text; if the conversion fails, the
    // shape name stands alone.
    if (UuidToStringW(&GetUUID(), &uuid) == RPC_S_OK)
        label += L": " + uuid;
    return label;
}

bool VymShape::DeepCopy(boost::intrusive_ptr<VymShape> target, VyuDuplicateMap& map) const
{
    const bool complete = VymBodyObject::DeepCopy(target, map);
    target->SetColor(GetColor());
    target->SetName(GetName());
    target->SetVisible(IsVisible());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymShape::OnDuplicate(VyuDuplicateMap& map,
                                                           boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymShape>(map, std::move(target));
}

void VymShape::OnParentIsChanged() const
{
    SetBodyBelongTo(m_parentBody.Get());
}

void VymShape::OnSetParentBody(VymBody* body, Position position)
{
    // The old body is left before the new link is written, so the values set below are the ones
    // that remain. The extra reference keeps the shape alive while EraseShape removes it from the
    // list that owns it.
    if (VymBody* previous = m_parentBody.Get())
    {
        const boost::intrusive_ptr<VymShape> keep(this);
        previous->EraseShape(keep);
    }
    m_position.Set(position);
    m_parentBody.Set(body);
}

void VymShape::EraseFromParentBody()
{
    if (VymBody* body = m_parentBody.Get())
    {
        const boost::intrusive_ptr<VymShape> keep(this);
        body->EraseShape(keep);
    }
    m_parentBody.Set(nullptr);
}

void VymShape::Serialize(CArchive& ar)
{
    VymBodyObject::Serialize(ar);
    VymArchive& archive = AsVymArchive(ar);
    if (ar.IsStoring())
    {
        ar << m_color.Get();
        // WriteObject stores an object in full only once per archive and a short tag after that,
        // so the link back to the body does not recurse.
        ar.WriteObject(m_parentBody.Get());
        ar << m_name.Get();
        ar << m_visible.Get();
        return;
    }
    ar >> m_color.GetWithoutNotice();
    SerializeReference(ar, m_parentBody.GetWithoutNotice());
    // The name came with 1.5, the visibility flag with 1.6.
    const unsigned schema = GetLoadingSchema(archive);
    // Schema 14 reads neither field, leaving the name empty and the shape visible; 15 reads the
    // name only; 16 reads both. Reading a field the record lacks would consume bytes of the data
    // that follows.
    if (schema >= 15)
        ar >> m_name.GetWithoutNotice();
    if (schema >= 16)
        ar >> m_visible.GetWithoutNotice();
}

} // namespace Vy

/*
 * Holds a co-edge's parameter curve and follows that co-edge for its body. VymTEdge drives the
 * linking: it calls OnSetParentTEdge to move the curve over and then OnParentIsChanged to refresh
 * the body. Copying and reading leave the link to the co-edge's side, and OnFinishDeserialize
 * checks that both sides agree.
 */
#include "core/model/VymUVCurve.h"

#include "core/model/VymCarrierPrimitive.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymTEdge.h"
#include "platform/opennurbs/ON_Curve.h"

namespace Vy {

IMPLEMENT_SERIAL(VymUVCurve, VymBodyObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymUVCurve)

VymUVCurve::VymUVCurve() : m_tedge(this, nullptr), m_primitive(this)
{
}

// The co-edge holds its UV curve, so a UV curve dies only after its co-edge
// has let it go; there is no link to undo here.
VymUVCurve::~VymUVCurve() = default;

void VymUVCurve::SetPrimitive(std::shared_ptr<ON_Curve> primitive)
{
    m_primitive.Set(primitive);
}

bool VymUVCurve::CalcBoundingBox(ON_BoundingBox& box) const
{
    const auto& primitive = m_primitive.Get();
    if (!primitive)
        return false;
    // The box goes through a local so that an invalid result never reaches the caller's `box`.
    const ON_BoundingBox primitiveBox = primitive->BoundingBox();
    if (!primitiveBox.IsValid())
        return false;
    box = primitiveBox;
    return true;
}

void VymUVCurve::OnSetParentTEdge(VymTEdge* tedge)
{
    // The previous co-edge sets m_tedge to null while erasing, so the new link has to be stored
    // after this call.
    if (VymTEdge* previous = m_tedge.Get())
        previous->EraseUVCurve();
    m_tedge.Set(tedge);
}

void VymUVCurve::OnParentIsChanged() const
{
    const VymTEdge* tedge = m_tedge.Get();
    // The co-edge must already have its new body when this runs, as VymTEdge::OnParentIsChanged
    // ensures by setting its own first.
    SetBodyBelongTo(tedge ? tedge->GetBodyBelongTo() : nullptr);
}

bool VymUVCurve::DeepCopy(boost::intrusive_ptr<VymUVCurve> target, VyuDuplicateMap& map) const
{
    const bool complete = VymBodyObject::DeepCopy(target, map);
    if (const auto& primitive = m_primitive.Get())
    {
        // The map lets carriers that share one primitive receive one shared copy instead of a
        // separate curve each.
        std::shared_ptr<ON_Curve> copy =
            CopySharedPrimitive(map, primitive, [](const ON_Curve& curve) { return curve.DuplicateCurve(); });
        if (!copy)
            return false;
        target->SetPrimitive(copy);
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymUVCurve::OnDuplicate(VyuDuplicateMap& map,
                                                             boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymUVCurve>(map, std::move(target));
}

void VymUVCurve::OnTraverseChildren(VyaVisitor&) const
{
}

void VymUVCurve::Serialize(CArchive& ar)
{
    // The check precedes the base record, so a curve without geometry is refused before any of its
    // record is written.
    RequireStoredPrimitive(ar, m_primitive.Get(), "a B-rep UV curve without geometry cannot be stored");
    VymBodyObject::Serialize(ar);
    SerializeReference(ar, m_tedge.GetWithoutNotice());
    SerializePrimitive(ar, m_primitive.GetWithoutNotice());
}

void VymUVCurve::OnFinishDeserialize()
{
    // A curve without a co-edge passes; one that names a co-edge must be the very object that
    // co-edge holds.
    if (const VymTEdge* tedge = m_tedge.Get(); tedge && tedge->m_uvCurve.Get().get() != this)
        AfxThrowArchiveException(CArchiveException::genericException);
    VymBodyObject::OnFinishDeserialize();
}

} // namespace Vy

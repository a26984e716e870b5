/*
 * Carries the 3-D geometry of one edge and follows that edge for everything else. OnSetParentEdge
 * moves the curve from one edge to another, and OnParentIsChanged then derives the body from the
 * current edge, so that change notices reach the right body. Copying goes through the duplicate
 * map, and storing demands a primitive.
 */
#include "core/model/VymCurve.h"

#include "core/model/VymCarrierPrimitive.h"
#include "core/model/VymEdge.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "platform/opennurbs/ON_Curve.h"

namespace Vy {

IMPLEMENT_SERIAL(VymCurve, VymBodyObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymCurve)

VymCurve::VymCurve() : m_edge(this, nullptr), m_primitive(this)
{
}

// The edge holds its curve, so a curve dies only after its edge has let it
// go; there is no link to undo here.
VymCurve::~VymCurve() = default;

void VymCurve::SetPrimitive(std::shared_ptr<ON_Curve> primitive)
{
    m_primitive.Set(primitive);
}

void VymCurve::OnSetParentEdge(VymEdge* edge)
{
    // The previous edge must let go before the new link is stored, because letting go clears the
    // link and would otherwise wipe out the new one.
    if (VymEdge* previous = m_edge.Get())
        previous->EraseCurve();
    m_edge.Set(edge);
}

void VymCurve::OnParentIsChanged() const
{
    const VymEdge* edge = m_edge.Get();
    SetBodyBelongTo(edge ? edge->GetBodyBelongTo() : nullptr);
}

bool VymCurve::DeepCopy(boost::intrusive_ptr<VymCurve> target, VyuDuplicateMap& map) const
{
    const bool complete = VymBodyObject::DeepCopy(target, map);
    // A curve without a primitive still copies successfully and leaves the target's primitive
    // unset.
    if (const auto& primitive = m_primitive.Get())
    {
        std::shared_ptr<ON_Curve> copy =
            CopySharedPrimitive(map, primitive, [](const ON_Curve& curve) { return curve.DuplicateCurve(); });
        if (!copy)
            return false;
        target->SetPrimitive(copy);
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymCurve::OnDuplicate(VyuDuplicateMap& map,
                                                           boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymCurve>(map, std::move(target));
}

void VymCurve::OnTraverseChildren(VyaVisitor&) const
{
}

void VymCurve::Serialize(CArchive& ar)
{
    RequireStoredPrimitive(ar, m_primitive.Get(), "a B-rep curve without geometry cannot be stored");
    VymBodyObject::Serialize(ar);
    SerializeReference(ar, m_edge.GetWithoutNotice());
    SerializePrimitive(ar, m_primitive.GetWithoutNotice());
}

void VymCurve::OnFinishDeserialize()
{
    // A curve without an edge is accepted; one whose edge holds a different curve is refused.
    if (const VymEdge* edge = m_edge.Get(); edge && edge->m_curve.Get().get() != this)
        AfxThrowArchiveException(CArchiveException::genericException);
    VymBodyObject::OnFinishDeserialize();
}

} // namespace Vy

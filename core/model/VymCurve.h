#pragma once
// VymCurve: the carrier of a B-rep edge's 3-D curve.
//
// The curve (an openNURBS ON_Curve, the primitive) is held by a shared
// pointer and may be shared with other carriers; deep copies made through
// one duplicate map keep that sharing. Whoever changes the primitive in place
// takes it through GetModifiablePrimitive, so that the carrier, its model and
// its body learn of the change first.
//
// The edge link names, without owning, the edge whose curve this is; it is
// set only through VymEdge::SetCurve and cleared by the edge when it lets the
// curve go or dies. A curve belongs to at most one edge: giving it to another
// edge takes it from the first. Its body is its edge's.
//
// A curve does not move on its own: the edge transforms the primitive.
//
// Record: the VymBodyObject record, the edge reference, then the primitive as
// one openNURBS object frame. Storing a curve without a primitive throws
// std::runtime_error "a B-rep curve without geometry cannot be stored"; a
// frame that gives no curve raises CArchiveException genericException.
//
// Not thread-safe (the model is used by one thread at a time).

#include <memory>

#include "core/model/VymBodyObject.h"
#include "core/model/VymMemberWrapper.h"

class ON_Curve;

namespace Vy {

class VymCurve;
class VymEdge;
void intrusive_ptr_add_ref(const VymCurve* object);
void intrusive_ptr_release(const VymCurve* object);

class VymCurve : public VymBodyObject
{
    DECLARE_SERIAL(VymCurve)

public:
    ~VymCurve() override;

    std::shared_ptr<const ON_Curve> GetPrimitive() const { return m_primitive.Get(); }
    // A modifying access, then the primitive for changing it in place.
    std::shared_ptr<ON_Curve> GetModifiablePrimitive() { return m_primitive.GetModifiable(); }
    // An empty pointer is stored as empty.
    void SetPrimitive(std::shared_ptr<ON_Curve> primitive);

    VymEdge* GetEdge() const { return m_edge.Get(); }

    // The primitive's copy through `map` (shared primitives stay shared);
    // false when the primitive cannot be duplicated. The edge link is set by
    // the copied edge.
    bool DeepCopy(boost::intrusive_ptr<VymCurve> target, VyuDuplicateMap& map) const;

protected:
    VymCurve();

    void Serialize(CArchive& ar) override;
    // CArchiveException genericException when the edge read does not hold
    // this curve.
    void OnFinishDeserialize() override;
    // A curve has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    // The body is the edge's (none without edge).
    void OnParentIsChanged() const override;

private:
    friend class VymModel;
    friend class VymEdge;

    // The previous edge, if any, lets the curve go; then the link is stored.
    void OnSetParentEdge(VymEdge* edge);

    VymMemberWrapper<VymEdge*> m_edge;
    VymMemberWrapper<std::shared_ptr<ON_Curve>> m_primitive;
};

} // namespace Vy

#pragma once
// VymUVCurve: the carrier of a co-edge's curve in the (u, v) parameter plane
// of its face's surface.
//
// The curve (an openNURBS ON_Curve, the primitive) is held by a shared
// pointer and may be shared with other carriers; deep copies made through
// one duplicate map keep that sharing. Whoever changes the primitive in place
// takes it through GetModifiablePrimitive, so that the carrier, its model and
// its body learn of the change first.
//
// The co-edge link names, without owning, the co-edge whose curve this is;
// it is set only through VymTEdge::SetUVCurve and cleared by the co-edge when
// it lets the curve go or dies. A UV curve belongs to at most one co-edge:
// giving it to another co-edge takes it from the first. Its body is its
// co-edge's.
//
// A UV curve is not moved when its face is transformed (it lives in the
// surface's parameter plane); reversing the face or the loop mirrors and
// reverses it.
//
// Record: the VymBodyObject record, the co-edge reference, then the
// primitive as one openNURBS object frame. Storing a UV curve without a
// primitive throws std::runtime_error "a B-rep UV curve without geometry
// cannot be stored"; a frame that gives no curve raises CArchiveException
// genericException.
//
// Not thread-safe (the model is used by one thread at a time).

#include <memory>

#include "core/model/VymBodyObject.h"
#include "core/model/VymMemberWrapper.h"
#include "platform/opennurbs/ON_BoundingBox.h"

class ON_Curve;

namespace Vy {

class VymTEdge;
class VymUVCurve;
void intrusive_ptr_add_ref(const VymUVCurve* object);
void intrusive_ptr_release(const VymUVCurve* object);

class VymUVCurve : public VymBodyObject
{
    DECLARE_SERIAL(VymUVCurve)

public:
    ~VymUVCurve() override;

    std::shared_ptr<const ON_Curve> GetPrimitive() const { return m_primitive.Get(); }
    // A modifying access, then the primitive for changing it in place.
    std::shared_ptr<ON_Curve> GetModifiablePrimitive() { return m_primitive.GetModifiable(); }
    // An empty pointer is stored as empty.
    void SetPrimitive(std::shared_ptr<ON_Curve> primitive);

    VymTEdge* GetTEdge() const { return m_tedge.Get(); }

    // The primitive's box, in the parameter plane; false (box untouched)
    // without a primitive or when the primitive has no valid box.
    bool CalcBoundingBox(ON_BoundingBox& box) const;

    // The primitive's copy through `map` (shared primitives stay shared);
    // false when the primitive cannot be duplicated. The co-edge link is set
    // by the copied co-edge.
    bool DeepCopy(boost::intrusive_ptr<VymUVCurve> target, VyuDuplicateMap& map) const;

protected:
    VymUVCurve();

    void Serialize(CArchive& ar) override;
    // CArchiveException genericException when the co-edge read does not hold
    // this UV curve.
    void OnFinishDeserialize() override;
    // A UV curve has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    // The body is the co-edge's (none without co-edge).
    void OnParentIsChanged() const override;

private:
    friend class VymModel;
    friend class VymTEdge;

    // The previous co-edge, if any, lets the curve go; then the link is
    // stored.
    void OnSetParentTEdge(VymTEdge* tedge);

    VymMemberWrapper<VymTEdge*> m_tedge;
    VymMemberWrapper<std::shared_ptr<ON_Curve>> m_primitive;
};

} // namespace Vy

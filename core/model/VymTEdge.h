#pragma once
// VymTEdge: a co-edge: one use of an edge by a loop of a face, with the
// curve of that use in the face's parameter plane.
//
// Links:
//  - the loop link names, without owning, the loop whose co-edge list holds
//    this co-edge, with the co-edge's position in that list; set only through
//    VymLoop::AddTEdge and cleared by the loop;
//  - the UV curve is owned (the UV curve links back);
//  - the edge is owned but shared with the co-edges of neighbouring faces;
//    the co-edge keeps its entry's position in the edge's co-edge list.
// The co-edge's body is its loop's; its UV curve and edge follow it.
//
// Flags: reverse 3-D (the co-edge runs against its edge) and degenerate
// (set by the builders; reversing a loop leaves a degenerate co-edge's
// reverse flag alone).
//
// SetUVCurve and SetEdge refuse null with std::invalid_argument. On
// destruction the co-edge leaves its edge and lets its UV curve go, so that
// neither keeps a link to it.
//
// Record: the VymBodyObject record, the reverse flag (one byte), the loop,
// UV curve and edge references, then the degenerate flag (one byte). A
// co-edge whose UV curve or edge read does not link back raises
// CArchiveException genericException from OnFinishDeserialize.
//
// Not thread-safe (the model is used by one thread at a time).

#include <list>

#include "core/model/VymBodyObject.h"
#include "core/model/VymEdge.h"
#include "core/model/VymMemberWrapper.h"
#include "core/model/VymUVCurve.h"

namespace Vy {

class VymLoop;
class VymTEdge;
void intrusive_ptr_add_ref(const VymTEdge* object);
void intrusive_ptr_release(const VymTEdge* object);

class VymTEdge : public VymBodyObject
{
    DECLARE_SERIAL(VymTEdge)

public:
    using LoopPosition = std::list<boost::intrusive_ptr<VymTEdge>>::iterator;
    using EdgePosition = VymEdge::TEdgeList::iterator;

    ~VymTEdge() override;

    bool IsReverse3D() const { return m_reverse3D.Get(); }
    void SetReverse3D(bool reverse);
    bool IsDegenerate() const { return m_degenerate.Get(); }
    void SetDegenerate(bool degenerate);

    VymLoop* GetLoop() const { return m_loop.Get(); }

    boost::intrusive_ptr<VymUVCurve> GetUVCurve() const { return m_uvCurve.Get(); }
    // Replaces the UV curve; a UV curve of another co-edge is taken from it.
    void SetUVCurve(boost::intrusive_ptr<VymUVCurve> curve);
    void EraseUVCurve();

    boost::intrusive_ptr<VymEdge> GetEdge() const { return m_edge.Get(); }
    // Replaces the edge; the edge lists this co-edge.
    void SetEdge(boost::intrusive_ptr<VymEdge> edge);
    void EraseEdge();

    // Copies of the UV curve and the edge through `map` (an edge shared by
    // co-edges is copied once), then the flags; false when the UV curve or
    // the edge cannot be copied. The loop link is set by the copied loop.
    bool DeepCopy(boost::intrusive_ptr<VymTEdge> target, VyuDuplicateMap& map) const;

protected:
    VymTEdge();

    void Serialize(CArchive& ar) override;
    void OnFinishDeserialize() override;
    // The UV curve, then the edge.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    void OnParentIsChanged() const override;

private:
    friend class VymModel;
    friend class VymLoop;
    friend class VymEdge;
    friend class VymUVCurve;

    // The previous loop, if any, lets the co-edge go; then the position and
    // the loop are stored.
    void OnSetParentLoop(VymLoop* loop, LoopPosition position);

    VymMemberWrapper<bool> m_reverse3D;
    VymMemberWrapper<VymLoop*> m_loop;
    VymMemberWrapper<LoopPosition> m_positionInLoop;
    VymMemberWrapper<boost::intrusive_ptr<VymUVCurve>> m_uvCurve;
    VymMemberWrapper<boost::intrusive_ptr<VymEdge>> m_edge;
    VymMemberWrapper<EdgePosition> m_positionInEdge;
    VymMemberWrapper<bool> m_degenerate;
};

} // namespace Vy

#pragma once
// VymLoop: a closed chain of co-edges bounding a B-rep face.
//
// Links:
//  - the face link names, without owning, the face whose loop list holds
//    this loop, with the loop's position in that list; set only through
//    VymFace::AddLoop and cleared by the face;
//  - the co-edges are owned, in order; each knows its position here.
// The loop's body is its face's; its co-edges follow it.
//
// AddTEdge refuses null with std::invalid_argument; EraseTEdge of a co-edge
// of another loop does nothing. On destruction the loop erases all its
// co-edges, so that none keeps a link to it.
//
// Record: the VymBodyObject record, the face reference, then the co-edge list
// (uint64 count, then references). After the graph is read,
// OnFinishDeserialize gives each co-edge back its position; a listed co-edge
// that does not name this loop, or is listed twice, raises
// CArchiveException genericException.
//
// Not thread-safe (the model is used by one thread at a time).

#include <list>

#include "core/model/VymBodyObject.h"
#include "core/model/VymMemberWrapper.h"
#include "core/model/VymTEdge.h"

namespace Vy {

class VymFace;
class VymLoop;
void intrusive_ptr_add_ref(const VymLoop* object);
void intrusive_ptr_release(const VymLoop* object);

class VymLoop : public VymBodyObject
{
    DECLARE_SERIAL(VymLoop)

public:
    using TEdgeList = std::list<boost::intrusive_ptr<VymTEdge>>;
    using FacePosition = std::list<boost::intrusive_ptr<VymLoop>>::iterator;

    ~VymLoop() override;

    VymFace* GetFace() const { return m_face.Get(); }

    const TEdgeList& GetTEdges() const { return m_tedges.Get(); }
    // Appends the co-edge; one of another loop (or of this one) moves to the
    // end of this loop.
    void AddTEdge(boost::intrusive_ptr<VymTEdge> tedge);
    void EraseTEdge(boost::intrusive_ptr<VymTEdge> tedge);
    void ClearTEdges();

    // Runs the loop the other way: every co-edge that is not degenerate flips
    // its reverse flag, every UV curve's primitive is reversed, and the
    // co-edges are attached again in reverse order.
    void Reverse();

    // Copies of the co-edges through `map`, attached in order; false when one
    // cannot be copied. The face link is set by the copied face.
    bool DeepCopy(boost::intrusive_ptr<VymLoop> target, VyuDuplicateMap& map) const;

protected:
    VymLoop();

    void Serialize(CArchive& ar) override;
    void OnFinishDeserialize() override;
    // The co-edges in order.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    void OnParentIsChanged() const override;

private:
    friend class VymModel;
    friend class VymFace;
    friend class VymTEdge;

    // The previous face, if any, lets the loop go; then the position and the
    // face are stored.
    void OnSetParentFace(VymFace* face, FacePosition position);

    VymMemberWrapper<VymFace*> m_face;
    VymMemberWrapper<FacePosition> m_positionInFace;
    VymMemberWrapper<TEdgeList> m_tedges;
};

} // namespace Vy

#pragma once
// VymEdge: the 3-D boundary curve between B-rep faces. It runs from the
// vertex at end 0 to the vertex at end 1 and carries its curve. It is a
// shape, so it can also be a shape of a body on its own.
//
// Links:
//  - the co-edge list names, without owning, every co-edge that uses this
//    edge, in the order they were attached; the co-edges own the edge (an
//    edge is shared by the co-edges of neighbouring faces). It is kept only
//    through VymTEdge::SetEdge and EraseEdge. A body that adds the edge as a
//    shape detaches all its co-edges; a co-edge may use an edge that is a
//    shape of a body, which leaves it there;
//  - the two vertices and the curve are owned; the edge keeps, for each end,
//    its entry's position in that vertex's edge list.
// The edge's body is that of the first co-edge that has one, else its own
// parent body; its curve and vertices follow it.
//
// Ends are 0 and 1; any other end throws std::out_of_range. SetVertex and
// SetCurve refuse null with std::invalid_argument.
//
// On destruction the edge clears both ends and lets its curve go, so that no
// vertex or curve keeps a link to it.
//
// Record: the VymShape record, the co-edge list (uint64 count, then
// references), the references of the vertices at end 0 and end 1, then the
// curve reference. After the graph is read, OnFinishDeserialize gives each
// listed co-edge back its position; a co-edge, vertex or curve that does not
// link back as it should raises CArchiveException genericException.
//
// Not thread-safe (the model is used by one thread at a time).

#include <array>
#include <cstddef>
#include <list>
#include <set>
#include <string>

#include "core/model/VymCurve.h"
#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "core/model/VymVertex.h"

namespace Vy {

class VymEdge;
class VymTEdge;
void intrusive_ptr_add_ref(const VymEdge* object);
void intrusive_ptr_release(const VymEdge* object);

class VymEdge : public VymShape
{
    DECLARE_SERIAL(VymEdge)

public:
    using TEdgeList = std::list<VymTEdge*>;
    using VertexPair = std::array<boost::intrusive_ptr<VymVertex>, 2>;
    using VertexPositionPair = std::array<VymVertex::EdgeList::iterator, 2>;

    ~VymEdge() override;

    const TEdgeList& GetTEdges() const { return m_tedges.Get(); }

    boost::intrusive_ptr<VymVertex> GetVertex(size_t end) const;
    // Replaces the vertex at `end`; the same vertex may sit at both ends.
    void SetVertex(size_t end, boost::intrusive_ptr<VymVertex> vertex);
    // Clears `end` (a modifying access also when it was empty).
    void EraseVertex(size_t end);
    // Clears every end that holds `vertex`.
    void EraseVertex(boost::intrusive_ptr<VymVertex> vertex);
    // The vertex at end 1 when `vertex` is the one at end 0, else the one at
    // end 0.
    boost::intrusive_ptr<VymVertex> GetOtherSide(boost::intrusive_ptr<const VymVertex> vertex) const;

    boost::intrusive_ptr<VymCurve> GetCurve() const { return m_curve.Get(); }
    // Replaces the curve; a curve of another edge is taken from it.
    void SetCurve(boost::intrusive_ptr<VymCurve> curve);
    void EraseCurve();

    // The box of the curve's primitive (the vertices do not count); false
    // (box untouched) without one or when it has no valid box.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // The core library's text for "Edge" in the current language.
    std::wstring GetShapeName() const override;
    // Once per `done` set: moves the vertices and the curve's primitive, each
    // once per `done` set; the primitive's result, true without one.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shape part, then copies of the curve and the vertices through `map`
    // (a vertex shared by edges is copied once); false when one cannot be
    // copied. The co-edge list fills itself when copied co-edges take the
    // copy.
    bool DeepCopy(boost::intrusive_ptr<VymEdge> target, VyuDuplicateMap& map) const;

protected:
    VymEdge();

    void Serialize(CArchive& ar) override;
    void OnFinishDeserialize() override;
    // The curve, then the vertices at end 0 and end 1.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    void OnParentIsChanged() const override;
    // The shape's own step, then every co-edge is detached from this edge.
    void OnSetParentBody(VymBody* body, Position position) override;

private:
    friend class VymModel;
    friend class VymTEdge;
    friend class VymVertex;
    friend class VymCurve;

    // Lists `tedge`; the new entry's position.
    TEdgeList::iterator OnSetParentTEdge(VymTEdge* tedge);
    // Removes that entry, then recomputes the body.
    void OnEraseFromParentTEdge(TEdgeList::iterator position);

    VymMemberWrapper<TEdgeList> m_tedges;
    VymMemberWrapper<VertexPair> m_vertices;
    VymMemberWrapper<VertexPositionPair> m_vertexPositions;
    VymMemberWrapper<boost::intrusive_ptr<VymCurve>> m_curve;
};

} // namespace Vy

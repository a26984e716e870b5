#pragma once
// VymVertex: a point where B-rep edges end. It is a shape, so it can also be
// a shape of a body on its own.
//
// The edge list names, without owning, one edge per edge end that holds
// this vertex (an edge whose two ends are this vertex is listed twice); the
// edges own the vertex. It is kept only through VymEdge::SetVertex and
// EraseVertex. A vertex is either held by edges or a shape of a body, never
// both: an edge that takes it takes it out of its body, and a body that adds
// it clears every edge end that holds it. Its body is that of the first
// edge in its list, else its own parent body.
//
// The point is the origin until SetPoint.
//
// Record: the VymShape record, the edge list (uint64 count, then references),
// then the point as three float64 x, y, z. After the graph is read,
// OnFinishDeserialize gives each listed edge end back its position in the
// list; a list that does not match the edges' ends raises CArchiveException
// genericException.
//
// Not thread-safe (the model is used by one thread at a time).

#include <list>
#include <set>
#include <string>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VymEdge;
class VymVertex;
void intrusive_ptr_add_ref(const VymVertex* object);
void intrusive_ptr_release(const VymVertex* object);

class VymVertex : public VymShape
{
    DECLARE_SERIAL(VymVertex)

public:
    using EdgeList = std::list<VymEdge*>;

    ~VymVertex() override;

    const EdgeList& GetEdges() const { return m_edges.Get(); }

    const ON_3dPoint& GetPoint() const { return m_point.Get(); }
    void SetPoint(const ON_3dPoint& point);

    // The box holding just the point; always true.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // "Vertex" in every language.
    std::wstring GetShapeName() const override;
    // The core library's text for "Vertex" in the current language, then
    // ": (x, y, z)" with at most six significant digits per coordinate; the
    // name is not used.
    std::wstring GetLabelName() const override;
    // Once per `done` set: moves the point. Always true.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shape part, then the point. The edge list fills itself when copied
    // edges take the copy.
    bool DeepCopy(boost::intrusive_ptr<VymVertex> target, VyuDuplicateMap& map) const;

protected:
    VymVertex();

    void Serialize(CArchive& ar) override;
    void OnFinishDeserialize() override;
    // A vertex has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    // The first listed edge's body, else the parent body.
    void OnParentIsChanged() const override;
    // The shape's own step, then every edge end holding this vertex is
    // cleared.
    void OnSetParentBody(VymBody* body, Position position) override;

private:
    friend class VymModel;
    friend class VymEdge;

    // Leaves its body, then lists `edge`; the new entry's position.
    EdgeList::iterator OnSetParentEdge(VymEdge* edge);
    void OnEraseFromParentEdge(EdgeList::iterator position);

    VymMemberWrapper<EdgeList> m_edges;
    VymMemberWrapper<ON_3dPoint> m_point;
};

} // namespace Vy

/*
 * Keeps the links between an edge and its co-edges, vertices and curve matching on both sides. A
 * setter first releases what the edge held, then stores the new part, makes it link back and tells
 * it to work out its body again. Co-edges attach themselves from their own side and keep a list
 * position, which they hand back to be removed. A change of body enters at OnParentIsChanged and
 * runs on to the curve and vertices. Loading bypasses the setters: Serialize fills the members
 * directly, and OnFinishDeserialize checks the links before it hands out positions.
 */
#include "core/model/VymEdge.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "core/base/StringUtil.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaVisitor.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymTEdge.h"
#include "platform/opennurbs/ON_Curve.h"

namespace Vy {

IMPLEMENT_SERIAL(VymEdge, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymEdge)

namespace {

constexpr UINT kEdgeStringId = 7026;

// The core library's texts of the edge name, registered when the library is
// loaded.
[[maybe_unused]] const bool g_edgeTextsRegistered = [] {
    const ResourceStringEntry english[] = {{kEdgeStringId, L"Edge"}};
    const ResourceStringEntry japanese[] = {{kEdgeStringId, L"\u30A8\u30C3\u30B8"}};
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, english);
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::Japanese, japanese);
    // The value has no use of its own; a namespace-scope constant needs an initialiser, and
    // running it does the registering.
    return true;
}();

// The unsigned type also catches negative arguments: -1 becomes a huge value and is refused. The
// destructor passes just 0 and 1, so this cannot throw there.
void CheckEnd(size_t end)
{
    if (end > 1)
        throw std::out_of_range("VymEdge: an edge end is 0 or 1");
}

} // namespace

VymEdge::VymEdge() : m_tedges(this), m_vertices(this), m_vertexPositions(this), m_curve(this)
{
}

VymEdge::~VymEdge()
{
    if (IsDeserializing())
    {
        // A load that never finished: nothing is unlinked through the usual
        // operations, but no vertex or curve may keep pointing at this edge.
        for (const auto& vertex : m_vertices.Get())
        {
            // Removes by value, since stored positions may not be set yet. A vertex at both ends
            // loses both entries in the first pass, and the second pass finds nothing.
            if (vertex)
                vertex->m_edges.GetWithoutNotice().remove(this);
        }
        // A half-read curve may name another edge; that link is left alone.
        if (const auto& curve = m_curve.Get(); curve && curve->m_edge.Get() == this)
            curve->m_edge.GetWithoutNotice() = nullptr;
        return;
    }
    EraseVertex(0);
    EraseVertex(1);
    // A curve that lives on must not name this edge as its owner.
    EraseCurve();
}

boost::intrusive_ptr<VymVertex> VymEdge::GetVertex(size_t end) const
{
    CheckEnd(end);
    return m_vertices.Get()[end];
}

void VymEdge::SetVertex(size_t end, boost::intrusive_ptr<VymVertex> vertex)
{
    CheckEnd(end);
    if (!vertex)
        throw std::invalid_argument("VymEdge::SetVertex: null vertex");
    // The old vertex must go first, because storing the new position would lose the one needed to
    // remove the old entry. The by-value argument keeps the vertex alive when the same one is set
    // again.
    EraseVertex(end);
    m_vertices.GetModifiable()[end] = vertex;
    // A vertex at both ends has one entry per end, so each end needs its own position to remove
    // exactly its own entry.
    m_vertexPositions.GetModifiable()[end] = vertex->OnSetParentEdge(this);
    vertex->OnParentIsChanged();
}

void VymEdge::EraseVertex(size_t end)
{
    CheckEnd(end);
    if (const boost::intrusive_ptr<VymVertex> vertex = m_vertices.Get()[end])
    {
        VymVertex::EdgeList::iterator position = m_vertexPositions.Get()[end];
        if (position == VymVertex::EdgeList::iterator{})
        {
            // Never placed (its vertex did not finish reading): find the entry.
            VymVertex::EdgeList& edges = vertex->m_edges.GetWithoutNotice();
            position = std::find(edges.begin(), edges.end(), this);
        }
        // The search gives end() when the vertex does not list this edge; erasing that would be
        // undefined, so only the edge's side is cleared.
        if (position != vertex->m_edges.GetWithoutNotice().end())
            vertex->OnEraseFromParentEdge(position);
        // Back to the value that means "no position", so that a later call cannot use an iterator
        // to an erased entry.
        m_vertexPositions.GetModifiable()[end] = VymVertex::EdgeList::iterator{};
        vertex->OnParentIsChanged();
    }
    m_vertices.GetModifiable()[end] = nullptr;
}

void VymEdge::EraseVertex(boost::intrusive_ptr<VymVertex> vertex)
{
    // Both ends are tried even after a match, since one vertex may hold both. Without the null
    // test, a null argument would match empty ends.
    for (size_t end = 0; end < 2; ++end)
    {
        if (vertex && m_vertices.Get()[end] == vertex)
            EraseVertex(end);
    }
}

boost::intrusive_ptr<VymVertex> VymEdge::GetOtherSide(boost::intrusive_ptr<const VymVertex> vertex) const
{
    // On a closed edge with A at both ends the answer for A is A itself.
    const VertexPair& vertices = m_vertices.Get();
    return vertex == vertices[0] ? vertices[1] : vertices[0];
}

void VymEdge::SetCurve(boost::intrusive_ptr<VymCurve> curve)
{
    if (!curve)
        throw std::invalid_argument("VymEdge::SetCurve: null curve");
    // Releases the old curve's link before the member is overwritten; afterwards the edge could no
    // longer reach it.
    EraseCurve();
    m_curve.Set(curve);
    curve->OnSetParentEdge(this);
    curve->OnParentIsChanged();
}

void VymEdge::EraseCurve()
{
    const boost::intrusive_ptr<VymCurve> curve = m_curve.Get();
    if (curve)
    {
        // The link is cut before the notice, so that the curve no longer finds this edge when it
        // works out its body.
        curve->m_edge.Set(nullptr);
        curve->OnParentIsChanged();
    }
    m_curve.Set(nullptr);
}

VymEdge::TEdgeList::iterator VymEdge::OnSetParentTEdge(VymTEdge* tedge)
{
    m_tedges.GetModifiable().push_back(tedge);
    // A std::list iterator stays valid while other entries come and go, so the co-edge can keep it
    // until it detaches. The body is not recomputed here, unlike on removal.
    return std::prev(m_tedges.GetModifiable().end());
}

void VymEdge::OnEraseFromParentTEdge(TEdgeList::iterator position)
{
    m_tedges.GetModifiable().erase(position);
    OnParentIsChanged();
}

void VymEdge::OnSetParentBody(VymBody* body, Position position)
{
    VymShape::OnSetParentBody(body, position);
    // The list shrinks under the loop as co-edges detach, so the front is read afresh each time
    // instead of iterating. With three co-edges the size goes 3, 2, 1, 0.
    while (!m_tedges.Get().empty())
    {
        const size_t before = m_tedges.Get().size();
        const boost::intrusive_ptr<VymTEdge> tedge(m_tedges.Get().front());
        tedge->EraseEdge();
        // An entry whose co-edge does not use this edge would never go away.
        if (m_tedges.Get().size() == before)
            m_tedges.GetModifiable().pop_front();
    }
}

// The value is passed on even when it did not change: a body that dies
// clears its shapes' body links directly, and the curve and the vertices
// must then drop theirs too.
void VymEdge::OnParentIsChanged() const
{
    // With co-edge bodies null, B1, B2 the edge takes B1, even if its own parent body is another
    // one. The parent body counts only when the loop ends with null.
    VymBody* value = nullptr;
    for (const VymTEdge* tedge : m_tedges.Get())
    {
        if ((value = tedge->GetBodyBelongTo()) != nullptr)
            break;
    }
    SetBodyBelongTo(value ? value : GetParentBody());
    if (const auto& curve = m_curve.Get())
        curve->OnParentIsChanged();
    for (const auto& vertex : m_vertices.Get())
    {
        if (vertex)
            vertex->OnParentIsChanged();
    }
}

bool VymEdge::CalcBoundingBox(ON_BoundingBox& box) const
{
    const auto& curve = m_curve.Get();
    const std::shared_ptr<const ON_Curve> primitive = curve ? curve->GetPrimitive() : nullptr;
    if (!primitive)
        return false;
    const ON_BoundingBox primitiveBox = primitive->BoundingBox();
    if (!primitiveBox.IsValid())
        return false;
    box = primitiveBox;
    return true;
}

std::wstring VymEdge::GetShapeName() const
{
    return LoadResourceString(kEdgeStringId);
}

bool VymEdge::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    // An edge shared by two faces is reached twice with the same set; the second visit counts as
    // success and moves nothing.
    if (!done.insert(this).second)
        return true;
    for (const auto& vertex : m_vertices.GetModifiable())
    {
        if (vertex)
            vertex->Transform(xform, done);
    }
    if (!m_curve.Get())
        return true;
    const std::shared_ptr<ON_Curve> primitive = m_curve.GetModifiable()->GetModifiablePrimitive();
    // The geometry's own address goes into the set too, because two curves may share it: a shift
    // by 5 would otherwise move it by 10.
    if (!primitive || !done.insert(primitive.get()).second)
        return true;
    return primitive->Transform(xform);
}

bool VymEdge::DeepCopy(boost::intrusive_ptr<VymEdge> target, VyuDuplicateMap& map) const
{
    const bool complete = VymShape::DeepCopy(target, map);
    // The copies are made for the target's model, which may differ from this edge's model.
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    if (const auto& curve = m_curve.Get())
    {
        const auto copy = RuntimeClassDownCast<VymCurve>(curve->Duplicate(map, model));
        if (!copy)
            return false;
        target->SetCurve(copy);
    }
    for (size_t end = 0; end < 2; ++end)
    {
        const auto& vertex = m_vertices.Get()[end];
        // An empty end stays empty in the copy; SetVertex would throw on null.
        if (!vertex)
            continue;
        const auto copy = RuntimeClassDownCast<VymVertex>(vertex->Duplicate(map, model));
        if (!copy)
            return false;
        target->SetVertex(end, copy);
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymEdge::OnDuplicate(VyuDuplicateMap& map,
                                                          boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymEdge>(map, std::move(target));
}

void VymEdge::OnTraverseChildren(VyaVisitor& visitor) const
{
    if (const auto& curve = m_curve.Get())
        curve->Traverse(visitor);
    for (const auto& vertex : m_vertices.Get())
    {
        if (vertex)
            vertex->Traverse(visitor);
    }
}

void VymEdge::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    // The order of these calls is the record's layout, for writing as for reading. The vertex
    // positions are not stored, as iterators mean nothing outside the running program.
    SerializeReferenceList(ar, m_tedges.GetWithoutNotice());
    VertexPair& vertices = m_vertices.GetWithoutNotice();
    SerializeReference(ar, vertices[0]);
    SerializeReference(ar, vertices[1]);
    SerializeReference(ar, m_curve.GetWithoutNotice());
}

void VymEdge::OnFinishDeserialize()
{
    // Every listed co-edge uses this edge and is listed once; each vertex
    // lists this edge once per end it holds; the curve names this edge.
    std::unordered_set<const VymTEdge*> seen;
    for (const VymTEdge* tedge : m_tedges.Get())
    {
        if (tedge->m_edge.Get().get() != this || !seen.insert(tedge).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    const VertexPair& vertices = m_vertices.Get();
    for (const auto& vertex : vertices)
    {
        if (!vertex)
            continue;
        const VymVertex::EdgeList& edges = vertex->m_edges.Get();
        const auto listed = std::count(edges.begin(), edges.end(), this);
        // Each comparison adds 0 or 1: a vertex at one end must list the edge once, a vertex at
        // both ends 1 + 1 = 2 times.
        if (listed != (vertices[0] == vertex) + (vertices[1] == vertex))
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    if (const auto& curve = m_curve.Get(); curve && curve->m_edge.Get() != this)
        AfxThrowArchiveException(CArchiveException::genericException);

    // The checks above come first, so a record with bad links is refused before a co-edge receives
    // a position.
    VymShape::OnFinishDeserialize();
    TEdgeList& tedges = m_tedges.GetWithoutNotice();
    for (auto it = tedges.begin(); it != tedges.end(); ++it)
        (*it)->m_positionInEdge.Set(it);
}

} // namespace Vy

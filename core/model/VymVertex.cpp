#include "core/model/VymVertex.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/base/StringUtil.h"
#include "core/model/VymEdge.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

IMPLEMENT_SERIAL(VymVertex, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymVertex)

namespace {

constexpr UINT kVertexStringId = 7029;

// The core library's texts of the vertex label, registered when the library
// is loaded.
[[maybe_unused]] const bool g_vertexTextsRegistered = [] {
    const ResourceStringEntry english[] = {{kVertexStringId, L"Vertex"}};
    const ResourceStringEntry japanese[] = {{kVertexStringId, L"\u9802\u70B9"}};
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, english);
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

VymVertex::VymVertex() : m_edges(this), m_point(this, ON_3dPoint(0.0, 0.0, 0.0))
{
}

// The edges hold their vertices, so a vertex dies only after every edge has
// let it go; its list is then empty.
VymVertex::~VymVertex() = default;

void VymVertex::SetPoint(const ON_3dPoint& point)
{
    m_point.Set(point);
}

bool VymVertex::CalcBoundingBox(ON_BoundingBox& box) const
{
    box = ON_BoundingBox(m_point.Get(), m_point.Get());
    return true;
}

std::wstring VymVertex::GetShapeName() const
{
    return L"Vertex";
}

std::wstring VymVertex::GetLabelName() const
{
    std::wostringstream label;
    label.imbue(std::locale::classic());
    const ON_3dPoint& p = m_point.Get();
    label << LoadResourceString(kVertexStringId) << L": (" << p.x << L", " << p.y << L", " << p.z << L")";
    return label.str();
}

bool VymVertex::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    if (!done.insert(this).second)
        return true;
    m_point.GetModifiable().Transform(xform);
    return true;
}

bool VymVertex::DeepCopy(boost::intrusive_ptr<VymVertex> target, VyuDuplicateMap& map) const
{
    const bool complete = VymShape::DeepCopy(target, map);
    target->SetPoint(GetPoint());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymVertex::OnDuplicate(VyuDuplicateMap& map,
                                                            boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymVertex>(map, std::move(target));
}

void VymVertex::OnTraverseChildren(VyaVisitor&) const
{
}

void VymVertex::OnParentIsChanged() const
{
    const EdgeList& edges = m_edges.Get();
    SetBodyBelongTo(edges.empty() ? GetParentBody() : edges.front()->GetBodyBelongTo());
}

VymVertex::EdgeList::iterator VymVertex::OnSetParentEdge(VymEdge* edge)
{
    EraseFromParentBody();
    m_edges.GetModifiable().push_back(edge);
    return std::prev(m_edges.GetModifiable().end());
}

void VymVertex::OnEraseFromParentEdge(EdgeList::iterator position)
{
    m_edges.GetModifiable().erase(position);
}

void VymVertex::OnSetParentBody(VymBody* body, Position position)
{
    VymShape::OnSetParentBody(body, position);
    const boost::intrusive_ptr<VymVertex> self(this);
    // Each call clears every end of that edge holding this vertex, which
    // removes entries from this list, so the next edge is taken from what is
    // left.
    while (!m_edges.Get().empty())
    {
        const size_t before = m_edges.Get().size();
        m_edges.Get().front()->EraseVertex(self);
        // An entry whose edge does not hold this vertex would never go away.
        if (m_edges.Get().size() == before)
            m_edges.GetModifiable().pop_front();
    }
}

void VymVertex::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    SerializeReferenceList(ar, m_edges.GetWithoutNotice());
    ON_3dPoint& point = m_point.GetWithoutNotice();
    if (ar.IsStoring())
        ar << point.x << point.y << point.z;
    else
        ar >> point.x >> point.y >> point.z;
}

void VymVertex::OnFinishDeserialize()
{
    const EdgeList& edges = m_edges.Get();
    // Every edge must be listed exactly once per end that holds this vertex,
    // and a vertex held by edges is no body's shape.
    std::unordered_map<const VymEdge*, int> listed;
    for (const VymEdge* edge : edges)
        ++listed[edge];
    for (const auto& [edge, count] : listed)
    {
        const VymEdge::VertexPair& ends = edge->m_vertices.Get();
        if (count != (ends[0].get() == this) + (ends[1].get() == this))
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    if (!edges.empty() && GetParentBody())
        AfxThrowArchiveException(CArchiveException::genericException);

    VymShape::OnFinishDeserialize();
    // An edge listed twice holds this vertex at both ends: its first entry
    // belongs to end 0, its second to end 1.
    std::unordered_set<const VymEdge*> matched;
    EdgeList& list = m_edges.GetWithoutNotice();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        VymEdge* edge = *it;
        size_t end = matched.count(edge) ? 1 : 0;
        while (end < 2 && edge->m_vertices.Get()[end].get() != this)
            ++end;
        if (end < 2)
            edge->m_vertexPositions.GetModifiable()[end] = it;
        matched.insert(edge);
    }
}

} // namespace Vy

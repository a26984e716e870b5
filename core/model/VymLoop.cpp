/*
 * Keeps a loop's ordered co-edge list in step with the link and list position that each co-edge
 * stores about it. AddTEdge and EraseTEdge change both sides together, and ClearTEdges, Reverse
 * and DeepCopy are built on them. A body change comes down from the face through OnParentIsChanged
 * and is passed on to the co-edges. Reading fills the members without notices, and
 * OnFinishDeserialize then checks the links and restores the positions.
 */
#include "core/model/VymLoop.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaVisitor.h"
#include "core/model/VymFace.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "platform/opennurbs/ON_Curve.h"

namespace Vy {

IMPLEMENT_SERIAL(VymLoop, VymBodyObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymLoop)

VymLoop::VymLoop() : m_face(this, nullptr), m_positionInFace(this), m_tedges(this)
{
}

VymLoop::~VymLoop()
{
    if (IsDeserializing())
    {
        // A load that never finished: the co-edges are only released, but
        // none may keep pointing at this loop.
        for (const auto& tedge : m_tedges.Get())
        {
            // The links have not been checked at this stage, so a listed co-edge may name another
            // loop; that link is left alone.
            if (tedge->m_loop.Get() == this)
            {
                tedge->m_loop.GetWithoutNotice() = nullptr;
                tedge->m_positionInLoop.GetWithoutNotice() = VymTEdge::LoopPosition{};
            }
        }
        return;
    }
    ClearTEdges();
}

void VymLoop::AddTEdge(boost::intrusive_ptr<VymTEdge> tedge)
{
    if (!tedge)
        throw std::invalid_argument("VymLoop::AddTEdge: null co-edge");
    TEdgeList& tedges = m_tedges.GetModifiable();
    tedges.push_back(tedge);
    // Iterators of a std::list survive changes to other entries, so the stored position stays good
    // until this very entry is erased.
    tedge->OnSetParentLoop(this, std::prev(m_tedges.GetModifiable().end()));
    tedge->OnParentIsChanged();
}

// The pointer is taken by value so that the co-edge outlives its list entry: ClearTEdges passes
// the front entry itself, and the steps after the erase still use the co-edge.
void VymLoop::EraseTEdge(boost::intrusive_ptr<VymTEdge> tedge)
{
    if (!tedge || tedge->m_loop.Get() != this)
        return;
    VymTEdge::LoopPosition position = tedge->m_positionInLoop.Get();
    if (position == VymTEdge::LoopPosition{})
    {
        // Never placed (this loop did not finish reading): find the entry.
        TEdgeList& tedges = m_tedges.GetWithoutNotice();
        position = std::find(tedges.begin(), tedges.end(), tedge);
    }
    if (position != m_tedges.GetWithoutNotice().end())
        m_tedges.GetModifiable().erase(position);
    // The erased iterator is dangling now, so the position is reset along with the link.
    tedge->m_positionInLoop.Set(VymTEdge::LoopPosition{});
    tedge->m_loop.Set(nullptr);
    tedge->OnParentIsChanged();
}

void VymLoop::ClearTEdges()
{
    while (!m_tedges.Get().empty())
    {
        const size_t before = m_tedges.Get().size();
        EraseTEdge(m_tedges.Get().front());
        // An entry whose co-edge names another loop would never go away.
        if (m_tedges.Get().size() == before)
            m_tedges.GetModifiable().pop_front();
    }
}

void VymLoop::Reverse()
{
    // The copy keeps the co-edges alive while they are out of the list.
    const std::vector<boost::intrusive_ptr<VymTEdge>> tedges(m_tedges.Get().begin(), m_tedges.Get().end());
    for (const auto& tedge : tedges)
    {
        if (!tedge->IsDegenerate())
            tedge->SetReverse3D(!tedge->IsReverse3D());
        if (const auto curve = tedge->GetUVCurve())
        {
            if (const auto primitive = curve->GetModifiablePrimitive())
                primitive->Reverse();
        }
    }
    // The co-edges leave before the first one returns, so A, B, C is rebuilt as C, B, A.
    for (const auto& tedge : tedges)
        EraseTEdge(tedge);
    for (auto it = tedges.rbegin(); it != tedges.rend(); ++it)
        AddTEdge(*it);
}

void VymLoop::OnSetParentFace(VymFace* face, FacePosition position)
{
    // Done while the old face and position are still stored. The caller must hold a reference, or
    // the loop could be destroyed when the old face lets it go.
    if (VymFace* previous = m_face.Get())
        previous->EraseLoop(boost::intrusive_ptr<VymLoop>(this));
    m_positionInFace.Set(position);
    m_face.Set(face);
}

void VymLoop::OnParentIsChanged() const
{
    const VymFace* face = m_face.Get();
    VymBody* value = face ? face->GetBodyBelongTo() : nullptr;
    // An unchanged body ends the descent here; a co-edge added later gets its own call from
    // AddTEdge.
    if (value == GetBodyBelongTo())
        return;
    SetBodyBelongTo(value);
    for (const auto& tedge : m_tedges.Get())
        tedge->OnParentIsChanged();
}

bool VymLoop::DeepCopy(boost::intrusive_ptr<VymLoop> target, VyuDuplicateMap& map) const
{
    const bool complete = VymBodyObject::DeepCopy(target, map);
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    for (const auto& tedge : m_tedges.Get())
    {
        const auto copy = RuntimeClassDownCast<VymTEdge>(tedge->Duplicate(map, model));
        // Copies attached so far stay in the target. A false from the base part, by contrast, does
        // not stop the copying.
        if (!copy)
            return false;
        target->AddTEdge(copy);
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymLoop::OnDuplicate(VyuDuplicateMap& map,
                                                          boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymLoop>(map, std::move(target));
}

void VymLoop::OnTraverseChildren(VyaVisitor& visitor) const
{
    for (const auto& tedge : m_tedges.Get())
        tedge->Traverse(visitor);
}

void VymLoop::Serialize(CArchive& ar)
{
    VymBodyObject::Serialize(ar);
    SerializeReference(ar, m_face.GetWithoutNotice());
    SerializeReferenceList(ar, m_tedges.GetWithoutNotice());
}

void VymLoop::OnFinishDeserialize()
{
    std::unordered_set<const VymTEdge*> seen;
    for (const auto& tedge : m_tedges.Get())
    {
        // Checked before any position is set. For a list A, B, A the third insert fails: a co-edge
        // can store only one position.
        if (tedge->m_loop.Get() != this || !seen.insert(tedge.get()).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    VymBodyObject::OnFinishDeserialize();
    TEdgeList& tedges = m_tedges.GetWithoutNotice();
    for (auto it = tedges.begin(); it != tedges.end(); ++it)
        (*it)->m_positionInLoop.Set(it);
}

} // namespace Vy

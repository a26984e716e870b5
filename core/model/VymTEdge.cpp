/*
 * Joins a loop's use of an edge to its parameter curve and to the shared edge, keeping both ends
 * of these links in step. SetUVCurve and SetEdge release the old partner, store the new one, let
 * it link back and then tell it that its parent has changed. A change of body comes down from the
 * loop through OnParentIsChanged and is passed on to the curve and the edge. Reading fills the
 * members directly, so OnFinishDeserialize has to confirm the back links.
 */
#include "core/model/VymTEdge.h"

#include <algorithm>
#include <stdexcept>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaVisitor.h"
#include "core/model/VymLoop.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"

namespace Vy {

IMPLEMENT_SERIAL(VymTEdge, VymBodyObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymTEdge)

VymTEdge::VymTEdge()
    : m_reverse3D(this, false),
      m_loop(this, nullptr),
      m_positionInLoop(this),
      m_uvCurve(this),
      m_edge(this),
      m_positionInEdge(this),
      m_degenerate(this, false)
{
}

VymTEdge::~VymTEdge()
{
    if (IsDeserializing())
    {
        // A load that never finished: nothing is unlinked through the usual
        // operations, but neither the edge nor the UV curve may keep
        // pointing at this co-edge.
        if (const auto& edge = m_edge.Get())
            edge->m_tedges.GetWithoutNotice().remove(this);
        // The curve read may name a different co-edge, so the link is cleared only when it points
        // here.
        if (const auto& curve = m_uvCurve.Get(); curve && curve->m_tedge.Get() == this)
            curve->m_tedge.GetWithoutNotice() = nullptr;
        return;
    }
    EraseEdge();
    // A UV curve that lives on must not name this co-edge as its owner.
    EraseUVCurve();
}

void VymTEdge::SetReverse3D(bool reverse)
{
    m_reverse3D.Set(reverse);
}

void VymTEdge::SetDegenerate(bool degenerate)
{
    m_degenerate.Set(degenerate);
}

void VymTEdge::SetUVCurve(boost::intrusive_ptr<VymUVCurve> curve)
{
    if (!curve)
        throw std::invalid_argument("VymTEdge::SetUVCurve: null UV curve");
    // Must come first even when the same curve is set again: it clears the curve's back link, so
    // OnSetParentTEdge finds no previous co-edge. Otherwise that call would erase the curve just
    // stored here. The by-value parameter keeps the curve alive meanwhile.
    EraseUVCurve();
    m_uvCurve.Set(curve);
    curve->OnSetParentTEdge(this);
    curve->OnParentIsChanged();
}

void VymTEdge::EraseUVCurve()
{
    const boost::intrusive_ptr<VymUVCurve> curve = m_uvCurve.Get();
    if (curve)
    {
        // Cleared before the notice, because the curve's OnParentIsChanged reads this link and
        // sets its body to null when there is none.
        curve->m_tedge.Set(nullptr);
        curve->OnParentIsChanged();
    }
    m_uvCurve.Set(nullptr);
}

void VymTEdge::SetEdge(boost::intrusive_ptr<VymEdge> edge)
{
    if (!edge)
        throw std::invalid_argument("VymTEdge::SetEdge: null edge");
    // Removing the old entry first means that setting the same edge again leaves one entry for
    // this co-edge in the edge's list, not two.
    EraseEdge();
    m_edge.Set(edge);
    m_positionInEdge.Set(edge->OnSetParentTEdge(this));
    edge->OnParentIsChanged();
}

void VymTEdge::EraseEdge()
{
    const boost::intrusive_ptr<VymEdge> edge = m_edge.Get();
    if (edge)
    {
        EdgePosition position = m_positionInEdge.Get();
        if (position == EdgePosition{})
        {
            // Never placed (its edge did not finish reading): find the entry.
            VymEdge::TEdgeList& tedges = edge->m_tedges.GetWithoutNotice();
            position = std::find(tedges.begin(), tedges.end(), this);
        }
        // The search above may end without a match, and then there is no entry to erase.
        if (position != edge->m_tedges.GetWithoutNotice().end())
            edge->OnEraseFromParentTEdge(position);
        // The erased entry's iterator is no longer valid, so it is reset before anything can use
        // it again.
        m_positionInEdge.Set(EdgePosition{});
        edge->OnParentIsChanged();
    }
    m_edge.Set(nullptr);
}

void VymTEdge::OnSetParentLoop(VymLoop* loop, LoopPosition position)
{
    // The previous loop clears the loop link as it lets go, so the new position and loop are
    // stored afterwards. The temporary pointer holds a reference during the call, since the loop's
    // list may have held the last one.
    if (VymLoop* previous = m_loop.Get())
        previous->EraseTEdge(boost::intrusive_ptr<VymTEdge>(this));
    m_positionInLoop.Set(position);
    m_loop.Set(loop);
}

void VymTEdge::OnParentIsChanged() const
{
    const VymLoop* loop = m_loop.Get();
    VymBody* value = loop ? loop->GetBodyBelongTo() : nullptr;
    // An unchanged body ends the walk here. That is why the setters notify a new curve or edge
    // directly instead of calling this method.
    if (value == GetBodyBelongTo())
        return;
    // Set before the children are told, because the curve takes its body from this co-edge.
    SetBodyBelongTo(value);
    if (const auto& curve = m_uvCurve.Get())
        curve->OnParentIsChanged();
    if (const auto& edge = m_edge.Get())
        edge->OnParentIsChanged();
}

bool VymTEdge::DeepCopy(boost::intrusive_ptr<VymTEdge> target, VyuDuplicateMap& map) const
{
    const bool complete = VymBodyObject::DeepCopy(target, map);
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    if (const auto& curve = m_uvCurve.Get())
    {
        const auto copy = RuntimeClassDownCast<VymUVCurve>(curve->Duplicate(map, model));
        if (!copy)
            return false;
        target->SetUVCurve(copy);
    }
    if (const auto& edge = m_edge.Get())
    {
        const auto copy = RuntimeClassDownCast<VymEdge>(edge->Duplicate(map, model));
        // Returning here leaves the target with its curve already attached but without the edge
        // and the flags.
        if (!copy)
            return false;
        target->SetEdge(copy);
    }
    target->SetReverse3D(IsReverse3D());
    target->SetDegenerate(IsDegenerate());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymTEdge::OnDuplicate(VyuDuplicateMap& map,
                                                           boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymTEdge>(map, std::move(target));
}

void VymTEdge::OnTraverseChildren(VyaVisitor& visitor) const
{
    if (const auto& curve = m_uvCurve.Get())
        curve->Traverse(visitor);
    // A shared edge is reached from each co-edge that is traversed; the loop is a parent and is
    // not followed.
    if (const auto& edge = m_edge.Get())
        edge->Traverse(visitor);
}

void VymTEdge::Serialize(CArchive& ar)
{
    VymBodyObject::Serialize(ar);
    if (ar.IsStoring())
        ar << m_reverse3D.Get();
    else
        ar >> m_reverse3D.GetWithoutNotice();
    SerializeReference(ar, m_loop.GetWithoutNotice());
    SerializeReference(ar, m_uvCurve.GetWithoutNotice());
    SerializeReference(ar, m_edge.GetWithoutNotice());
    if (ar.IsStoring())
        ar << m_degenerate.Get();
    else
        ar >> m_degenerate.GetWithoutNotice();
}

// The loop checks that it holds this co-edge, and the edge gives back the
// position in its list; here the UV curve and the edge must link back.
void VymTEdge::OnFinishDeserialize()
{
    // A co-edge without a curve or an edge passes; what is refused is a link that runs in one
    // direction only.
    if (const auto& curve = m_uvCurve.Get(); curve && curve->m_tedge.Get() != this)
        AfxThrowArchiveException(CArchiveException::genericException);
    if (const auto& edge = m_edge.Get())
    {
        const VymEdge::TEdgeList& tedges = edge->m_tedges.Get();
        if (std::find(tedges.begin(), tedges.end(), this) == tedges.end())
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    VymBodyObject::OnFinishDeserialize();
}

} // namespace Vy

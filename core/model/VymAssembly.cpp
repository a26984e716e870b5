/*
 * Links assemblies and instances in both directions: child entries own their instances, while
 * parent entries are plain pointers back to the instances that own this assembly. Each instance
 * also keeps its list iterators, so that it can be unlinked without a search; whoever adds a list
 * entry must therefore hand the new position to the instance. Loading restores the lists, and
 * OnFinishDeserialize must run before the positions can be relied on. Destruction passes the
 * children to one loop per thread, which keeps deep trees off the call stack.
 */
#include "core/model/VymAssembly.h"

#include <unordered_set>
#include <vector>

#include "core/model/VyaVisitor.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"

namespace Vy {

IMPLEMENT_SERIAL(VymAssembly, VymModelObject, VERSIONABLE_SCHEMA | 16)

namespace {

// The children that dying assemblies leave to the outermost dying assembly
// of this thread to release (objects die on the thread that drops the last
// hold); null when no assembly of the thread is dying.
thread_local VymAssembly::ChildList* t_releasing = nullptr;

} // namespace

VY_IMPLEMENT_MODEL_REFCOUNT(VymAssembly)

VymAssembly::VymAssembly() : m_childInstances(this), m_parentInstances(this)
{
}

VymAssembly::~VymAssembly()
{
    // Children that other holders keep alive must not point back here.
    for (const auto& child : m_childInstances.Get())
    {
        // A damaged record can list a child that names another parent; that link is not this
        // assembly's to clear.
        if (child->m_parentAssembly.Get() != this)
            continue;
        if (IsDeserializing())
        {
            // An assembly dying while it is being loaded clears the links without raising change
            // notices.
            child->m_parentAssembly.GetWithoutNotice() = nullptr;
            child->m_positionInParent.GetWithoutNotice() = VymInstance::ParentPosition{};
        }
        else
        {
            child->m_parentAssembly.Set(nullptr);
            child->m_positionInParent.Set(VymInstance::ParentPosition{});
        }
    }
    // An instance owns its child assembly, which owns its instances, level
    // after level: released inside one another, every level would take
    // stack frames of its own, and a deep nesting would overflow the stack.
    // The outermost dying assembly releases the children of all in a loop;
    // the ones that die meanwhile hand theirs over (a splice: no allocation
    // in a destructor).
    ChildList& children = m_childInstances.GetWithoutNotice();
    if (t_releasing)
    {
        t_releasing->splice(t_releasing->end(), children);
        return;
    }
    ChildList releasing;
    releasing.splice(releasing.end(), children);
    t_releasing = &releasing;
    // For an assembly A whose child instance holds assembly B, popping that instance destroys it
    // and then B, whose destructor appends B's children to this list and returns. The loop then
    // releases them from here, so the stack depth does not grow with the nesting.
    while (!releasing.empty())
    {
        // The reference is moved out before the pop, so the instance dies at the end of the
        // iteration, when the list is consistent again and may be appended to.
        const boost::intrusive_ptr<VymInstance> child = std::move(releasing.front());
        releasing.pop_front();
    }
    // The pointer refers to a local list; left set, the next assembly to die on this thread would
    // splice into a destroyed object.
    t_releasing = nullptr;
}

void VymAssembly::AddChildInstance(boost::intrusive_ptr<VymInstance> instance, bool atFront)
{
    if (!instance)
        return;
    ChildList& children = m_childInstances.GetModifiable();
    // Iterators of a std::list stay valid while other entries come and go, which is what allows
    // the instance to store this one.
    const auto position = children.insert(atFront ? children.begin() : children.end(), instance);
    instance->OnSetParentAssembly(this, position);
}

void VymAssembly::EraseChildInstance(boost::intrusive_ptr<VymInstance> instance)
{
    if (!instance || instance->m_parentAssembly.Get() != this)
        return;
    const VymInstance::ParentPosition position = instance->m_positionInParent.Get();
    instance->m_parentAssembly.Set(nullptr);
    if (position != VymInstance::ParentPosition{})
    {
        // The by-value parameter still holds the instance, so dropping the list's reference cannot
        // destroy it before its position is cleared.
        m_childInstances.GetModifiable().erase(position);
        instance->m_positionInParent.Set(VymInstance::ParentPosition{});
    }
}

void VymAssembly::EraseAllChildInstances()
{
    // EraseChildInstance removes entries from the list, so the loop runs over a copy.
    const std::vector<boost::intrusive_ptr<VymInstance>> children(m_childInstances.Get().begin(),
                                                                  m_childInstances.Get().end());
    for (const auto& child : children)
        EraseChildInstance(child);
}

VymAssembly::ParentList::iterator VymAssembly::OnSetParentInstance(VymInstance* instance)
{
    ParentList& parents = m_parentInstances.GetModifiable();
    parents.push_back(instance);
    return std::prev(parents.end());
}

void VymAssembly::OnEraseFromParentInstance(ParentList::iterator position)
{
    m_parentInstances.GetModifiable().erase(position);
}

bool VymAssembly::CalcBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const
{
    bool found = false;
    for (const auto& child : m_childInstances.Get())
    {
        ON_BoundingBox childBox;
        if (!child->CalcBoundingBox(childBox, visibleOnly, fromProxyMesh))
            continue;
        if (found)
            box.Union(childBox);
        else
            box = childBox;
        found = true;
    }
    return found;
}

bool VymAssembly::DeepCopy(boost::intrusive_ptr<VymAssembly> target, VyuDuplicateMap& map) const
{
    bool complete = VymModelObject::DeepCopy(target, map);
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    for (const auto& child : m_childInstances.Get())
    {
        boost::intrusive_ptr<VymInstance> copy(static_cast<VymInstance*>(child->Duplicate(map, model).get()));
        if (!copy)
        {
            // A failed child is left out and the rest are still copied in order: three children
            // with the second failing give two copies and false.
            complete = false;
            continue;
        }
        ChildList& children = target->m_childInstances.GetModifiable();
        children.push_back(copy);
        copy->OnSetParentAssembly(target.get(), std::prev(children.end()));
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymAssembly::OnDuplicate(VyuDuplicateMap& map,
                                                              boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymAssembly>(map, std::move(target));
}

void VymAssembly::OnTraverseChildren(VyaVisitor& visitor) const
{
    for (const auto& child : m_childInstances.Get())
        child->Traverse(visitor);
}

void VymAssembly::OnFinishDeserialize()
{
    std::unordered_set<const VymInstance*> seen;
    for (const auto& child : m_childInstances.Get())
    {
        // Both lists are checked before any position is set, because an instance listed twice
        // could store just one of its two positions and the other entry could never be unlinked.
        if (child->GetParentAssembly() != this || !seen.insert(child.get()).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    seen.clear();
    for (VymInstance* parent : m_parentInstances.Get())
    {
        if (parent->GetChildAssembly().get() != this || !seen.insert(parent).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    VymModelObject::OnFinishDeserialize();
    ChildList& children = m_childInstances.GetModifiable();
    // Iterators have no meaning in a record, so the positions are taken afresh from the loaded
    // lists.
    for (auto it = children.begin(); it != children.end(); ++it)
        (*it)->m_positionInParent.Set(it);
    ParentList& parents = m_parentInstances.GetModifiable();
    for (auto it = parents.begin(); it != parents.end(); ++it)
        (*it)->m_positionInChild.Set(it);
}

void VymAssembly::Serialize(CArchive& ar)
{
    VymModelObject::Serialize(ar);
    SerializeReferenceList(ar, m_childInstances.GetWithoutNotice());
    SerializeReferenceList(ar, m_parentInstances.GetWithoutNotice());
}

} // namespace Vy

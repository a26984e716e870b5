/*
 * Links one body or assembly into the tree and keeps both ends of that link in step. Attaching
 * stores the owning pointer here and registers this instance in the child's parent list, which
 * hands back a list position. EraseChild uses that position to undo the registration, and the
 * setters and the normal destructor go through it. Box queries, copying and traversal pass down to
 * whichever child is set; the box is transformed on its way back up.
 */
#include "core/model/VymInstance.h"

#include "core/model/VyaVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"

namespace Vy {

IMPLEMENT_SERIAL(VymInstance, VymModelObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymInstance)

VymInstance::VymInstance()
    : m_parentAssembly(this, nullptr),
      m_positionInParent(this),
      m_childBody(this),
      m_positionInChild(this),
      m_childAssembly(this),
      m_transform(this),
      m_visible(this, true),
      m_name(this, L"Instance")
{
}

VymInstance::~VymInstance()
{
    // The child's list holds plain pointers to its parents, so this instance has to be taken out
    // on either path or the list would keep a dangling entry.
    if (!IsDeserializing())
    {
        EraseChild();
        return;
    }
    // A load that never finished (or an instance nothing of the model held):
    // nothing is unlinked through the usual operations, but the child may not
    // keep listing this instance as a parent.
    if (const auto& body = m_childBody.Get())
        body->m_parentInstances.GetWithoutNotice().remove(this);
    else if (const auto& assembly = m_childAssembly.Get())
        assembly->m_parentInstances.GetWithoutNotice().remove(this);
}

void VymInstance::SetName(const std::wstring& name)
{
    m_name.Set(name);
}

void VymInstance::SetVisible(bool visible)
{
    m_visible.Set(visible);
}

void VymInstance::SetTransform(const boost::optional<ON_Xform>& transform)
{
    m_transform.Set(transform);
}

// The by-value pointer holds the new body while the old child is released, so passing the current
// child again does not destroy it in between. A null argument just leaves the instance without a
// child.
void VymInstance::SetChildBody(boost::intrusive_ptr<VymBody> body)
{
    EraseChild();
    if (!body)
        return;
    m_childBody.Set(body);
    // The position has to be kept: it is what EraseChild later hands back to the body to remove
    // this entry.
    m_positionInChild.Set(body->OnSetParentInstance(this));
}

void VymInstance::SetChildAssembly(boost::intrusive_ptr<VymAssembly> assembly)
{
    EraseChild();
    if (!assembly)
        return;
    m_childAssembly.Set(assembly);
    m_positionInChild.Set(assembly->OnSetParentInstance(this));
}

void VymInstance::EraseChild()
{
    // A position left unset means the child never listed this instance (a
    // damaged document); there is then nothing to unlink on its side.
    const ChildPosition position = m_positionInChild.Get();
    // The local pointer is a second reference that keeps the child alive until the block ends,
    // even if the member held the last one.
    if (const boost::intrusive_ptr<VymBody> body = m_childBody.Get())
    {
        if (position != ChildPosition{})
            body->OnEraseFromParentInstance(position);
        // The position is cleared together with the child, since an old iterator must not be
        // applied to the list of the next child.
        m_positionInChild.Set(ChildPosition{});
        m_childBody.Set(nullptr);
    }
    else if (const boost::intrusive_ptr<VymAssembly> assembly = m_childAssembly.Get())
    {
        if (position != ChildPosition{})
            assembly->OnEraseFromParentInstance(position);
        m_positionInChild.Set(ChildPosition{});
        m_childAssembly.Set(nullptr);
    }
}

void VymInstance::OnSetParentAssembly(VymAssembly* assembly, ParentPosition position)
{
    // The previous assembly drops this instance while the members still describe the old link.
    // Storing the new values first would lose the old list position.
    if (VymAssembly* previous = m_parentAssembly.Get())
        previous->EraseChildInstance(this);
    m_parentAssembly.Set(assembly);
    m_positionInParent.Set(position);
}

bool VymInstance::CalcBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const
{
    if (visibleOnly && !IsVisible())
        return false;
    bool found = false;
    // The child answers in its own coordinates. In nested assemblies each instance applies its
    // transform to the result from below, so the innermost transform acts first.
    if (const auto& body = m_childBody.Get())
        found = body->GetBoundingBox(box, visibleOnly, fromProxyMesh);
    else if (const auto& assembly = m_childAssembly.Get())
        found = assembly->CalcBoundingBox(box, visibleOnly, fromProxyMesh);
    if (!found)
        return false;
    // The transform acts on the box, not on the geometry, so after a rotation the result can be
    // larger than the tightest box.
    if (const auto& transform = m_transform.Get())
        box.Transform(*transform);
    return true;
}

// A child that cannot be duplicated does not stop the copy: the target keeps name, transform and
// visibility, has no child, and the result is false.
bool VymInstance::DeepCopy(boost::intrusive_ptr<VymInstance> target, VyuDuplicateMap& map) const
{
    bool complete = VymModelObject::DeepCopy(target, map);
    target->SetName(GetName());
    target->SetTransform(GetTransform());
    target->SetVisible(IsVisible());
    // The child's copy is created in the model that the target belongs to, which may differ from
    // this instance's model.
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    if (const auto& body = m_childBody.Get())
    {
        // The typed pointer takes its reference before the temporary returned by Duplicate drops
        // its own, so the copy is not destroyed between the two.
        boost::intrusive_ptr<VymBody> copy(static_cast<VymBody*>(body->Duplicate(map, model).get()));
        if (copy)
            target->SetChildBody(copy);
        else
            complete = false;
    }
    if (const auto& assembly = m_childAssembly.Get())
    {
        boost::intrusive_ptr<VymAssembly> copy(static_cast<VymAssembly*>(assembly->Duplicate(map, model).get()));
        if (copy)
            target->SetChildAssembly(copy);
        else
            complete = false;
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymInstance::OnDuplicate(VyuDuplicateMap& map,
                                                              boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymInstance>(map, std::move(target));
}

void VymInstance::OnTraverseChildren(VyaVisitor& visitor) const
{
    if (const auto& assembly = m_childAssembly.Get())
        assembly->Traverse(visitor);
    else if (const auto& body = m_childBody.Get())
        body->Traverse(visitor);
}

// Reading and writing must keep the same field order, as the record carries no field names. The
// two list positions are not part of it. Values are read through GetWithoutNotice, so loading does
// not count as a change.
void VymInstance::Serialize(CArchive& ar)
{
    VymModelObject::Serialize(ar);
    SerializeReference(ar, m_parentAssembly.GetWithoutNotice());
    SerializeReference(ar, m_childAssembly.GetWithoutNotice());
    SerializeReference(ar, m_childBody.GetWithoutNotice());
    boost::optional<ON_Xform>& transform = m_transform.GetWithoutNotice();
    if (ar.IsStoring())
    {
        ar << m_visible.Get();
        ar << m_name.Get();
        // The flag byte tells the reader whether a matrix follows; without it an absent transform
        // could not be told from the next data.
        ar << BYTE(transform ? 1 : 0);
        if (transform)
            ar << *transform;
        return;
    }
    // An instance places one child; a record naming two is damaged.
    if (m_childAssembly.Get() && m_childBody.Get())
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    ar >> m_visible.GetWithoutNotice();
    ar >> m_name.GetWithoutNotice();
    BYTE present = 0;
    ar >> present;
    if (present != 0)
    {
        // The matrix is read into a local value first, because an empty optional has no object to
        // read into.
        ON_Xform value;
        ar >> value;
        transform = value;
    }
}

} // namespace Vy

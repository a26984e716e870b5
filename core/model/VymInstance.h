#pragma once
// VymInstance: a node of the assembly tree that places one child, either a
// body or an assembly, with a name, a visibility flag and an optional
// transform (absent means identity).
//
// The instance owns its child; the child lists the instance among its
// parents, and the instance remembers its position in that list. The parent
// assembly (not owning) holds the instance in its child list. At most one of
// child body and child assembly is set; setting one first detaches the
// other. A hidden instance hides its whole subtree from the visible-only box
// queries.
//
// When an instance dies it detaches its child (unless it is still being
// read).
//
// Record: the VymModelObject record, then parent assembly, child assembly
// and child body (object references), visible (one byte), name (wide string)
// and the transform (one byte 1/0, then the ON_Xform when present).

#include <list>
#include <string>

#include <boost/optional.hpp>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymModelObject.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

class VymInstance : public VymModelObject
{
    DECLARE_SERIAL(VymInstance)

public:
    ~VymInstance() override;

    VymAssembly* GetParentAssembly() const { return m_parentAssembly.Get(); }

    const std::wstring& GetName() const { return m_name.Get(); }
    void SetName(const std::wstring& name);
    bool IsVisible() const { return m_visible.Get(); }
    void SetVisible(bool visible);
    const boost::optional<ON_Xform>& GetTransform() const { return m_transform.Get(); }
    void SetTransform(const boost::optional<ON_Xform>& transform);

    boost::intrusive_ptr<VymBody> GetChildBody() const { return m_childBody.Get(); }
    // Detaches the current child, then attaches `body` (not null).
    void SetChildBody(boost::intrusive_ptr<VymBody> body);
    boost::intrusive_ptr<VymAssembly> GetChildAssembly() const { return m_childAssembly.Get(); }
    // Detaches the current child, then attaches `assembly` (not null).
    void SetChildAssembly(boost::intrusive_ptr<VymAssembly> assembly);
    // Detaches and releases the child, if any.
    void EraseChild();

    // The child's box (the body's cached one, or the assembly's), transformed
    // by this instance's transform; false when hidden and visibleOnly, or when
    // the child gives none.
    virtual bool CalcBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const;

    // Copies name, transform, visibility and (through `map`) the child into
    // `target`; false when the child's copy failed.
    bool DeepCopy(boost::intrusive_ptr<VymInstance> target, VyuDuplicateMap& map) const;

protected:
    VymInstance();

    void Serialize(CArchive& ar) override;
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;
    friend class VymAssembly;
    friend class VymBody;

    using ParentPosition = std::list<boost::intrusive_ptr<VymInstance>>::iterator;
    using ChildPosition = std::list<VymInstance*>::iterator;

    void OnSetParentAssembly(VymAssembly* assembly, ParentPosition position);

    VymMemberWrapper<VymAssembly*> m_parentAssembly;
    VymMemberWrapper<ParentPosition> m_positionInParent;
    VymMemberWrapper<boost::intrusive_ptr<VymBody>> m_childBody;
    VymMemberWrapper<ChildPosition> m_positionInChild;
    VymMemberWrapper<boost::intrusive_ptr<VymAssembly>> m_childAssembly;
    VymMemberWrapper<boost::optional<ON_Xform>> m_transform;
    VymMemberWrapper<bool> m_visible;
    VymMemberWrapper<std::wstring> m_name;
};

} // namespace Vy

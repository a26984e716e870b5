#pragma once
// VymAssembly: an ordered group of child instances in the assembly tree.
//
// The assembly owns its child instances; each child knows the assembly as
// its parent and its own position in the child list, so an instance stands
// in at most one child list (adding it elsewhere moves it). The parent list
// names, without owning, the instances whose child this assembly is, in the
// order they attached it; those instances own the assembly.
//
// When an assembly dies, children that live on lose their parent link.
//
// Record: the VymModelObject record, then the child instances and the parent
// instances as object-reference lists.

#include <list>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymModelObject.h"
#include "platform/opennurbs/ON_BoundingBox.h"

namespace Vy {

class VymAssembly : public VymModelObject
{
    DECLARE_SERIAL(VymAssembly)

public:
    using ChildList = std::list<boost::intrusive_ptr<VymInstance>>;
    using ParentList = std::list<VymInstance*>;

    ~VymAssembly() override;

    // Inserts at the front or appends; the instance leaves its previous parent.
    void AddChildInstance(boost::intrusive_ptr<VymInstance> instance, bool atFront);
    // Detaches a child (its parent link is cleared); does nothing for an
    // instance that is not a child of this assembly.
    void EraseChildInstance(boost::intrusive_ptr<VymInstance> instance);
    void EraseAllChildInstances();

    const ChildList& GetChildInstances() const { return m_childInstances.Get(); }
    const ParentList& GetParentInstances() const { return m_parentInstances.Get(); }

    // The union of the children's boxes (not cached); false when no child
    // gives one.
    bool CalcBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const;

    // Copies the children through `map` into `target`; false when one failed.
    bool DeepCopy(boost::intrusive_ptr<VymAssembly> target, VyuDuplicateMap& map) const;

protected:
    VymAssembly();

    void Serialize(CArchive& ar) override;
    // Rebuilds the stored positions; CArchiveException genericException when
    // a child or parent does not link back to this assembly or is listed twice.
    void OnFinishDeserialize() override;
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;
    friend class VymInstance;

    ParentList::iterator OnSetParentInstance(VymInstance* instance);
    void OnEraseFromParentInstance(ParentList::iterator position);

    VymMemberWrapper<ChildList> m_childInstances;
    VymMemberWrapper<ParentList> m_parentInstances;
};

} // namespace Vy

#pragma once
// VymModel: the root of a document's object graph.
//
// The model owns the root instance of the assembly tree and the user-object
// list, names a work body (without owning it), and is the factory, registry
// and notifier of its objects:
//  - Create<T>() / Create(prototype) make a default-constructed object, tie
//    it to this model, register it and announce it to the listeners;
//  - an object's last release, a read and a write announce it again
//    (OnDeleteModelObject / OnCreateModelObject); every notice, creation and
//    deletion raises the model's change count, so the count rises with every
//    change anywhere in the model;
//  - listeners are called in the order they were added (an object added
//    twice is kept once). Removal is deferred: RemoveEventListener only
//    queues the listener, and the queue is applied at the start of the next
//    notification, so a listener may remove itself or another from inside a
//    notice; one removed during a notification still gets that notification
//    when it comes later in the order.
// When the model's last reference goes it releases its tree (each object that
// dies then is reported while the model is whole), tells the listeners
// OnDeleteModelRemainModelObject for every object that lives on and clears
// those objects' model pointers, so that their later changes and deletion
// reach no model. User objects that live on lose their parent model too.
//
// CreateModel makes a model holding the default tree: root instance "Root
// Instance" -> assembly -> instance "Work body" -> the work body (unnamed).
//
// Record: the VymObject record, then the root instance, the work body (object
// references), the name (wide string) and the user objects (uint64 count and
// object references). The registry is rebuilt while the objects are read.
//
// Not thread-safe: a model and its objects are used by one thread at a time.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymObject.h"
#include "platform/opennurbs/ON_BoundingBox.h"

namespace Vy {

class VymModelEventListener;

class VymModel : public VymObject
{
    DECLARE_SERIAL(VymModel)

public:
    using UserObjectList = std::list<boost::intrusive_ptr<VymUserObject>>;

    ~VymModel() override;

    // A new model holding the default tree.
    static boost::intrusive_ptr<VymModel> CreateModel();
    // Builds the default tree, replacing (and releasing) any tree held, and
    // empties the user-object list.
    void Initialize();

    // A new object of the prototype's run-time class, registered here; null
    // when that class has no creation function.
    boost::intrusive_ptr<VymModelObject> Create(boost::intrusive_ptr<const VymModelObject> prototype);

    // A new T registered here.
    template <class T>
    boost::intrusive_ptr<T> Create()
    {
        boost::intrusive_ptr<T> object(new T);
        OnCreateModelObject(object.get());
        return object;
    }

    boost::intrusive_ptr<VymInstance> GetRootInstance() const { return m_rootInstance.Get(); }
    void SetRootInstance(boost::intrusive_ptr<VymInstance> root);

    // Valid while that body lives; a body clears it when it dies.
    VymBody* GetWorkBody() const { return m_workBody.Get(); }
    void SetWorkBody(VymBody* body);
    // A new empty body under a new instance "Work body" at the back of
    // `assembly` (an assembly of this model); not made the work body.
    boost::intrusive_ptr<VymBody> AddWorkBodyInstance(VymAssembly& assembly);

    const std::wstring& GetName() const { return m_name.Get(); }
    void SetName(const std::wstring& name);

    const UserObjectList& GetUserObjects() const { return m_userObjects.Get(); }
    // Appends the object; an object of another model's list moves here.
    void AddUserObject(boost::intrusive_ptr<VymUserObject> object);
    // Unlinks the object and clears its parent model; does nothing for an
    // object that is not in this model's list.
    void EraseUserObject(boost::intrusive_ptr<VymUserObject> object);
    void EraseAllUserObjects();

    // A listener already added is not added again; null is ignored.
    void AddEventListener(std::shared_ptr<VymModelEventListener> listener);
    // Queues the listener for removal at the start of the next notification.
    void RemoveEventListener(const VymModelEventListener* listener);

    // Takes an object that nothing of the model holds out of the registry,
    // without a notice, and clears its model: one read but never finished
    // (the reader's walk never reached it), on its way out. Nothing when the
    // object is not registered here.
    void ForgetModelObject(VymModelObject* object);

    // Whether the object is in this model's registry, and how many are.
    bool IsRegistered(const VymModelObject* object) const;
    size_t GetRegisteredObjectCount() const { return m_registry.size(); }

    // The box of the whole tree (variant: visible instances and shapes only,
    // and/or boxes from proxy meshes), cached until the model's change count
    // moves. False when nothing gives a box or there is no root instance.
    bool GetBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const;

protected:
    VymModel();

    void Serialize(CArchive& ar) override;
    void OnPreModify() override;
    void OnDeleteObject() override;
    void OnFinishDeserialize() override;
    void OnTraverseChildren(VyaVisitor& visitor) const override;

    // The same box without the cache.
    bool CalcBoundingBox_impl(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const;

    virtual void OnCreateModelObject(VymModelObject* object);
    virtual void OnDeleteModelObject(VymModelObject* object);
    virtual void OnPreModifyModelObject(VymModelObject* object);

private:
    friend class VymModelObject;

    struct BoxCache
    {
        ON_BoundingBox box;
        bool valid = false;
        int64_t stamp = 0;
    };

    boost::intrusive_ptr<VymModelObject> CreateOfClass(const CRuntimeClass* runtimeClass);
    void RemoveUnusedEventListeners();
    template <class Notice>
    void NotifyListeners(Notice&& notice);

    VymMemberWrapper<boost::intrusive_ptr<VymInstance>> m_rootInstance;
    VymMemberWrapper<VymBody*> m_workBody;
    VymMemberWrapper<std::wstring> m_name;
    std::unordered_set<VymModelObject*> m_registry;
    std::vector<std::shared_ptr<VymModelEventListener>> m_listeners;
    std::vector<const VymModelEventListener*> m_removalQueue;
    VymMemberWrapper<UserObjectList> m_userObjects;
    mutable BoxCache m_boxCache[4];
};

} // namespace Vy

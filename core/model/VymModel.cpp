/*
 * Creates model objects, keeps a registry of the live ones and tells listeners when objects
 * appear, go away or outlive the model. CreateOfClass registers each object it makes through
 * OnCreateModelObject, and OnDeleteModelObject undoes that. Changes to the model or its objects
 * raise one change count, which GetBoundingBox compares with the stamp of its cached boxes. The
 * model also holds the root instance, the work body link and the user objects, whose stored list
 * positions are restored after reading.
 */
#include "core/model/VymModel.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "core/model/VyaVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModelEventListener.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymUserObject.h"

namespace Vy {

IMPLEMENT_SERIAL(VymModel, VymObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymModel)

VymModel::VymModel()
    : m_rootInstance(this), m_workBody(this, nullptr), m_name(this, L"Model"), m_userObjects(this)
{
}

VymModel::~VymModel()
{
    // User objects that outlive the model must not keep a link to it.
    EraseAllUserObjects();
}

boost::intrusive_ptr<VymModel> VymModel::CreateModel()
{
    // Held before Initialize runs, so that a reference taken and dropped during the set-up cannot
    // bring the count to zero and delete the model.
    boost::intrusive_ptr<VymModel> model(new VymModel);
    model->Initialize();
    return model;
}

void VymModel::Initialize()
{
    boost::intrusive_ptr<VymInstance> root = Create<VymInstance>();
    root->SetName(L"Root Instance");
    SetRootInstance(root);
    boost::intrusive_ptr<VymAssembly> assembly = Create<VymAssembly>();
    root->SetChildAssembly(assembly);
    // The resulting tree is root instance, assembly, "Work body" instance, body.
    SetWorkBody(AddWorkBodyInstance(*assembly).get());
    EraseAllUserObjects();
}

boost::intrusive_ptr<VymBody> VymModel::AddWorkBodyInstance(VymAssembly& assembly)
{
    boost::intrusive_ptr<VymInstance> work = Create<VymInstance>();
    work->SetName(L"Work body");
    assembly.AddChildInstance(work, false);
    boost::intrusive_ptr<VymBody> body = Create<VymBody>();
    work->SetChildBody(body);
    return body;
}

boost::intrusive_ptr<VymModelObject> VymModel::Create(boost::intrusive_ptr<const VymModelObject> prototype)
{
    if (!prototype)
        return nullptr;
    // Only the prototype's class is used; none of its contents are copied.
    return CreateOfClass(prototype->GetRuntimeClass());
}

boost::intrusive_ptr<VymModelObject> VymModel::CreateOfClass(const CRuntimeClass* runtimeClass)
{
    // The static_cast below relies on this test. The class pointer itself must not be null.
    if (!runtimeClass->IsDerivedFrom(RUNTIME_CLASS(VymModelObject)))
        return nullptr;
    CObject* created = runtimeClass->CreateObject();
    if (!created)
        return nullptr;
    // Held before the listeners hear of it: one that takes and drops a reference would otherwise
    // destroy the new object.
    boost::intrusive_ptr<VymModelObject> object(static_cast<VymModelObject*>(created));
    OnCreateModelObject(object.get());
    return object;
}

void VymModel::SetRootInstance(boost::intrusive_ptr<VymInstance> root)
{
    m_rootInstance.Set(root);
}

void VymModel::SetWorkBody(VymBody* body)
{
    m_workBody.Set(body);
}

void VymModel::SetName(const std::wstring& name)
{
    m_name.Set(name);
}

void VymModel::AddUserObject(boost::intrusive_ptr<VymUserObject> object)
{
    if (!object)
        return;
    UserObjectList& list = m_userObjects.GetModifiable();
    list.push_back(object);
    // The object keeps the iterator of its own entry, which lets EraseUserObject work without a
    // search.
    object->OnSetParent(this, std::prev(list.end()));
}

void VymModel::EraseUserObject(boost::intrusive_ptr<VymUserObject> object)
{
    if (!object || object->GetParentModel() != this)
        return;
    // A value-initialized position names no entry, so it must not be passed to erase.
    if (object->m_position != VymUserObject::Position{})
        m_userObjects.GetModifiable().erase(object->m_position);
    object->m_position = VymUserObject::Position{};
    object->m_parentModel.Set(nullptr);
}

void VymModel::EraseAllUserObjects()
{
    // Links are cleared while the list still holds the objects; the clear afterwards may destroy
    // them.
    for (const auto& object : m_userObjects.Get())
    {
        object->m_parentModel.Set(nullptr);
        object->m_position = VymUserObject::Position{};
    }
    m_userObjects.GetModifiable().clear();
}

void VymModel::AddEventListener(std::shared_ptr<VymModelEventListener> listener)
{
    if (!listener)
        return;
    // A listener added twice is kept once, so it gets each notice once.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
        return;
    m_listeners.push_back(std::move(listener));
}

void VymModel::RemoveEventListener(const VymModelEventListener* listener)
{
    // Only queued, and the pointer is compared but not dereferenced, so a listener may call this
    // from its own destructor. The removal takes effect when the next notification starts.
    m_removalQueue.push_back(listener);
}

void VymModel::RemoveUnusedEventListeners()
{
    if (m_removalQueue.empty())
        return;
    // Sorted for the binary search below; std::less gives a total order even for unrelated
    // pointers, which the plain operator does not promise.
    std::sort(m_removalQueue.begin(), m_removalQueue.end(), std::less<>());
    // Listeners destroyed here may queue further removals from their
    // destructors; those wait for the next notification.
    std::vector<const VymModelEventListener*> queue;
    queue.swap(m_removalQueue);
    // Collects the removed listeners so that their destructors run at the end of this method, when
    // m_listeners is consistent again, and not in the middle of erase_if.
    std::vector<std::shared_ptr<VymModelEventListener>> removed;
    std::erase_if(m_listeners, [&](std::shared_ptr<VymModelEventListener>& listener) {
        if (!std::binary_search(queue.begin(), queue.end(), listener.get(), std::less<>()))
            return false;
        removed.push_back(std::move(listener));
        return true;
    });
}

template <class Notice>
void VymModel::NotifyListeners(Notice&& notice)
{
    // A listener queued before this point misses the notice; one queued by a call during the
    // notice still receives it.
    RemoveUnusedEventListeners();
    // Each notice goes to the listeners present when it starts, each kept
    // alive for its call, whatever the calls add or remove meanwhile.
    const std::vector<std::shared_ptr<VymModelEventListener>> listeners = m_listeners;
    for (const auto& listener : listeners)
        notice(*listener);
}

bool VymModel::IsRegistered(const VymModelObject* object) const
{
    // The object's address is looked up without reading the object; the cast only matches the key
    // type.
    return m_registry.count(const_cast<VymModelObject*>(object)) != 0;
}

void VymModel::OnCreateModelObject(VymModelObject* object)
{
    // The model link and the registry entry come first, so listeners see an object that already
    // belongs to this model.
    object->SetModel(this);
    m_registry.insert(object);
    NotifyListeners([object](VymModelEventListener& listener) { listener.OnCreateModelObject(object); });
    IncChangedCount();
}

void VymModel::OnDeleteModelObject(VymModelObject* object)
{
    // The reverse order of creation: listeners are told while the object is still registered and
    // linked to the model.
    NotifyListeners([object](VymModelEventListener& listener) { listener.OnDeleteModelObject(object); });
    m_registry.erase(object);
    object->SetModel(nullptr);
    IncChangedCount();
}

void VymModel::ForgetModelObject(VymModelObject* object)
{
    // Nothing happens to an object that is not registered here, so a link to another model is
    // kept. Neither listeners nor the change count are touched.
    if (m_registry.erase(object) != 0)
        object->SetModel(nullptr);
}

void VymModel::OnPreModifyModelObject(VymModelObject*)
{
    IncChangedCount();
}

void VymModel::OnPreModify()
{
    IncChangedCount();
}

void VymModel::OnDeleteObject()
{
    if (IsDeserializing())
        return;   // an aborted load: its objects are abandoned as they are
    {
        // The old root is released at the end of this block, after the member is empty, so
        // anything called back while the tree goes away finds a model without a root.
        boost::intrusive_ptr<VymInstance> oldRoot = m_rootInstance.Get();
        m_rootInstance.Set(nullptr);
    }
    // Objects that live on. A listener may drop the last reference to the
    // object it is told about, or to others; each object is therefore taken
    // out of the registry before its notice and held for its duration (an
    // object still being read is not held: it may have no holder at all).
    while (!m_registry.empty())
    {
        // Each pass starts again from begin(), because a notice may remove other entries and
        // invalidate a kept iterator.
        VymModelObject* object = *m_registry.begin();
        m_registry.erase(m_registry.begin());
        boost::intrusive_ptr<VymModelObject> keep;
        if (!object->IsDeserializing())
            keep = object;
        NotifyListeners(
            [object](VymModelEventListener& listener) { listener.OnDeleteModelRemainModelObject(object); });
        object->SetModel(nullptr);
    }
}

void VymModel::OnFinishDeserialize()
{
    // Every listed user object must name this model and appear once.
    std::unordered_set<const VymUserObject*> seen;
    for (const auto& object : m_userObjects.Get())
    {
        // Checked before positions are stored, since an object listed twice could remember only
        // one of its entries.
        if (object->GetParentModel() != this || !seen.insert(object.get()).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    VymObject::OnFinishDeserialize();
    UserObjectList& list = m_userObjects.GetModifiable();
    for (auto it = list.begin(); it != list.end(); ++it)
        (*it)->m_position = it;
}

void VymModel::OnTraverseChildren(VyaVisitor& visitor) const
{
    if (const auto& root = m_rootInstance.Get())
        root->Traverse(visitor);
    for (const auto& object : m_userObjects.Get())
        object->Traverse(visitor);
}

bool VymModel::GetBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const
{
    // One cache for each pair of flags, at index 0 to 3: visibleOnly without fromProxyMesh gives 2
    // * 1 + 0 = 2.
    BoxCache& cache = m_boxCache[2 * (visibleOnly ? 1 : 0) + (fromProxyMesh ? 1 : 0)];
    if (cache.stamp != GetChangedCount())
    {
        // Stamped before the calculation, so a change made during it leaves the entry stale and
        // the next call calculates again. A failed result is cached too, and is not retried until
        // the count moves.
        cache.stamp = GetChangedCount();
        cache.valid = CalcBoundingBox_impl(cache.box, visibleOnly, fromProxyMesh);
    }
    // On false the caller's box is left untouched.
    if (!cache.valid)
        return false;
    box = cache.box;
    return true;
}

bool VymModel::CalcBoundingBox_impl(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const
{
    const auto& root = m_rootInstance.Get();
    return root && root->CalcBoundingBox(box, visibleOnly, fromProxyMesh);
}

void VymModel::Serialize(CArchive& ar)
{
    VymObject::Serialize(ar);
    SerializeReference(ar, m_rootInstance.GetWithoutNotice());
    SerializeReference(ar, m_workBody.GetWithoutNotice());
    // Storing only reads the name, while loading writes it without a notice, so reading a record
    // does not count as a modification here.
    if (ar.IsStoring())
        ar << m_name.Get();
    else
        ar >> m_name.GetWithoutNotice();
    SerializeReferenceList(ar, m_userObjects.GetWithoutNotice());
}

} // namespace Vy

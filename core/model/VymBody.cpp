/*
 * Keeps a body's shapes, proxy meshes and parent instances in step with the links those objects
 * hold back to it. A shape put into the list receives its own list iterator, which later lets it
 * be erased, or serve as the reference for an insertion, without a search. Bounding boxes are
 * computed on request and stay cached until a change notice marks them stale. Iterators cannot be
 * stored, so loading reads plain references and OnFinishDeserialize rebuilds the positions.
 */
#include "core/model/VymBody.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "core/model/VyaVisitor.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymShape.h"

namespace Vy {

// VERSIONABLE_SCHEMA makes MFC pass records of other schema numbers to Serialize instead of
// rejecting them; the branch there for schemas 10 to 13 depends on it.
IMPLEMENT_SERIAL(VymBody, VymModelObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymBody)

namespace {

// Tessellations of documents older than 1.4 were keyed by the distance
// tolerance alone; they were made with the default circle division.
constexpr double kDefaultCircleDivisionTolerance = 8.0;

} // namespace

CArchive& operator<<(CArchive& ar, const ProxyMeshMapKey& key)
{
    ar << key.first << key.second;
    return ar;
}

CArchive& operator>>(CArchive& ar, ProxyMeshMapKey& key)
{
    ar >> key.first >> key.second;
    return ar;
}

VymBody::VymBody() : m_parentInstances(this), m_shapes(this), m_name(this), m_proxyMeshes(this)
{
}

VymBody::~VymBody()
{
    if (IsDeserializing())
        return;
    // Surviving shapes and proxy meshes must not point back here.
    ShapeList& shapes = m_shapes.GetModifiable();
    while (!shapes.empty())
    {
        // The local reference keeps the shape alive after pop_front, when the list may have held
        // the last one, so that its links can still be cleared.
        const boost::intrusive_ptr<VymShape> shape = shapes.front();
        shapes.pop_front();
        if (shape->GetBodyBelongTo() == this)
            shape->SetBodyBelongTo(nullptr);
        if (shape->m_parentBody.Get() != this)
            continue;
        // The list node went with pop_front, so the stored iterator is reset to the default value
        // that stands for no place in a list.
        shape->m_parentBody.Set(nullptr);
        shape->m_position.Set(VymShape::Position{});
        shape->OnParentIsChanged();
    }
    RemoveAllProxyMeshes();
}

void VymBody::OnDeleteObject()
{
    if (!IsDeserializing())
    {
        if (VymModel* model = GetModel(); model && model->GetWorkBody() == this)
            model->SetWorkBody(nullptr);
    }
    VymModelObject::OnDeleteObject();
}

void VymBody::InsertShapeAt(ShapeList::iterator position, const boost::intrusive_ptr<VymShape>& shape)
{
    // The shape is handed its iterator, so the node must exist first; OnParentIsChanged comes last
    // because it works from the parent link just set.
    const auto inserted = m_shapes.GetModifiable().insert(position, shape);
    shape->OnSetParentBody(this, inserted);
    shape->OnParentIsChanged();
}

void VymBody::AddShape(boost::intrusive_ptr<VymShape> shape)
{
    if (!shape)
        return;
    InsertShapeAt(m_shapes.GetModifiable().end(), shape);
}

bool VymBody::InsertShape(boost::intrusive_ptr<VymShape> shape, boost::intrusive_ptr<VymShape> reference, bool before)
{
    if (!shape)
        return false;
    if (!reference)
    {
        InsertShapeAt(m_shapes.GetModifiable().begin(), shape);
        return true;
    }
    VymShape::Position position = reference->m_position.Get();
    if (reference->GetParentBody() != this || position == VymShape::Position{})
        return false;
    // std::list inserts ahead of the given iterator, so inserting after the reference means
    // stepping on one place. With shapes A, B, C and reference B, `before` yields A, X, B, C;
    // otherwise the position moves to C and the result is A, B, X, C. After the last shape the
    // position becomes end(), which appends.
    if (!before)
    {
        if (position == m_shapes.GetModifiable().end())
            return false;
        ++position;
    }
    InsertShapeAt(position, shape);
    return true;
}

void VymBody::EraseShape(boost::intrusive_ptr<VymShape> shape)
{
    if (!shape || shape->m_parentBody.Get() != this)
        return;
    const VymShape::Position position = shape->m_position.Get();
    shape->m_parentBody.Set(nullptr);
    if (position != VymShape::Position{})
    {
        m_shapes.GetModifiable().erase(position);
        shape->m_position.Set(VymShape::Position{});
    }
    shape->OnParentIsChanged();
}

void VymBody::EraseAllShapes()
{
    // Works on a copy because EraseShape removes nodes from the list, which would invalidate the
    // iterator of a loop running over it.
    const std::vector<boost::intrusive_ptr<VymShape>> shapes(m_shapes.Get().begin(), m_shapes.Get().end());
    for (const auto& shape : shapes)
        EraseShape(shape);
    RemoveAllProxyMeshes();
}

// Returns the new entry's iterator for the instance to keep and hand back to
// OnEraseFromParentInstance. List iterators survive insertions and removals of other entries, so
// erasing needs no search.
VymBody::ParentList::iterator VymBody::OnSetParentInstance(VymInstance* instance)
{
    ParentList& parents = m_parentInstances.GetModifiable();
    parents.push_back(instance);
    return std::prev(parents.end());
}

void VymBody::OnEraseFromParentInstance(ParentList::iterator position)
{
    m_parentInstances.GetModifiable().erase(position);
}

void VymBody::SetName(const std::wstring& name)
{
    m_name.Set(name);
}

std::wstring VymBody::GetLabelName() const
{
    if (!GetName().empty())
        return GetName();
    std::wstring label = L"Body";
    std::wstring uuid;
    if (UuidToStringW(&GetUUID(), &uuid) == RPC_S_OK)
        label += L": " + uuid;
    return label;
}

// Call this only after the entry has left the map, or the scan would find the mesh and keep the
// link. The link also stays when the mesh is a shape of this body, whose changes must still reach
// it.
void VymBody::ReleaseProxyLink(const boost::intrusive_ptr<VymMesh>& mesh) const
{
    if (mesh->GetBodyBelongTo() != this || mesh->GetParentBody() == this)
        return;
    for (const auto& entry : m_proxyMeshes.Get())
    {
        if (entry.second == mesh)
            return;   // still a proxy mesh here under another key
    }
    static_cast<const VymBodyObject*>(mesh.get())->SetBodyBelongTo(nullptr);
}

void VymBody::AddProxyMesh(const ProxyMeshMapKey& key, boost::intrusive_ptr<VymMesh> mesh)
{
    if (!mesh)
        return;
    if (VymBody* owner = mesh->GetParentBody())
        owner->EraseShape(mesh);
    ProxyMeshMap& proxies = m_proxyMeshes.GetModifiable();
    boost::intrusive_ptr<VymMesh> replaced;
    // try_emplace leaves an occupied key untouched. The old mesh is then held in `replaced` while
    // its entry is overwritten, so it is still alive when its link is released.
    const auto [entry, added] = proxies.try_emplace(key, mesh);
    if (!added)
    {
        replaced = entry->second;
        entry->second = mesh;
    }
    static_cast<const VymBodyObject*>(mesh.get())->SetBodyBelongTo(this);
    // A replaced mesh that lives on elsewhere must not keep reporting here.
    if (replaced && replaced != mesh)
        ReleaseProxyLink(replaced);
}

void VymBody::RemoveProxyMesh(boost::intrusive_ptr<VymMesh> mesh)
{
    if (!mesh)
        return;
    const ProxyMeshMap& current = m_proxyMeshes.Get();
    // The map is ordered by tolerance, not by mesh, so this is a linear search. Only the first
    // matching entry goes; a mesh kept under two keys remains linked through the other.
    const auto found = std::find_if(current.begin(), current.end(),
                                    [&](const auto& entry) { return entry.second == mesh; });
    if (found == current.end())
        return;
    const ProxyMeshMapKey key = found->first;
    m_proxyMeshes.GetModifiable().erase(key);
    ReleaseProxyLink(mesh);
}

void VymBody::RemoveAllProxyMeshes()
{
    ProxyMeshMap removed;
    // Swapping empties the member before any link is released, so ReleaseProxyLink finds no
    // remaining entry, while `removed` keeps the meshes alive until the loop is done.
    removed.swap(m_proxyMeshes.GetModifiable());
    for (const auto& entry : removed)
        ReleaseProxyLink(entry.second);
}

bool VymBody::FindProxyMeshOfSatisfyTolerance(const ProxyMeshMapKey& key,
                                              std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>>& found) const
{
    const ProxyMeshMap& proxies = m_proxyMeshes.Get();
    // Walks back from the first key greater than the request. The entries passed have a first
    // tolerance within the request, but the order bounds the second only when the first ones are
    // equal, so it is tested separately. With keys (0.1, 8), (0.1, 20), (0.5, 8) and request (0.2,
    // 10), the walk starts at (0.5, 8), rejects (0.1, 20) because 20 > 10, and returns (0.1, 8).
    auto it = proxies.upper_bound(key);
    while (it != proxies.begin())
    {
        --it;
        if (!(it->first.second > key.second))
        {
            found = *it;
            return true;
        }
    }
    return false;
}

VymBody::BoxCache& VymBody::ValidEntry(bool visibleOnly, bool fromProxyMesh) const
{
    BoxCache& entry = m_boxCache[2 * (visibleOnly ? 1 : 0) + (fromProxyMesh ? 1 : 0)];
    // A failed computation leaves the flag false, so the next request tries again.
    if (!entry.valid)
        entry.valid = CalcBoundingBox_impl(entry.box, visibleOnly, fromProxyMesh);
    return entry;
}

bool VymBody::GetBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const
{
    const BoxCache& entry = ValidEntry(visibleOnly, fromProxyMesh);
    if (!entry.valid)
        return false;
    box = entry.box;
    return true;
}

// The reference points into the cache, so its content changes when the entry is next computed;
// copy the box to keep it across a change.
const ON_BoundingBox& VymBody::GetBoundingBox(bool visibleOnly, bool fromProxyMesh) const
{
    return ValidEntry(visibleOnly, fromProxyMesh).box;
}

bool VymBody::CalcBoundingBox_impl(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const
{
    const ShapeList& shapes = m_shapes.Get();
    if (shapes.empty())
        return false;
    // The nested request passes false and so cannot enter this branch again; it fills slot 0 or 1,
    // while the box that ValidEntry is computing here lies in slot 2 or 3.
    if (visibleOnly && std::all_of(shapes.begin(), shapes.end(), [](const auto& s) { return s->IsVisible(); }))
    {
        // Nothing is hidden: the all-shapes entry is the answer. Its success
        // is its flag, not the look of a box a failed computation left behind.
        const BoxCache& all = ValidEntry(false, fromProxyMesh);
        box = all.box;
        return all.valid;
    }
    bool found = false;
    for (const auto& shape : shapes)
    {
        if (visibleOnly && !shape->IsVisible())
            continue;
        ON_BoundingBox shapeBox;
        const bool got = fromProxyMesh ? shape->CalcBoundingBoxFromProxyMesh(shapeBox)
                                       : shape->CalcBoundingBox(shapeBox);
        if (!got)
            continue;
        // The first box is assigned, not united, because `box` may still hold the cache entry's
        // stale result.
        if (found)
            box.Union(shapeBox);
        else
            box = shapeBox;
        found = true;
    }
    return found;
}

void VymBody::InvalidateBoundingBox()
{
    ForceInvalidateBoundingBox();
}

void VymBody::ForceInvalidateBoundingBox()
{
    for (BoxCache& entry : m_boxCache)
        entry.valid = false;
}

void VymBody::OnPreModify()
{
    VymModelObject::OnPreModify();
    IncChangedCount();
    InvalidateBoundingBox();
}

void VymBody::OnDescendantIsChanged(VymBodyObject*)
{
    IncChangedCount();
    InvalidateBoundingBox();
}

bool VymBody::Transform(const ON_Xform& xform)
{
    // A transform that is not finite is refused before anything moves: the
    // shapes that take it would hold NaN while those that refuse it stay,
    // a body no caller can put back.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(xform.m_xform[i][j]))
                return false;
    std::set<void*> done;
    bool complete = true;
    // The call stands left of && so that it runs even after an earlier failure; the other way
    // round, the first failure would leave the remaining shapes unmoved.
    for (const auto& shape : m_shapes.GetModifiable())
        complete = shape->Transform(xform, done) && complete;
    for (const auto& entry : m_proxyMeshes.GetModifiable())
        complete = entry.second->Transform(xform, done) && complete;
    return complete;
}

bool VymBody::DeepCopy(boost::intrusive_ptr<VymBody> target, VyuDuplicateMap& map) const
{
    bool complete = VymModelObject::DeepCopy(target, map);
    target->SetName(GetName());
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    for (const auto& shape : m_shapes.Get())
    {
        if (!shape->IsDuplicable())
            continue;   // such kinds are left out of every copy by design
        boost::intrusive_ptr<VymShape> copy(static_cast<VymShape*>(shape->Duplicate(map, model).get()));
        if (copy)
            target->AddShape(copy);
        else
            complete = false;
    }
    for (const auto& [key, mesh] : m_proxyMeshes.Get())
    {
        boost::intrusive_ptr<VymMesh> copy(static_cast<VymMesh*>(mesh->Duplicate(map, model).get()));
        if (copy)
            target->AddProxyMesh(key, copy);
        else
            complete = false;
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymBody::OnDuplicate(VyuDuplicateMap& map,
                                                          boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymBody>(map, std::move(target));
}

void VymBody::OnTraverseChildren(VyaVisitor& visitor) const
{
    for (const auto& shape : m_shapes.Get())
        shape->Traverse(visitor);
    for (const auto& entry : m_proxyMeshes.Get())
        entry.second->Traverse(visitor);
}

void VymBody::OnFinishDeserialize()
{
    std::unordered_set<const void*> seen;
    // A shape has room for one list position, so a shape listed twice could not be erased
    // correctly; `seen` detects that by address.
    for (const auto& shape : m_shapes.Get())
    {
        if (shape->GetParentBody() != this || !seen.insert(shape.get()).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    seen.clear();
    for (VymInstance* parent : m_parentInstances.Get())
    {
        if (parent->GetChildBody().get() != this || !seen.insert(parent).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    VymModelObject::OnFinishDeserialize();
    ShapeList& shapes = m_shapes.GetModifiable();
    // While the position is the default one, EraseShape skips the list and InsertShape refuses the
    // shape as a reference, so loaded shapes need theirs set here.
    for (auto it = shapes.begin(); it != shapes.end(); ++it)
        (*it)->m_position.Set(it);
    ParentList& parents = m_parentInstances.GetModifiable();
    for (auto it = parents.begin(); it != parents.end(); ++it)
        (*it)->m_positionInChild.Set(it);
}

void VymBody::Serialize(CArchive& ar)
{
    VymModelObject::Serialize(ar);
    SerializeReferenceList(ar, m_parentInstances.GetWithoutNotice());
    SerializeReferenceList(ar, m_shapes.GetWithoutNotice());
    ProxyMeshMap& proxies = m_proxyMeshes.GetWithoutNotice();
    if (ar.IsStoring())
    {
        ar << m_name.Get();
        ar << static_cast<ULONGLONG>(proxies.size());
        for (const auto& [key, mesh] : proxies)
        {
            ar << key;
            ar.WriteObject(mesh.get());
        }
        return;
    }
    ar >> m_name.GetWithoutNotice();
    const unsigned schema = GetLoadingSchema(AsVymArchive(ar));
    // In these schemas a stored tolerance of 0.01 becomes the key (0.01, 8.0).
    const bool toleranceOnly = schema >= 10 && schema <= 13;
    ULONGLONG count = 0;
    ar >> count;
    // Each entry holds its key (8 or 16 bytes) and a reference (2 or more).
    CheckCountFits(ar, count, toleranceOnly ? 8 + 2 : 16 + 2);
    for (ULONGLONG i = 0; i < count; ++i)
    {
        ProxyMeshMapKey key;
        if (toleranceOnly)
        {
            double tolerance = 0.0;
            ar >> tolerance;
            key = ProxyMeshMapKey(tolerance, kDefaultCircleDivisionTolerance);
        }
        else
        {
            ar >> key;
        }
        VymMesh* mesh = LoadReference<VymMesh>(ar);
        // Other methods dereference the mapped meshes without a test, so a null reference is
        // refused here.
        if (!mesh)
            AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        if (!toleranceOnly)
        {
            // A repeated key keeps the first entry; the other mesh stays with
            // the archive's objects (it may be referred to again).
            proxies.try_emplace(key, mesh);
            continue;
        }
        auto [entry, added] = proxies.try_emplace(key, mesh);
        if (!added)
        {
            // Old documents let a repeated tolerance replace the earlier
            // entry. An object read from this archive must not die while the
            // archive may still hand it out again, so the replaced mesh keeps
            // its reference for good.
            entry->second.detach();
            // detach has emptied the pointer without lowering the count, so this assignment
            // releases nothing.
            entry->second = mesh;
        }
    }
}

} // namespace Vy

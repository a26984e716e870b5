#pragma once
// VymBody: the leaf of the assembly tree: an ordered list of shapes, a name,
// and proxy meshes (tessellations of the body kept by tolerance pair so that
// drawing and export can reuse them).
//
// The body owns its shapes and proxy meshes. A shape in the list has the body
// as parent and as body-belong-to and remembers its list position; a proxy
// mesh has the body as body-belong-to only. A shape stands in at most one
// body's list (adding it elsewhere moves it). The parent list names, without
// owning, the instances whose child this body is; they own the body.
//
// The body caches its box in four variants (all or visible shapes; exact or
// from proxy meshes). Every change of the body and every change notice of an
// object that belongs to it raises the body's change count and invalidates
// the four entries. Proxy meshes do not contribute to the box.
//
// When a body dies (unless it is still being read), its surviving shapes and
// proxy meshes lose their links to it, and a model whose work body it was
// forgets it.
//
// Tessellate makes a body tessellation (VyaMeshBody) and wraps it in a new
// mesh shape of the model, not added to the body; null when no face gave a
// mesh. It is defined with the tessellator (core/tessellation).
//
// Record: the VymModelObject record, then parent instances and shapes
// (object-reference lists), the name (wide string) and the proxy meshes
// (uint64 count, then per entry the key as two float64 and an object
// reference; documents of schema 1.0 to 1.3 hold one float64 tolerance per
// entry, read as the key {tolerance, 8.0}).

#include <list>
#include <map>
#include <string>
#include <utility>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymModelObject.h"
#include "platform/opennurbs/ON_BoundingBox.h"

class ON_Xform;

namespace Vy {

class VyaTessellateObserver;

// The key of a proxy mesh: the distance tolerance and the circle-division
// tolerance of the tessellation that made it, ordered by the first, then by
// the second. Default construction leaves both unset.
struct ProxyMeshMapKey
{
    double first;
    double second;

    ProxyMeshMapKey() = default;
    ProxyMeshMapKey(double distanceTolerance, double circleDivisionTolerance)
        : first(distanceTolerance), second(circleDivisionTolerance)
    {
    }

    bool operator<(const ProxyMeshMapKey& other) const
    {
        if (first < other.first)
            return true;
        if (other.first < first)
            return false;
        return second < other.second;
    }
};

// The key record: first, then second, each a float64.
CArchive& operator<<(CArchive& ar, const ProxyMeshMapKey& key);
CArchive& operator>>(CArchive& ar, ProxyMeshMapKey& key);

class VymBody : public VymModelObject
{
    DECLARE_SERIAL(VymBody)

public:
    using ParentList = std::list<VymInstance*>;
    using ShapeList = std::list<boost::intrusive_ptr<VymShape>>;
    using ProxyMeshMap = std::map<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>>;

    ~VymBody() override;

    // Shapes. AddShape appends (the shape leaves its previous body).
    void AddShape(boost::intrusive_ptr<VymShape> shape);
    // Inserts before or after `reference`, or at the front when `reference`
    // is null. False (nothing changes) when `reference` belongs to another
    // body.
    bool InsertShape(boost::intrusive_ptr<VymShape> shape, boost::intrusive_ptr<VymShape> reference, bool before);
    // Unlinks the shape (its parent and body-belong-to are cleared); does
    // nothing for a shape of another body.
    void EraseShape(boost::intrusive_ptr<VymShape> shape);
    // Erases every shape, then every proxy mesh.
    void EraseAllShapes();
    const ShapeList& GetShapes() const { return m_shapes.Get(); }

    const ParentList& GetParentInstances() const { return m_parentInstances.Get(); }

    const std::wstring& GetName() const { return m_name.Get(); }
    void SetName(const std::wstring& name);
    // The name, or "Body: " followed by the GUID text when the name is empty.
    virtual std::wstring GetLabelName() const;

    // Proxy meshes. AddProxyMesh takes the mesh out of any shape list first
    // and replaces an entry under the same key (the replaced mesh loses its
    // link to this body).
    void AddProxyMesh(const ProxyMeshMapKey& key, boost::intrusive_ptr<VymMesh> mesh);
    void RemoveProxyMesh(boost::intrusive_ptr<VymMesh> mesh);
    void RemoveAllProxyMeshes();
    const ProxyMeshMap& GetProxyMeshes() const { return m_proxyMeshes.Get(); }
    // The greatest entry whose key is not greater than `key` and whose second
    // tolerance is not greater than key.second (a mesh at least as fine as
    // requested); false when there is none.
    bool FindProxyMeshOfSatisfyTolerance(const ProxyMeshMapKey& key,
                                         std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>>& found) const;

    // Cached boxes. Entry 2 * visibleOnly + fromProxyMesh. False when no
    // shape gives a box.
    bool GetBoundingBox(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const;
    // The entry's box whether or not the computation succeeded.
    const ON_BoundingBox& GetBoundingBox(bool visibleOnly, bool fromProxyMesh) const;
    virtual void InvalidateBoundingBox();
    virtual void ForceInvalidateBoundingBox();
    // The notice of an object whose body-belong-to is this body.
    virtual void OnDescendantIsChanged(VymBodyObject* object);

    // Transforms every shape, then every proxy mesh, moving data shared
    // between them once; true when every call succeeded.
    virtual bool Transform(const ON_Xform& xform);

    // A new mesh of this body's model holding the tessellation at the given
    // distance tolerance, crease angle and circle-division tolerance, or null
    // when it fails or is empty. The mesh is neither a shape nor a proxy mesh
    // yet. std::logic_error when the body belongs to no model.
    boost::intrusive_ptr<VymMesh> Tessellate(double distanceTolerance, double creaseAngle,
                                             double circleDivisionTolerance, VyaTessellateObserver* observer);

    // Copies the name, the shapes and the proxy meshes through `map`; false
    // when a copy failed (the others are still made). Shapes that are never
    // copied by design (VymShape::IsDuplicable false) are left out without
    // counting as a failure.
    bool DeepCopy(boost::intrusive_ptr<VymBody> target, VyuDuplicateMap& map) const;

protected:
    VymBody();

    void Serialize(CArchive& ar) override;
    void OnPreModify() override;
    // A model whose work body this is forgets it.
    void OnDeleteObject() override;
    // Rebuilds the stored positions; CArchiveException genericException when
    // a shape or parent does not link back to this body or is listed twice.
    void OnFinishDeserialize() override;
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

    bool CalcBoundingBox_impl(ON_BoundingBox& box, bool visibleOnly, bool fromProxyMesh) const;

private:
    friend class VymModel;
    friend class VymInstance;
    friend class VymShape;

    struct BoxCache
    {
        ON_BoundingBox box;
        bool valid = false;
    };

    ParentList::iterator OnSetParentInstance(VymInstance* instance);
    void OnEraseFromParentInstance(ParentList::iterator position);
    void InsertShapeAt(ShapeList::iterator position, const boost::intrusive_ptr<VymShape>& shape);
    // Clears a mesh's body-belong-to when it names this body.
    void ReleaseProxyLink(const boost::intrusive_ptr<VymMesh>& mesh) const;
    BoxCache& ValidEntry(bool visibleOnly, bool fromProxyMesh) const;

    VymMemberWrapper<ParentList> m_parentInstances;
    VymMemberWrapper<ShapeList> m_shapes;
    VymMemberWrapper<std::wstring> m_name;
    VymMemberWrapper<ProxyMeshMap> m_proxyMeshes;
    mutable BoxCache m_boxCache[4];
};

} // namespace Vy

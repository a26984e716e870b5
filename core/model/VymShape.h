#pragma once
// VymShape: the drawable, pickable content of a body (meshes, point sets,
// polylines, annotations, voxel volumes, B-rep faces, edges and vertices
// all derive from it).
//
// A shape has a colour (green, opaque), a name (empty), a visibility flag
// (true), its parent body with its position in that body's shape list (both
// set only through the body's AddShape, InsertShape and EraseShape), and a
// memo of the drawer that last drew it (changed through const access, so a
// drawer can mark a shape it reached twice in one pass). The parent body
// owns the shape through its list; the shape never owns the body.
//
// Every shape kind transforms in place with Transform(xform, done): `done`
// collects the addresses of objects and shared data already moved in this
// operation, so that anything reached twice moves once.
//
// Kinds that are by design never copied (annotations and voxel shapes)
// return false from IsDuplicable and null from their OnDuplicate; a body's
// deep copy leaves such shapes out instead of failing as a whole.
//
// Record: the VymBodyObject record, then the colour, the parent body (object
// reference), the name (documents of schema 1.5 and later) and the
// visibility byte (schema 1.6 and later). The list position and the drawer
// memo are not stored; the body restores the position after reading.

#include <cstddef>
#include <list>
#include <set>
#include <string>

#include "core/model/VymBodyObject.h"
#include "core/model/VymMemberWrapper.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Color.h"

class ON_Xform;

namespace Vy {

class VyvView;

class VymShape : public VymBodyObject
{
    DECLARE_DYNAMIC(VymShape)

public:
    using Position = std::list<boost::intrusive_ptr<VymShape>>::iterator;

    ~VymShape() override;

    const ON_Color& GetColor() const { return m_color.Get(); }
    void SetColor(const ON_Color& color);
    const std::wstring& GetName() const { return m_name.Get(); }
    void SetName(const std::wstring& name);
    bool IsVisible() const { return m_visible.Get(); }
    void SetVisible(bool visible);

    VymBody* GetParentBody() const { return m_parentBody.Get(); }
    // The shape after this one in the parent body's list; null for the last
    // shape or one without a body.
    boost::intrusive_ptr<VymShape> GetNextShape() const;

    void SetLastDrawer(const void* drawer, size_t key) const;
    bool IsEqualLastDrawer(const void* drawer, size_t key) const;

    // Box of the shape; the base has none (false, box untouched).
    virtual bool CalcBoundingBox(ON_BoundingBox& box) const;
    // Box for the body's proxy-mesh variant; the base gives CalcBoundingBox.
    virtual bool CalcBoundingBoxFromProxyMesh(ON_BoundingBox& box) const;
    // Box for screen depth; the base gives CalcBoundingBox and ignores the view.
    virtual bool CalcBoundingBoxForCalcScreenZ(ON_BoundingBox& box, const VyvView* view) const;

    virtual std::wstring GetShapeName() const;
    // The name, or the shape name followed by ": " and the GUID text.
    virtual std::wstring GetLabelName() const;

    virtual bool Transform(const ON_Xform& xform, std::set<void*>& done) = 0;

    // False for kinds that are never copied.
    virtual bool IsDuplicable() const { return true; }

    // Copies colour, name and visibility into `target` (not the body link).
    bool DeepCopy(boost::intrusive_ptr<VymShape> target, VyuDuplicateMap& map) const;

protected:
    VymShape();

    void Serialize(CArchive& ar) override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    // Makes body-belong-to the parent body.
    void OnParentIsChanged() const override;
    // Leaves the previous parent body (its EraseShape), then records the new
    // body and position. The caller has already put the shape in its list.
    virtual void OnSetParentBody(VymBody* body, Position position);
    // Leaves the parent body, if any.
    void EraseFromParentBody();

private:
    friend class VymBody;

    VymMemberWrapper<ON_Color> m_color;
    VymMemberWrapper<std::wstring> m_name;
    VymMemberWrapper<bool> m_visible;
    VymMemberWrapper<VymBody*> m_parentBody;
    VymMemberWrapper<Position> m_position;
    mutable const void* m_pLastDrawer = nullptr;
    mutable size_t m_nLastDrawKey = 0;
};

} // namespace Vy

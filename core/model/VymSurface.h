#pragma once
// VymSurface: the carrier of a B-rep face's surface. It is also a shading
// shape, so that on its own it can be a shape of a body, drawn with a
// material and a texture.
//
// The surface (an openNURBS ON_Surface, the primitive) is held by a shared
// pointer and may be shared with other carriers; deep copies made through
// one duplicate map keep that sharing. Whoever changes the primitive in place
// takes it through GetModifiablePrimitive, so that the carrier, its model and
// its body learn of the change first.
//
// The face link names, without owning, the face whose surface this is; it is
// set only through VymFace::SetSurface and cleared by the face when it lets
// the surface go or dies. A surface is either the surface of one face or a
// shape of one body, never both: a face that takes it takes it out of its
// body, and a body that adds it takes it from its face. Its body is its
// face's, else its own parent body.
//
// Record: the VymShadingShape record, the face reference, then the primitive
// as one openNURBS object frame. Storing a surface without a primitive
// throws std::runtime_error "a B-rep surface without geometry cannot be
// stored"; a frame that gives no surface raises CArchiveException
// genericException.
//
// Not thread-safe (the model is used by one thread at a time).

#include <memory>
#include <set>
#include <string>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShadingShape.h"

class ON_Surface;

namespace Vy {

class VymFace;
class VymSurface;
void intrusive_ptr_add_ref(const VymSurface* object);
void intrusive_ptr_release(const VymSurface* object);

class VymSurface : public VymShadingShape
{
    DECLARE_SERIAL(VymSurface)

public:
    ~VymSurface() override;

    std::shared_ptr<const ON_Surface> GetPrimitive() const { return m_primitive.Get(); }
    // A modifying access, then the primitive for changing it in place.
    std::shared_ptr<ON_Surface> GetModifiablePrimitive() { return m_primitive.GetModifiable(); }
    // An empty pointer is stored as empty.
    void SetPrimitive(std::shared_ptr<ON_Surface> primitive);

    VymFace* GetFace() const { return m_face.Get(); }

    // The box of the untrimmed primitive; false (box untouched) without a
    // primitive or when the primitive has no valid box.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // "Surface" in every language.
    std::wstring GetShapeName() const override;
    // Once per `done` set: moves the primitive (once per `done` set too);
    // the primitive's own result. True without a primitive.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shading part (material, texture), then the primitive's copy
    // through `map`; false when something could not be copied. The face link
    // is set by the copied face.
    bool DeepCopy(boost::intrusive_ptr<VymSurface> target, VyuDuplicateMap& map) const;

protected:
    VymSurface();

    void Serialize(CArchive& ar) override;
    // CArchiveException genericException when the face read does not hold
    // this surface, or when the surface is read as both a face's surface and
    // a body's shape.
    void OnFinishDeserialize() override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    // The body is the face's, else the parent body.
    void OnParentIsChanged() const override;
    // The shape's own step, then the face, if any, lets the surface go.
    void OnSetParentBody(VymBody* body, Position position) override;

private:
    friend class VymModel;
    friend class VymFace;

    // Leaves its body and its previous face, then stores the link.
    void OnSetParentFace(VymFace* face);

    VymMemberWrapper<VymFace*> m_face;
    VymMemberWrapper<std::shared_ptr<ON_Surface>> m_primitive;
};

} // namespace Vy

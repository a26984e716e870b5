#pragma once
// VymMesh: the shading shape that holds one triangle mesh (VyaMesh). It is
// the shape importers and the healing job make for each mesh, and bodies use
// it for their proxy meshes.
//
// The primitive is shared with every other holder (and its arrays may be
// shared between primitives). Writes through GetModifiablePrimitive or
// SetPrimitive are modifying accesses; IncPrimitiveChangedCount raises only
// the primitive member's count. Without a primitive the shape has no box,
// transforms as a no-op (true) and stores a null reference.
//
// Record: the VymShadingShape record, then the primitive as an object
// reference (the mesh record with its shared arrays).

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShadingShape.h"
#include "mesh/VyaMesh.h"

namespace Vy {

class VymMesh : public VymShadingShape
{
    DECLARE_SERIAL(VymMesh)

public:
    ~VymMesh() override;

    boost::intrusive_ptr<const VyaMesh> GetPrimitive() const { return m_primitive.Get(); }
    boost::intrusive_ptr<VyaMesh> GetModifiablePrimitive();
    void SetPrimitive(boost::intrusive_ptr<VyaMesh> primitive);
    unsigned GetPrimitiveChangedCount() const { return m_primitive.GetChangedCount(); }
    void IncPrimitiveChangedCount() { m_primitive.IncChangedCount(); }

    // The primitive's box; false without a primitive or triangles.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    std::wstring GetShapeName() const override;
    // Moves the primitive once per `done` set (this shape and the primitive
    // are recorded in it).
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shading part, then a copy of the primitive through `map` (arrays
    // shared in the source stay shared among the copies).
    bool DeepCopy(boost::intrusive_ptr<VymMesh> target, VyuDuplicateMap& map) const;

protected:
    VymMesh();

    void Serialize(CArchive& ar) override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<boost::intrusive_ptr<VyaMesh>> m_primitive;
};

} // namespace Vy

// Block definitions and their placements in a 3dm file.
//
// ON_InstanceDefinition lists, by id, the objects of the object table that
// make up the definition; ON_InstanceRef places a definition with a
// transform. Plain value members; copies are deep.
#pragma once

#include "platform/opennurbs/ON_3dmObjectTypes.h"
#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/opennurbs/ON_wString.h"

#include <vector>

class ON_InstanceDefinition : public ON_Object {
    ON_OBJECT_DECLARE(ON_InstanceDefinition)

public:
    // Where the definition's objects come from: the file itself (static), or
    // another file (embedded copy or link).
    enum IDEF_UPDATE_TYPE : unsigned int { static_def = 0, embedded_def = 1, linked_and_embedded_def = 2, linked_def = 3 };

    ON_InstanceDefinition() = default;

    ON::object_type ObjectType() const override { return ON::instance_definition; }
    // Record 1.x: id, object ids, name, description, URL, URL tag, box,
    // update type (later fields are passed over).
    bool Read(ON_BinaryArchive& archive) override;

    ON_UUID m_uuid = ON_nil_uuid;
    ON_wString m_name;
    std::vector<ON_UUID> m_object_uuid;
    IDEF_UPDATE_TYPE m_idef_update_type = static_def;
};

class ON_InstanceRef : public ON_Geometry {
    ON_OBJECT_DECLARE(ON_InstanceRef)

public:
    ON_InstanceRef() = default;

    ON::object_type ObjectType() const override { return ON::instance_reference; }
    int Dimension() const override { return 3; }
    // A reference has no geometry of its own: an invalid box.
    ON_BoundingBox BoundingBox() const override;
    // Composes the transform with the placement.
    bool Transform(const ON_Xform& xform) override;
    // Record 1.x: definition id, transform, box.
    bool Read(ON_BinaryArchive& archive) override;

    ON_UUID m_instance_definition_uuid = ON_nil_uuid;
    ON_Xform m_xform = ON_Xform::IdentityTransformation;
};

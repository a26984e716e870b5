// ON_3dmObjectAttributes: what a 3dm object table stores beside each object
// (identity, name, layer, colour and material choices, visibility, whether
// the object belongs to an instance definition). Plain value members;
// copies are deep.
#pragma once

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_wString.h"

namespace ON {

enum object_mode : unsigned int { normal_object = 0, hidden_object = 1, locked_object = 2, idef_object = 3 };
enum object_color_source : unsigned int {
    color_from_layer = 0,
    color_from_object = 1,
    color_from_material = 2,
    color_from_parent = 3
};
enum object_material_source : unsigned int {
    material_from_layer = 0,
    material_from_object = 1,
    material_from_parent = 3
};

} // namespace ON

class ON_3dmObjectAttributes : public ON_Object {
    ON_OBJECT_DECLARE(ON_3dmObjectAttributes)

public:
    ON_3dmObjectAttributes() = default;

    // The 1.x record of archives up to version 4: id, layer and material
    // indices, colour, mode, colour and material sources, name, URL, from 1.2
    // the visibility (later fields are passed over).
    bool Read(ON_BinaryArchive& archive) override;
    // Writes record 1.2 (the fields read above, no groups).
    bool Write(ON_BinaryArchive& archive) const override;

    // Hidden objects and objects of instance definitions are not visible.
    bool IsVisible() const { return m_bVisible && m_mode != ON::hidden_object && m_mode != ON::idef_object; }
    bool IsInstanceDefinitionObject() const { return m_mode == ON::idef_object; }
    ON::object_material_source MaterialSource() const { return m_material_source; }
    ON::object_color_source ColorSource() const { return m_color_source; }

    ON_UUID m_uuid = ON_nil_uuid;
    ON_wString m_name;
    ON_wString m_url;
    int m_layer_index = 0;
    int m_material_index = -1;
    ON_Color m_color;
    bool m_bVisible = true;
    ON::object_mode m_mode = ON::normal_object;
    ON::object_color_source m_color_source = ON::color_from_layer;
    ON::object_material_source m_material_source = ON::material_from_layer;
};

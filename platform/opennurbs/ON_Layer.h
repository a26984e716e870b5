// ON_Layer: one entry of a 3dm file's layer table. Plain value members;
// copies are deep.
#pragma once

#include "platform/opennurbs/ON_3dmObjectTypes.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_wString.h"

class ON_Layer : public ON_Object {
    ON_OBJECT_DECLARE(ON_Layer)

public:
    ON_Layer() = default;

    ON::object_type ObjectType() const override { return ON::layer_object; }
    // Record 1.x: mode (1 hidden, 2 locked), index, IGES level, render
    // material index, colour, name, from 1.1 the visibility (later fields
    // are passed over).
    bool Read(ON_BinaryArchive& archive) override;
    // Writes record 1.5 (as far as the id), which every reader of archives
    // of versions 2 to 4 reads.
    bool Write(ON_BinaryArchive& archive) const override;

    const ON_wString& LayerName() const { return m_name; }
    void SetLayerName(const ON_wString& name) { m_name = name; }
    int LayerIndex() const { return m_layer_index; }
    void SetLayerIndex(int index) { m_layer_index = index; }
    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool visible) { m_bVisible = visible; }
    // Index into the material table; -1 for none.
    int RenderMaterialIndex() const { return m_material_index; }
    void SetRenderMaterialIndex(int index) { m_material_index = index; }
    ON_Color Color() const { return m_color; }
    void SetColor(ON_Color color) { m_color = color; }

    ON_UUID m_layer_id = ON_nil_uuid;
    int m_layer_index = 0;
    ON_wString m_name;
    bool m_bVisible = true;
    bool m_bLocked = false;
    int m_material_index = -1;
    ON_Color m_color;
};

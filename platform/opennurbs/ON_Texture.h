// ON_Texture: one texture entry of an openNURBS material (file, kind, how it
// is applied). Plain value; copies are deep.
//
// Record (inside an object frame, as a material's texture list holds it): an
// anonymous chunk of version 1.x with the id, mapping channel, file name,
// on flag, type, mode, filters, wraps, uvw transformation, border and
// transparent colours, transparency texture id, bump scale and blending
// values. Only the fields below are kept; Write gives the others openNURBS's
// defaults (mapping channel 1, linear filters, repeating wraps, identity
// transformation, unset colours, bump scale 0..1, no blending). Read
// accepts any 1.x record (later fields are passed over by the chunk) and
// maps unknown types and modes to none.
#pragma once

#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_wString.h"

class ON_Texture : public ON_Object {
    ON_OBJECT_DECLARE(ON_Texture)

public:
    // What the texture modulates.
    enum TYPE { no_texture_type = 0, bitmap_texture = 1, bump_texture = 2, transparency_texture = 3 };
    // How it combines with the material.
    enum MODE { no_texture_mode = 0, modulate_texture = 1, decal_texture = 2 };

    ON_Texture() = default;

    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    ON_UUID m_texture_id = ON_nil_uuid;
    ON_wString m_filename;
    bool m_bOn = true;
    TYPE m_type = bitmap_texture;
    MODE m_mode = modulate_texture;
    ON_UUID m_transparency_texture_id = ON_nil_uuid;
};

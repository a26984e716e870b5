// ON_Texture: one texture entry of an openNURBS material (file, kind, how it
// is applied). Plain value; copies are deep.
#pragma once

#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_wString.h"

class ON_Texture {
public:
    // What the texture modulates.
    enum TYPE { no_texture_type = 0, bitmap_texture = 1, bump_texture = 2, transparency_texture = 3 };
    // How it combines with the material.
    enum MODE { no_texture_mode = 0, modulate_texture = 1, decal_texture = 2 };

    ON_UUID m_texture_id = ON_nil_uuid;
    ON_wString m_filename;
    bool m_bOn = true;
    TYPE m_type = bitmap_texture;
    MODE m_mode = modulate_texture;
    ON_UUID m_transparency_texture_id = ON_nil_uuid;
};

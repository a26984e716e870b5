// ON_Material: a rendering material, openNURBS's version 4/5 fields and
// record.
//
// Colours follow ON_Color (alpha as transparency); m_shine runs from 0 to
// MaxShine() = 255, m_transparency from 0 (opaque) to 1. Default() (also
// what the constructor gives) is openNURBS's default material: index 0, nil
// ids, empty name, ambient black, diffuse grey 128, emission black, specular,
// reflection and transparent white, index of refraction 1, reflectivity,
// shine and transparency 0. Its texture list m_textures is read and
// written: from version 4 every texture (ON_Texture records); up to version
// 3 only the first bitmap and bump textures fit the record's obsolete
// texture slots (file name and modulate or decal mode).
//
// The archive record depends on the archive's 3dm version, as in openNURBS:
// up to version 3 (and an archive that is not a 3dm file, version 0) the
// version 1.1 record with its obsolete display fields; from version 4 the
// version 2.0 record (an anonymous chunk of version 1.3 with the texture
// table in its own chunk). Read() accepts 1.0, 1.1 and 2.0 records; a 1.0
// record, which has no id, gets a new random one; in a 2.0 record of an
// archive whose writer came before December 2009 (or is not known), a grey
// 128 transparent colour stands for the diffuse one. Reading resets the
// material first, expects to run inside a chunk (as ReadObject calls it)
// and treats the archive as hostile: string lengths are checked against the
// chunk before anything is allocated.
//
// Plain value members; copies are deep. Same threading rules as ON_Object;
// nothing throws except std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_Texture.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_wString.h"

#include <vector>

class ON_Material : public ON_Object {
    ON_OBJECT_DECLARE(ON_Material)

public:
    ON_Material();

    // Back to the default material (see above).
    void Default();

    ON::object_type ObjectType() const override { return ON::material_object; }
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;

    // 255.
    static double MaxShine();
    double Shine() const { return m_shine; }
    // Clamped to [0, MaxShine()]; NaN is ignored.
    void SetShine(double shine);
    double Transparency() const { return m_transparency; }
    // Clamped to [0, 1]; NaN is ignored.
    void SetTransparency(double transparency);
    // An order over every field: <0, 0 or >0 (0 when all fields are equal;
    // doubles compare with NaN after every number and equal to NaN).
    int Compare(const ON_Material& other) const;

    // The diffuse colour with its alpha byte cleared.
    ON_Color Diffuse() const;
    void SetDiffuse(ON_Color color) { m_diffuse = color; }

    int m_material_index = 0;
    ON_UUID m_material_id;
    ON_UUID m_plugin_id;
    ON_wString m_material_name;
    ON_wString m_flamingo_library;

    ON_Color m_ambient;
    ON_Color m_diffuse;
    ON_Color m_emission;
    ON_Color m_specular;
    ON_Color m_reflection;
    ON_Color m_transparent;
    double m_index_of_refraction = 1.0;
    double m_reflectivity = 0.0;
    double m_shine = 0.0;
    double m_transparency = 0.0;
    std::vector<ON_Texture> m_textures;

private:
    bool WriteV3(ON_BinaryArchive& archive) const;
    bool WriteV4(ON_BinaryArchive& archive) const;
    bool ReadV3(ON_BinaryArchive& archive, int minor_version);
    bool ReadV4(ON_BinaryArchive& archive);
};

// ONX_Model: the whole content of a 3dm file in memory: settings (units),
// materials, layers, instance definitions and the object table with each
// object's attributes.
//
// Write() puts it into a new archive of version 2 to 4 as openNURBS would.
// Read() fills the model from a 3dm archive of version 2 to 4: the units
// of the settings table, the material, layer and instance-definition
// tables and the object table with each object's attributes; every other
// table and record is passed over by its chunk. Objects of classes this
// reader does not know are left out. The archive is hostile input: every
// count is checked against its chunk, chunk CRCs and compressed buffers are
// checked.
// Models are moved, not copied (objects are owned). Not thread safe.
#pragma once

#include "platform/opennurbs/ON_3dmObjectAttributes.h"
#include "platform/opennurbs/ON_InstanceDefinition.h"
#include "platform/opennurbs/ON_Layer.h"
#include "platform/opennurbs/ON_Material.h"

#include <memory>
#include <vector>

class ON_BinaryArchive;

namespace ON {

// Length units of a 3dm model.
enum unit_system : unsigned int {
    no_unit_system = 0,
    microns = 1,
    millimeters = 2,
    centimeters = 3,
    meters = 4,
    kilometers = 5,
    microinches = 6,
    mils = 7,
    inches = 8,
    feet = 9,
    miles = 10,
    custom_unit_system = 11,
};

} // namespace ON

struct ON_3dmUnitsAndTolerances {
    // The stored value; files may hold numbers outside the enumeration.
    unsigned int m_unit_system = ON::millimeters;
    double m_absolute_tolerance = 0.01;
    double m_angle_tolerance = 0.0;
    double m_relative_tolerance = 0.01;
    // For custom units: how many metres one of them is.
    double m_custom_unit_scale = 1.0;
    ON_wString m_custom_unit_name;
};

struct ON_3dmSettings {
    ON_3dmUnitsAndTolerances m_ModelUnitsAndTolerances;
};

struct ONX_Model_Object {
    // Null for an object of a class this reader does not know.
    std::unique_ptr<ON_Object> m_object;
    ON_3dmObjectAttributes m_attributes;
    // The object type its record announces (an ON::object_type value): what
    // is known of an object without m_object.
    unsigned int m_record_type = 0;
};

class ONX_Model {
public:
    ONX_Model() = default;
    ONX_Model(ONX_Model&&) = default;
    ONX_Model& operator=(ONX_Model&&) = default;
    ONX_Model(const ONX_Model&) = delete;
    ONX_Model& operator=(const ONX_Model&) = delete;
    ~ONX_Model();

    // False for a damaged archive, one that is not a 3dm file, or one whose
    // header version is not 2, 3, 4 or 50 and above. For a newer file
    // (50 and above) only m_3dm_file_version is set and the result is true. Exceptions of an
    // object's own Read pass (B-rep records: std::logic_error, not built
    // yet).
    bool Read(ON_BinaryArchive& archive);
    // Writes the model as a 3dm archive of version 2, 3 or 4 into a writing
    // archive: header, start section with `comment`, properties, the units,
    // the material, layer and object tables (each object with its
    // attributes), the other tables of that version empty, the end mark.
    // False for another version or when a write fails (the archive then
    // holds a partial file).
    bool Write(ON_BinaryArchive& archive, int version, const char* comment) const;

    // The material an object renders with: by its material source, the
    // layer's render material or the object's own material index; an index
    // that names no material of the table gives ON_Material::Default(). The
    // result's m_material_index is the index used (-1 for the default).
    void GetRenderMaterial(const ON_3dmObjectAttributes& attributes, ON_Material& material) const;
    // Index in the object table of the object whose attributes carry `id`;
    // -1 when none does (the nil id never matches).
    int ObjectIndex(const ON_UUID& id) const;
    // The instance definition with the id, or nullptr.
    const ON_InstanceDefinition* InstanceDefinition(const ON_UUID& id) const;

    // Archive version of the file read (2, 3, 4, 50 ...); 0 before reading.
    int m_3dm_file_version = 0;
    ON_3dmSettings m_settings;
    std::vector<ON_Material> m_material_table;
    std::vector<ON_Layer> m_layer_table;
    std::vector<ON_InstanceDefinition> m_idef_table;
    std::vector<ONX_Model_Object> m_object_table;
};

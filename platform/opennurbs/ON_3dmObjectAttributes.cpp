/*
 * Stores an object's attributes as one versioned binary record and restores them. Read and Write
 * walk the same untagged field order, so a change to one must be matched in the other. Fields
 * without a member are read only to advance the archive, and Write puts constants in their place.
 */
#include "platform/opennurbs/ON_3dmObjectAttributes.h"

#include "platform/opennurbs/ON_BinaryArchive.h"

ON_OBJECT_IMPLEMENT(ON_3dmObjectAttributes, ON_Object, "A828C015-09F5-477c-8665-F0482F5D6996")

bool ON_3dmObjectAttributes::Read(ON_BinaryArchive& archive)
{
    *this = ON_3dmObjectAttributes();
    int major = 0;
    int minor = 0;
    short line_style[2] = {0, 0};
    double line_values[2] = {0.0, 0.0};
    int wire_density = 0;
    unsigned char mode = 0;
    unsigned char color_source = 0;
    unsigned char linetype_source = 0;
    unsigned char material_source = 0;
    // Several members are filled directly, so after false the object may hold part of the record.
    // Another major version is refused; a higher minor version is accepted and its extra fields
    // stay unread.
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadUuid(m_uuid) ||
        !archive.ReadInt(&m_layer_index) || !archive.ReadInt(&m_material_index) || !archive.ReadColor(m_color) ||
        !archive.ReadShort(2, line_style) || !archive.ReadDouble(2, line_values) || !archive.ReadInt(&wire_density) ||
        !archive.ReadChar(&mode) || !archive.ReadChar(&color_source) || !archive.ReadChar(&linetype_source) ||
        !archive.ReadChar(&material_source) || !archive.ReadString(m_name) || !archive.ReadString(m_url))
        return false;
    m_mode = mode <= ON::idef_object ? static_cast<ON::object_mode>(mode) : ON::normal_object;
    m_color_source = color_source <= ON::color_from_parent ? static_cast<ON::object_color_source>(color_source)
                                                           : ON::color_from_layer;
    // The valid values are 0, 1 and 3, so a range test like the one for the colour source would
    // let 2 through; 2 becomes material_from_layer.
    m_material_source = material_source == ON::material_from_object || material_source == ON::material_from_parent
                            ? static_cast<ON::object_material_source>(material_source)
                            : ON::material_from_layer;
    // Records 1.0 and 1.1 carry no visibility flag, so it follows from the mode; from 1.2 on the
    // stored flag replaces this value.
    m_bVisible = m_mode != ON::hidden_object;
    if (minor >= 1) {
        int groups = 0;
        // The group indices are dropped but must be consumed to reach the visibility flag. The
        // count is checked at 4 bytes per entry before it drives the loop.
        if (!archive.ReadInt(&groups) || !archive.CountFitsInChunk(groups, 4))
            return false;
        for (int i = 0; i < groups; ++i) {
            int group = 0;
            if (!archive.ReadInt(&group))
                return false;
        }
        if (minor >= 2 && !archive.ReadBool(&m_bVisible))
            return false;
    }
    return true;
}

bool ON_3dmObjectAttributes::Write(ON_BinaryArchive& archive) const
{
    // Record 1.2: the fields read above, the obsolete line style as old
    // readers expect it, wire density 1, no groups.
    return archive.Write3dmChunkVersion(1, 2) && archive.WriteUuid(m_uuid) && archive.WriteInt(m_layer_index) &&
           archive.WriteInt(m_material_index) && archive.WriteColor(m_color) &&
           archive.WriteShort(static_cast<short>(0)) && archive.WriteShort(static_cast<short>(0)) &&
           archive.WriteDouble(0.0) && archive.WriteDouble(1.0) && archive.WriteInt(1) &&
           archive.WriteChar(static_cast<unsigned char>(m_mode)) &&
           archive.WriteChar(static_cast<unsigned char>(m_color_source)) && archive.WriteChar(static_cast<unsigned char>(0)) &&
           archive.WriteChar(static_cast<unsigned char>(m_material_source)) && archive.WriteString(m_name) &&
           archive.WriteString(m_url) && archive.WriteInt(0) && archive.WriteBool(m_bVisible);
}

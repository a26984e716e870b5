/*
 * Saves a layer table entry as a versioned record and loads it back. Read and Write go through the
 * leading fields in the same fixed order, so a change to one must be matched in the other. Both
 * chain the archive calls with short-circuit logic, so the first call that fails ends the work and
 * gives false.
 */
#include "platform/opennurbs/ON_Layer.h"

#include "platform/opennurbs/ON_BinaryArchive.h"

ON_OBJECT_IMPLEMENT(ON_Layer, ON_Object, "95809813-E985-11d3-BFE5-0010830122F0")

bool ON_Layer::Read(ON_BinaryArchive& archive)
{
    *this = ON_Layer();
    // Fields the record does not supply keep the defaults just assigned. A failed read can leave
    // the layer partly filled.
    int major = 0;
    int minor = 0;
    int mode = 0;
    int iges_level = 0;
    int obsolete = 0;
    short line_style[2] = {0, 0};
    double line_values[2] = {0.0, 0.0};
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadInt(&mode) ||
        !archive.ReadInt(&m_layer_index) || !archive.ReadInt(&iges_level) || !archive.ReadInt(&m_material_index) ||
        !archive.ReadInt(&obsolete) || !archive.ReadColor(m_color) || !archive.ReadShort(2, line_style) ||
        !archive.ReadDouble(2, line_values) || !archive.ReadString(m_name))
        return false;
    // Mode 2 by itself means locked but visible. A hidden, locked layer is written as mode 2 with
    // visibility false: the mode gives visible and locked here, and the 1.1 flag below then hides
    // it.
    m_bVisible = mode != 1;
    m_bLocked = mode == 2;
    if (minor >= 1) {
        bool visible = true;
        if (!archive.ReadBool(&visible))
            return false;
        m_bVisible = m_bVisible && visible;
    }
    return true;
}

bool ON_Layer::Write(ON_BinaryArchive& archive) const
{
    // Record 1.5: the obsolete mode and line style fields as old readers
    // expect them, then visibility, line pattern (none), plot colour and
    // weight (defaults), locking and the id.
    const int mode = m_bVisible ? 0 : (m_bLocked ? 2 : 1);
    return archive.Write3dmChunkVersion(1, 5) && archive.WriteInt(mode) && archive.WriteInt(m_layer_index) &&
           archive.WriteInt(0) && archive.WriteInt(m_material_index) && archive.WriteInt(0) &&
           archive.WriteColor(m_color) && archive.WriteShort(static_cast<short>(0)) &&
           archive.WriteShort(static_cast<short>(0)) && archive.WriteDouble(0.0) && archive.WriteDouble(1.0) &&
           archive.WriteString(m_name) && archive.WriteBool(m_bVisible) && archive.WriteInt(-1) &&
           archive.WriteColor(ON_Color(0, 0, 0)) && archive.WriteDouble(0.0) && archive.WriteBool(m_bLocked) &&
           archive.WriteUuid(m_layer_id);
}

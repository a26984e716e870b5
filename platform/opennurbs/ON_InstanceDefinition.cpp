/*
 * Reads block definitions and their placements from a 3dm archive, and moves placements. Both Read
 * methods insist on major version 1 and then take the fields in their stored order, stopping at
 * the first failure, so a false return can leave an object partly filled.
 */
#include "platform/opennurbs/ON_InstanceDefinition.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"

ON_OBJECT_IMPLEMENT(ON_InstanceDefinition, ON_Object, "26F8BFF6-2618-417f-A158-153D64A94989")
ON_OBJECT_IMPLEMENT(ON_InstanceRef, ON_Geometry, "F9CFB638-B9D4-4340-87E3-C56E7865D96A")

ON_BoundingBox ON_InstanceRef::BoundingBox() const
{
    return ON_BoundingBox();
}

bool ON_InstanceRef::Transform(const ON_Xform& xform)
{
    // The new transform goes on the left, so it acts after the existing placement.
    m_xform = xform * m_xform;
    return true;
}

bool ON_InstanceDefinition::Read(ON_BinaryArchive& archive)
{
    *this = ON_InstanceDefinition();
    int major = 0;
    int minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadUuid(m_uuid))
        return false;
    int count = 0;
    // Must precede the resize, so that the count is checked at 16 bytes per id before it sizes the
    // vector.
    if (!archive.ReadInt(&count) || !archive.CountFitsInChunk(count, 16))
        return false;
    m_object_uuid.resize(static_cast<std::size_t>(count));
    for (ON_UUID& id : m_object_uuid) {
        if (!archive.ReadUuid(id))
            return false;
    }
    // Fields with no member here are still read, to reach the update type behind them.
    ON_wString skipped;
    ON_BoundingBox box;
    unsigned int type = 0;
    if (!archive.ReadString(m_name) || !archive.ReadString(skipped) || !archive.ReadString(skipped) ||
        !archive.ReadString(skipped) || !archive.ReadBoundingBox(box) || !archive.ReadInt(&type))
        return false;
    m_idef_update_type = static_cast<IDEF_UPDATE_TYPE>(type);
    return true;
}

bool ON_InstanceRef::Read(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    ON_BoundingBox box;
    return archive.Read3dmChunkVersion(&major, &minor) && major == 1 &&
           archive.ReadUuid(m_instance_definition_uuid) && archive.ReadXform(m_xform) && archive.ReadBoundingBox(box);
}

/*
 * Writes and reads arrays of doubles and points, and object frames that may hold null, for the
 * records of curves and surfaces. Array readers pass through ReadCount before they allocate, fill
 * a local and move it to the output only after success. The writers report failure through their
 * result and may by then have written part of the record.
 */
#include "platform/opennurbs/ON_RecordIO.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Uuid.h"

namespace {

// A count read from the archive, checked against what the innermost chunk
// still holds before anything is allocated for it.
bool ReadCount(ON_BinaryArchive& archive, std::size_t element_size, int* count)
{
    // The order matters: a negative count is refused before CountFitsInChunk sees it.
    return archive.ReadInt(count) && *count >= 0 && archive.CountFitsInChunk(*count, element_size);
}

} // namespace

bool ON_WriteDoubleArray(ON_BinaryArchive& archive, const std::vector<double>& values)
{
    // The count is stored as an int, so a longer array would not survive the cast.
    if (values.size() > 0x7FFFFFFFu)
        return false;
    const int count = static_cast<int>(values.size());
    return archive.WriteInt(count) && (count == 0 || archive.WriteDouble(values.size(), values.data()));
}

bool ON_ReadDoubleArray(ON_BinaryArchive& archive, std::vector<double>& values)
{
    int count = 0;
    if (!ReadCount(archive, sizeof(double), &count))
        return false;
    // Filled apart from values, so a short read does not disturb the caller's array.
    std::vector<double> read(static_cast<std::size_t>(count));
    if (count > 0 && !archive.ReadDouble(read.size(), read.data()))
        return false;
    values = std::move(read);
    return true;
}

bool ON_WritePointArray(ON_BinaryArchive& archive, const std::vector<ON_3dPoint>& points)
{
    if (points.size() > 0x7FFFFFFFu)
        return false;
    if (!archive.WriteInt(static_cast<int>(points.size())))
        return false;
    for (const ON_3dPoint& p : points) {
        if (!archive.WritePoint(p))
            return false;
    }
    return true;
}

bool ON_ReadPointArray(ON_BinaryArchive& archive, std::vector<ON_3dPoint>& points)
{
    int count = 0;
    // A point takes three doubles, so a count of 2 must find 48 bytes left in the chunk.
    if (!ReadCount(archive, 3 * sizeof(double), &count))
        return false;
    // All coordinates are read in one call and then grouped by three.
    std::vector<double> xyz(3 * static_cast<std::size_t>(count));
    if (count > 0 && !archive.ReadDouble(xyz.size(), xyz.data()))
        return false;
    std::vector<ON_3dPoint> read;
    read.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < xyz.size(); i += 3)
        read.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
    points = std::move(read);
    return true;
}

bool ON_WriteObjectOrNull(ON_BinaryArchive& archive, const ON_Object* object)
{
    if (object)
        return archive.WriteObject(*object);
    if (!archive.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 0))
        return false;
    // Once begun, a chunk is ended even if the write inside it failed, inner before outer, so the
    // archive's chunk nesting stays balanced.
    bool ok = archive.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0);
    if (ok) {
        ok = archive.WriteUuid(ON_nil_uuid);
        if (!archive.EndWrite3dmChunk())
            ok = false;
    }
    if (!archive.EndWrite3dmChunk())
        ok = false;
    return ok;
}

bool ON_ReadCurveObject(ON_BinaryArchive& archive, std::unique_ptr<ON_Curve>& curve, bool allow_null)
{
    ON_Object* raw = nullptr;
    const int rc = archive.ReadObject(&raw);
    // Ownership is taken before rc is looked at, so each early return below frees whatever
    // ReadObject handed over.
    std::unique_ptr<ON_Object> object(raw);
    if (rc != 1)
        return false;
    if (!object) {
        if (!allow_null)
            return false;
        curve.reset();
        return true;
    }
    ON_Curve* c = ON_Curve::Cast(object.get());
    if (!c)
        return false;
    // The base pointer lets go before curve takes over, so the object never has two owners. A
    // failed cast returns earlier and leaves it to be deleted.
    object.release();
    curve.reset(c);
    return true;
}

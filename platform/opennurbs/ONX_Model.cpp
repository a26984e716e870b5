/*
 * Reads and writes 3dm archives of versions 2 to 4 as nested chunks, each opened by a typecode.
 * Read checks the header, then hands each table it knows to a reader that loops over records until
 * the end-of-table chunk; unknown chunks are closed unread, which moves past them. Write emits the
 * tables in a fixed order, properties first, because the openNURBS version recorded there governs
 * how later records are read. The readers close a chunk even when its contents failed, then return
 * false, and this ends the whole read. The look-up methods work on the tables already filled.
 */
#include "platform/opennurbs/ONX_Model.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_BinaryArchive.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

namespace {

constexpr ON__UINT32 kEndOfFile = 0x00007FFFu;
constexpr ON__UINT32 kEndOfTable = 0xFFFFFFFFu;
constexpr ON__UINT32 kPropertiesTable = 0x10000014u;
constexpr ON__UINT32 kMaterialTable = 0x10000010u;
constexpr ON__UINT32 kLayerTable = 0x10000011u;
constexpr ON__UINT32 kObjectTable = 0x10000013u;
constexpr ON__UINT32 kSettingsTable = 0x10000015u;
constexpr ON__UINT32 kInstanceDefinitionTable = 0x10000021u;
constexpr ON__UINT32 kBitmapTable = 0x10000016u;
constexpr ON__UINT32 kTextureMappingTable = 0x10000025u;
constexpr ON__UINT32 kLinetypeTable = 0x10000023u;
constexpr ON__UINT32 kGroupTable = 0x10000018u;
constexpr ON__UINT32 kFontTable = 0x10000019u;
constexpr ON__UINT32 kDimstyleTable = 0x10000020u;
constexpr ON__UINT32 kLightTable = 0x10000012u;
constexpr ON__UINT32 kHatchPatternTable = 0x10000022u;
constexpr ON__UINT32 kHistoryRecordTable = 0x10000026u;
constexpr ON__UINT32 kCommentBlock = 0x00000001u;
constexpr ON__UINT32 kUnitsAndTolerances = 0x20008031u;
constexpr ON__UINT32 kMaterialRecord = 0x20008040u;
constexpr ON__UINT32 kLayerRecord = 0x20008050u;
constexpr ON__UINT32 kObjectRecord = 0x20008070u;
constexpr ON__UINT32 kInstanceDefinitionRecord = 0x20008076u;
constexpr ON__UINT32 kObjectRecordType = 0x82000071u;
constexpr ON__UINT32 kObjectRecordAttributes = 0x02008072u;
constexpr ON__UINT32 kObjectRecordEnd = 0x8200007Fu;
// Versions of openNURBS, as yyyymmddn: the earliest known, and one later
// than every record change this reader knows.
constexpr unsigned int kFirstOpenNURBSVersion = 200012210u;
constexpr unsigned int kRecentOpenNURBSVersion = 300000000u;
// The version Write records: its records are those openNURBS wrote then.
constexpr unsigned int kWrittenOpenNURBSVersion = 200712190u;

// Opens the next chunk of a table; false (nothing open) for a damaged one.
bool BeginChunk(ON_BinaryArchive& archive, ON__UINT32& typecode)
{
    unsigned int code = 0;
    ON__INT64 value = 0;
    if (!archive.BeginRead3dmBigChunk(&code, &value))
        return false;
    typecode = code;
    return true;
}

bool ReadUnits(ON_BinaryArchive& archive, ON_3dmUnitsAndTolerances& units)
{
    int version = 0;
    // Starting from the defaults gives the fields that an older record lacks known values, and
    // nothing survives from an earlier read.
    units = ON_3dmUnitsAndTolerances();
    if (!archive.ReadInt(&version))
        return false;
    // Each minor version only appends fields: 100 has the unit system and tolerances, 101 adds
    // display mode and precision, 102 adds the custom unit. A 100 record therefore ends after the
    // tolerances, and a 103 record is read as 102, its remainder skipped when the caller closes
    // the chunk.
    if (version < 100 || version >= 200)
        return true; // a record this reader does not know: millimetres
    int display_mode = 0;
    int precision = 0;
    if (!archive.ReadInt(&units.m_unit_system) || !archive.ReadDouble(&units.m_absolute_tolerance) ||
        !archive.ReadDouble(&units.m_angle_tolerance) || !archive.ReadDouble(&units.m_relative_tolerance))
        return false;
    if (version >= 101 && (!archive.ReadInt(&display_mode) || !archive.ReadInt(&precision)))
        return false;
    if (version >= 102 &&
        (!archive.ReadDouble(&units.m_custom_unit_scale) || !archive.ReadString(units.m_custom_unit_name)))
        return false;
    return true;
}

// The properties table: only the version of the openNURBS that wrote the
// file is taken (records read later depend on it).
bool ReadProperties(ON_BinaryArchive& archive)
{
    for (;;) {
        unsigned int code = 0;
        ON__INT64 value = 0;
        if (!archive.BeginRead3dmBigChunk(&code, &value))
            return false;
        // The version is the chunk's own value, not its body. A value outside 1 to 4294967295 is
        // ignored, which keeps the default Read chose from the file version.
        if (code == TCODE_PROPERTIES_OPENNURBS_VERSION && value > 0 && value <= 0xFFFFFFFF)
            archive.SetArchiveOpenNURBSVersion(static_cast<unsigned int>(value));
        // The end-of-table mark is itself a chunk, so it is closed before the loop is left;
        // returning earlier would leave it open inside the table.
        if (!archive.EndRead3dmChunk())
            return false;
        if (code == kEndOfTable)
            return true;
    }
}

bool ReadSettings(ON_BinaryArchive& archive, ON_3dmSettings& settings)
{
    for (;;) {
        ON__UINT32 code = 0;
        if (!BeginChunk(archive, code))
            return false;
        bool ok = true;
        if (code == kUnitsAndTolerances)
            ok = ReadUnits(archive, settings.m_ModelUnitsAndTolerances);
        if (!archive.EndRead3dmChunk() || !ok)
            return false;
        if (code == kEndOfTable)
            return true;
    }
}

// Reads the records of a table holding one object of class T each.
template <class T> bool ReadObjectTable(ON_BinaryArchive& archive, ON__UINT32 record_code, std::vector<T>& table)
{
    for (;;) {
        ON__UINT32 code = 0;
        if (!BeginChunk(archive, code))
            return false;
        bool ok = true;
        if (code == record_code) {
            ON_Object* object = nullptr;
            const int result = archive.ReadObject(&object);
            // owned frees the object on each way out, failures included; the table gets a copy.
            std::unique_ptr<ON_Object> owned(object);
            const T* record = T::Cast(owned.get());
            // Unlike ReadObjectRecord, this tolerates no unknown class: a result other than 1, or
            // an object that is not a T, fails the table and with it the whole read.
            if (result != 1 || !record)
                ok = false;
            else
                table.push_back(*record);
        }
        if (!archive.EndRead3dmChunk() || !ok)
            return false;
        if (code == kEndOfTable)
            return true;
    }
}

// One object record: its type, the object, then its attributes. An object
// of a class this reader does not know is kept without object, with the
// type of its record.
bool ReadObjectRecord(ON_BinaryArchive& archive, std::vector<ONX_Model_Object>& objects)
{
    unsigned int code = 0;
    // The type chunk carries its answer in its value, so it is closed at once without reading a
    // body. It has to come first in the record; another typecode here fails the read.
    ON__INT64 type = 0;
    if (!archive.BeginRead3dmBigChunk(&code, &type) || !archive.EndRead3dmChunk() || code != kObjectRecordType)
        return false;
    ON_Object* object = nullptr;
    const int result = archive.ReadObject(&object);
    ONX_Model_Object item;
    // Ownership is taken before the result is tested, so the early return still frees the object.
    item.m_object.reset(object);
    item.m_record_type = static_cast<unsigned int>(type);
    if (result != 1 && result != 3)
        return false;
    // Chunks other than the attributes are passed over, and only the record's end mark leaves this
    // loop with success. A record without attributes keeps the ones item was constructed with.
    for (;;) {
        if (!BeginChunk(archive, code))
            return false;
        bool ok = true;
        if (code == kObjectRecordAttributes)
            ok = item.m_attributes.Read(archive);
        if (!archive.EndRead3dmChunk() || !ok)
            return false;
        if (code == kObjectRecordEnd)
            break;
    }
    if (item.m_object || result == 3)
        objects.push_back(std::move(item));
    return true;
}

bool ReadObjects(ON_BinaryArchive& archive, std::vector<ONX_Model_Object>& objects)
{
    for (;;) {
        ON__UINT32 code = 0;
        if (!BeginChunk(archive, code))
            return false;
        const bool ok = code != kObjectRecord || ReadObjectRecord(archive, objects);
        if (!archive.EndRead3dmChunk() || !ok)
            return false;
        if (code == kEndOfTable)
            return true;
    }
}

// ---- writing

// A table chunk: its records, then the end-of-table mark.
template <class F> bool WriteTable(ON_BinaryArchive& archive, ON__UINT32 table, F&& records)
{
    if (!archive.BeginWrite3dmChunk(table, 0))
        return false;
    // After a failed record the end mark is not written, but the table chunk is still closed:
    // EndWrite3dmChunk stands before ok in the return so that it runs in both cases.
    bool ok = records();
    ok = ok && archive.BeginWrite3dmChunk(kEndOfTable, 0) && archive.EndWrite3dmChunk();
    return archive.EndWrite3dmChunk() && ok;
}

bool EmptyTable(ON_BinaryArchive& archive, ON__UINT32 table)
{
    return WriteTable(archive, table, [] { return true; });
}

// One record chunk holding one object.
bool WriteObjectRecord(ON_BinaryArchive& archive, ON__UINT32 record, const ON_Object& object)
{
    if (!archive.BeginWrite3dmChunk(record, 0))
        return false;
    const bool ok = archive.WriteObject(object);
    return archive.EndWrite3dmChunk() && ok;
}

// The field order has to match ReadUnits, which finds each field by its position in the record.
bool WriteUnits(ON_BinaryArchive& archive, const ON_3dmUnitsAndTolerances& units)
{
    if (!archive.BeginWrite3dmChunk(kUnitsAndTolerances, 0))
        return false;
    // Record 102; decimal display with 3 digits.
    const bool ok = archive.WriteInt(102) && archive.WriteInt(units.m_unit_system) &&
                    archive.WriteDouble(units.m_absolute_tolerance) && archive.WriteDouble(units.m_angle_tolerance) &&
                    archive.WriteDouble(units.m_relative_tolerance) && archive.WriteInt(0) && archive.WriteInt(3) &&
                    archive.WriteDouble(units.m_custom_unit_scale) && archive.WriteString(units.m_custom_unit_name);
    return archive.EndWrite3dmChunk() && ok;
}

bool WriteModelObject(ON_BinaryArchive& archive, const ONX_Model_Object& item)
{
    // Entries that ReadObjectRecord kept without an object are left out, and that counts as
    // success.
    if (!item.m_object)
        return true;
    if (!archive.BeginWrite3dmChunk(kObjectRecord, 0))
        return false;
    bool ok = archive.BeginWrite3dmChunk(kObjectRecordType, static_cast<int>(item.m_object->ObjectType())) &&
              archive.EndWrite3dmChunk();
    ok = ok && archive.WriteObject(*item.m_object);
    // The else branch also covers a failure before this point. Once opened, the attributes chunk
    // is closed whatever Write returned, since the record chunk around it is closed next.
    if (ok && archive.BeginWrite3dmChunk(kObjectRecordAttributes, 0)) {
        ok = item.m_attributes.Write(archive);
        ok = archive.EndWrite3dmChunk() && ok;
    } else {
        ok = false;
    }
    ok = ok && archive.BeginWrite3dmChunk(kObjectRecordEnd, 0) && archive.EndWrite3dmChunk();
    return archive.EndWrite3dmChunk() && ok;
}

} // namespace

bool ONX_Model::Write(ON_BinaryArchive& archive, int version, const char* comment) const
{
    if (version < 2 || version > 4 || !archive.WriteMode() || !archive.SetArchive3dmVersion(version))
        return false;
    archive.SetArchiveOpenNURBSVersion(kWrittenOpenNURBSVersion);
    char header[33];
    // The text takes 24 characters and the padded number 8, which makes the 32 bytes Read expects;
    // version 4 gives seven blanks and then the digit.
    std::snprintf(header, sizeof header, "3D Geometry File Format %8d", version);
    if (!archive.WriteByte(32, header))
        return false;
    // The start section: the comment, and the end-of-text byte readers of
    // the format stop at when they show it.
    if (!archive.BeginWrite3dmChunk(kCommentBlock, 0))
        return false;
    const std::string text = std::string(comment ? comment : "") + "\n\x1a";
    // The size counts the terminating zero as well: the comment abc takes 6 bytes and a null
    // comment takes 3.
    bool ok = archive.WriteByte(text.size() + 1, text.c_str());
    if (!archive.EndWrite3dmChunk() || !ok)
        return false;

    ok = WriteTable(archive, kPropertiesTable, [&] {
        return archive.BeginWrite3dmChunk(TCODE_PROPERTIES_OPENNURBS_VERSION, static_cast<int>(kWrittenOpenNURBSVersion)) &&
               archive.EndWrite3dmChunk();
    });
    ok = ok && WriteTable(archive, kSettingsTable, [&] { return WriteUnits(archive, m_settings.m_ModelUnitsAndTolerances); });
    // The version decides which tables exist: 3 adds the font, dimension style and instance
    // definition tables, and 4 adds texture mappings, linetypes, hatch patterns and history
    // records. An empty table holds just its end mark. Once ok is false, no further table is
    // started.
    ok = ok && EmptyTable(archive, kBitmapTable) && (version < 4 || EmptyTable(archive, kTextureMappingTable));
    ok = ok && WriteTable(archive, kMaterialTable, [&] {
        for (const ON_Material& material : m_material_table)
            if (!WriteObjectRecord(archive, kMaterialRecord, material))
                return false;
        return true;
    });
    ok = ok && (version < 4 || EmptyTable(archive, kLinetypeTable));
    ok = ok && WriteTable(archive, kLayerTable, [&] {
        for (const ON_Layer& layer : m_layer_table)
            if (!WriteObjectRecord(archive, kLayerRecord, layer))
                return false;
        return true;
    });
    ok = ok && EmptyTable(archive, kGroupTable);
    ok = ok && (version < 3 || (EmptyTable(archive, kFontTable) && EmptyTable(archive, kDimstyleTable)));
    ok = ok && EmptyTable(archive, kLightTable) && (version < 4 || EmptyTable(archive, kHatchPatternTable));
    ok = ok && (version < 3 || EmptyTable(archive, kInstanceDefinitionTable));
    ok = ok && WriteTable(archive, kObjectTable, [&] {
        for (const ONX_Model_Object& item : m_object_table)
            if (!WriteModelObject(archive, item))
                return false;
        return true;
    });
    ok = ok && (version < 4 || EmptyTable(archive, kHistoryRecordTable));
    if (!ok)
        return false;
    // The end mark holds the length of the whole file, itself included.
    const std::size_t length = archive.CurrentPosition() + 12;
    // The length is written as a 32-bit number, so a longer file is refused. If the end mark
    // starts at position 1000, it adds 12 and the length recorded is 1012.
    if (length > 0xFFFFFFFFu)
        return false;
    return archive.BeginWrite3dmChunk(kEndOfFile, 0) && archive.WriteInt(static_cast<unsigned int>(length)) &&
           archive.EndWrite3dmChunk();
}

ONX_Model::~ONX_Model() = default;

bool ONX_Model::Read(ON_BinaryArchive& archive)
{
    char header[33] = {};
    if (!archive.ReadByte(32, header) || std::strncmp(header, "3D Geometry File Format ", 24) != 0)
        return false;
    int version = 0;
    const char* p = header + 24;
    while (*p == ' ')
        ++p;
    // The bound keeps the number well within int; digits left over then fail the test for the
    // terminator. A field without digits gives 0 and is refused as a version below 2.
    for (; *p >= '0' && *p <= '9' && version < 1000000; ++p)
        version = version * 10 + (*p - '0');
    if (*p != '\0')
        return false;
    // Stored before the version is judged, so the caller can see it even when the file is refused.
    // From 50 on it is the one thing taken from the file.
    m_3dm_file_version = version;
    // Newer files carry 50, 60 ...: the caller names the version. Numbers
    // between 4 and 50 name no 3dm version.
    if (version >= 50)
        return true;
    if (version < 2 || version > 4 || !archive.SetArchive3dmVersion(version))
        return false;
    // Until the properties table says otherwise: version 2 files come from
    // the first openNURBS releases, later ones from a recent one.
    archive.SetArchiveOpenNURBSVersion(version <= 2 ? kFirstOpenNURBSVersion : kRecentOpenNURBSVersion);
    while (!archive.AtEnd()) {
        ON__UINT32 code = 0;
        if (!BeginChunk(archive, code))
            return false;
        bool ok = true;
        switch (code) {
        case kPropertiesTable: ok = ReadProperties(archive); break;
        case kSettingsTable: ok = ReadSettings(archive, m_settings); break;
        case kMaterialTable: ok = ReadObjectTable(archive, kMaterialRecord, m_material_table); break;
        case kLayerTable: ok = ReadObjectTable(archive, kLayerRecord, m_layer_table); break;
        case kInstanceDefinitionTable: ok = ReadObjectTable(archive, kInstanceDefinitionRecord, m_idef_table); break;
        case kObjectTable: ok = ReadObjects(archive, m_object_table); break;
        // The comment block, the end mark and tables without a case land here; closing the chunk
        // below moves past their contents.
        default: break;
        }
        if (!archive.EndRead3dmChunk() || !ok)
            return false;
        if (code == kEndOfFile)
            return true;
    }
    return false; // cut off before its end mark
}

// Works in two steps: an index is taken from the layer or from the object itself, then the
// material at that index is copied. The object's own index serves for each source other than the
// layer. An index out of range at either step ends in the default material: with 3 materials,
// index 3 does so.
void ONX_Model::GetRenderMaterial(const ON_3dmObjectAttributes& attributes, ON_Material& material) const
{
    int index = -1;
    if (attributes.MaterialSource() == ON::material_from_layer) {
        if (attributes.m_layer_index >= 0 &&
            static_cast<std::size_t>(attributes.m_layer_index) < m_layer_table.size())
            index = m_layer_table[static_cast<std::size_t>(attributes.m_layer_index)].RenderMaterialIndex();
    } else {
        index = attributes.m_material_index;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_material_table.size()) {
        index = -1;
        material.Default();
    } else {
        material = m_material_table[static_cast<std::size_t>(index)];
    }
    // The result carries its position in the table, whatever index was stored in the copied
    // material, and -1 marks the default. It is set last because the assignments above overwrite
    // it.
    material.m_material_index = index;
}

int ONX_Model::ObjectIndex(const ON_UUID& id) const
{
    // Without this test a nil id would match the first object that has no identifier of its own.
    if (ON_UuidIsNil(id))
        return -1;
    for (std::size_t i = 0; i < m_object_table.size(); ++i) {
        if (m_object_table[i].m_attributes.m_uuid == id)
            return static_cast<int>(i);
    }
    return -1;
}

// The pointer leads into m_idef_table, so it must not be kept across a change to that table or
// beyond the model's life.
const ON_InstanceDefinition* ONX_Model::InstanceDefinition(const ON_UUID& id) const
{
    for (const ON_InstanceDefinition& idef : m_idef_table) {
        if (idef.m_uuid == id)
            return &idef;
    }
    return nullptr;
}

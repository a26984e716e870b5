/*
 * Checks ON_Material's defaults, clamping and copying, then its two record layouts. Sample
 * supplies the field values; SampleV3Record spells out the version 1 bytes by hand, and V4Record
 * builds the version 2 layout with the archive's own chunk writer. The record tests read these,
 * compare them with what is written, or damage them at computed offsets. A change to Sample or to
 * the order of fields therefore has to be carried into both builders and into those offsets.
 */
#include "ChunkedRecord.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The parse result is not passed on, so callers must give well-formed uuid text.
ON_UUID Id(const char* text)
{
    ON_UUID id;
    ON_UuidFromString(text, &id);
    return id;
}

// A material with every written field set to something recognisable.
ON_Material Sample()
{
    ON_Material m;
    m.m_material_index = 5;
    // The sixteen bytes are all different, so a swapped or misplaced byte in a record shows up in
    // the comparison.
    m.m_material_id = Id("01020304-0506-0708-090A-0B0C0D0E0F10");
    m.m_plugin_id = Id("A1A2A3A4-B1B2-C1C2-D1D2-E1E2E3E4E5E6");
    m.m_material_name = L"Ab";
    m.m_flamingo_library = L"";
    m.m_ambient = ON_Color(1, 2, 3);
    // The only colour here with an alpha, which lets the tests see whether alpha survives storage.
    m.SetDiffuse(ON_Color(10, 20, 30, 40));
    m.m_emission = ON_Color(4, 5, 6);
    m.m_specular = ON_Color(7, 8, 9);
    m.m_reflection = ON_Color(11, 12, 13);
    m.m_transparent = ON_Color(14, 15, 16);
    // This and the numbers below are exact in binary, so the tests can compare them with == after
    // a trip through a record.
    m.m_index_of_refraction = 1.5;
    m.m_reflectivity = 0.25;
    m.SetShine(64.0);
    m.SetTransparency(0.5);
    return m;
}

TEST(ONMaterial, DefaultIsOpenNurbsDefaultMaterial)
{
    // Default has to clear a filled material to the same state a new one starts in, so both go
    // through the same checks.
    ON_Material m = Sample();
    m.Default();
    const ON_Material fresh;
    const ON_Material* both[] = {&m, &fresh};
    for (const ON_Material* x : both) {
        EXPECT_EQ(x->m_material_index, 0);
        EXPECT_TRUE(ON_UuidIsNil(x->m_material_id));
        EXPECT_TRUE(ON_UuidIsNil(x->m_plugin_id));
        EXPECT_TRUE(x->m_material_name.IsEmpty());
        EXPECT_TRUE(x->m_flamingo_library.IsEmpty());
        EXPECT_EQ(x->m_ambient, ON_Color(0, 0, 0));
        EXPECT_EQ(x->m_diffuse, ON_Color(128, 128, 128));
        EXPECT_EQ(x->m_emission, ON_Color(0, 0, 0));
        EXPECT_EQ(x->m_specular, ON_Color(255, 255, 255));
        EXPECT_EQ(x->m_reflection, ON_Color(255, 255, 255));
        EXPECT_EQ(x->m_transparent, ON_Color(255, 255, 255));
        EXPECT_EQ(x->m_index_of_refraction, 1.0);
        EXPECT_EQ(x->m_reflectivity, 0.0);
        EXPECT_EQ(x->m_shine, 0.0);
        EXPECT_EQ(x->m_transparency, 0.0);
        EXPECT_EQ(x->ObjectType(), ON::material_object);
    }
}

TEST(ONMaterial, ShineAndTransparencyAreClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The same input goes to both setters, which differ in their upper limit: 1.5 stays 1.5 as
    // shine but becomes 1.0 as transparency, and 300 becomes 255 and 1.0.
    const struct {
        double in, shine, transparency;
    } cases[] = {
        {-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.0}, {100.0, 100.0, 1.0}, {300.0, 255.0, 1.0},
    };
    EXPECT_EQ(ON_Material::MaxShine(), 255.0);
    for (const auto& c : cases) {
        ON_Material m;
        m.SetShine(c.in);
        m.SetTransparency(c.in);
        EXPECT_EQ(m.Shine(), c.shine) << c.in;
        EXPECT_EQ(m.Transparency(), c.transparency) << c.in;
        // NaN compares false with both limits, so clamping alone would not catch it. The setters
        // must leave the values from the calls above in place.
        m.SetShine(nan);
        m.SetTransparency(nan);
        EXPECT_EQ(m.Shine(), c.shine) << "NaN is ignored";
        EXPECT_EQ(m.Transparency(), c.transparency);
    }
}

TEST(ONMaterial, DiffuseIsReportedWithoutAlpha)
{
    ON_Material m;
    m.SetDiffuse(ON_Color(10, 20, 30, 40));
    // The stored colour keeps its alpha of 40; only the accessor drops it.
    EXPECT_EQ(m.m_diffuse.Alpha(), 40);
    EXPECT_EQ(m.Diffuse(), ON_Color(10, 20, 30));
}

TEST(ONMaterial, DuplicateIsDeepAndKeepsTheClass)
{
    ON_Material original = Sample();
    const std::unique_ptr<ON_Object> copy(original.Duplicate());
    const ON_Material* m = ON_Material::Cast(copy.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(copy->ClassId(), original.ClassId());
    EXPECT_STREQ(copy->ClassId()->ClassName(), "ON_Material");
    // Changed after copying: a copy that shared the string would now read "changed".
    original.m_material_name = L"changed";
    EXPECT_EQ(m->m_material_name, ON_wString(L"Ab"));
    EXPECT_EQ(m->m_shine, 64.0);
}

// ---------------------------------------------------------------- records

// The record a fresh archive gets (3dm version 0, written like version 2-3
// files): version 1.1, ambient, diffuse, emission, specular, shine,
// transparency, the obsolete display fields (1, 1, 0, 2, black, 0, 0, 0.0,
// 1.0), three empty texture slots (name, mode, index; the bump slot also its
// scale 1.0), index, plug-in id, library, name, then the 1.1 fields id,
// reflection, transparent, index of refraction.
Bytes SampleV3Record(std::uint8_t version = 0x11)
{
    // Keep the order and sizes as they are, because other tests patch this record by offset. Shine
    // starts at 1 + 4 * 4 = 17, transparency at 25 and the library name's count at 125.
    OnTest::RecordBytes b;
    b.Byte(version)
        .Append({1, 2, 3, 0})
        .Append({10, 20, 30, 40})
        .Append({4, 5, 6, 0})
        .Append({7, 8, 9, 0})
        .Doubles({64.0, 0.5})
        .Append({1, 1, 0, 2})
        .U32(0)
        .Append({0, 0, 0, 0})
        .Doubles({0.0, 1.0});
    // An empty slot is a name count of 0, a mode and an index, 12 bytes in all. The bump slot in
    // the middle takes 20 because of its scale.
    b.U32(0).Int(0).Int(0);
    b.U32(0).Int(0).Int(0).Doubles({1.0});
    b.U32(0).Int(0).Int(0);
    // In a uuid the first three groups are stored low byte first and the last eight bytes in text
    // order: A1A2A3A4 becomes A4 A3 A2 A1, while D1 D2 stays as it is.
    b.Int(5)
        .Append({0xA4, 0xA3, 0xA2, 0xA1, 0xB2, 0xB1, 0xC2, 0xC1, 0xD1, 0xD2, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6})
        .U32(0)
        .Append(Utf16Record(u"Ab"));
    // A 1.0 record ends after the name, so these fields must be left out altogether and not
    // written as zeros.
    if (version >= 0x11) {
        b.Append({4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16})
            .Append({11, 12, 13, 0})
            .Append({14, 15, 16, 0})
            .Doubles({1.5});
    }
    return b.Get();
}

// Compares all fields the version 1.1 record holds. The reflectivity is left out because that
// record has no place for it.
void ExpectSampleFields(const ON_Material& m)
{
    const ON_Material s = Sample();
    EXPECT_EQ(m.m_material_index, s.m_material_index);
    EXPECT_EQ(m.m_material_id, s.m_material_id);
    EXPECT_EQ(m.m_plugin_id, s.m_plugin_id);
    EXPECT_EQ(m.m_material_name, s.m_material_name);
    EXPECT_EQ(m.m_flamingo_library, s.m_flamingo_library);
    EXPECT_EQ(m.m_ambient, s.m_ambient);
    EXPECT_EQ(m.m_diffuse, s.m_diffuse);
    EXPECT_EQ(m.m_emission, s.m_emission);
    EXPECT_EQ(m.m_specular, s.m_specular);
    EXPECT_EQ(m.m_reflection, s.m_reflection);
    EXPECT_EQ(m.m_transparent, s.m_transparent);
    EXPECT_EQ(m.m_index_of_refraction, s.m_index_of_refraction);
    EXPECT_EQ(m.m_shine, s.m_shine);
    EXPECT_EQ(m.m_transparency, s.m_transparency);
}

TEST(ONMaterialRecord, FreshArchiveGetsTheVersionOneRecord)
{
    bool ok = false;
    // Compared byte for byte, so the fixed filler fields and the empty texture slots are checked
    // along with the material's own values.
    EXPECT_EQ(WriteRecord(Sample(), &ok), SampleV3Record());
    EXPECT_TRUE(ok);
}

TEST(ONMaterialRecord, ReadsTheVersionOneRecord)
{
    ON_Material m;
    m.m_reflectivity = 0.75; // not in this record: reading resets it
    ASSERT_TRUE(ReadRecord(SampleV3Record(), m));
    ExpectSampleFields(m);
    EXPECT_EQ(m.m_reflectivity, 0.0);
}

TEST(ONMaterialRecord, VersionOneZeroGetsANewId)
{
    // The same bytes are read twice. As a 1.0 record holds no id, the reader makes one up on each
    // read, and the two must differ.
    ON_Material a, b;
    ASSERT_TRUE(ReadRecord(SampleV3Record(0x10), a));
    ASSERT_TRUE(ReadRecord(SampleV3Record(0x10), b));
    EXPECT_FALSE(ON_UuidIsNil(a.m_material_id));
    EXPECT_NE(a.m_material_id, b.m_material_id);
    EXPECT_EQ(a.m_material_name, ON_wString(L"Ab"));
    EXPECT_EQ(a.m_transparent, ON_Color(255, 255, 255)); // the default
}

TEST(ONMaterialRecord, VersionOneClampsShineAndTransparency)
{
    Bytes bytes = SampleV3Record();
    const double big_shine = 1000.0, negative = -3.0;
    // Offset 17 is the shine, after the version byte and four colours of four bytes; the
    // transparency follows eight bytes later. Out-of-range values do not make the read fail: 1000
    // becomes 255 and -3 becomes 0.
    std::memcpy(bytes.data() + 17, &big_shine, 8);
    std::memcpy(bytes.data() + 25, &negative, 8);
    ON_Material m;
    ASSERT_TRUE(ReadRecord(bytes, m));
    EXPECT_EQ(m.m_shine, 255.0);
    EXPECT_EQ(m.m_transparency, 0.0);
}

// A texture as a version 4 material lists it.
ON_Texture SampleTexture()
{
    // The type is not set, so the readers' check for a bitmap texture relies on the default.
    ON_Texture t;
    t.m_texture_id = Id("0F6C5C5E-5F3B-4B5E-9E4B-0C1D2E3F4A5B");
    t.m_filename = L"wood.png";
    t.m_mode = ON_Texture::decal_texture;
    return t;
}

// The object frame of an ON_Texture as the material's texture list holds it.
void WriteTextureFrame(ON_BinaryArchive& a)
{
    a.WriteObject(SampleTexture());
}

// Its size in bytes.
std::size_t TextureFrameSize()
{
    // Writes the frame to a scratch archive and measures it, so the offset of the damaged byte
    // stays right when SampleTexture changes.
    MemoryArchive a(ON::write);
    WriteTextureFrame(a);
    return a.Bytes().size();
}

// A version 2.0 record as version 4 files hold it, built with the archive's
// chunk writer: an anonymous chunk of version 1.minor holding id, index,
// name, plug-in id, six colours, four doubles, the texture table chunk and
// the later fields.
Bytes V4Record(int minor, int texture_count, ON_Color transparent)
{
    // The transparent colour is a parameter because the reader may replace it, and the tests for
    // that vary nothing else.
    const ON_Material s = Sample();
    MemoryArchive a(ON::write);
    a.Write3dmChunkVersion(2, 0);
    // Chunks nest, and each must be closed before the one around it. The 2.0 version byte stands
    // outside the chunk, while the chunk's own version carries the minor number that decides which
    // later fields exist.
    a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, minor);
    a.WriteUuid(s.m_material_id);
    a.WriteInt(s.m_material_index);
    a.WriteString(s.m_material_name);
    a.WriteUuid(s.m_plugin_id);
    for (const ON_Color c : {s.m_ambient, s.m_diffuse, s.m_emission, s.m_specular, s.m_reflection, transparent})
        a.WriteColor(c);
    a.WriteDouble(s.m_index_of_refraction);
    a.WriteDouble(s.m_reflectivity);
    a.WriteDouble(s.m_shine);
    a.WriteDouble(s.m_transparency);
    // The texture table is a chunk of its own inside the material's chunk: a count followed by
    // that many object frames.
    a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0);
    a.WriteInt(texture_count);
    for (int i = 0; i < texture_count; ++i)
        WriteTextureFrame(a);
    a.EndWrite3dmChunk();
    // Later fields add up: minor 3 holds the library, the channel count and the two flags, whereas
    // minor 0 ends with the texture table.
    if (minor >= 1)
        a.WriteString(ON_wString(L"Lib"));
    if (minor >= 2)
        a.WriteInt(0); // material channels
    if (minor >= 3) {
        a.WriteBool(true);
        a.WriteBool(false);
    }
    a.EndWrite3dmChunk();
    return a.Bytes();
}

TEST(ONMaterialRecord, ReadsTheVersionTwoRecordOfVersionFourFiles)
{
    // Each minor version is read with and without textures, eight records in all, so the later
    // fields are also found after a table of a different length.
    for (int minor : {0, 1, 2, 3}) {
        for (int textures : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "minor " << minor << ", textures " << textures);
            ON_Material m;
            ASSERT_TRUE(ReadRecord(V4Record(minor, textures, ON_Color(14, 15, 16)), m));
            EXPECT_EQ(m.m_material_id, Sample().m_material_id);
            EXPECT_EQ(m.m_material_name, ON_wString(L"Ab"));
            EXPECT_EQ(m.m_transparent, ON_Color(14, 15, 16));
            // This layout does store the reflectivity, unlike version 1, where reading resets it
            // to 0.
            EXPECT_EQ(m.m_reflectivity, 0.25);
            EXPECT_EQ(m.m_shine, 64.0);
            // Minor 0 has no library field, so the name has to stay empty.
            EXPECT_EQ(m.m_flamingo_library, ON_wString(minor >= 1 ? L"Lib" : L""));
            // Checked before the loop, which would otherwise pass without looking at anything if
            // no texture had been read.
            ASSERT_EQ(m.m_textures.size(), static_cast<std::size_t>(textures));
            for (const ON_Texture& t : m.m_textures) {
                EXPECT_EQ(t.m_filename, ON_wString(L"wood.png"));
                EXPECT_EQ(t.m_mode, ON_Texture::decal_texture);
                EXPECT_EQ(t.m_type, ON_Texture::bitmap_texture);
                EXPECT_EQ(t.m_texture_id, SampleTexture().m_texture_id);
            }
        }
    }
}

TEST(ONMaterialRecord, OldGreyTransparentStandsForDiffuse)
{
    ON_Material m;
    ASSERT_TRUE(ReadRecord(V4Record(3, 0, ON_Color(128, 128, 128)), m));
    // The grey in the record gives way to the diffuse colour, alpha included: (10, 20, 30, 40).
    EXPECT_EQ(m.m_transparent, Sample().m_diffuse);
}

TEST(ONMaterialRecord, GreyTransparentIsKeptFromWritersAfterDecember2009)
{
    // The writer's version as the archive knows it (0: not known).
    const struct {
        unsigned int writer;
        bool keptGrey;
    } cases[] = {{0, false}, {200712190u, false}, {200912010u, true}, {300000000u, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        // The writer's version has to be set on the archive before the material is read, so the
        // record is wrapped in a chunk and opened by hand here.
        MemoryArchive r(ON::read, WrapInChunk(V4Record(3, 0, ON_Color(128, 128, 128))));
        r.SetArchiveOpenNURBSVersion(c.writer);
        unsigned int typecode = 0;
        int length = 0;
        // Opening the chunk moves the archive past the chunk header to the record's version byte,
        // where Read expects to start.
        ASSERT_TRUE(r.BeginRead3dmChunk(&typecode, &length));
        ON_Material m;
        ASSERT_TRUE(m.Read(r));
        // An unknown writer counts as an old one, so the row for 0 gives the diffuse colour, as
        // does the one for 200712190.
        EXPECT_EQ(m.m_transparent, c.keptGrey ? ON_Color(128, 128, 128) : Sample().m_diffuse);
    }
}

TEST(ONMaterialRecord, RoundTripsThroughWriteObject)
{
    ON_Material original = Sample();
    // The last character lies outside the basic plane and takes two UTF-16 units but a single
    // wchar_t where that type has 32 bits, so a count of characters cannot stand in for the stored
    // count.
    original.m_material_name = L"Gl\u00E4nzend \u65E5\U0001F600";
    original.m_flamingo_library = L"lib";
    original.m_reflectivity = 0.0; // not in the version 1 record
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteObject(original));
    MemoryArchive r(ON::read, a.Bytes());
    ON_Object* raw = nullptr;
    ASSERT_EQ(r.ReadObject(&raw), 1);
    // The caller owns the object ReadObject hands back, so it goes into a unique_ptr before the
    // checks that can leave the test.
    const std::unique_ptr<ON_Object> object(raw);
    const ON_Material* back = ON_Material::Cast(object.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_material_name, original.m_material_name);
    EXPECT_EQ(back->m_flamingo_library, original.m_flamingo_library);
    EXPECT_EQ(back->m_material_id, original.m_material_id);
    EXPECT_EQ(back->m_diffuse, original.m_diffuse);
    EXPECT_EQ(back->m_index_of_refraction, original.m_index_of_refraction);
}

// Version 4 records keep every texture; the version 1 record of older
// files has room for the first bitmap and bump textures only.
TEST(ONMaterialRecord, TexturesRoundTripAsFarAsTheRecordHoldsThem)
{
    ON_Material original = Sample();
    // Placed first in the list and neither bitmap nor bump, so a writer that filled the old slots
    // by position and not by type would store the wrong texture.
    ON_Texture alpha;
    alpha.m_filename = L"wood_alpha.png";
    alpha.m_type = ON_Texture::transparency_texture;
    alpha.m_bOn = false;
    alpha.m_texture_id = Id("1A2B3C4D-0000-4000-8000-000000000001");
    ON_Texture bitmap = SampleTexture();
    // Textures refer to each other by id, not by index, so the link can be checked after reading
    // without regard to position.
    bitmap.m_transparency_texture_id = alpha.m_texture_id;
    ON_Texture bump;
    bump.m_filename = L"bump.png";
    bump.m_type = ON_Texture::bump_texture;
    original.m_textures = {alpha, bitmap, bump};
    // 0 leaves the archive at its default version. Like 3 it gives the older record, and 4 gives
    // the one with the full texture list.
    for (const int version : {0, 3, 4}) {
        SCOPED_TRACE(version);
        MemoryArchive a(ON::write);
        if (version != 0) {
            ASSERT_TRUE(a.SetArchive3dmVersion(version));
        }
        ASSERT_TRUE(a.WriteObject(original));
        MemoryArchive r(ON::read, a.Bytes());
        if (version != 0) {
            // The reader is set to the same version as the writer before any object is read.
            ASSERT_TRUE(r.SetArchive3dmVersion(version));
        }
        ON_Object* raw = nullptr;
        ASSERT_EQ(r.ReadObject(&raw), 1);
        const std::unique_ptr<ON_Object> object(raw);
        const ON_Material* back = ON_Material::Cast(object.get());
        ASSERT_NE(back, nullptr);
        if (version == 4) {
            // Order is kept along with type, the off switch and the link between textures.
            ASSERT_EQ(back->m_textures.size(), 3u);
            EXPECT_EQ(back->m_textures[0].m_filename, ON_wString(L"wood_alpha.png"));
            EXPECT_FALSE(back->m_textures[0].m_bOn);
            EXPECT_EQ(back->m_textures[0].m_type, ON_Texture::transparency_texture);
            EXPECT_EQ(back->m_textures[1].m_transparency_texture_id, alpha.m_texture_id);
            EXPECT_EQ(back->m_textures[2].m_type, ON_Texture::bump_texture);
        } else {
            // The transparency texture has no slot and is lost. The bitmap moves from index 1 to 0
            // and the bump from 2 to 1.
            ASSERT_EQ(back->m_textures.size(), 2u);
            EXPECT_EQ(back->m_textures[0].m_filename, ON_wString(L"wood.png"));
            EXPECT_EQ(back->m_textures[0].m_type, ON_Texture::bitmap_texture);
            EXPECT_EQ(back->m_textures[0].m_mode, ON_Texture::decal_texture);
            EXPECT_EQ(back->m_textures[1].m_filename, ON_wString(L"bump.png"));
            EXPECT_EQ(back->m_textures[1].m_type, ON_Texture::bump_texture);
        }
    }
}

TEST(ONMaterialRecord, TruncatedAndDamagedRecordsAreRefused)
{
    const Bytes v3 = SampleV3Record();
    // Every proper prefix is tried, from no bytes at all to one byte short, so a cut inside any
    // field is covered.
    for (std::size_t n = 0; n < v3.size(); ++n) {
        ON_Material m;
        EXPECT_FALSE(ReadRecord(Bytes(v3.begin(), v3.begin() + n), m)) << n;
    }
    // One texture is included so that some cuts fall inside the nested table and the object frame,
    // not just between plain fields.
    const Bytes v4 = V4Record(3, 1, ON_Color(1, 1, 1));
    for (std::size_t n = 0; n < v4.size(); ++n) {
        ON_Material m;
        EXPECT_FALSE(ReadRecord(Bytes(v4.begin(), v4.begin() + n), m)) << n;
    }
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes major3 = v3;
    // Major 3 with the minor left at 1; the rest of the record is unchanged, so only the version
    // can cause the refusal.
    major3[0] = 0x31;
    Bytes long_name = v3;
    // The library name's count (after 125 bytes of fields) promises more
    // than the record holds.
    const std::uint32_t huge = 0x00FFFFFF;
    // Replaces the zero count of the empty library name with 16,777,215.
    std::memcpy(long_name.data() + 125, &huge, 4);
    // The texture frame ends right before the two closing CRCs; its class
    // uuid starts 16 bytes in and is checked by its CRC.
    Bytes damaged_texture = V4Record(0, 1, ON_Color(1, 1, 1));
    // Minor 0 puts nothing after the texture table, so counting back from the end works: 8 bytes
    // for the two CRCs, then the frame's size, then 16 forward to the uuid. Flipping one byte
    // there leaves the lengths right and the content wrong.
    damaged_texture[damaged_texture.size() - 8 - TextureFrameSize() + 16] ^= 0xFF;
    const Case cases[] = {
        {"major version 3", major3},
        {"library name longer than the record", long_name},
        {"texture frame damaged", damaged_texture},
    };
    for (const Case& k : cases) {
        ON_Material m;
        EXPECT_FALSE(ReadRecord(k.bytes, m)) << k.what;
    }
}

} // namespace

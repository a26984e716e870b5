/*
 * Exercises how an object goes into an archive and comes back as the same class. WriteObject wraps
 * an object's own Write output in nested chunks that carry its class uuid, the data and an end
 * mark; ReadObject looks the uuid up among the registered ON_ClassId records, creates an object
 * and lets its Read take the data. The tests tell the results apart by return code: 1 for a frame
 * that was read, 3 for a class with no record, 0 for a damaged frame. Hand-written byte arrays pin
 * the exact layout, and small test classes provide the objects. The last tests cover the class
 * records themselves and duplication through base types.
 */
#include "MemoryArchive.h"

#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_Surface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A small registered class whose data is a double and an int.
class ArchiveTestObject : public ON_Object {
    ON_OBJECT_DECLARE(ArchiveTestObject)

public:
    double m_radius = 0.0;
    int m_count = 0;

    bool Write(ON_BinaryArchive& archive) const override
    {
        // The order must match Read: 8 bytes of double, then 4 of int. With the 4-byte CRC that
        // makes the data chunk length of 16 in kFrameBytes.
        return archive.WriteDouble(m_radius) && archive.WriteInt(m_count);
    }
    bool Read(ON_BinaryArchive& archive) override
    {
        // Stops at the first failure, so a record too short for the double makes Read return
        // false. kShortDataFrame relies on this.
        return archive.ReadDouble(&m_radius) && archive.ReadInt(&m_count);
    }
};

// The uuid appears in the frames below with its first three fields in little-endian order and the
// last eight bytes as written: 1C2B3A49 becomes 49 3A 2B 1C, 5867 becomes 67 58, 4F76 becomes 76
// 4F. Changing it here means changing the frame arrays and their uuid CRCs too.
ON_OBJECT_IMPLEMENT(ArchiveTestObject, ON_Object, "1C2B3A49-5867-4F76-A594-B3C2D1E0F102")

// A concrete curve, to exercise the abstract bases.
class TestSegment : public ON_Curve {
    ON_OBJECT_DECLARE(TestSegment)

public:
    ON_3dPoint m_a, m_b;

    int Dimension() const override { return 3; }
    ON_BoundingBox BoundingBox() const override
    {
        ON_BoundingBox box;
        // False starts the box at m_a and true grows it to take in m_b, so the two calls can't be
        // swapped without swapping the flags.
        box.Set(m_a, false);
        box.Set(m_b, true);
        return box;
    }
    bool Transform(const ON_Xform& xform) override
    {
        m_a = xform * m_a;
        m_b = xform * m_b;
        return true;
    }
    // The segment from m_a to m_b over [0, 1]; the frame tests never
    // evaluate or reverse it.
    ON_Interval Domain() const override { return ON_Interval::ZeroToOne; }
    bool Reverse() override { return false; }
    bool Evaluate(double, int, int, double*, int, int*) const override { return false; }
    bool Write(ON_BinaryArchive& archive) const override { return archive.WritePoint(m_a) && archive.WritePoint(m_b); }
    bool Read(ON_BinaryArchive& archive) override { return archive.ReadPoint(m_a) && archive.ReadPoint(m_b); }
};

ON_OBJECT_IMPLEMENT(TestSegment, ON_Curve, "8E1B4D2A-3C5F-4A6B-9D7E-0F1A2B3C4D5E")

// A class whose record lives only as long as a test wants it to.
class TransientObject : public ON_Object {
public:
    // Points to a record owned by the test. It must be set before WriteObject asks for the class,
    // and cleared before the record is destroyed so that it doesn't dangle.
    static const ON_ClassId* s_class;
    const ON_ClassId* ClassId() const override { return s_class; }
    bool Write(ON_BinaryArchive& archive) const override { return archive.WriteInt(42); }

private:
    // This class does without the ON_OBJECT_DECLARE macro, which would tie it to a permanent
    // record, so it supplies ClassId and the copy by hand.
    ON_Object* Internal_DeepCopy() const override { return new TransientObject(*this); }
};
const ON_ClassId* TransientObject::s_class = nullptr;

// The frame openNURBS writes for ArchiveTestObject{2.5, 7}:
//   TCODE_OPENNURBS_CLASS, length 60
//     TCODE_OPENNURBS_CLASS_UUID, length 20: uuid, CRC 0x5E3E6D66
//     TCODE_OPENNURBS_CLASS_DATA, length 16: 2.5, 7, CRC 0x2560E489
//     TCODE_OPENNURBS_CLASS_END (short), value 0
const Bytes kFrameBytes = {
    0xFA, 0x7F, 0x02, 0x00, 0x3C, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x02, 0x00,
    0x14, 0x00, 0x00, 0x00, 0x49, 0x3A, 0x2B, 0x1C, 0x67, 0x58, 0x76, 0x4F,
    0xA5, 0x94, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1, 0x02, 0x66, 0x6D, 0x3E, 0x5E,
    0xFC, 0xFF, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x40, 0x07, 0x00, 0x00, 0x00, 0x89, 0xE4, 0x60, 0x25,
    0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00,
};
// The frame of a null object: just the nil uuid.
const Bytes kNilFrame = {
    0xFA, 0x7F, 0x02, 0x00, 0x1C, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x02, 0x00,
    0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x4B, 0xBB, 0xEC,
};

// ArchiveTestObject frames with a missing end mark, an unknown chunk where the
// end mark belongs, a user data chunk before the end mark, and the uuid of
// the abstract ON_Curve.
const Bytes kNoEndFrame = {
    0xFA, 0x7F, 0x02, 0x00, 0x34, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x02, 0x00,
    0x14, 0x00, 0x00, 0x00, 0x49, 0x3A, 0x2B, 0x1C, 0x67, 0x58, 0x76, 0x4F,
    0xA5, 0x94, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1, 0x02, 0x66, 0x6D, 0x3E, 0x5E,
    0xFC, 0xFF, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x40, 0x07, 0x00, 0x00, 0x00, 0x89, 0xE4, 0x60, 0x25,
};
// Differs from kFrameBytes in one byte: the last chunk's typecode starts with 0xFE instead of
// 0xFF. Lengths and CRCs still agree, so the refusal can come from nothing but the typecode.
const Bytes kStrangeChunkFrame = {
    0xFA, 0x7F, 0x02, 0x00, 0x3C, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x02, 0x00,
    0x14, 0x00, 0x00, 0x00, 0x49, 0x3A, 0x2B, 0x1C, 0x67, 0x58, 0x76, 0x4F,
    0xA5, 0x94, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1, 0x02, 0x66, 0x6D, 0x3E, 0x5E,
    0xFC, 0xFF, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x40, 0x07, 0x00, 0x00, 0x00, 0x89, 0xE4, 0x60, 0x25,
    0xFE, 0x7F, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00,
};
// The extra chunk has an 8-byte header and 3 bytes of content, so the outer length grows by 11,
// from 60 to 71 (0x47).
const Bytes kUserDataFrame = {
    0xFA, 0x7F, 0x02, 0x00, 0x47, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x02, 0x00,
    0x14, 0x00, 0x00, 0x00, 0x49, 0x3A, 0x2B, 0x1C, 0x67, 0x58, 0x76, 0x4F,
    0xA5, 0x94, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1, 0x02, 0x66, 0x6D, 0x3E, 0x5E,
    0xFC, 0xFF, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x40, 0x07, 0x00, 0x00, 0x00, 0x89, 0xE4, 0x60, 0x25,
    0xFD, 0x7F, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0xFF,
    0x7F, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00,
};
// The uuid CRC here belongs to the ON_Curve uuid, so the frame passes the checksum and fails
// because its class can't be created.
const Bytes kAbstractFrame = {
    0xFA, 0x7F, 0x02, 0x00, 0x3C, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x02, 0x00,
    0x14, 0x00, 0x00, 0x00, 0xD7, 0xD4, 0xD7, 0x4E, 0x47, 0xE9, 0xD3, 0x11,
    0xBF, 0xE5, 0x00, 0x10, 0x83, 0x01, 0x22, 0xF0, 0x3C, 0x48, 0xCB, 0x84,
    0xFC, 0xFF, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x40, 0x07, 0x00, 0x00, 0x00, 0x89, 0xE4, 0x60, 0x25,
    0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00,
};

// An ArchiveTestObject frame whose data holds only the int, too short for Read.
const Bytes kShortDataFrame = {
    0xFA, 0x7F, 0x02, 0x00, 0x34, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x02, 0x00,
    0x14, 0x00, 0x00, 0x00, 0x49, 0x3A, 0x2B, 0x1C, 0x67, 0x58, 0x76, 0x4F,
    0xA5, 0x94, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1, 0x02, 0x66, 0x6D, 0x3E, 0x5E,
    0xFC, 0xFF, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
    0xA5, 0xE7, 0x93, 0xBC, 0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00,
};

// Joins frames into one stream, in the order given, to check that a read stops exactly where the
// next frame begins.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Reads one object, checks the return code and hands ownership of the result to the caller. The
// pointer starts at a local object rather than null, so a ReadObject that leaves it alone is told
// apart from one that sets it to null.
std::unique_ptr<ON_Object> Read(MemoryArchive& archive, int expected_rc)
{
    ArchiveTestObject sentinel;
    ON_Object* raw = &sentinel; // ReadObject must overwrite it in every case
    EXPECT_EQ(archive.ReadObject(&raw), expected_rc);
    EXPECT_NE(raw, &sentinel);
    // The sentinel lives on the stack, so it must not reach the unique_ptr, which would delete it.
    return std::unique_ptr<ON_Object>(raw == &sentinel ? nullptr : raw);
}

TEST(ONObjectArchive, WriteObjectFramesTheDataAsOpenNurbsDoes)
{
    ArchiveTestObject object;
    object.m_radius = 2.5;
    object.m_count = 7;
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteObject(object));
    EXPECT_EQ(a.Bytes(), kFrameBytes);
    // The nested chunks of one object add up to a single flush, not one for each chunk.
    EXPECT_EQ(a.FlushCount(), 1);
}

TEST(ONObjectArchive, ReadObjectRecreatesTheRegisteredClass)
{
    MemoryArchive r(ON::read, kFrameBytes);
    const std::unique_ptr<ON_Object> object = Read(r, 1);
    const ArchiveTestObject* t = ArchiveTestObject::Cast(object.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_radius, 2.5);
    EXPECT_EQ(t->m_count, 7);
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONObjectArchive, CurvesRoundTripThroughTheirBases)
{
    TestSegment segment;
    segment.m_a = ON_3dPoint(1, 2, 3);
    segment.m_b = ON_3dPoint(-4, 5, 0);
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteObject(segment));
    // Two copies in a row show that the first read consumes its whole frame; otherwise the second
    // would start at the wrong byte.
    ASSERT_TRUE(a.WriteObject(segment));
    MemoryArchive r(ON::read, a.Bytes());
    for (int i = 0; i < 2; ++i) {
        const std::unique_ptr<ON_Object> object = Read(r, 1);
        const ON_Curve* curve = ON_Curve::Cast(object.get());
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->ObjectType(), ON::curve_object);
        // The ends are (1, 2, 3) and (-4, 5, 0), so the smallest coordinates come from both: -4
        // and 0 from m_b, 2 from m_a.
        EXPECT_EQ(curve->BoundingBox().m_min, ON_3dPoint(-4, 2, 0));
        EXPECT_EQ(ON_Surface::Cast(object.get()), nullptr);
    }
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONObjectArchive, UnknownClassIsSkippedWithCodeThree)
{
    MemoryArchive a(ON::write);
    {
        // The record has to exist while writing, since the frame takes its uuid from it. Its
        // destructor at the end of this block takes it out of the registry, which makes the class
        // unknown to the later read.
        const ON_ClassId transient("TransientObject", "ON_Object", nullptr, "0F0E0D0C-0B0A-0908-0706-050403020100");
        TransientObject::s_class = &transient;
        ASSERT_TRUE(a.WriteObject(TransientObject()));
        TransientObject::s_class = nullptr;
    } // the record is gone: the class is unknown from here on
    ArchiveTestObject after;
    after.m_count = 99;
    ASSERT_TRUE(a.WriteObject(after));

    MemoryArchive r(ON::read, a.Bytes());
    // Code 3 comes with a null object but is not a failure: the frame is well formed and is passed
    // over as a whole.
    EXPECT_EQ(Read(r, 3).get(), nullptr);
    const std::unique_ptr<ON_Object> next = Read(r, 1); // the reader stays in step
    ASSERT_NE(ArchiveTestObject::Cast(next.get()), nullptr);
    EXPECT_EQ(ArchiveTestObject::Cast(next.get())->m_count, 99);
}

TEST(ONObjectArchive, NilUuidIsANullObject)
{
    MemoryArchive r(ON::read, Cat({kNilFrame, kFrameBytes}));
    EXPECT_EQ(Read(r, 1).get(), nullptr);
    // The nil frame has neither a data chunk nor an end mark, so reading the second object proves
    // that the reader didn't look for them.
    EXPECT_NE(Read(r, 1).get(), nullptr);
}

TEST(ONObjectArchive, UserDataChunksAreSkipped)
{
    MemoryArchive r(ON::read, kUserDataFrame);
    const std::unique_ptr<ON_Object> object = Read(r, 1);
    ASSERT_NE(ArchiveTestObject::Cast(object.get()), nullptr);
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONObjectArchive, DamagedFramesFail)
{
    // Offsets into kFrameBytes: 0 to 7 outer header, 8 to 15 uuid chunk header, 16 to 31 uuid, 32
    // to 35 its CRC, 36 to 43 data header, 44 to 51 the double, 52 to 55 the int, 56 to 59 the
    // data CRC, 60 to 67 the end mark. Each copy below is damaged in one byte.
    Bytes bad_data = kFrameBytes;
    bad_data[48] ^= 0x01; // a data byte: the CRC no longer matches
    Bytes bad_uuid_crc = kFrameBytes;
    bad_uuid_crc[34] ^= 0x01;
    Bytes wrong_outer = kFrameBytes;
    wrong_outer[0] = 0xF9; // not TCODE_OPENNURBS_CLASS
    Bytes long_uuid_chunk = kFrameBytes;
    long_uuid_chunk[12] = 0x18; // the uuid chunk must be 20 bytes
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The truncated case and the one with no end mark both lack the last 8 bytes. The first still
    // claims an outer length of 60 and runs out of input; the second claims 52, so its length is
    // consistent and the end mark alone is missing.
    const Case cases[] = {
        {"data CRC", bad_data},
        {"uuid CRC", bad_uuid_crc},
        {"outer typecode", wrong_outer},
        {"uuid chunk length", long_uuid_chunk},
        {"truncated", Bytes(kFrameBytes.begin(), kFrameBytes.end() - 8)},
        {"no end mark", kNoEndFrame},
        {"unknown chunk instead of the end mark", kStrangeChunkFrame},
        {"abstract class", kAbstractFrame},
        {"data too short for the object", kShortDataFrame},
    };
    // A fresh archive for each case, so one failed read can't affect the next. The label in the
    // message tells which case broke.
    for (const Case& c : cases) {
        MemoryArchive r(ON::read, c.bytes);
        EXPECT_EQ(Read(r, 0).get(), nullptr) << c.what;
    }
    // The frame is intact, so the 0 here is due to the null output pointer alone.
    MemoryArchive r(ON::read, kFrameBytes);
    EXPECT_EQ(r.ReadObject(nullptr), 0);
}

TEST(ONObjectArchive, ObjectThatFailsToWriteStillClosesItsFrame)
{
    // Inherits the class record of ArchiveTestObject, so the frame can be started and the failure
    // comes from the data step.
    class Refuses : public ArchiveTestObject {
    public:
        bool Write(ON_BinaryArchive&) const override { return false; }
    };
    MemoryArchive a(ON::write);
    EXPECT_FALSE(a.WriteObject(Refuses()));
    // Closing a chunk fails when none is open, which shows that WriteObject closed its chunks even
    // though Write returned false.
    EXPECT_FALSE(a.EndWrite3dmChunk()); // no chunk left open
    // An archive opened for reading refuses to write.
    MemoryArchive reader(ON::read);
    EXPECT_FALSE(reader.WriteObject(ArchiveTestObject()));
}

TEST(ONClassId, RecordsAreFoundByUuidAndName)
{
    ON_UUID id;
    ASSERT_TRUE(ON_UuidFromString("1C2B3A49-5867-4F76-A594-B3C2D1E0F102", &id));
    // Compares addresses: both lookups must return the class's own static record, not an equal
    // copy.
    EXPECT_EQ(ON_ClassId::ClassId(id), &ArchiveTestObject::m_ArchiveTestObject_class_rtti);
    EXPECT_EQ(ON_ClassId::ClassId("ArchiveTestObject"), &ArchiveTestObject::m_ArchiveTestObject_class_rtti);
    EXPECT_STREQ(ArchiveTestObject().ClassId()->BaseClassName(), "ON_Object");
    EXPECT_EQ(ON_ClassId::ClassId("NoSuchClass"), nullptr);
    EXPECT_EQ(ON_ClassId::ClassId(ON_nil_uuid), nullptr);

    // openNURBS's own class ids of the bases.
    const struct {
        const char* name;
        const char* uuid;
    } bases[] = {{"ON_Object", "60B5DBBD-E660-11d3-BFE4-0010830122F0"},
                 {"ON_Geometry", "4ED7D4DA-E947-11d3-BFE5-0010830122F0"},
                 {"ON_Curve", "4ED7D4D7-E947-11d3-BFE5-0010830122F0"},
                 {"ON_Surface", "4ED7D4E1-E947-11d3-BFE5-0010830122F0"}};
    // The abstract bases have records too, so they can be looked up and cast to, but their Create
    // returns null. That is why kAbstractFrame can't be read.
    for (const auto& b : bases) {
        ASSERT_TRUE(ON_UuidFromString(b.uuid, &id));
        const ON_ClassId* record = ON_ClassId::ClassId(id);
        ASSERT_NE(record, nullptr) << b.name;
        EXPECT_STREQ(record->ClassName(), b.name);
        EXPECT_EQ(record->Create(), nullptr) << b.name; // abstract
    }
}

TEST(ONClassId, BadOrDuplicateUuidsAreProgrammingErrors)
{
    // The uuid is already taken by ArchiveTestObject. The name is new, so the uuid alone causes
    // the throw.
    EXPECT_THROW(ON_ClassId("Twin", "ON_Object", nullptr, "1C2B3A49-5867-4F76-A594-B3C2D1E0F102"), std::logic_error);
    EXPECT_THROW(ON_ClassId("Garbled", "ON_Object", nullptr, "not a uuid"), std::logic_error);
    EXPECT_THROW(ON_ClassId("Nil", "ON_Object", nullptr, "00000000-0000-0000-0000-000000000000"), std::logic_error);
    // The failed registrations left the original in place.
    EXPECT_STREQ(ON_ClassId::ClassId("ArchiveTestObject")->ClassName(), "ArchiveTestObject");
}

TEST(ONObject, DuplicateCopiesTheMostDerivedObject)
{
    TestSegment segment;
    segment.m_b = ON_3dPoint(7, 8, 9);
    // Going through the base reference shows that the copy is made by the real class: a copy cut
    // down to ON_Curve would fail the cast below.
    const ON_Curve& as_curve = segment;
    const std::unique_ptr<ON_Curve> copy(as_curve.DuplicateCurve());
    ASSERT_NE(TestSegment::Cast(copy.get()), nullptr);
    EXPECT_EQ(TestSegment::Cast(copy.get())->m_b, ON_3dPoint(7, 8, 9));
    EXPECT_NE(copy.get(), &segment);
    // The cast selects the ON_Object view, so this checks the same rule one base further up.
    const std::unique_ptr<ON_Object> object(static_cast<const ON_Object&>(segment).Duplicate());
    EXPECT_EQ(object->ClassId(), &TestSegment::m_TestSegment_class_rtti);
    EXPECT_EQ(ArchiveTestObject().ObjectType(), ON::unknown_object_type);
    EXPECT_TRUE(ArchiveTestObject().IsValid());
}

} // namespace

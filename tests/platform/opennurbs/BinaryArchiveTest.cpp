/*
 * Pins down the bytes an ON_BinaryArchive writes and the way it reads them back, with a
 * memory-backed archive in place of a real file. Many tests write a value, compare the result with
 * literal bytes, and then read from those literals, so a mistake shared by writer and reader
 * cannot cancel out. The chunk tests cover nesting: each opened chunk must be closed, innermost
 * first, and the open chunk limits what can be read. The later tests feed in damaged, truncated or
 * too deeply nested data and check that refusals leave the archive in a usable position.
 */
#include "MemoryArchive.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_CRC32.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Expected records, built from the format's rules (little-endian fields, CRC
// = zlib crc32 of the chunk's own data) independently of the code under test.

// The world XY plane moved to (1,2,3) (built from its frame, so that every
// zero is +0): origin, x, y, z axes, equation (0,0,1,-3).
const Bytes kPlaneBytes = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xC0,
};

// ON_Arc of the circle above with radius 2, angles [0, pi/2]: the plane, the
// radius, the legacy points at angles 0, pi/2 and pi, then the interval.
const Bytes kArcBytes = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xC0, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x08, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0xF9, 0x3F,
};

// Rows {1,2,3,4}, {5,6,7,8}, {9,10,11,12}, {13,14,15,16.5}.
const Bytes kXformBytes = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x14, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x26, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x2C, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2E, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x30, 0x40,
};

// TCODE_ANONYMOUS_CHUNK holding int 0x01020304 and short 0x0506, CRC 0xE00868D0.
const Bytes kCrcChunkBytes = {
    0x00, 0x80, 0x00, 0x40, 0x0A, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01,
    0x06, 0x05, 0xD0, 0x68, 0x08, 0xE0,
};

// An anonymous chunk holding byte AA, an anonymous chunk holding BB, byte CC.
// The outer CRC covers only AA CC (0x87E3C807); the inner one covers BB.
const Bytes kNestedBytes = {
    0x00, 0x80, 0x00, 0x40, 0x13, 0x00, 0x00, 0x00, 0xAA, 0x00, 0x80, 0x00,
    0x40, 0x05, 0x00, 0x00, 0x00, 0xBB, 0x89, 0x85, 0xB1, 0x8E, 0xCC, 0x07,
    0xC8, 0xE3, 0x87,
};
// Shifting takes the bytes from low to high whatever the byte order of the machine. For example
// 0x80027FFF becomes FF 7F 02 80.
Bytes Le32(std::uint32_t v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// Joins the parts in the order given, so a chunk can be spelled out as typecode, length, body.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Nested long chunks without CRC, depth levels deep, the innermost empty.
Bytes NestedChunks(int depth)
{
    // Built from the inside out: each pass puts an 8 byte header in front of what exists so far,
    // with the present size as its length. For depth 2 the inner chunk has length 0, the outer one
    // length 8, and the result is 16 bytes.
    Bytes b;
    for (int i = 0; i < depth; ++i)
        b = Cat({Le32(TCODE_OPENNURBS_CLASS_USERDATA), Le32(static_cast<std::uint32_t>(b.size())), b});
    return b;
}

TEST(ONCRC32, IsZlibCrc32)
{
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. The first argument
    // is the running CRC, which is what allows data to be fed in pieces.
    EXPECT_EQ(ON_CRC32(0, 9, "123456789"), 0xCBF43926u);
    // Feeding in pieces gives the same answer.
    EXPECT_EQ(ON_CRC32(ON_CRC32(0, 4, "1234"), 5, "56789"), 0xCBF43926u);
    // With no data the running value comes back unchanged, and the null pointer is acceptable.
    EXPECT_EQ(ON_CRC32(77, 0, nullptr), 77u);
}

TEST(ONBinaryArchive, ScalarsAreWrittenLittleEndian)
{
    MemoryArchive a(ON::write);
    EXPECT_EQ(a.Archive3dmVersion(), 0);
    ASSERT_TRUE(a.WriteBool(true));
    ASSERT_TRUE(a.WriteBool(false));
    ASSERT_TRUE(a.WriteChar('A'));
    ASSERT_TRUE(a.WriteShort(static_cast<short>(0x1234)));
    ASSERT_TRUE(a.WriteInt(-2));
    ASSERT_TRUE(a.WriteInt(0x01020304u));
    const ON__INT64 big = 0x0102030405060708LL;
    ASSERT_TRUE(a.WriteInt64(1, &big));
    ASSERT_TRUE(a.WriteFloat(1.0f));
    ASSERT_TRUE(a.WriteDouble(1.5));
    // The fields follow each other without padding: 1 + 1 + 1 + 2 + 4 + 4 + 8 + 4 + 8 = 33 bytes.
    // The -2 appears as FE FF FF FF, its two's complement form.
    const Bytes expected = {
        0x01, 0x00, 0x41, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,
    };
    EXPECT_EQ(a.Bytes(), expected);

    MemoryArchive r(ON::read, expected);
    // The starting values differ from the expected ones, so a read that reports success without
    // storing anything is caught.
    bool b1 = false, b2 = true;
    char c = 0;
    short s = 0;
    int i = 0;
    unsigned int u = 0;
    ON__INT64 big_back = 0;
    float f = 0;
    double d = 0;
    // The && chain fixes the order of the reads, which must repeat the order of the writes because
    // the stream holds no type marks.
    ASSERT_TRUE(r.ReadBool(&b1) && r.ReadBool(&b2) && r.ReadChar(&c) && r.ReadShort(&s) && r.ReadInt(&i) &&
                r.ReadInt(&u) && r.ReadInt64(1, &big_back) && r.ReadFloat(&f) && r.ReadDouble(&d));
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(big_back, big);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONBinaryArchive, ColorIsItsFourPackedBytes)
{
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteColor(ON_Color(0x12, 0x34, 0x56, 0x78)));
    // The bytes stay in the order red, green, blue, alpha; a colour is not turned round as a
    // little-endian integer of value 0x12345678 would be.
    EXPECT_EQ(a.Bytes(), (Bytes{0x12, 0x34, 0x56, 0x78}));
    MemoryArchive r(ON::read, a.Bytes());
    ON_Color c;
    ASSERT_TRUE(r.ReadColor(c));
    EXPECT_EQ(c.Red(), 0x12);
    EXPECT_EQ(c.Alpha(), 0x78);
}

TEST(ONBinaryArchive, TwoDimensionalPointIsTwoDoubles)
{
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WritePoint(ON_2dPoint(1.5, -2.25)));
    // As a double, 1.5 is 0x3FF8000000000000 and -2.25 is 0xC002000000000000, so the significant
    // bytes come last in each group of eight.
    const Bytes expected = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0x02, 0xC0};
    EXPECT_EQ(a.Bytes(), expected);
    MemoryArchive r(ON::read, expected);
    ON_2dPoint p;
    ASSERT_TRUE(r.ReadPoint(p));
    EXPECT_EQ(p, ON_2dPoint(1.5, -2.25));
}

TEST(ONBinaryArchive, PlaneIsOriginAxesThenEquation)
{
    const ON_Plane plane(ON_3dPoint(1, 2, 3), ON_3dVector::XAxis, ON_3dVector::YAxis);
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WritePlane(plane));
    EXPECT_EQ(a.Bytes(), kPlaneBytes);
    MemoryArchive r(ON::read, kPlaneBytes);
    // The target starts as a different plane, so the comparisons pass only if the read replaces
    // its contents.
    ON_Plane back(ON_3dPoint(9, 9, 9), ON_3dVector::XAxis);
    ASSERT_TRUE(r.ReadPlane(back));
    EXPECT_EQ(back, plane);
    // The equation is stored beside the origin and axes although it follows from them, here with
    // -3 as its last term, so it is compared on its own.
    EXPECT_EQ(back.plane_equation, plane.plane_equation);
}

TEST(ONBinaryArchive, ArcIsCircleWithLegacyPointsThenAngles)
{
    const ON_Plane plane(ON_3dPoint(1, 2, 3), ON_3dVector::XAxis, ON_3dVector::YAxis);
    const ON_Arc arc(ON_Circle(plane, 2.0), ON_Interval(0.0, 0.5 * ON_PI));
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteArc(arc));
    // The comparison is exact to the last bit of the computed legacy points. In floating point
    // cos(pi/2) is about 6e-17, so the x of the second point is 1.0000000000000002 rather than 1,
    // and the y of the third is likewise one step above 2. Computing these points by another
    // formula can break the match even if the geometry is right.
    EXPECT_EQ(a.Bytes(), kArcBytes);
    MemoryArchive r(ON::read, kArcBytes);
    ON_Arc back;
    ASSERT_TRUE(r.ReadArc(back));
    EXPECT_EQ(back.plane, arc.plane);
    EXPECT_EQ(back.radius, 2.0);
    EXPECT_EQ(back.m_angle, arc.m_angle);
    EXPECT_TRUE(r.AtEnd()); // the legacy points were consumed
}

TEST(ONBinaryArchive, XformIsSixteenDoublesRowByRow)
{
    // All sixteen entries differ, so a transposed matrix would show at once: the second double
    // would be 5 instead of 2.
    const double m[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16.5}};
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteXform(ON_Xform(m)));
    EXPECT_EQ(a.Bytes(), kXformBytes);
    MemoryArchive r(ON::read, kXformBytes);
    ON_Xform back;
    ASSERT_TRUE(r.ReadXform(back));
    EXPECT_EQ(back, ON_Xform(m));
}

TEST(ONBinaryArchive, UuidIsWrittenFieldByField)
{
    ON_UUID id;
    ASSERT_TRUE(ON_UuidFromString("{1C2B3A49-5867-4F76-a594-b3c2d1e0f102}", &id));
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteUuid(id));
    // The first three groups are integers and are written low byte first: 1C2B3A49 becomes 49 3A
    // 2B 1C, 5867 becomes 67 58. The last eight bytes keep the order of the text.
    const Bytes expected = {0x49, 0x3A, 0x2B, 0x1C, 0x67, 0x58, 0x76, 0x4F,
                            0xA5, 0x94, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1, 0x02};
    EXPECT_EQ(a.Bytes(), expected);
    MemoryArchive r(ON::read, expected);
    ON_UUID back;
    ASSERT_TRUE(r.ReadUuid(back));
    EXPECT_EQ(back, id);
    ON_UUID bad;
    // Three ways to be malformed: two digits short, a wrong character where the first hyphen
    // belongs, and a G that is not a hexadecimal digit. Afterwards the id must be nil, not partly
    // filled in.
    EXPECT_FALSE(ON_UuidFromString("1C2B3A49-5867-4F76-A594-B3C2D1E0F1", &bad));
    EXPECT_FALSE(ON_UuidFromString("1C2B3A49x5867-4F76-A594-B3C2D1E0F102", &bad));
    EXPECT_FALSE(ON_UuidFromString("1C2B3A49-5867-4F76-A594-B3C2D1E0F1G2", &bad));
    EXPECT_TRUE(ON_UuidIsNil(bad));
}

TEST(ONBinaryArchive, GeometryReadsBackUnchanged)
{
    const ON_3dPoint p3(1, -2, 3.5);
    const ON_4dPoint p4(1, 2, 3, 0.5);
    const ON_2dVector v2(-1, 0.25);
    // The value 1e-300 would become zero if it passed through a float on the way.
    const ON_3dVector v3(0, 1e-300, -7);
    const ON_Interval interval(-1.5, 8);
    const ON_BoundingBox box(ON_3dPoint(-1, -2, -3), ON_3dPoint(4, 5, 6));
    const ON_Line line(ON_3dPoint(1, 1, 1), ON_3dPoint(2, 3, 4));
    const ON_Circle circle(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 0)), 4.0);
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WritePoint(p3) && a.WritePoint(p4) && a.WriteVector(v2) && a.WriteVector(v3) &&
                a.WriteInterval(interval) && a.WriteBoundingBox(box) && a.WriteLine(line) && a.WriteCircle(circle));
    // Each term is the size of one object in writing order. The circle takes 208 bytes: 16 doubles
    // for the plane, one for the radius and nine for the three legacy points.
    EXPECT_EQ(a.Bytes().size(), std::size_t(24 + 32 + 16 + 24 + 16 + 48 + 48 + 208));

    MemoryArchive r(ON::read, a.Bytes());
    ON_3dPoint p3b;
    ON_4dPoint p4b;
    ON_2dVector v2b;
    ON_3dVector v3b;
    ON_Interval ib;
    ON_BoundingBox bb;
    ON_Line lb;
    ON_Circle cb;
    ASSERT_TRUE(r.ReadPoint(p3b) && r.ReadPoint(p4b) && r.ReadVector(v2b) && r.ReadVector(v3b) &&
                r.ReadInterval(ib) && r.ReadBoundingBox(bb) && r.ReadLine(lb) && r.ReadCircle(cb));
    // Exact equality is right here, even for the circle's computed axes, because doubles are
    // stored bit for bit with no rounding.
    EXPECT_EQ(p3b, p3);
    EXPECT_EQ(p4b, p4);
    EXPECT_EQ(v2b, v2);
    EXPECT_EQ(v3b, v3);
    EXPECT_EQ(ib, interval);
    EXPECT_EQ(bb.m_min, box.m_min);
    EXPECT_EQ(bb.m_max, box.m_max);
    EXPECT_EQ(lb.from, line.from);
    EXPECT_EQ(lb.to, line.to);
    EXPECT_EQ(cb.plane, circle.plane);
    EXPECT_EQ(cb.radius, circle.radius);
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONBinaryArchive, ModeDecidesWhetherReadingOrWritingIsAllowed)
{
    MemoryArchive reader(ON::read, Bytes{1, 2, 3, 4});
    EXPECT_TRUE(reader.ReadMode());
    EXPECT_FALSE(reader.WriteMode());
    // There are bytes in the store, so the refusal comes from the mode and not from running out of
    // data. Opening a chunk is bound by the same rule as plain values.
    EXPECT_FALSE(reader.WriteInt(5));
    EXPECT_FALSE(reader.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    MemoryArchive writer(ON::write);
    int i = 0;
    EXPECT_FALSE(writer.ReadInt(&i));
    unsigned int t = 0;
    int v = 0;
    EXPECT_FALSE(writer.BeginRead3dmChunk(&t, &v));
    MemoryArchive both(ON::readwrite);
    EXPECT_TRUE(both.ReadMode() && both.WriteMode());
    EXPECT_TRUE(MemoryArchive(ON::read3dm).ReadMode());
    EXPECT_TRUE(MemoryArchive(ON::write3dm).WriteMode());
    EXPECT_FALSE(MemoryArchive(ON::unknown_archive_mode).ReadMode());
    // The numbers are pinned as well as the behaviour, so renumbering the enum fails here.
    EXPECT_EQ(ON::read3dm, 5u);
    EXPECT_EQ(ON::write3dm, 6u);
}

TEST(ONBinaryArchive, ReadingPastTheEndFails)
{
    MemoryArchive r(ON::read, Bytes{1, 2, 3});
    int i = 0;
    EXPECT_FALSE(r.ReadInt(&i));
    double d[2];
    // Fifteen bytes are one short of two doubles, so the request fails as a whole.
    MemoryArchive r2(ON::read, Bytes(15, 0));
    EXPECT_FALSE(r2.ReadDouble(2, d));
    // With a 64 bit size_t this is about 2^62 elements, and eight bytes for each no longer fits in
    // the type. The buffer has room for two doubles only, so the refusal has to come before
    // anything is copied.
    std::size_t huge = static_cast<std::size_t>(-1) / 4;
    EXPECT_FALSE(r2.ReadDouble(huge, d)); // byte count would overflow: refused before any read
}

TEST(ONBinaryArchive, ShortChunkIsTypecodeAndValueOnly)
{
    MemoryArchive a(ON::write);
    // The value takes the place of the length in the header, so the chunk is 8 bytes in all. It
    // still counts as open until EndWrite3dmChunk is called.
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, -5));
    EXPECT_FALSE(a.WriteInt(1)); // a short chunk has no data
    ASSERT_TRUE(a.EndWrite3dmChunk());
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_RGB, static_cast<int>(0xFFFFFFFFu)));
    ASSERT_TRUE(a.EndWrite3dmChunk());
    EXPECT_EQ(a.Bytes(), Cat({Le32(0x80027FFFu), Le32(0xFFFFFFFBu), Le32(0x80400001u), Le32(0xFFFFFFFFu)}));

    MemoryArchive r(ON::read, a.Bytes());
    unsigned int t = 0;
    ON__INT64 big = 0;
    // Both values are stored in 32 bits, and the typecode decides how they widen to 64: 0xFFFFFFFB
    // comes back as -5 here, while 0xFFFFFFFF under TCODE_RGB comes back as 4294967295.
    ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &big));
    EXPECT_EQ(t, TCODE_OPENNURBS_CLASS_END);
    EXPECT_EQ(big, -5); // signed value
    char c = 0;
    EXPECT_FALSE(r.ReadChar(&c)); // nothing to read inside a short chunk
    ASSERT_TRUE(r.EndRead3dmChunk());
    ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &big));
    EXPECT_EQ(t, TCODE_RGB);
    EXPECT_EQ(big, 0xFFFFFFFFLL); // colour values are unsigned
    ASSERT_TRUE(r.EndRead3dmChunk());
    MemoryArchive r2(ON::read, a.Bytes());
    int v = 0;
    ASSERT_TRUE(r2.BeginRead3dmChunk(&t, &v));
    EXPECT_EQ(v, -5);
    ASSERT_TRUE(r2.EndRead3dmChunk());
}

TEST(ONBinaryArchive, LongChunkLengthIsPatchedOnClose)
{
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 0));
    ASSERT_TRUE(a.WriteInt(7));
    ASSERT_TRUE(a.WriteShort(static_cast<short>(1)));
    EXPECT_EQ(a.FlushCount(), 0);
    ASSERT_TRUE(a.EndWrite3dmChunk());
    EXPECT_EQ(a.FlushCount(), 1); // the outermost chunk is complete
    // The length is 6, the int and the short; the 8 header bytes are not counted, and this
    // typecode carries no CRC.
    EXPECT_EQ(a.Bytes(), Cat({Le32(0x00027FFAu), Le32(6), Le32(7), Bytes{1, 0}}));
    // Patching the length means going back to the header, so the position must return to the end
    // or the next write would overwrite finished data.
    EXPECT_EQ(a.CurrentPosition(), a.Bytes().size());
    EXPECT_FALSE(a.EndWrite3dmChunk()); // nothing open
}

TEST(ONBinaryArchive, CrcChunkEndsWithCrc32OfItsData)
{
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    ASSERT_TRUE(a.WriteInt(0x01020304));
    ASSERT_TRUE(a.WriteShort(static_cast<short>(0x0506)));
    ASSERT_TRUE(a.EndWrite3dmChunk());
    // The stored length is 10: six bytes of data plus the four of the CRC, which stands last in
    // little-endian order.
    EXPECT_EQ(a.Bytes(), kCrcChunkBytes);
}

TEST(ONBinaryArchive, ParentCrcLeavesOutNestedChunks)
{
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    ASSERT_TRUE(a.WriteChar(static_cast<unsigned char>(0xAA)));
    // While this chunk is open its header and contents must stay out of the outer CRC, which
    // resumes with CC. The outer length does include it: 1 + 13 + 1 + 4 = 19.
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0));
    ASSERT_TRUE(a.WriteChar(static_cast<unsigned char>(0xBB)));
    ASSERT_TRUE(a.EndWrite3dmChunk());
    EXPECT_EQ(a.FlushCount(), 0); // still inside the outer chunk
    ASSERT_TRUE(a.WriteChar(static_cast<unsigned char>(0xCC)));
    ASSERT_TRUE(a.EndWrite3dmChunk());
    EXPECT_EQ(a.Bytes(), kNestedBytes);
}

TEST(ONBinaryArchive, NestedChunksReadBackWithCrcsChecked)
{
    MemoryArchive r(ON::read, kNestedBytes);
    unsigned int t = 0;
    ON__INT64 length = 0;
    unsigned char c = 0;
    ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &length));
    EXPECT_EQ(t, TCODE_ANONYMOUS_CHUNK);
    EXPECT_EQ(length, 19);
    ASSERT_TRUE(r.ReadChar(&c));
    EXPECT_EQ(c, 0xAA);
    ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &length));
    // One data byte plus four CRC bytes.
    EXPECT_EQ(length, 5);
    ASSERT_TRUE(r.ReadChar(&c));
    EXPECT_EQ(c, 0xBB);
    EXPECT_FALSE(r.ReadChar(&c)); // the CRC is not data
    // Closing checks the stored CRC and moves past it, which puts the outer chunk back in charge
    // with CC as its next byte.
    EXPECT_TRUE(r.EndRead3dmChunk());
    ASSERT_TRUE(r.ReadChar(&c));
    EXPECT_EQ(c, 0xCC);
    EXPECT_TRUE(r.EndRead3dmChunk());
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONBinaryArchive, CorruptBytesFailTheCrc)
{
    struct Case {
        std::size_t index;
        const char* what;
    };
    // The header fills bytes 0 to 7, the data 8 to 13 and the CRC 14 to 17, so one case damages
    // the data and the other the checksum. A single flipped bit is enough.
    for (const Case c : {Case{9, "data byte"}, Case{15, "stored crc"}}) {
        Bytes bad = kCrcChunkBytes;
        bad[c.index] ^= 0x10;
        MemoryArchive r(ON::read, bad);
        unsigned int t = 0;
        ON__INT64 length = 0;
        int i = 0;
        short s = 0;
        ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &length)) << c.what;
        // The damage does not show while reading; it is reported when the chunk is closed. Even
        // then the position moves to the end of the chunk, so a caller can carry on with what
        // follows.
        ASSERT_TRUE(r.ReadInt(&i) && r.ReadShort(&s)) << c.what;
        EXPECT_FALSE(r.EndRead3dmChunk()) << c.what;
        EXPECT_EQ(r.CurrentPosition(), bad.size()) << c.what;
    }
}

TEST(ONBinaryArchive, PartlyReadChunkIsSkippedToItsEnd)
{
    // The extra byte after the chunk shows where reading goes on. Two data bytes and the CRC are
    // left unread, and closing must step over all six.
    MemoryArchive r(ON::read, Cat({kCrcChunkBytes, Bytes{0x42}}));
    unsigned int t = 0;
    ON__INT64 length = 0;
    int i = 0;
    ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &length));
    ASSERT_TRUE(r.ReadInt(&i));
    EXPECT_TRUE(r.EndRead3dmChunk());
    EXPECT_EQ(r.CurrentPosition(), kCrcChunkBytes.size());
    unsigned char next = 0;
    ASSERT_TRUE(r.ReadChar(&next));
    EXPECT_EQ(next, 0x42);
}

TEST(ONBinaryArchive, ReadsStayInsideTheOpenChunk)
{
    MemoryArchive r(ON::read, kCrcChunkBytes);
    unsigned int t = 0;
    ON__INT64 length = 0;
    ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &length));
    double d = 0;
    EXPECT_FALSE(r.ReadDouble(&d)); // 8 bytes asked, 6 bytes of data
    EXPECT_EQ(r.CurrentPosition(), 8u); // refused before reading
    unsigned char data[6];
    // The refused read used up nothing, so all six data bytes are still available and the CRC
    // still matches on close.
    ASSERT_TRUE(r.ReadChar(6, data));
    unsigned char c = 0;
    EXPECT_FALSE(r.ReadChar(&c));
    EXPECT_TRUE(r.EndRead3dmChunk());
}

TEST(ONBinaryArchive, MalformedChunksAreRejectedAndNothingIsOpened)
{
    Bytes child_too_long = kNestedBytes;
    // Byte 13 is the low byte of the inner length, after the outer header, AA and the inner
    // typecode. It now claims 32 bytes where only 10 are left in the outer chunk.
    child_too_long[13] = 0x20; // inner length beyond the outer chunk
    struct Case {
        const char* what;
        Bytes bytes;
        int good_levels; // chunks that open before the bad one
    };
    // Each case breaks one rule. In the first, the header promises 10 bytes and 8 remain; in the
    // third, a length of 2 cannot hold the 4 byte CRC its typecode calls for.
    const Case cases[] = {
        {"outer length past the end of the store", Bytes(kCrcChunkBytes.begin(), kCrcChunkBytes.end() - 2), 0},
        {"inner chunk longer than its parent", child_too_long, 1},
        {"CRC chunk too short for its CRC", Cat({Le32(TCODE_ANONYMOUS_CHUNK), Le32(2), Bytes{0, 0}}), 0},
        {"typecode zero", Cat({Le32(0), Le32(0)}), 0},
        {"empty store", Bytes{}, 0},
        {"header cut short", Bytes{0x00, 0x80, 0x00, 0x40, 0x05}, 0},
    };
    for (const Case& c : cases) {
        MemoryArchive r(ON::read, c.bytes);
        unsigned int t = 0;
        ON__INT64 length = 0;
        // Opens the sound outer chunk and reads its AA byte, which brings the position to the
        // damaged inner header.
        for (int level = 0; level < c.good_levels; ++level) {
            ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &length)) << c.what;
            unsigned char skip = 0;
            ASSERT_TRUE(r.ReadChar(&skip)) << c.what;
        }
        const std::size_t before = r.CurrentPosition();
        EXPECT_FALSE(r.BeginRead3dmBigChunk(&t, &length)) << c.what;
        // In the nested case t still held the outer typecode, so a failed open has to clear it.
        EXPECT_EQ(t, 0u) << c.what;
        EXPECT_EQ(r.CurrentPosition(), before) << c.what; // left where the chunk began
        // A refused child leaves its parent open and able to close normally. One more close must
        // then fail, which shows the bad chunk was not counted as open.
        for (int level = 0; level < c.good_levels; ++level)
            EXPECT_TRUE(r.EndRead3dmChunk()) << c.what;
        EXPECT_FALSE(r.EndRead3dmChunk()) << c.what; // nothing else is open
    }
}

TEST(ONBinaryArchive, NestingDepthIsBounded)
{
    const int limit = ON_BinaryArchive::kMaxChunkDepth;
    // One level more than allowed, so the chunk refused is the innermost, empty one.
    MemoryArchive r(ON::read, NestedChunks(limit + 1));
    unsigned int t = 0;
    ON__INT64 length = 0;
    for (int i = 0; i < limit; ++i)
        ASSERT_TRUE(r.BeginRead3dmBigChunk(&t, &length)) << "level " << i;
    EXPECT_FALSE(r.BeginRead3dmBigChunk(&t, &length));
    // Closing the deepest open chunk skips the 8 header bytes of the one that was refused, and
    // after the outermost close nothing is left in the store.
    for (int i = 0; i < limit; ++i)
        ASSERT_TRUE(r.EndRead3dmChunk()) << "level " << i;
    EXPECT_TRUE(r.AtEnd());
}

} // namespace

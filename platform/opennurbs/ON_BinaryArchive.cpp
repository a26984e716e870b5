/*
 * Turns typed values, strings, objects and compressed buffers into the bytes of a chunked 3dm
 * archive and back, on top of a byte store that offers reads, writes and relative seeks. Typed
 * calls pass through the little-endian helpers or straight to WriteRaw and ReadRaw, which check
 * the mode, the chunk limits and the running CRC. Open chunks form the stack m_chunks: a
 * successful Begin call pushes and must be matched by the End call, innermost first. The CRC flag
 * m_do_chunk_crc is switched off around headers and probes, then derived again from the top of the
 * stack. Object frames and compressed buffers are built from these same chunks.
 */
#include "platform/opennurbs/ON_BinaryArchive.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_CRC32.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/opennurbs/ON_wString.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

static_assert(sizeof(short) == 2 && sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8,
              "the archive format needs 16-bit short, 32-bit int and float, 64-bit double");

namespace {

// Width of the length field in a long chunk's header. EndWrite3dmChunk steps back over the data
// plus this many bytes to fill the length in.
constexpr std::size_t kSizeofChunkLength = 4; // 3dm versions below 50
// A chunk's CRC follows its data. It is counted in the stored length but lies beyond data_end.
constexpr std::size_t kSizeofCrc = 4;

// Picks the short chunks whose 32-bit value is widened without sign. A stored 0xFFFFFFFF becomes
// 4294967295 for these typecodes and -1 for other short chunks.
bool IsUnsignedShortChunk(ON__UINT32 typecode)
{
    return typecode == TCODE_RGB || typecode == TCODE_RGBDISPLAY || typecode == TCODE_PROPERTIES_OPENNURBS_VERSION ||
           typecode == TCODE_OBJECT_RECORD_TYPE;
}

// Turns one N-byte value around in place; needed where the host is not little-endian.
template <std::size_t N> void ReverseBytes(unsigned char* p)
{
    std::reverse(p, p + N);
}

} // namespace

ON_BinaryArchive::ON_BinaryArchive(ON::archive_mode mode) : m_mode(mode) {}

ON_BinaryArchive::~ON_BinaryArchive() = default;

// readwrite satisfies both this test and WriteMode; a mode listed in neither makes raw reads and
// writes fail.
bool ON_BinaryArchive::ReadMode() const
{
    return m_mode == ON::read || m_mode == ON::readwrite || m_mode == ON::read3dm;
}

bool ON_BinaryArchive::WriteMode() const
{
    return m_mode == ON::write || m_mode == ON::readwrite || m_mode == ON::write3dm;
}

// ------------------------------------------------------------- raw bytes

bool ON_BinaryArchive::WriteRaw(std::size_t count, const void* p)
{
    if (!WriteMode())
        return false;
    // Zero bytes succeed before the pointer is looked at, so a null p is fine for an empty array.
    if (count == 0)
        return true;
    if (!p)
        return false;
    // A short chunk carries its payload in the header; data after it would
    // be read as the next chunk.
    if (!m_chunks.empty() && !m_chunks.back().is_long)
        return false;
    if (Write(count, p) != count)
        return false;
    // The CRC goes to the innermost chunk alone, so a parent's CRC covers the bytes written
    // directly into it and not those of its child chunks. It is taken over the bytes in file
    // order, after any swapping.
    if (m_do_chunk_crc && !m_chunks.empty())
        m_chunks.back().crc = ON_CRC32(m_chunks.back().crc, count, p);
    return true;
}

// Reads exactly count bytes or fails. With bounded set, the read must stay inside the data of the
// innermost chunk; the stored CRC and the probe in StoreHolds lie outside that rule and pass
// false.
bool ON_BinaryArchive::ReadRaw(std::size_t count, void* p, bool bounded)
{
    if (!ReadMode())
        return false;
    if (count == 0)
        return true;
    if (!p)
        return false;
    if (bounded && !m_chunks.empty()) {
        const Chunk& c = m_chunks.back();
        const std::size_t pos = CurrentPosition();
        // The position is checked first, so data_end - pos cannot wrap, and comparing count with
        // the remainder avoids an overflowing pos + count. A short chunk has data_end equal to
        // start, so a bounded read in it fails.
        if (pos < c.start || pos > c.data_end || count > c.data_end - pos)
            return false;
    }
    if (Read(count, p) != count)
        return false;
    if (m_do_chunk_crc && !m_chunks.empty())
        m_chunks.back().crc = ON_CRC32(m_chunks.back().crc, count, p);
    return true;
}

// Moves the store by a signed 64-bit distance. A failure part way leaves the steps already made in
// place.
bool ON_BinaryArchive::Seek(ON__INT64 delta)
{
    // The store seeks by int; move in steps that fit.
    constexpr ON__INT64 kStep = 0x7FFFFFF0;
    while (delta != 0) {
        // A delta of 3000000000 becomes one step of 2147483632 and one of 852516368; negative
        // distances are cut the same way.
        const ON__INT64 step = std::clamp(delta, -kStep, kStep);
        if (!SeekFromCurrentPosition(static_cast<int>(step)))
            return false;
        delta -= step;
    }
    return true;
}

// All multi-byte numbers are written through here, low byte first, whatever the host's order. An
// empty array succeeds in a writing mode even with a null pointer.
template <class T> bool ON_BinaryArchive::WriteLittleEndian(std::size_t count, const T* p)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (count == 0)
        return WriteMode();
    // Keeps count * sizeof(T) below from wrapping to a small size.
    if (!p || count > SIZE_MAX / sizeof(T))
        return false;
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        return WriteRaw(count * sizeof(T), p);
    } else {
        // The caller's data is const, so the bytes are swapped in a local copy, at most 64
        // elements at a time, which needs no heap memory.
        unsigned char buffer[64 * sizeof(T)];
        while (count > 0) {
            const std::size_t n = std::min<std::size_t>(count, 64);
            std::memcpy(buffer, p, n * sizeof(T));
            for (std::size_t i = 0; i < n; ++i)
                ReverseBytes<sizeof(T)>(buffer + i * sizeof(T));
            if (!WriteRaw(n * sizeof(T), buffer))
                return false;
            p += n;
            count -= n;
        }
        return true;
    }
}

// Reads straight into p and swaps there if the host needs it. A failed read may leave p partly
// overwritten, which is why the compound readers below fill locals first and assign at the end.
template <class T> bool ON_BinaryArchive::ReadLittleEndian(std::size_t count, T* p)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (count == 0)
        return ReadMode();
    if (!p || count > SIZE_MAX / sizeof(T))
        return false;
    if (!ReadRaw(count * sizeof(T), p))
        return false;
    if constexpr (std::endian::native != std::endian::little && sizeof(T) > 1) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(p);
        for (std::size_t i = 0; i < count; ++i)
            ReverseBytes<sizeof(T)>(bytes + i * sizeof(T));
    }
    return true;
}

bool ON_BinaryArchive::WriteUInt32(ON__UINT32 u)
{
    return WriteLittleEndian(1, &u);
}

// Builds the value from single bytes, so no swap is needed on any host. The bounded flag is passed
// on for the CRC, which sits after the chunk's data.
bool ON_BinaryArchive::ReadUInt32(ON__UINT32* u, bool bounded)
{
    unsigned char b[4];
    if (!ReadRaw(sizeof(b), b, bounded))
        return false;
    *u = ON__UINT32(b[0]) | (ON__UINT32(b[1]) << 8) | (ON__UINT32(b[2]) << 16) | (ON__UINT32(b[3]) << 24);
    return true;
}

// ----------------------------------------------------------- typed values

bool ON_BinaryArchive::WriteByte(std::size_t count, const void* buffer)
{
    // Single bytes have no byte order, so they skip the little-endian helpers.
    return count == 0 ? WriteMode() : WriteRaw(count, buffer);
}

bool ON_BinaryArchive::ReadByte(std::size_t count, void* buffer)
{
    return count == 0 ? ReadMode() : ReadRaw(count, buffer);
}

bool ON_BinaryArchive::WriteBool(bool b)
{
    return WriteChar(static_cast<unsigned char>(b ? 1 : 0));
}

// Any nonzero byte counts as true; b keeps its value when the read fails.
bool ON_BinaryArchive::ReadBool(bool* b)
{
    unsigned char c = 0;
    if (!b || !ReadChar(&c))
        return false;
    *b = (c != 0);
    return true;
}

// The overloads from here to ReadDouble just fix T; counts, null pointers, byte order, chunk
// limits and CRC are handled in the shared helpers.
bool ON_BinaryArchive::WriteChar(std::size_t count, const char* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteChar(std::size_t count, const unsigned char* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteChar(char c) { return WriteLittleEndian(1, &c); }
bool ON_BinaryArchive::WriteChar(unsigned char c) { return WriteLittleEndian(1, &c); }
bool ON_BinaryArchive::ReadChar(std::size_t count, char* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadChar(std::size_t count, unsigned char* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadChar(char* p) { return ReadLittleEndian(1, p); }
bool ON_BinaryArchive::ReadChar(unsigned char* p) { return ReadLittleEndian(1, p); }

bool ON_BinaryArchive::WriteShort(std::size_t count, const short* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteShort(std::size_t count, const unsigned short* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteShort(short s) { return WriteLittleEndian(1, &s); }
bool ON_BinaryArchive::WriteShort(unsigned short s) { return WriteLittleEndian(1, &s); }
bool ON_BinaryArchive::ReadShort(std::size_t count, short* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadShort(std::size_t count, unsigned short* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadShort(short* p) { return ReadLittleEndian(1, p); }
bool ON_BinaryArchive::ReadShort(unsigned short* p) { return ReadLittleEndian(1, p); }

bool ON_BinaryArchive::WriteInt(std::size_t count, const int* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteInt(std::size_t count, const unsigned int* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteInt(int i) { return WriteLittleEndian(1, &i); }
bool ON_BinaryArchive::WriteInt(unsigned int i) { return WriteLittleEndian(1, &i); }
bool ON_BinaryArchive::ReadInt(std::size_t count, int* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadInt(std::size_t count, unsigned int* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadInt(int* p) { return ReadLittleEndian(1, p); }
bool ON_BinaryArchive::ReadInt(unsigned int* p) { return ReadLittleEndian(1, p); }

bool ON_BinaryArchive::WriteInt64(std::size_t count, const ON__INT64* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::ReadInt64(std::size_t count, ON__INT64* p) { return ReadLittleEndian(count, p); }

bool ON_BinaryArchive::WriteFloat(std::size_t count, const float* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteFloat(float f) { return WriteLittleEndian(1, &f); }
bool ON_BinaryArchive::ReadFloat(std::size_t count, float* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadFloat(float* p) { return ReadLittleEndian(1, p); }

bool ON_BinaryArchive::WriteDouble(std::size_t count, const double* p) { return WriteLittleEndian(count, p); }
bool ON_BinaryArchive::WriteDouble(double d) { return WriteLittleEndian(1, &d); }
bool ON_BinaryArchive::ReadDouble(std::size_t count, double* p) { return ReadLittleEndian(count, p); }
bool ON_BinaryArchive::ReadDouble(double* p) { return ReadLittleEndian(1, p); }

// Stored as the color's packed 32-bit value, so the channel layout is whatever ON_Color's
// conversion gives.
bool ON_BinaryArchive::WriteColor(const ON_Color& color)
{
    return WriteUInt32(static_cast<unsigned int>(color));
}

bool ON_BinaryArchive::ReadColor(ON_Color& color)
{
    ON__UINT32 packed = 0;
    if (!ReadUInt32(&packed))
        return false;
    color = ON_Color(packed);
    return true;
}

bool ON_BinaryArchive::WritePoint(const ON_2dPoint& p)
{
    const double v[2] = {p.x, p.y};
    return WriteDouble(2, v);
}

// Copying into an array fixes the stored order as x, y, z and does not depend on how the point
// lays out its members.
bool ON_BinaryArchive::WritePoint(const ON_3dPoint& p)
{
    const double v[3] = {p.x, p.y, p.z};
    return WriteDouble(3, v);
}

bool ON_BinaryArchive::WritePoint(const ON_4dPoint& p)
{
    const double v[4] = {p.x, p.y, p.z, p.w};
    return WriteDouble(4, v);
}

bool ON_BinaryArchive::ReadPoint(ON_2dPoint& p)
{
    double v[2];
    if (!ReadDouble(2, v))
        return false;
    p = ON_2dPoint(v[0], v[1]);
    return true;
}

bool ON_BinaryArchive::ReadPoint(ON_3dPoint& p)
{
    double v[3];
    if (!ReadDouble(3, v))
        return false;
    p = ON_3dPoint(v[0], v[1], v[2]);
    return true;
}

bool ON_BinaryArchive::ReadPoint(ON_4dPoint& p)
{
    double v[4];
    if (!ReadDouble(4, v))
        return false;
    p = ON_4dPoint(v[0], v[1], v[2], v[3]);
    return true;
}

bool ON_BinaryArchive::WriteVector(const ON_2dVector& v)
{
    return WritePoint(ON_2dPoint(v));
}

bool ON_BinaryArchive::WriteVector(const ON_3dVector& v)
{
    return WritePoint(ON_3dPoint(v));
}

bool ON_BinaryArchive::ReadVector(ON_2dVector& v)
{
    ON_2dPoint p;
    if (!ReadPoint(p))
        return false;
    v = ON_2dVector(p);
    return true;
}

bool ON_BinaryArchive::ReadVector(ON_3dVector& v)
{
    ON_3dPoint p;
    if (!ReadPoint(p))
        return false;
    v = ON_3dVector(p);
    return true;
}

bool ON_BinaryArchive::WriteInterval(const ON_Interval& t)
{
    return WriteDouble(2, t.m_t);
}

// Both ends are read before t is set, so a failed read leaves t as it was.
bool ON_BinaryArchive::ReadInterval(ON_Interval& t)
{
    double v[2];
    if (!ReadDouble(2, v))
        return false;
    t.Set(v[0], v[1]);
    return true;
}

bool ON_BinaryArchive::WriteBoundingBox(const ON_BoundingBox& bbox)
{
    return WritePoint(bbox.m_min) && WritePoint(bbox.m_max);
}

// Six doubles, 48 bytes, minimum corner first. The corners are not compared, so a box with min
// above max comes back as stored.
bool ON_BinaryArchive::ReadBoundingBox(ON_BoundingBox& bbox)
{
    ON_BoundingBox b;
    if (!ReadPoint(b.m_min) || !ReadPoint(b.m_max))
        return false;
    bbox = b;
    return true;
}

// Sixteen doubles starting at m_xform[0][0], with the second index running fastest.
bool ON_BinaryArchive::WriteXform(const ON_Xform& x)
{
    return WriteDouble(16, &x.m_xform[0][0]);
}

bool ON_BinaryArchive::ReadXform(ON_Xform& x)
{
    double m[4][4];
    if (!ReadDouble(16, &m[0][0]))
        return false;
    x = ON_Xform(m);
    return true;
}

// Origin, three axes and the four equation coefficients: 16 doubles, 128 bytes. The order must
// match ReadPlane.
bool ON_BinaryArchive::WritePlane(const ON_Plane& plane)
{
    const ON_PlaneEquation& e = plane.plane_equation;
    const double equation[4] = {e.x, e.y, e.z, e.d};
    return WritePoint(plane.origin) && WriteVector(plane.xaxis) && WriteVector(plane.yaxis) &&
           WriteVector(plane.zaxis) && WriteDouble(4, equation);
}

bool ON_BinaryArchive::ReadPlane(ON_Plane& plane)
{
    ON_Plane p;
    double equation[4];
    if (!ReadPoint(p.origin) || !ReadVector(p.xaxis) || !ReadVector(p.yaxis) || !ReadVector(p.zaxis) ||
        !ReadDouble(4, equation))
        return false;
    // The equation is taken as stored and not worked out again from the origin and z axis.
    p.plane_equation = ON_PlaneEquation(equation[0], equation[1], equation[2], equation[3]);
    plane = p;
    return true;
}

bool ON_BinaryArchive::WriteLine(const ON_Line& line)
{
    return WritePoint(line.from) && WritePoint(line.to);
}

bool ON_BinaryArchive::ReadLine(ON_Line& line)
{
    ON_Line l;
    if (!ReadPoint(l.from) || !ReadPoint(l.to))
        return false;
    line = l;
    return true;
}

// Takes 208 bytes: 128 for the plane, 8 for the radius and 72 for the points at angles 0, pi/2 and
// pi.
bool ON_BinaryArchive::WriteCircle(const ON_Circle& circle)
{
    // The three points are what circles stored before they had a plane;
    // readers of old files still expect them.
    return WritePlane(circle.plane) && WriteDouble(circle.radius) && WritePoint(circle.PointAt(0.0)) &&
           WritePoint(circle.PointAt(0.5 * ON_PI)) && WritePoint(circle.PointAt(ON_PI));
}

bool ON_BinaryArchive::ReadCircle(ON_Circle& circle)
{
    ON_Plane plane;
    double radius = 0.0;
    ON_3dPoint legacy;
    // The three points are read into one variable and dropped. They still have to be read, or the
    // next value would start 72 bytes too early.
    if (!ReadPlane(plane) || !ReadDouble(&radius) || !ReadPoint(legacy) || !ReadPoint(legacy) ||
        !ReadPoint(legacy))
        return false;
    circle.plane = plane;
    circle.radius = radius;
    return true;
}

// A circle followed by the angle interval, 224 bytes in all.
bool ON_BinaryArchive::WriteArc(const ON_Arc& arc)
{
    return WriteCircle(arc) && WriteInterval(arc.m_angle);
}

bool ON_BinaryArchive::ReadArc(ON_Arc& arc)
{
    ON_Circle circle;
    ON_Interval angle;
    if (!ReadCircle(circle) || !ReadInterval(angle))
        return false;
    arc.plane = circle.plane;
    arc.radius = circle.radius;
    arc.m_angle = angle;
    return true;
}

// Sixteen bytes: three integers in little-endian order, then Data4 as plain bytes.
// ReadObjectFrameContents relies on this size when it checks the uuid chunk's length.
bool ON_BinaryArchive::WriteUuid(const ON_UUID& uuid)
{
    return WriteLittleEndian(1, &uuid.Data1) && WriteLittleEndian(1, &uuid.Data2) &&
           WriteLittleEndian(1, &uuid.Data3) && WriteRaw(8, uuid.Data4);
}

bool ON_BinaryArchive::ReadUuid(ON_UUID& uuid)
{
    ON_UUID u;
    if (!ReadLittleEndian(1, &u.Data1) || !ReadLittleEndian(1, &u.Data2) || !ReadLittleEndian(1, &u.Data3) ||
        !ReadRaw(8, u.Data4))
        return false;
    uuid = u;
    return true;
}

// ----------------------------------------------------------------- strings

namespace {

// Longest string a reader accepts, in UTF-16 units (openNURBS refuses counts
// with any of bits 24-27 set; this is the same order of magnitude).
constexpr ON__UINT32 kMaxStringUnits = 0x0F000000u;

// Appends one code point as one or two UTF-16 units. For 0x1F600, subtracting 0x10000 leaves
// 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
void AppendUtf16(std::vector<ON__UINT16>& out, wchar_t wc)
{
    ON__UINT32 c = static_cast<ON__UINT32>(wc);
    // Values beyond Unicode and surrogate values have no valid encoding of their own and are
    // replaced by U+FFFD, so what is written is well-formed UTF-16.
    if (c > 0x10FFFFu || (c >= 0xD800u && c <= 0xDFFFu))
        c = 0xFFFDu;
    if (c < 0x10000u) {
        out.push_back(static_cast<ON__UINT16>(c));
    } else {
        c -= 0x10000u;
        out.push_back(static_cast<ON__UINT16>(0xD800u + (c >> 10)));
        out.push_back(static_cast<ON__UINT16>(0xDC00u + (c & 0x3FFu)));
    }
}

// The reverse of AppendUtf16: 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
// Each unit yields at most one character, so the reserve below is enough.
std::wstring FromUtf16(const std::vector<ON__UINT16>& units)
{
    std::wstring out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const ON__UINT32 u = units[i];
        const bool high = u >= 0xD800u && u <= 0xDBFFu;
        // The bound is tested before the next unit is looked at, so a high surrogate at the very
        // end falls through to the replacement branch. The ++i below consumes the low half.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00u && units[i + 1] <= 0xDFFFu) {
            const ON__UINT32 lo = units[++i];
            out.push_back(static_cast<wchar_t>(0x10000u + ((u - 0xD800u) << 10) + (lo - 0xDC00u)));
        } else if (u >= 0xD800u && u <= 0xDFFFu) {
            out.push_back(static_cast<wchar_t>(0xFFFDu));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

} // namespace

bool ON_BinaryArchive::WriteString(const ON_wString& s)
{
    // The count must be in units, not characters, so the text is converted before anything is
    // written. The text ab is stored as count 3 and units 0x61, 0x62, 0: 4 + 6 = 10 bytes.
    std::vector<ON__UINT16> units;
    units.reserve(static_cast<std::size_t>(s.Length()) + 1);
    for (const wchar_t c : s.String())
        AppendUtf16(units, c);
    // An empty string is a bare count of 0 with no terminator; ReadString treats that count the
    // same way.
    if (units.empty())
        return WriteUInt32(0);
    units.push_back(0); // the terminator is stored
    if (units.size() > 0xFFFFFFFFu)
        return false;
    return WriteUInt32(static_cast<ON__UINT32>(units.size())) && WriteShort(units.size(), units.data());
}

bool ON_BinaryArchive::ReadString(ON_wString& s)
{
    ON__UINT32 count = 0;
    if (!ReadUInt32(&count))
        return false;
    if (count == 0) {
        s.Destroy();
        return true;
    }
    // Inside a chunk the units must fit in what is left of it; outside any
    // chunk (the records openNURBS gives an archive that is not a 3dm file,
    // a material among them) in what the store still holds.
    if (count > kMaxStringUnits)
        return false;
    // Done before the vector is allocated, so a damaged count is refused without first claiming
    // memory for it. Each unit takes 2 bytes.
    if (m_chunks.empty() ? !StoreHolds(2 * static_cast<std::size_t>(count)) : !CountFitsInChunk(count, 2))
        return false;
    std::vector<ON__UINT16> units(count);
    if (!ReadShort(count, units.data()))
        return false;
    // The last unit is the terminator, whatever the file holds there.
    units.pop_back();
    // s is assigned after the whole read has succeeded; the failing returns above leave it alone.
    s = ON_wString(FromUtf16(units));
    return true;
}

// ------------------------------------------------------------------ chunks

void ON_BinaryArchive::RestoreCrcState()
{
    // Works the flag out from the stack and not from a remembered value, so the same call is right
    // after a push and after a pop, when the parent's CRC resumes.
    m_do_chunk_crc = !m_chunks.empty() && m_chunks.back().has_crc;
}

// Tells whether count more bytes can be read, by reading the last of them and going back. With
// count 10 at position 100 it reads byte 109, stands at 110 and seeks back 10.
bool ON_BinaryArchive::StoreHolds(std::size_t count)
{
    if (count == 0)
        return true;
    const std::size_t start = CurrentPosition();
    // The probe is not data of any chunk: it must not touch a CRC.
    const bool crc = m_do_chunk_crc;
    m_do_chunk_crc = false;
    unsigned char last = 0;
    // A seek may succeed beyond the end of a file, so the byte has to be read as well. The test on
    // count keeps the conversion to a signed distance in range.
    const bool held = count - 1 <= static_cast<std::size_t>(INT64_MAX) &&
                      Seek(static_cast<ON__INT64>(count - 1)) && ReadRaw(1, &last, false);
    const std::size_t now = CurrentPosition();
    // The way back is measured from the actual position, since the seek or the read may have
    // failed part way. A store that cannot be put back counts as a failure, because later reads
    // would start in the wrong place.
    const bool back = Seek(static_cast<ON__INT64>(start) - static_cast<ON__INT64>(now)) && CurrentPosition() == start;
    m_do_chunk_crc = crc;
    return held && back;
}

// Writes the 8-byte header and pushes the chunk. For a short chunk value is the payload; for a
// long one it is a placeholder that EndWrite3dmChunk overwrites with the length.
bool ON_BinaryArchive::BeginWrite3dmChunk(unsigned int typecode, int value)
{
    if (!WriteMode() || typecode == 0)
        return false;
    // The header is not part of any chunk's CRC.
    m_do_chunk_crc = false;
    // These writes pass through WriteRaw, so starting a chunk inside an open short chunk fails
    // here. Nothing has been pushed yet, and the caller must not call EndWrite3dmChunk.
    if (!WriteUInt32(typecode) || !WriteUInt32(static_cast<ON__UINT32>(value))) {
        RestoreCrcState();
        return false;
    }
    Chunk c;
    c.typecode = typecode;
    c.value = value;
    // First byte after the header; the length is measured from here.
    c.start = CurrentPosition();
    c.data_end = c.start;
    c.is_long = (typecode & TCODE_SHORT) == 0;
    // Short chunks carry no CRC, even if the typecode has the CRC bit set.
    c.has_crc = c.is_long && (typecode & TCODE_CRC) != 0;
    m_chunks.push_back(c);
    RestoreCrcState();
    return true;
}

bool ON_BinaryArchive::EndWrite3dmChunk()
{
    if (!WriteMode() || m_chunks.empty())
        return false;
    bool ok = true;
    // A copy taken before the CRC is written. Writing it feeds those 4 bytes into the stack
    // entry's CRC, but the value sent out comes from this copy and covers the data alone.
    const Chunk c = m_chunks.back();
    if (c.is_long) {
        if (c.has_crc)
            ok = WriteUInt32(c.crc);
        m_do_chunk_crc = false;
        // Taken after the CRC has been written, so the stored length includes it.
        const std::size_t end = CurrentPosition();
        if (end < c.start || end - c.start > 0xFFFFFFFFu) {
            ok = false; // the length cannot be stored in 4 bytes
        } else {
            // Example: header at 100, data from 108, 46 data bytes and a 4-byte CRC end at 158.
            // The length is 50; seeking back 54 reaches 104, the 4 bytes written lead to 108, and
            // seeking 50 returns to 158.
            const ON__INT64 length = static_cast<ON__INT64>(end - c.start);
            // Back over the data to the length field, write it, forward again.
            if (!Seek(-(length + static_cast<ON__INT64>(kSizeofChunkLength))))
                ok = false;
            else {
                // Not data: must not touch any CRC or the short-chunk guard.
                const ON__UINT32 u = static_cast<ON__UINT32>(length);
                unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                      static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
                if (Write(sizeof(b), b) != sizeof(b))
                    ok = false;
                if (!Seek(length))
                    ok = false;
            }
            // Anything written next must follow the chunk, so the position is checked even when
            // each seek reported success.
            if (CurrentPosition() != end)
                ok = false;
        }
    }
    // Popped on failure too, so the caller's nesting stays balanced.
    m_chunks.pop_back();
    RestoreCrcState();
    // Flushes when the outermost chunk closes, by which time all the lengths have been filled in.
    if (m_chunks.empty() && !Flush())
        ok = false;
    return ok;
}

// Reads a header, checks that the chunk can fit where it stands and pushes it. On success the
// store is at the first data byte; on failure both outputs are 0 and nothing is pushed.
bool ON_BinaryArchive::BeginRead3dmBigChunk(unsigned int* typecode, ON__INT64* value)
{
    if (typecode)
        *typecode = 0;
    if (value)
        *value = 0;
    // The depth limit also bounds recursion through nested objects, as each level opens chunks
    // here.
    if (!ReadMode() || m_chunks.size() >= static_cast<std::size_t>(kMaxChunkDepth))
        return false;

    const std::size_t header_pos = CurrentPosition();
    // Used by the failures after this point; no chunk has been pushed by then, so the restored CRC
    // state is the parent's.
    const auto fail = [&]() {
        // Leave the store where the chunk began.
        const std::size_t pos = CurrentPosition();
        Seek(static_cast<ON__INT64>(header_pos) - static_cast<ON__INT64>(pos));
        RestoreCrcState();
        return false;
    };

    m_do_chunk_crc = false; // headers are not part of any CRC
    ON__UINT32 t = 0;
    ON__UINT32 v = 0;
    // Inside a parent this read is held to the parent's data, so at the parent's end it fails and
    // a loop over child chunks stops.
    if (!ReadUInt32(&t) || !ReadUInt32(&v) || t == 0)
        return fail();

    Chunk c;
    c.typecode = t;
    c.is_long = (t & TCODE_SHORT) == 0;
    c.has_crc = c.is_long && (t & TCODE_CRC) != 0;
    c.value = (c.is_long || IsUnsignedShortChunk(t)) ? static_cast<ON__INT64>(v)
                                                    : static_cast<ON__INT64>(static_cast<ON__INT32>(v));
    c.start = CurrentPosition();
    c.data_end = c.start;
    if (c.is_long) {
        const std::size_t length = static_cast<std::size_t>(v);
        // Without this test the subtraction that gives data_end below would put it before start.
        if (c.has_crc && length < kSizeofCrc)
            return fail();
        if (!m_chunks.empty()) {
            // The header was read inside the parent's data, so start <= its end.
            if (length > m_chunks.back().data_end - c.start)
                return fail();
        } else if (!StoreHolds(length)) {
            // An outermost chunk has no parent to limit it, so its length is tested against the
            // store itself.
            return fail();
        }
        // With data from 108 and a stored length of 50 that includes a CRC, data_end is 154 and
        // the chunk ends at 158.
        c.data_end = c.start + length - (c.has_crc ? kSizeofCrc : 0);
    }
    m_chunks.push_back(c);
    RestoreCrcState();
    if (typecode)
        *typecode = t;
    if (value)
        *value = c.value;
    return true;
}

// The same as BeginRead3dmBigChunk with a 32-bit value. On failure typecode has been set to 0 but
// value keeps what it held.
bool ON_BinaryArchive::BeginRead3dmChunk(unsigned int* typecode, int* value)
{
    ON__INT64 v = 0;
    if (!BeginRead3dmBigChunk(typecode, &v))
        return false;
    // A length above 0x7FFFFFFF shows up here as a negative number; BeginRead3dmBigChunk gives it
    // unchanged.
    if (value)
        *value = static_cast<int>(static_cast<ON__UINT32>(v)); // the stored 32-bit pattern
    return true;
}

// Closes the innermost chunk and moves to its end wherever reading stopped, so a caller may leave
// data unread and still find the next chunk.
bool ON_BinaryArchive::EndRead3dmChunk()
{
    if (!ReadMode() || m_chunks.empty())
        return false;
    bool ok = true;
    const Chunk c = m_chunks.back();
    if (c.is_long) {
        const std::size_t pos = CurrentPosition();
        const std::size_t end = c.data_end + (c.has_crc ? kSizeofCrc : 0);
        // A position outside the data means something moved the store past the limits. That is
        // reported, but the seek below still goes to the chunk's end.
        if (pos < c.start || pos > c.data_end) {
            // Falls through to the seek, so reading can go on with the next chunk even after false
            // is returned.
            ok = false;
        } else if (c.has_crc && pos == c.data_end) {
            // The CRC can be compared when all the data was read, since the running value covers
            // just the bytes that were. The stored CRC itself must not be added to it.
            m_do_chunk_crc = false;
            ON__UINT32 stored = 0;
            if (!ReadUInt32(&stored, false) || stored != c.crc)
                ok = false;
        }
        const std::size_t now = CurrentPosition();
        // If 20 of 46 data bytes from 108 were read, the store is at 128 and moves 30 forward to
        // 158, with no CRC check.
        if (now != end && !Seek(static_cast<ON__INT64>(end) - static_cast<ON__INT64>(now)))
            ok = false;
    }
    m_chunks.pop_back();
    RestoreCrcState();
    return ok;
}

// -------------------------------------------------------- versioned records

bool ON_BinaryArchive::Write3dmChunkVersion(int major_version, int minor_version)
{
    // Each number gets half a byte, hence the limit of 15.
    if (major_version < 0 || major_version > 15 || minor_version < 0 || minor_version > 15)
        return false;
    // Version 1.2 is stored as 1 * 16 + 2 = 18, and Read3dmChunkVersion splits it into 18 >> 4 = 1
    // and 18 & 0x0F = 2.
    return WriteChar(static_cast<unsigned char>(major_version * 16 + minor_version));
}

bool ON_BinaryArchive::Read3dmChunkVersion(int* major_version, int* minor_version)
{
    unsigned char v = 0;
    if (!ReadChar(&v))
        return false;
    if (major_version)
        *major_version = v >> 4;
    if (minor_version)
        *minor_version = v & 0x0F;
    return true;
}

// Opens a long chunk whose data begins with two 32-bit version numbers, which therefore count in
// its length and CRC. Short typecodes are refused because they cannot hold data.
bool ON_BinaryArchive::BeginWrite3dmChunk(unsigned int typecode, int major_version, int minor_version)
{
    if (typecode == 0 || (typecode & TCODE_SHORT) != 0 || major_version < 1 || minor_version < 0)
        return false;
    if (!BeginWrite3dmChunk(typecode, 0))
        return false;
    if (!WriteInt(major_version) || !WriteInt(minor_version)) {
        // Closes the chunk here, so after false the caller has nothing to end.
        EndWrite3dmChunk();
        return false;
    }
    return true;
}

// Opens a chunk of a known type and reads its version. False leaves no chunk open, but the
// position depends on the cause: a different typecode or a length below 8 returns to the header,
// while a bad version moves past the chunk.
bool ON_BinaryArchive::BeginRead3dmChunk(unsigned int expected_typecode, int* major_version, int* minor_version)
{
    if (!major_version || !minor_version || expected_typecode == 0 || (expected_typecode & TCODE_SHORT) != 0)
        return false;
    *major_version = 0;
    *minor_version = 0;
    const std::size_t header_pos = CurrentPosition();
    unsigned int t = 0;
    ON__INT64 length = 0;
    if (!BeginRead3dmBigChunk(&t, &length))
        return false;
    if (t != expected_typecode || length < 8) {
        // Not ours: leave the archive where the chunk begins.
        EndRead3dmChunk();
        // EndRead3dmChunk has moved to the chunk's end, so the distance is taken from the new
        // position. The caller can then try another typecode on the same chunk.
        Seek(static_cast<ON__INT64>(header_pos) - static_cast<ON__INT64>(CurrentPosition()));
        return false;
    }
    int major = 0;
    int minor = 0;
    if (!ReadInt(&major) || !ReadInt(&minor) || major < 1 || minor < 0) {
        EndRead3dmChunk();
        return false;
    }
    *major_version = major;
    *minor_version = minor;
    return true;
}

// Tells whether count elements could still lie in the open chunk, so that readers can test a
// stored count before allocating. Outside a long chunk it is false, even for a count of 0.
bool ON_BinaryArchive::CountFitsInChunk(ON__INT64 count, std::size_t element_size) const
{
    if (count < 0 || m_chunks.empty() || !m_chunks.back().is_long)
        return false;
    const Chunk& c = m_chunks.back();
    const std::size_t pos = CurrentPosition();
    if (pos < c.start || pos > c.data_end)
        return false;
    const std::size_t left = c.data_end - pos;
    if (count == 0 || element_size == 0)
        return true;
    // Dividing avoids the overflow that count * element_size could have. With 100 bytes left and
    // 24-byte elements the limit is 100 / 24 = 4.
    return static_cast<ON__UINT64>(count) <= left / element_size;
}

// ----------------------------------------------------------------- objects

bool ON_BinaryArchive::WriteObject(const ON_Object& object)
{
    // An object is stored as an outer class chunk that holds a uuid chunk, a data chunk and an end
    // mark, in that order, which ReadObjectFrameContents requires.
    const ON_ClassId* id = object.ClassId();
    if (!id || !WriteMode())
        return false;
    if (!BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 0))
        return false;
    bool ok = false;
    // Runs once; break leaves it from any step, so the outer chunk is closed in one place below.
    do {
        if (!BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0))
            break;
        bool part = WriteUuid(id->Uuid());
        // EndWrite3dmChunk is called first, so the chunk is closed even when writing its contents
        // failed. The data chunk below does the same.
        if (!EndWrite3dmChunk() || !part)
            break;
        if (!BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_DATA, 0))
            break;
        part = object.Write(*this);
        if (!EndWrite3dmChunk() || !part)
            break;
        if (!BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 0) || !EndWrite3dmChunk())
            break;
        ok = true;
    } while (false);
    if (!EndWrite3dmChunk())
        ok = false;
    return ok;
}

// Returns 1 when the frame was read, 3 when the class uuid is not registered and 0 on failure.
// With 1 the caller owns the object, which may be null if a null object was stored.
int ON_BinaryArchive::ReadObject(ON_Object** ppObject)
{
    if (!ppObject)
        return 0;
    *ppObject = nullptr;
    unsigned int t = 0;
    ON__INT64 length = 0;
    if (!BeginRead3dmBigChunk(&t, &length))
        return 0;
    int rc = 0;
    ON_Object* object = nullptr;
    // The smallest frame holds at least the 20-byte uuid chunk and its header.
    constexpr ON__INT64 kMinFrame = 16 + kSizeofCrc + 4 + kSizeofChunkLength;
    if (t == TCODE_OPENNURBS_CLASS && length >= kMinFrame)
        rc = ReadObjectFrameContents(&object);
    // Skips whatever the contents left unread, so after an unknown class or a damaged object the
    // archive still moves on to the next record.
    if (!EndRead3dmChunk())
        rc = 0;
    // Closing the frame can fail after the object was read; it is then deleted and not handed
    // over.
    if (rc != 1) {
        delete object;
        object = nullptr;
    }
    *ppObject = object;
    return rc;
}

// Reads the chunks inside a class frame that ReadObject has opened and will close, so returning
// early with part of the frame unread is fine. ppObject is set just when a complete object was
// read.
int ON_BinaryArchive::ReadObjectFrameContents(ON_Object** ppObject)
{
    unsigned int t = 0;
    ON__INT64 length = 0;

    // Class uuid.
    if (!BeginRead3dmBigChunk(&t, &length))
        return 0;
    ON_UUID uuid;
    // The length counts the CRC, so it must be 16 + 4 = 20. The uuid is read last, once the type
    // and size are known to be right.
    bool ok = t == TCODE_OPENNURBS_CLASS_UUID && length == 16 + static_cast<ON__INT64>(kSizeofCrc) && ReadUuid(uuid);
    if (!EndRead3dmChunk() || !ok)
        return 0;
    // *ppObject stays null, which together with 1 tells the caller that this is no error.
    if (ON_UuidIsNil(uuid))
        return 1; // a null object was written
    const ON_ClassId* id = ON_ClassId::ClassId(uuid);
    if (!id)
        return 3;

    // The object's data.
    if (!BeginRead3dmBigChunk(&t, &length))
        return 0;
    // Owns the new object until the end mark is found, so each failing return below frees it.
    std::unique_ptr<ON_Object> object;
    ok = t == TCODE_OPENNURBS_CLASS_DATA;
    if (ok) {
        object.reset(id->Create());
        ok = object && object->Read(*this);
    }
    // Closed before ok is looked at, to keep the chunk stack balanced; a CRC mismatch rejects the
    // object too.
    if (!EndRead3dmChunk() || !ok)
        return 0;

    // User data (skipped) up to the end mark.
    for (;;) {
        if (!BeginRead3dmBigChunk(&t, &length))
            return 0;
        const bool end = t == TCODE_OPENNURBS_CLASS_END;
        const bool known = end || t == TCODE_OPENNURBS_CLASS_USERDATA;
        if (!EndRead3dmChunk() || !known)
            return 0;
        if (end)
            break;
    }
    *ppObject = object.release();
    return 1;
}

// Versions outside 1 to 4 are refused and the current one is kept.
bool ON_BinaryArchive::SetArchive3dmVersion(int version)
{
    if (version < 1 || version > 4)
        return false;
    m_3dm_version = version;
    return true;
}

// Reads a CRC, a method byte and then the data, and fills buffer with size bytes. size is the
// uncompressed size, which the caller must know beforehand. On failure the buffer may be partly
// overwritten.
bool ON_BinaryArchive::ReadCompressedBuffer(std::size_t size, void* buffer)
{
    if (!ReadMode())
        return false;
    // An empty buffer has no CRC or method byte to read, so nothing is taken from the archive.
    if (size == 0)
        return true;
    ON__UINT32 crc = 0;
    unsigned char method = 0;
    if (!buffer || !ReadInt(&crc) || !ReadChar(&method))
        return false;
    bool ok = false;
    // Method 0 is plain bytes, method 1 a zlib stream inside a chunk of its own; any other method
    // leaves ok false.
    if (method == 0) {
        ok = ReadByte(size, buffer);
    } else if (method == 1) {
        unsigned int typecode = 0;
        ON__INT64 length = 0;
        if (!BeginRead3dmBigChunk(&typecode, &length))
            return false;
        const ON__INT64 data = length - 4; // the chunk's CRC is counted in its length
        std::vector<unsigned char> packed;
        // The size is checked against the chunk before packed is resized to it.
        if (typecode == TCODE_ANONYMOUS_CHUNK && data > 0 && CountFitsInChunk(data, 1)) {
            packed.resize(static_cast<std::size_t>(data));
            ok = ReadByte(packed.size(), packed.data());
        }
        // All the data has been read by now when ok is true, so this also compares the CRC of the
        // packed bytes before they are inflated.
        if (!EndRead3dmChunk())
            ok = false;
        if (ok) {
            // Zeroed, so zlib uses its own allocator and the loop below starts with no input and
            // no output space, which makes it supply both.
            z_stream stream{};
            ok = inflateInit(&stream) == Z_OK;
            if (ok) {
                std::size_t done = 0;
                int status = Z_OK;
                // zlib counts in 32 bits: feed and drain in pieces.
                constexpr std::size_t kPiece = 1u << 30;
                std::size_t fed = 0;
                while (status == Z_OK) {
                    if (stream.avail_in == 0 && fed < packed.size()) {
                        const std::size_t n = std::min(kPiece, packed.size() - fed);
                        stream.next_in = packed.data() + fed;
                        stream.avail_in = static_cast<uInt>(n);
                        fed += n;
                    }
                    if (stream.avail_out == 0) {
                        const std::size_t n = std::min(kPiece, size - done);
                        // The buffer is full and the stream has not ended, so it holds more than
                        // size bytes. Status is still Z_OK here, which the test after the loop
                        // rejects.
                        if (n == 0)
                            break;
                        stream.next_out = static_cast<Bytef*>(buffer) + done;
                        stream.avail_out = static_cast<uInt>(n);
                        // Counts space handed to zlib, not bytes produced. A size of 1.5 GiB is
                        // handed out as 1 GiB and then 0.5 GiB.
                        done += n;
                    }
                    // Once a truncated stream has used up its input, inflate can make no progress
                    // and returns Z_BUF_ERROR, which ends the loop.
                    status = inflate(&stream, Z_NO_FLUSH);
                    if (status == Z_BUF_ERROR && stream.avail_in == 0 && fed == packed.size())
                        break;
                }
                // Success needs the stream's own end mark, the last piece filled to its end and
                // all pieces handed out; together these mean exactly size bytes were produced.
                ok = status == Z_STREAM_END && stream.avail_out == 0 && done == size;
                inflateEnd(&stream);
            }
        }
    }
    // This CRC covers the uncompressed bytes and starts from 0, apart from any chunk CRC. It is
    // skipped when an earlier step failed, as the buffer may then not be filled.
    return ok && ON_CRC32(0, size, buffer) == crc;
}

// ON_BinaryArchive: openNURBS's binary archive, byte for byte.
//
// An abstract reader/writer over a byte store that a subclass provides (file,
// memory buffer ...) through the pure virtual storage functions. On top of
// them it writes and reads typed values exactly as openNURBS does: every
// integer and double little-endian, bool as one byte 0/1, ON_Color as its
// four packed bytes, ON_UUID field by field, geometry as the sequence of its
// fields (see each function). Values are grouped in chunks: a 4-byte typecode
// and a 4-byte value (the chunk length for long chunks; this archive has 3dm
// version 0, whose chunk lengths are 4 bytes). A long chunk whose typecode
// has TCODE_CRC ends with the zlib CRC-32 of the chunk's own data bytes
// (bytes of nested chunks, and chunk headers, are not part of it), counted
// in the length. WriteObject/ReadObject frame an ON_Object in a
// TCODE_OPENNURBS_CLASS chunk so that ReadObject can recreate it from its
// class uuid.
//
// Reading treats the archive as hostile: every read is confined to the data
// of the innermost open chunk, a chunk must fit inside its parent (and, at
// the outermost level, inside the store, as must a string read outside any
// chunk), a bad CRC, an unknown or zero
// typecode where a specific one is required, and a nesting deeper than
// kMaxChunkDepth make the call return false. Nothing is ever allocated from
// a count read from the archive. All functions report failure by returning
// false (ReadObject: 0); none throws, except that an exception thrown by an
// object's own Read() propagates (the archive is then unusable).
//
// Not thread safe: one thread uses an archive at a time.
#pragma once

#include "platform/opennurbs/ON_Defines.h"

#include <cstddef>
#include <vector>

class ON_2dPoint;
class ON_3dPoint;
class ON_4dPoint;
class ON_2dVector;
class ON_3dVector;
class ON_Arc;
class ON_BoundingBox;
class ON_Circle;
class ON_Color;
class ON_Interval;
class ON_Line;
class ON_Object;
class ON_Plane;
class ON_Xform;
class ON_wString;
struct GUID;
using ON_UUID = GUID;

class ON_BinaryArchive {
public:
    // Deepest chunk nesting a reader accepts.
    static constexpr int kMaxChunkDepth = 1024;

    explicit ON_BinaryArchive(ON::archive_mode mode);
    virtual ~ON_BinaryArchive();
    ON_BinaryArchive(const ON_BinaryArchive&) = delete;
    ON_BinaryArchive& operator=(const ON_BinaryArchive&) = delete;

    // ---- The byte store, provided by the subclass.
    virtual std::size_t CurrentPosition() const = 0;
    virtual bool SeekFromCurrentPosition(int offset) = 0;
    virtual bool SeekFromStartOfFile(std::size_t offset) = 0;
    virtual bool AtEnd() const = 0;

protected:
    // Return the number of bytes actually read or written.
    virtual std::size_t Read(std::size_t count, void* buffer) = 0;
    virtual std::size_t Write(std::size_t count, const void* buffer) = 0;
    // Commits buffered writes; called when the outermost chunk is closed.
    virtual bool Flush() = 0;

public:
    ON::archive_mode Mode() const { return m_mode; }
    // read, readwrite and read3dm archives read; write, readwrite and
    // write3dm archives write.
    bool ReadMode() const;
    bool WriteMode() const;
    // 3dm file version of the archive; 0 for an archive that is not a 3dm
    // file (4-byte chunk lengths).
    int Archive3dmVersion() const { return m_3dm_version; }
    // Sets the 3dm file version that records depend on (a reader learns it
    // from the file's header). Versions 1 to 4 keep 4-byte chunk lengths;
    // anything else is refused with false.
    bool SetArchive3dmVersion(int version);
    // Version number (yyyymmddn) of the openNURBS that wrote the archive, as
    // its properties table records it; records added over time depend on
    // it. 0 until a reader learns it.
    unsigned int ArchiveOpenNURBSVersion() const { return m_opennurbs_version; }
    void SetArchiveOpenNURBSVersion(unsigned int version) { m_opennurbs_version = version; }

    // ---- Typed values. Counted forms write/read count elements.
    bool WriteByte(std::size_t count, const void* buffer);
    bool ReadByte(std::size_t count, void* buffer);
    // One byte, 1 or 0. Reading any nonzero byte gives true (openNURBS
    // accepts such bytes in archives of this version).
    bool WriteBool(bool b);
    bool ReadBool(bool* b);
    bool WriteChar(std::size_t count, const char* p);
    bool WriteChar(std::size_t count, const unsigned char* p);
    bool WriteChar(char c);
    bool WriteChar(unsigned char c);
    bool ReadChar(std::size_t count, char* p);
    bool ReadChar(std::size_t count, unsigned char* p);
    bool ReadChar(char* p);
    bool ReadChar(unsigned char* p);
    // 2 bytes each.
    bool WriteShort(std::size_t count, const short* p);
    bool WriteShort(std::size_t count, const unsigned short* p);
    bool WriteShort(short s);
    bool WriteShort(unsigned short s);
    bool ReadShort(std::size_t count, short* p);
    bool ReadShort(std::size_t count, unsigned short* p);
    bool ReadShort(short* p);
    bool ReadShort(unsigned short* p);
    // 4 bytes each.
    bool WriteInt(std::size_t count, const int* p);
    bool WriteInt(std::size_t count, const unsigned int* p);
    bool WriteInt(int i);
    bool WriteInt(unsigned int i);
    bool ReadInt(std::size_t count, int* p);
    bool ReadInt(std::size_t count, unsigned int* p);
    bool ReadInt(int* p);
    bool ReadInt(unsigned int* p);
    // 8 bytes each.
    bool WriteInt64(std::size_t count, const ON__INT64* p);
    bool ReadInt64(std::size_t count, ON__INT64* p);
    // IEEE 754, 4 and 8 bytes each.
    bool WriteFloat(std::size_t count, const float* p);
    bool WriteFloat(float f);
    bool ReadFloat(std::size_t count, float* p);
    bool ReadFloat(float* p);
    bool WriteDouble(std::size_t count, const double* p);
    bool WriteDouble(double d);
    bool ReadDouble(std::size_t count, double* p);
    bool ReadDouble(double* p);

    // The packed 32-bit value: red, green, blue, alpha bytes in that order.
    bool WriteColor(const ON_Color& color);
    bool ReadColor(ON_Color& color);
    // Coordinates as doubles: x, y (, z (, w)).
    bool WritePoint(const ON_2dPoint& p);
    bool WritePoint(const ON_3dPoint& p);
    bool WritePoint(const ON_4dPoint& p);
    bool ReadPoint(ON_2dPoint& p);
    bool ReadPoint(ON_3dPoint& p);
    bool ReadPoint(ON_4dPoint& p);
    bool WriteVector(const ON_2dVector& v);
    bool WriteVector(const ON_3dVector& v);
    bool ReadVector(ON_2dVector& v);
    bool ReadVector(ON_3dVector& v);
    // m_t[0], m_t[1].
    bool WriteInterval(const ON_Interval& t);
    bool ReadInterval(ON_Interval& t);
    // m_min, m_max.
    bool WriteBoundingBox(const ON_BoundingBox& bbox);
    bool ReadBoundingBox(ON_BoundingBox& bbox);
    // The 16 coefficients in m_xform order (row by row).
    bool WriteXform(const ON_Xform& x);
    bool ReadXform(ON_Xform& x);
    // origin, xaxis, yaxis, zaxis, then the equation's x, y, z, d: 16 doubles.
    bool WritePlane(const ON_Plane& plane);
    bool ReadPlane(ON_Plane& plane);
    // from, to.
    bool WriteLine(const ON_Line& line);
    bool ReadLine(ON_Line& line);
    // The plane, the radius, then the points at angles 0, pi/2 and pi that
    // old readers expect (reading skips them).
    bool WriteCircle(const ON_Circle& circle);
    bool ReadCircle(ON_Circle& circle);
    // The circle, then the angle interval.
    bool WriteArc(const ON_Arc& arc);
    bool ReadArc(ON_Arc& arc);
    // Data1 (4 bytes), Data2 (2), Data3 (2), Data4 (8 bytes as they are).
    bool WriteUuid(const ON_UUID& uuid);
    bool ReadUuid(ON_UUID& uuid);
    // A 32-bit count of UTF-16 code units including the terminating zero (0
    // for an empty string), then the code units, 2 bytes each. Reading
    // refuses a count whose units do not fit in the rest of the innermost
    // chunk or, outside any chunk, in what the store still holds; unpaired
    // surrogates read as U+FFFD.
    bool WriteString(const ON_wString& s);
    bool ReadString(ON_wString& s);

    // A buffer openNURBS stores compressed: the CRC-32 of the uncompressed
    // bytes, a method byte, then for method 0 the bytes themselves and for
    // method 1 a TCODE_ANONYMOUS_CHUNK holding their zlib stream. Reading
    // fails unless exactly `size` bytes come out with the stored CRC.
    bool ReadCompressedBuffer(std::size_t size, void* buffer);

    // ---- Chunks.
    // Opens a chunk: writes the typecode and value. For a short chunk
    // (typecode & TCODE_SHORT) the value is the payload and nothing may be
    // written before EndWrite3dmChunk; for a long chunk the value is replaced
    // by the data length when the chunk is closed. Every successful Begin
    // must be matched by an End.
    bool BeginWrite3dmChunk(unsigned int typecode, int value);
    // Closes the innermost chunk: appends the CRC when the typecode asks for
    // one and writes the length back into the header.
    bool EndWrite3dmChunk();
    // Opens the next chunk and reports its typecode and value (the data
    // length for a long chunk). Fails (nothing opened; do not call
    // EndRead3dmChunk) for typecode 0, a chunk that does not fit in its
    // parent or the store, a CRC chunk too short for its CRC, or too deep a
    // nesting. The int form reports the stored 32 bits as an int (lengths and
    // unsigned values above INT_MAX come out negative); the big form reports
    // them as non-negative numbers.
    bool BeginRead3dmChunk(unsigned int* typecode, int* value);
    bool BeginRead3dmBigChunk(unsigned int* typecode, ON__INT64* value);
    // Closes the innermost chunk and moves to its end. When all its data was
    // read, the CRC (if any) is checked: false on a mismatch. Unread data is
    // skipped without a CRC check, as openNURBS does for chunks written by
    // newer versions.
    bool EndRead3dmChunk();

    // ---- Versioned records.
    // One byte, major*16 + minor; each must be 0..15.
    bool Write3dmChunkVersion(int major_version, int minor_version);
    bool Read3dmChunkVersion(int* major_version, int* minor_version);
    // A long chunk whose data starts with the version as two ints. The
    // typecode must be nonzero and long, major >= 1, minor >= 0.
    bool BeginWrite3dmChunk(unsigned int typecode, int major_version, int minor_version);
    // Opens such a chunk; on success close it with EndRead3dmChunk. Fails,
    // with nothing left open, when the next chunk does not have
    // expected_typecode or cannot hold the two ints (the archive stays at
    // the chunk's start), or when major < 1 or minor < 0 (the chunk is
    // skipped).
    bool BeginRead3dmChunk(unsigned int expected_typecode, int* major_version, int* minor_version);
    // True when count elements of element_size bytes fit in what is left of
    // the innermost open chunk's data: the check a reader makes before it
    // allocates for a count read from the archive. False outside any chunk
    // (nothing bounds the data there) and for a negative count.
    bool CountFitsInChunk(ON__INT64 count, std::size_t element_size) const;

    // ---- Objects.
    // Writes object in a TCODE_OPENNURBS_CLASS frame holding its class uuid
    // (TCODE_OPENNURBS_CLASS_UUID), its Write() output
    // (TCODE_OPENNURBS_CLASS_DATA) and TCODE_OPENNURBS_CLASS_END. No user data
    // is written.
    bool WriteObject(const ON_Object& object);
    // Reads one object frame and creates the object through its registered
    // class. Returns 1 on success (*ppObject owned by the caller; nullptr
    // when the frame holds the nil uuid of a null object), 3 when the class
    // uuid is not registered (the frame is skipped, *ppObject nullptr), 0 on
    // any failure (*ppObject nullptr). User data chunks in the frame are
    // skipped; any other unexpected chunk is a failure.
    int ReadObject(ON_Object** ppObject);

private:
    struct Chunk {
        ON__UINT32 typecode = 0;
        ON__INT64 value = 0;
        std::size_t start = 0;    // position of the first data byte
        std::size_t data_end = 0; // reading: end of the data (before the CRC)
        bool is_long = false;
        bool has_crc = false;
        ON__UINT32 crc = 0;
    };

    bool WriteRaw(std::size_t count, const void* p);
    // bounded: confine the read to the innermost chunk's data.
    bool ReadRaw(std::size_t count, void* p, bool bounded = true);
    bool Seek(ON__INT64 delta);
    bool WriteUInt32(ON__UINT32 u);
    bool ReadUInt32(ON__UINT32* u, bool bounded = true);
    template <class T> bool WriteLittleEndian(std::size_t count, const T* p);
    template <class T> bool ReadLittleEndian(std::size_t count, T* p);
    void RestoreCrcState();
    // Whether the store holds `count` more bytes from the current position:
    // the last of them is read and the store put back where it was.
    bool StoreHolds(std::size_t count);
    int ReadObjectFrameContents(ON_Object** ppObject);

    ON::archive_mode m_mode;
    int m_3dm_version = 0;
    unsigned int m_opennurbs_version = 0;
    std::vector<Chunk> m_chunks;
    // Whether data bytes currently go into the innermost chunk's CRC.
    bool m_do_chunk_crc = false;
};

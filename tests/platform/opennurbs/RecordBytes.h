// Hand-built archive bytes for record tests: little-endian values appended
// one by one, and openNURBS object frames around a record with the chunk
// lengths and CRCs worked out here. A chunk's CRC covers only its own data:
// whole chunks nested in a record (objects written inside it) are appended
// with Nested, which keeps them out of the CRC.
#pragma once

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_CRC32.h"
#include "platform/opennurbs/ON_Uuid.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace OnTest {

using Bytes = std::vector<unsigned char>;

class RecordBytes {
public:
    RecordBytes& Byte(unsigned char b)
    {
        m_bytes.push_back(b);
        m_own.push_back(true);
        return *this;
    }
    RecordBytes& U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    RecordBytes& Int(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    RecordBytes& Doubles(std::initializer_list<double> values)
    {
        for (const double d : values) {
            std::uint64_t u = 0;
            std::memcpy(&u, &d, sizeof u);
            for (int i = 0; i < 8; ++i)
                Byte(static_cast<unsigned char>(u >> (8 * i)));
        }
        return *this;
    }
    // openNURBS's empty bounding box: min (1, 0, 0), max (-1, 0, 0).
    RecordBytes& EmptyBox() { return Doubles({1, 0, 0, -1, 0, 0}); }
    RecordBytes& Append(const Bytes& more)
    {
        m_bytes.insert(m_bytes.end(), more.begin(), more.end());
        m_own.insert(m_own.end(), more.size(), true);
        return *this;
    }
    // Complete chunks (such as object frames) written inside the record.
    RecordBytes& Nested(const Bytes& chunks)
    {
        m_bytes.insert(m_bytes.end(), chunks.begin(), chunks.end());
        m_own.insert(m_own.end(), chunks.size(), false);
        return *this;
    }
    const Bytes& Get() const { return m_bytes; }
    // The bytes a chunk holding this record takes its CRC of.
    Bytes Own() const
    {
        Bytes own;
        for (std::size_t i = 0; i < m_bytes.size(); ++i) {
            if (m_own[i])
                own.push_back(m_bytes[i]);
        }
        return own;
    }
    // The first n bytes, nested ones still marked as nested.
    RecordBytes Prefix(std::size_t n) const
    {
        RecordBytes p;
        n = n < m_bytes.size() ? n : m_bytes.size();
        p.m_bytes.assign(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(n));
        p.m_own.assign(m_own.begin(), m_own.begin() + static_cast<std::ptrdiff_t>(n));
        return p;
    }

private:
    Bytes m_bytes;
    std::vector<bool> m_own;
};

// A long chunk: typecode, length, data (and the CRC of the data's own bytes
// for a typecode with TCODE_CRC).
inline Bytes LongChunk(std::uint32_t typecode, const RecordBytes& data)
{
    const bool crc = (typecode & TCODE_CRC) != 0;
    const Bytes& all = data.Get();
    const Bytes own = data.Own();
    RecordBytes b;
    b.U32(typecode).U32(static_cast<std::uint32_t>(all.size() + (crc ? 4 : 0))).Append(all);
    if (crc)
        b.U32(ON_CRC32(0, own.size(), own.data()));
    return b.Get();
}

inline Bytes LongChunk(std::uint32_t typecode, const Bytes& data)
{
    return LongChunk(typecode, RecordBytes().Append(data));
}

inline Bytes UuidBytes(const char* uuid_text)
{
    ON_UUID id;
    if (!ON_UuidFromString(uuid_text, &id))
        throw std::logic_error("bad uuid in test");
    RecordBytes b;
    b.U32(id.Data1);
    b.Byte(static_cast<unsigned char>(id.Data2)).Byte(static_cast<unsigned char>(id.Data2 >> 8));
    b.Byte(static_cast<unsigned char>(id.Data3)).Byte(static_cast<unsigned char>(id.Data3 >> 8));
    for (const unsigned char c : id.Data4)
        b.Byte(c);
    return b.Get();
}

// What ON_BinaryArchive::WriteObject writes for an object of the class with
// this uuid whose Write() wrote record.
inline Bytes ObjectFrame(const char* uuid_text, const RecordBytes& record)
{
    RecordBytes inner;
    inner.Nested(LongChunk(TCODE_OPENNURBS_CLASS_UUID, UuidBytes(uuid_text)));
    inner.Nested(LongChunk(TCODE_OPENNURBS_CLASS_DATA, record));
    inner.Nested(RecordBytes().U32(TCODE_OPENNURBS_CLASS_END).U32(0).Get());
    return LongChunk(TCODE_OPENNURBS_CLASS, inner);
}

// The same for a record without nested chunks.
inline Bytes ObjectFrame(const char* uuid_text, const Bytes& record)
{
    return ObjectFrame(uuid_text, RecordBytes().Append(record));
}

// The frame of a null object: the nil class uuid only.
inline Bytes NullObjectFrame()
{
    return LongChunk(TCODE_OPENNURBS_CLASS, LongChunk(TCODE_OPENNURBS_CLASS_UUID, Bytes(16, 0)));
}

} // namespace OnTest

// Reading an object record the way ReadObject does, from inside a chunk, for
// record tests that feed hand-built or damaged bytes to an object's Read().
#pragma once

#include "MemoryArchive.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_Object.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Writes record (as raw bytes) into a long chunk without a CRC (a record
// may hold chunks of its own, whose bytes a reader leaves out of the outer
// CRC) and returns the archive bytes.
inline std::vector<unsigned char> WrapInChunk(const std::vector<unsigned char>& record)
{
    constexpr unsigned int kPlainChunk = TCODE_USER | 0x0001u;
    MemoryArchive a(ON::write);
    a.BeginWrite3dmChunk(kPlainChunk, 0);
    a.WriteByte(record.size(), record.data());
    a.EndWrite3dmChunk();
    return a.Bytes();
}

// object.Read() on record placed in a chunk; also false when the chunk
// cannot be closed.
inline bool ReadRecord(const std::vector<unsigned char>& record, ON_Object& object)
{
    MemoryArchive r(ON::read, WrapInChunk(record));
    unsigned int typecode = 0;
    int length = 0;
    if (!r.BeginRead3dmChunk(&typecode, &length))
        return false;
    const bool ok = object.Read(r);
    const bool closed = r.EndRead3dmChunk();
    return ok && closed;
}

// object.Write() into a fresh archive (3dm version 0); the bytes written.
inline std::vector<unsigned char> WriteRecord(const ON_Object& object, bool* ok = nullptr)
{
    MemoryArchive a(ON::write);
    const bool written = object.Write(a);
    if (ok)
        *ok = written;
    return a.Bytes();
}

// The bytes of a wide string as openNURBS stores it: the count of UTF-16
// units including the terminator (0 for an empty string), then the units
// and the terminating zero, little-endian.
inline std::vector<unsigned char> Utf16Record(const std::u16string& s)
{
    std::vector<unsigned char> b;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    if (s.empty()) {
        put32(0);
        return b;
    }
    put32(static_cast<std::uint32_t>(s.size() + 1));
    for (const char16_t c : s) {
        b.push_back(static_cast<unsigned char>(c & 0xFF));
        b.push_back(static_cast<unsigned char>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Raw 16-bit units, little-endian.
inline std::vector<unsigned char> Units16(std::initializer_list<std::uint16_t> units)
{
    std::vector<unsigned char> b;
    for (const std::uint16_t u : units) {
        b.push_back(static_cast<unsigned char>(u & 0xFF));
        b.push_back(static_cast<unsigned char>(u >> 8));
    }
    return b;
}

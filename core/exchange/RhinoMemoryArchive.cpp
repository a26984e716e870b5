/*
 * Lets openNURBS archive code run against memory instead of a file, with one class for each
 * direction. RhinoMemoryArchive walks a borrowed block that has to outlive it, while
 * RhinoMemoryWriter owns a vector that grows as writes pass its end. Both keep a byte position
 * between zero and the size, and the bounds checks rely on that.
 */
#include "core/exchange/RhinoMemoryArchive.h"

#include <cstring>

namespace Vy {

// Null data counts as a block of size zero, so Read refuses before memcpy could see the null
// pointer.
RhinoMemoryArchive::RhinoMemoryArchive(const void* data, std::size_t size)
    : ON_BinaryArchive(ON::read3dm), m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0)
{
}

RhinoMemoryArchive::~RhinoMemoryArchive() = default;

bool RhinoMemoryArchive::SeekFromCurrentPosition(int offset)
{
    if (offset < 0) {
        // Widened before the sign is turned, because the negative of the lowest int does not fit
        // in an int.
        const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(offset));
        if (back > m_position)
            return false;
        m_position -= back;
        return true;
    }
    if (static_cast<std::size_t>(offset) > m_size - m_position)
        return false;
    m_position += static_cast<std::size_t>(offset);
    return true;
}

bool RhinoMemoryArchive::SeekFromStartOfFile(std::size_t offset)
{
    if (offset > m_size)
        return false;
    m_position = offset;
    return true;
}

bool RhinoMemoryArchive::AtEnd() const
{
    return ReadMode() && m_position == m_size;
}

std::size_t RhinoMemoryArchive::Read(std::size_t count, void* buffer)
{
    // Compared with what is left, so that a huge count cannot wrap around.
    if (count == 0 || count > m_size - m_position)
        return 0;
    std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return count;
}

std::size_t RhinoMemoryArchive::Write(std::size_t, const void*)
{
    return 0;
}

RhinoMemoryWriter::RhinoMemoryWriter() : ON_BinaryArchive(ON::write3dm) {}

RhinoMemoryWriter::~RhinoMemoryWriter() = default;

bool RhinoMemoryWriter::SeekFromCurrentPosition(int offset)
{
    const long long target = static_cast<long long>(m_position) + offset;
    if (target < 0 || static_cast<unsigned long long>(target) > m_bytes.size())
        return false;
    m_position = static_cast<std::size_t>(target);
    return true;
}

bool RhinoMemoryWriter::SeekFromStartOfFile(std::size_t offset)
{
    if (offset > m_bytes.size())
        return false;
    m_position = offset;
    return true;
}

std::size_t RhinoMemoryWriter::Read(std::size_t, void*)
{
    return 0;
}

std::size_t RhinoMemoryWriter::Write(std::size_t count, const void* buffer)
{
    if (count == 0)
        return 0;
    // With 10 bytes and position 8, writing 5 exceeds the 2 left, so the vector grows to 13; a
    // write that fits keeps the length and the bytes behind it.
    if (count > m_bytes.size() - m_position)
        m_bytes.resize(m_position + count);
    std::memcpy(m_bytes.data() + m_position, buffer, count);
    m_position += count;
    return count;
}

} // namespace Vy

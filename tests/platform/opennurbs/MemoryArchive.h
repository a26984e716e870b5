// An ON_BinaryArchive over a byte vector, for tests: writes overwrite or
// extend the buffer at the current position, reads stop at its end, seeks
// outside [0, size] fail.
#pragma once

#include "platform/opennurbs/ON_BinaryArchive.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Reading, writing and seeking share one position, which never passes the end of the buffer.
class MemoryArchive : public ON_BinaryArchive {
public:
    // Starts at position 0; to read back what another archive wrote, pass its Bytes() here.
    explicit MemoryArchive(ON::archive_mode mode, std::vector<unsigned char> bytes = {})
        : ON_BinaryArchive(mode), m_bytes(std::move(bytes))
    {
    }

    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    int FlushCount() const { return m_flushes; }

    std::size_t CurrentPosition() const override { return m_pos; }
    bool SeekFromCurrentPosition(int offset) override
    {
        // Widened so that a negative offset cannot wrap around in the unsigned position.
        const long long target = static_cast<long long>(m_pos) + offset;
        if (target < 0 || target > static_cast<long long>(m_bytes.size()))
            return false;
        m_pos = static_cast<std::size_t>(target);
        return true;
    }
    bool SeekFromStartOfFile(std::size_t offset) override
    {
        if (offset > m_bytes.size())
            return false;
        m_pos = offset;
        return true;
    }
    bool AtEnd() const override { return m_pos >= m_bytes.size(); }

protected:
    std::size_t Read(std::size_t count, void* buffer) override
    {
        // Returns fewer bytes than asked near the end: with 2 left, a request for 4 gives 2. The
        // subtraction cannot wrap because the position stays within the buffer.
        const std::size_t n = std::min(count, m_bytes.size() - m_pos);
        if (n > 0)
            std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    std::size_t Write(std::size_t count, const void* buffer) override
    {
        // Grows only by what is missing: 4 bytes at position 8 of 10 overwrite two and add two, so
        // seeking back and patching earlier bytes keeps the rest.
        if (m_pos + count > m_bytes.size())
            m_bytes.resize(m_pos + count);
        std::memcpy(m_bytes.data() + m_pos, buffer, count);
        m_pos += count;
        return count;
    }
    bool Flush() override
    {
        ++m_flushes;
        return true;
    }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_pos = 0;
    int m_flushes = 0;
};

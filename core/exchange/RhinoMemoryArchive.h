// RhinoMemoryArchive: a 3dm archive read from a block of memory that
// someone else owns (the image the Quenlar library makes, or a file's
// bytes). Every read and seek is checked against the block's size; a read
// that would pass the end reads nothing. Writing is refused.
#pragma once

#include "platform/opennurbs/ON_BinaryArchive.h"

#include <cstddef>
#include <vector>

namespace Vy {

class RhinoMemoryArchive : public ON_BinaryArchive
{
public:
    RhinoMemoryArchive(const void* data, std::size_t size);
    ~RhinoMemoryArchive() override;

    std::size_t CurrentPosition() const override { return m_position; }
    // False, and the position unchanged, when the result would lie before
    // the start or past the end.
    bool SeekFromCurrentPosition(int offset) override;
    bool SeekFromStartOfFile(std::size_t offset) override;
    bool AtEnd() const override;

protected:
    // 0 for a count of 0 and for one that does not fit in what is left
    // (nothing copied, position unchanged); else count.
    std::size_t Read(std::size_t count, void* buffer) override;
    std::size_t Write(std::size_t count, const void* buffer) override;
    bool Flush() override { return true; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// RhinoMemoryWriter: a 3dm archive written into a growing block of memory
// (writes overwrite or extend at the current position; seeks stay inside
// what is written). Reading is refused.
class RhinoMemoryWriter : public ON_BinaryArchive
{
public:
    RhinoMemoryWriter();
    ~RhinoMemoryWriter() override;

    const std::vector<unsigned char>& Bytes() const { return m_bytes; }

    std::size_t CurrentPosition() const override { return m_position; }
    bool SeekFromCurrentPosition(int offset) override;
    bool SeekFromStartOfFile(std::size_t offset) override;
    bool AtEnd() const override { return m_position == m_bytes.size(); }

protected:
    std::size_t Read(std::size_t count, void* buffer) override;
    std::size_t Write(std::size_t count, const void* buffer) override;
    bool Flush() override { return true; }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_position = 0;
};

} // namespace Vy

#pragma once
// VymOpenNurbsBinaryArchive: lets openNURBS read and write one value directly
// in the file under a platform archive.
//
// Built on the stack for one value: the platform archive is flushed first (on
// load this moves the file back to the archive's logical position), so the
// openNURBS bytes land exactly where the archive stands; afterwards the
// archive goes on from the file's new position. Positions are relative to
// the file position at construction.

#include "platform/opennurbs/ON_BinaryArchive.h"

class CArchive;
class CFile;

namespace Vy {

class VymOpenNurbsBinaryArchive : public ON_BinaryArchive
{
public:
    // Flushes `ar` and records its file and current position.
    explicit VymOpenNurbsBinaryArchive(CArchive& ar);
    ~VymOpenNurbsBinaryArchive() override;

    // Throws std::runtime_error "invalid archive position" when the file
    // stands before the start position.
    size_t CurrentPosition() const override;
    bool SeekFromCurrentPosition(int offset) override;
    bool SeekFromStartOfFile(size_t offset) override;
    bool AtEnd() const override;
    size_t Read(size_t count, void* buffer) override;
    size_t Write(size_t count, const void* buffer) override;
    bool Flush() override;

private:
    CArchive* m_pArchive;
    CFile* m_pFile;
    size_t m_nStartPosition;
};

} // namespace Vy

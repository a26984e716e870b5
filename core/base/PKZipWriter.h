// PKZipWriter: owns the minizip handle of a zip archive being written.
//
// The handle is minizip's zipFile, passed on unchanged: callers add entries
// with minizip's zip... functions themselves (and so link minizip). The
// archive is finished (central directory and global comment written) by
// CloseZip, by OpenZip before it opens another one, or by the destructor;
// only CloseZip reports whether that succeeded, so callers that must know
// close explicitly. Callers must not zipClose the handle themselves.
//
// Copies share the open archive and each keeps a comment of its own (copied
// with it): the archive is finished once, by the last copy that holds it when
// that copy closes it, opens another one or is destroyed, with that copy's
// comment. One thread at a time for a writer and all its copies.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Vy {

class PKZipWriter
{
public:
    PKZipWriter() = default;
    ~PKZipWriter();
    PKZipWriter(const PKZipWriter& other) = default;
    // Copies the comment, lets go of this writer's archive (finishing it when
    // no other copy holds it, with the comment it had), then shares the
    // other's.
    PKZipWriter& operator=(const PKZipWriter& other);

    // Closes the open archive (with the stored comment), creates every
    // missing folder of path, then creates a new zip file at path (UTF-8 on
    // the system), replacing an existing file. A path without a folder part
    // is created in the current folder. The new handle, or null (the writer
    // then stays closed) when a folder or the file cannot be created or the
    // path holds a NUL character.
    void* OpenZip(const std::wstring& path);

    // The archive's global comment (bytes in the "ANSI code page", UTF-8
    // here), written at every close; it stays across opens. Throws
    // std::invalid_argument (the comment then stays as it was) for a comment
    // holding a NUL byte or longer than kMaxCommentBytes: the format allows
    // 65535 bytes, but minizip's reader (and so PKZipReader) finds the
    // archive's directory only behind a comment of at most 65513 bytes.
    static constexpr std::size_t kMaxCommentBytes = 65513;
    void SetComment(const std::string& comment);

    // Lets go of the open archive and, when no other copy holds it, finishes
    // and closes it; closing a closed writer, or giving up a share, does
    // nothing more and gives true. False when minizip reports a failed write
    // or close: the file is then not a valid archive. The handle is released
    // in either case.
    bool CloseZip();

    // The open archive's handle, null while closed.
    void* GetHandle() const { return m_archive ? m_archive->handle : nullptr; }

private:
    struct Archive
    {
        void* handle;
    };
    std::string m_comment;
    std::shared_ptr<Archive> m_archive;
};

} // namespace Vy

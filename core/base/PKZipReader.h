// PKZipReader: owns the minizip handle of a zip archive opened for reading.
//
// The handle is minizip's unzFile, passed on unchanged: callers read the
// archive's entries with minizip's unz... functions themselves (and so link
// minizip). The reader closes the archive in CloseZip, in OpenZip before it
// opens another one, and in its destructor; callers must not unzClose the
// handle themselves.
//
// Copies share the open archive: each copy gives the same handle, and the
// archive is closed once, when the last copy that holds it closes it, opens
// another one or is destroyed. One thread at a time for a reader and all its
// copies (they share one minizip cursor). Nothing here throws except
// std::bad_alloc.
#pragma once

#include <memory>
#include <string>

namespace Vy {

class PKZipReader
{
public:
    PKZipReader() = default;
    ~PKZipReader();
    PKZipReader(const PKZipReader& other) = default;
    // Lets go of this reader's archive (closing it when no other copy holds
    // it), then shares the other's.
    PKZipReader& operator=(const PKZipReader& other);

    // Closes the open archive, then opens the zip file at path (UTF-8 on the
    // system), positioned at its first entry. The new handle, or null when
    // the file cannot be opened or its directory cannot be read through to
    // its last entry (a cut or damaged archive), and for a path holding a
    // NUL character. minizip opens no archive without entries: such a file
    // gives null too.
    void* OpenZip(const std::wstring& path);

    // Lets go of the open archive and closes it when no other copy holds it;
    // closing a closed reader does nothing. False when minizip reports an
    // error on close (the handle is released anyway).
    bool CloseZip();

    // The open archive's handle, null while closed.
    void* GetHandle() const { return m_archive ? m_archive->handle : nullptr; }

private:
    struct Archive
    {
        void* handle;
    };
    std::shared_ptr<Archive> m_archive;
};

} // namespace Vy

// PKZipReader: owns the minizip handle of a zip archive opened for reading.
//
// The handle is minizip's unzFile, passed on unchanged: callers read the
// archive's entries with minizip's unz... functions themselves (and so link
// minizip). The reader closes the archive in CloseZip, in OpenZip before it
// opens another one, and in its destructor; callers must not unzClose the
// handle themselves.
//
// Not copyable: a copy would close the same handle a second time. One thread
// at a time. Nothing here throws except std::bad_alloc.
#pragma once

#include <string>

namespace Vy {

class PKZipReader
{
public:
    PKZipReader() = default;
    ~PKZipReader();
    PKZipReader(const PKZipReader&) = delete;
    PKZipReader& operator=(const PKZipReader&) = delete;

    // Closes the open archive, then opens the zip file at path (UTF-8 on the
    // system), positioned at its first entry. The new handle, or null when
    // the file cannot be opened or its directory cannot be read through to
    // its last entry (a cut or damaged archive), and for a path holding a
    // NUL character. minizip opens no archive without entries: such a file
    // gives null too.
    void* OpenZip(const std::wstring& path);

    // Closes the open archive; closing a closed reader does nothing. False
    // when minizip reports an error on close (the handle is released anyway).
    bool CloseZip();

    // The open archive's handle, null while closed.
    void* GetHandle() const { return m_handle; }

private:
    void* m_handle = nullptr;
};

} // namespace Vy

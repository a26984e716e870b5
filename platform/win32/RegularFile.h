// Opening input files that are regular files only.
//
// A reader that opens whatever a name points to can be made to wait for ever
// (a FIFO without a writer) or to read without end (/dev/zero, a terminal).
// OpenRegularInput opens a file for reading only when it is a regular file,
// also behind a symbolic link, and never waits while opening: the name is
// opened without blocking, the opened file is checked, and the stream reads
// that very file (no second lookup of the name that could meet another
// file). It is the check the file class's regularFileOnly flag makes.
//
// Paths are narrow, as the system takes them (CString::ToNativePath of a
// wide path keeps every byte). Thread-safe (no shared state).
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

// False when the file cannot be opened or is not a regular file; *error then
// holds the system's reason (errno: ENOENT, EACCES, ..., EISDIR for a
// folder, ENXIO for a FIFO, device or socket).
bool OpenRegularInput(const std::string& nativePath, std::ifstream& stream, int* error = nullptr);

// The whole of a small regular file (a header, a settings file): false when
// it cannot be opened as above, or holds more than maxBytes (*error EFBIG),
// so that no line of it is read without bound.
bool ReadRegularFile(const std::string& nativePath, std::string& bytes, std::size_t maxBytes, int* error = nullptr);

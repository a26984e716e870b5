// Libraries loaded at run time, where Windows programs call LoadLibrary,
// GetProcAddress, FreeLibrary and GetModuleFileName.
//
// A SharedLibrary opens a library file with its symbols bound at once and
// kept to itself (dlopen RTLD_NOW | RTLD_LOCAL: a missing symbol fails the
// open rather than a later call, and the library's names never stand in for
// another module's), and closes it when it goes. ModuleFileContaining names
// the file of the loaded module that holds an address, such as a module
// handle or a function of it, so that a library can find files beside
// itself.
//
// Paths are narrow, as the system takes them. A SharedLibrary belongs to one
// thread at a time and is not copyable; ModuleFileContaining may be called
// from any thread. Nothing throws except std::bad_alloc.
#pragma once

#include <string>

class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary() { Close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library file, closing any library opened before; false when
    // it cannot be loaded (no such file, not a library, unresolved symbols).
    bool Open(const std::string& nativePath);
    bool IsOpen() const { return m_handle != nullptr; }

    // The address of the exported symbol `name`; null when the library has
    // no symbol of that name or none is open.
    void* Symbol(const char* name) const;

    void Close();

private:
    void* m_handle = nullptr;
};

// The file of the loaded module (program or library) that holds `address`,
// as the loader was given it; empty when no loaded module holds it.
std::string ModuleFileContaining(const void* address);

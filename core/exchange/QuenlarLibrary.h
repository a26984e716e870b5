#pragma once
// QuenlarLibrary: the outside library that rewrites newer 3dm files as an
// archive image the 3dm reader understands. It is looked for in the core
// library's own folder and must export
//   bool Load(const wchar_t* path, void** handle, size_t* size)
//   bool Free(void* handle)
// (the first pointer-sized word at the handle is the image's address; the
// image stays valid until Free; a false Load sets errno, ENOMEM when memory
// ran out). A library without one of them is unloaded
// again and counts as missing. The image and the library are released when
// the loader goes, or earlier by Release. Not copyable; one thread at a
// time.

#include <cstddef>
#include <string>

#include "platform/win32/SharedLibrary.h"

namespace Vy {

// The file name of the Quenlar library, looked for in the core library's
// folder.
inline constexpr const char* kQuenlarLibraryName = "libQuenlar.so";

class QuenlarLibrary
{
public:
    // Loads `fileName` from the core library's folder.
    explicit QuenlarLibrary(const std::string& fileName = kQuenlarLibraryName);
    ~QuenlarLibrary();
    QuenlarLibrary(const QuenlarLibrary&) = delete;
    QuenlarLibrary& operator=(const QuenlarLibrary&) = delete;

    bool IsLoaded() const { return m_module.IsOpen(); }

    // Makes the image of the file; false when the library refuses it or
    // cannot release an earlier image.
    bool Load(const wchar_t* path);

    // Whether the last Load failed because memory ran out.
    bool OutOfMemory() const { return m_outOfMemory; }

    // The image: its address is the first pointer-sized word at the handle.
    const void* Image() const { return m_data ? *static_cast<void* const*>(m_data) : nullptr; }
    std::size_t Size() const { return m_size; }

    // Releases the image and unloads the library.
    void Release();

private:
    using LoadFunction = bool (*)(const wchar_t* path, void** handle, std::size_t* size);
    using FreeFunction = bool (*)(void* handle);

    bool FreeData();

    SharedLibrary m_module;
    LoadFunction m_load = nullptr;
    FreeFunction m_free = nullptr;
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_outOfMemory = false;
};

} // namespace Vy

/*
 * Finds the library beside the core module, resolves its two entry points and holds at most one
 * image at a time. A failed constructor leaves the module closed, the state that Load and Release
 * test first. An image must be freed before the module closes, because the function that frees it
 * lives there.
 */
#include "core/exchange/QuenlarLibrary.h"

#include <cerrno>

#include "core/base/LibraryEntry.h"

namespace Vy {

QuenlarLibrary::QuenlarLibrary(const std::string& fileName)
{
    std::string file = ModuleFileContaining(GetVyrenneCoreInstanceHandle());
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return;
    file = file.substr(0, slash + 1) + fileName;
    if (!m_module.Open(file))
        return;
    m_load = reinterpret_cast<LoadFunction>(m_module.Symbol("Load"));
    m_free = reinterpret_cast<FreeFunction>(m_module.Symbol("Free"));
    if (!m_load || !m_free) {
        m_module.Close();
        m_load = nullptr;
        m_free = nullptr;
    }
}

QuenlarLibrary::~QuenlarLibrary()
{
    Release();
}

bool QuenlarLibrary::Load(const wchar_t* path)
{
    m_outOfMemory = false;
    if (!m_module.IsOpen() || !FreeData())
        return false;
    void* handle = nullptr;
    std::size_t size = 0;
    // Cleared first so that an ENOMEM left by an earlier call is not taken for this failure.
    errno = 0;
    if (!m_load(path, &handle, &size)) {
        m_outOfMemory = errno == ENOMEM;
        return false;
    }
    m_data = handle;
    m_size = size;
    return true;
}

void QuenlarLibrary::Release()
{
    if (!m_module.IsOpen())
        return;
    FreeData();
    m_module.Close();
}

bool QuenlarLibrary::FreeData()
{
    if (!m_data)
        return true;
    m_size = 0;
    const bool freed = m_free(m_data);
    // Forgotten even when the library refuses to free it, so the same handle is never passed to it
    // twice.
    m_data = nullptr;
    return freed;
}

} // namespace Vy

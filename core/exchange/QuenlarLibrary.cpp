#include "core/exchange/QuenlarLibrary.h"

#include <dlfcn.h>

#include "core/base/LibraryEntry.h"

namespace Vy {

QuenlarLibrary::QuenlarLibrary(const std::string& fileName)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(GetVyrenneCoreInstanceHandle()), &info) == 0 || !info.dli_fname)
        return;
    std::string file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return;
    file = file.substr(0, slash + 1) + fileName;
    m_module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module)
        return;
    m_load = reinterpret_cast<LoadFunction>(dlsym(m_module, "Load"));
    m_free = reinterpret_cast<FreeFunction>(dlsym(m_module, "Free"));
    if (!m_load || !m_free) {
        dlclose(m_module);
        m_module = nullptr;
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
    if (!m_module || !FreeData())
        return false;
    void* handle = nullptr;
    std::size_t size = 0;
    if (!m_load(path, &handle, &size))
        return false;
    m_data = handle;
    m_size = size;
    return true;
}

void QuenlarLibrary::Release()
{
    if (!m_module)
        return;
    FreeData();
    dlclose(m_module);
    m_module = nullptr;
}

bool QuenlarLibrary::FreeData()
{
    if (!m_data)
        return true;
    m_size = 0;
    const bool freed = m_free(m_data);
    m_data = nullptr;
    return freed;
}

} // namespace Vy

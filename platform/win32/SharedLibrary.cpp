/*
 * Keeps one dlopen handle at a time and asks the loader which file an address belongs to.
 */
#include "platform/win32/SharedLibrary.h"

#include <dlfcn.h>

bool SharedLibrary::Open(const std::string& nativePath)
{
    Close();
    m_handle = dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::Close()
{
    if (m_handle)
        dlclose(m_handle);
    // Cleared so that a repeated Close, such as the destructor's, does nothing.
    m_handle = nullptr;
}

std::string ModuleFileContaining(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

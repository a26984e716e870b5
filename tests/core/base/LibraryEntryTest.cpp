#include "core/base/LibraryEntry.h"

#include "core/base/Md5.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// The loader's record of the module that holds an address.
Dl_info ModuleOf(const void* address)
{
    Dl_info info{};
    EXPECT_NE(dladdr(address, &info), 0);
    return info;
}

TEST(LibraryEntryTest, InstanceHandleIsTheLoadAddressOfTheCoreLibrary)
{
    const HINSTANCE handle = Vy::GetVyrenneCoreInstanceHandle();
    ASSERT_NE(handle, nullptr);

    // Any function of the core library lies in the module the handle names.
    void (*coreFunction)(const std::string&, std::string&) = &Vy::Md5::GetMD5;
    const Dl_info core = ModuleOf(reinterpret_cast<const void*>(coreFunction));
    EXPECT_EQ(core.dli_fbase, static_cast<void*>(handle));
    EXPECT_NE(std::string(core.dli_fname).find("libVyrenne_core"), std::string::npos) << core.dli_fname;

    // The handle names that library, not the program that asks.
    const Dl_info program = ModuleOf(reinterpret_cast<const void*>(&ModuleOf));
    EXPECT_NE(program.dli_fbase, static_cast<void*>(handle));
    EXPECT_EQ(Vy::GetVyrenneCoreInstanceHandle(), handle);
}

} // namespace

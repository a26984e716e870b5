// Libraries opened at run time: symbols found and called, failures reported
// as a closed library, and the file of the module that holds an address.
#include "platform/win32/SharedLibrary.h"
#include "platform/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The C library's mathematics: present on every system the program runs on.
constexpr const char* kMathLibrary = "libm.so.6";

using CosFunction = double (*)(double);

TEST(SharedLibrary, FindsAndCallsAnExportedFunctionAndNoOtherName)
{
    SharedLibrary library;
    ASSERT_TRUE(library.Open(kMathLibrary));
    EXPECT_TRUE(library.IsOpen());
    // Symbol gives an address without a type, so the cast must match the function's real
    // signature, here double(double).
    const auto cosine = reinterpret_cast<CosFunction>(library.Symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.Symbol("no_such_function_in_the_library"), nullptr);

    // Closing may unload the library, so the cosine pointer must not be called from here on;
    // asking again by name gives null.
    library.Close();
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.Symbol("cos"), nullptr);
}

TEST(SharedLibrary, AFileThatIsNoLibraryLeavesItClosedAlsoAfterAnOpenOne)
{
    const std::wstring folder = CreatePrivateTempFolder(L"orvath-library-");
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path text = std::filesystem::path(folder) / "libText.so";
    std::ofstream(text) << "not a library\n";

    SharedLibrary library;
    ASSERT_TRUE(library.Open(kMathLibrary));
    // The first round starts with the mathematics library open and must still end closed: a failed
    // Open does not keep the earlier library. The second round, a missing file, starts from a
    // closed one.
    for (const std::string& path : {text.string(), (std::filesystem::path(folder) / "libMissing.so").string()}) {
        EXPECT_FALSE(library.Open(path)) << path;
        EXPECT_FALSE(library.IsOpen()) << path;
        EXPECT_EQ(library.Symbol("cos"), nullptr) << path;
    }
    EXPECT_TRUE(RemoveFolderTree(folder));
}

TEST(SharedLibrary, TheModuleFileOfAnAddressIsTheLibraryThatHoldsIt)
{
    SharedLibrary library;
    ASSERT_TRUE(library.Open(kMathLibrary));
    // Only a part of the name is compared, as the folder and the full file name differ between
    // systems.
    const std::string file = ModuleFileContaining(library.Symbol("cos"));
    EXPECT_NE(file.find("libm"), std::string::npos) << file;

    // The function's own address must lead to a file with OrvathPlatform in its path, so this
    // depends on how the platform code is linked.
    const std::string platform = ModuleFileContaining(reinterpret_cast<const void*>(&ModuleFileContaining));
    EXPECT_TRUE(std::filesystem::is_regular_file(platform)) << platform;
    EXPECT_NE(platform.find("OrvathPlatform"), std::string::npos) << platform;

    // A stack address lies in no loaded module, and the answer is then empty instead of the
    // program's own file.
    int onTheStack = 0;
    EXPECT_EQ(ModuleFileContaining(&onTheStack), "");
}

} // namespace

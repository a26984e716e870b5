/*
 * Opens and reads real files, links, FIFOs and devices through OpenRegularInput and
 * ReadRegularFile, in a temporary folder that each test makes and removes. Both functions return
 * false on refusal and put an errno value into the caller's int, so the cases check the result and
 * the reason together.
 */
#include "platform/win32/RegularFile.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Folder
{
    Folder()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "regular-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// Only regular files open, behind links too; nothing waits for a FIFO's
// writer or reads a device, and each refusal says why.
TEST(RegularFileTest, OnlyRegularFilesOpenAndNothingWaits)
{
    Folder folder;
    std::ofstream(folder.path / "plain") << "text";
    fs::create_symlink(folder.path / "plain", folder.path / "link");
    fs::create_symlink(folder.path / "missing", folder.path / "dangling");
    ASSERT_EQ(::mkfifo((folder.path / "fifo").c_str(), 0600), 0);
    fs::create_symlink(folder.path / "fifo", folder.path / "link-to-fifo");
    struct Case {
        std::string path;
        bool opens;
        int error;
    };
    // A link is judged by what it leads to, so link-to-fifo is refused with the FIFO's own ENXIO.
    // The empty path counts as a missing file.
    const Case cases[] = {
        {(folder.path / "plain").string(), true, 0},
        {(folder.path / "link").string(), true, 0},
        {(folder.path / "dangling").string(), false, ENOENT},
        {(folder.path / "fifo").string(), false, ENXIO},
        {(folder.path / "link-to-fifo").string(), false, ENXIO},
        {folder.path.string(), false, EISDIR},
        {"/dev/zero", false, ENXIO},
        {"", false, ENOENT},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        std::ifstream stream;
        int error = 0;
        EXPECT_EQ(OpenRegularInput(c.path, stream, &error), c.opens) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(stream.is_open(), c.opens) << c.path;
        if (c.opens) {
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()), "text");
        }
    }
    // An open that blocked on the FIFO would not come back to this line at all; the bound catches
    // waits that do end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RegularFileTest, SmallFilesAreReadWholeAndLargerOnesRefused)
{
    Folder folder;
    std::ofstream(folder.path / "header") << std::string(100, 'h');
    std::string bytes;
    int error = 0;
    // The limit is inclusive: 100 bytes pass with a limit of 100 and give EFBIG with 99.
    ASSERT_TRUE(ReadRegularFile((folder.path / "header").string(), bytes, 100, &error));
    EXPECT_EQ(bytes, std::string(100, 'h'));
    EXPECT_FALSE(ReadRegularFile((folder.path / "header").string(), bytes, 99, &error));
    EXPECT_EQ(error, EFBIG);
    // ENXIO rather than EFBIG shows that the device is refused for its kind, not after reading up
    // to the limit.
    EXPECT_FALSE(ReadRegularFile("/dev/zero", bytes, 1 << 20, &error));
    EXPECT_EQ(error, ENXIO);
}

} // namespace

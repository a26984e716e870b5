// The saved cameras and their file "CameraPreset.xml": the archive layout
// byte for byte, names with XML characters, damaged files.
#include "platform/mfc/CString.h"
#include "platform/win32/TempFolder.h"
#include "tests/support/FifoReading.h"
#include "tests/support/FileSizeLimit.h"
#include "ui/CommonWorkspaceCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using VyUI::CameraData;
using VyUI::CommonWorkspaceCamera;

// Checks how the camera list is written to and read from its preset file, mostly by comparing raw
// bytes. The tests save a list, sometimes alter the bytes on disk, load again and look at the
// cameras, at the result of Load and at LoadFailed. Load replaces the list in memory, so one
// object can save and load in turn. A damaged file gives back the cameras before the damage and is
// copied to a .bak file, while a missing file simply gives an empty list. Binary streams are used
// throughout, because the CR LF line ends are part of the format.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The stream is closed when the function returns, so the bytes are in
// the file before the caller loads it.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// folder, path and native depend on each other in this order, so their declarations must not be
// rearranged. Each test gets a folder of its own, and the destructor removes it with the preset
// and any .bak file inside.
struct CameraFileFixture : ::testing::Test {
    std::wstring folder = CreatePrivateTempFolder(L"orvath-camera-");
    std::wstring path = folder + L"/CameraPreset.xml";
    std::filesystem::path native = CString(path).ToNativePath();
    ~CameraFileFixture() override { RemoveFolderTree(folder); }
};

// The file of an empty list, line by line.
const std::string kEmptyFile = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                               "<!DOCTYPE boost_serialization>\r\n"
                               "<boost_serialization signature=\"serialization::archive\" version=\"14\">\r\n"
                               "<m_arrayCamera class_id=\"0\" tracking_level=\"0\" version=\"0\">\r\n"
                               "\t<count>0</count>\r\n"
                               "\t<item_version>0</item_version>\r\n"
                               "</m_arrayCamera>\r\n"
                               "</boost_serialization>\r\n";

// Expects the values as finished text and not as numbers, so that the number format is compared
// too. The order is row by row: element [r][c] is values[4 * r + c].
std::string MatrixItems(const char* indent, const std::string values[16])
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += std::string(indent) + "<item>" + values[i] + "</item>\r\n";
    return text;
}

using CameraPresetFile = CameraFileFixture;

TEST_F(CameraPresetFile, EmptyListIsWrittenAndReadBack)
{
    CommonWorkspaceCamera cameras(path.c_str());
    ASSERT_TRUE(cameras.Save());
    EXPECT_EQ(ReadBytes(native), kEmptyFile);
    // Puts a camera in before loading, so that the empty result shows that Load replaces the list
    // and does not add to it.
    cameras.AddData(CameraData());
    ASSERT_TRUE(cameras.Load());
    EXPECT_TRUE(cameras.GetData().empty());
    EXPECT_FALSE(cameras.LoadFailed());
}

TEST_F(CameraPresetFile, TwoCamerasCarryClassAttributesOnFirstOccurrencesOnly)
{
    ON_Xform moved = ON_Xform::IdentityTransformation;
    // Both values are exact in binary, so they can be compared with == after reading. They lie off
    // the diagonal at places that are not mirrored: [0][3] becomes item 3 and [2][1] becomes item
    // 9, so a matrix written column by column would fail.
    moved.m_xform[0][3] = 2.5;
    moved.m_xform[2][1] = -0.125;
    CommonWorkspaceCamera cameras(path.c_str());
    cameras.AddData(CameraData(1.5, moved, L"A<&>\"'"));
    cameras.AddData(CameraData(2.0, ON_Xform::IdentityTransformation, L"\u8996\u70b91"));
    ASSERT_TRUE(cameras.Save());

    // One digit before the point and 17 after it make 18 significant digits; 17 are enough to
    // bring back any double unchanged.
    const std::string one = "1.00000000000000000e+00";
    const std::string zero = "0.00000000000000000e+00";
    const std::string first[16] = {one, zero, zero, "2.50000000000000000e+00", zero, one, zero, zero,
                                   zero, "-1.25000000000000000e-01", one, zero, zero, zero, zero, one};
    const std::string identity[16] = {one, zero, zero, zero, zero, one, zero, zero,
                                      zero, zero, one, zero, zero, zero, zero, one};
    // The first item, matrix and m carry class_id, tracking_level and version, and the second ones
    // stand bare. In the second name the literal is split before the 1, because a \x escape takes
    // in as many hexadecimal digits as follow and would swallow it.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
        "<!DOCTYPE boost_serialization>\r\n"
        "<boost_serialization signature=\"serialization::archive\" version=\"14\">\r\n"
        "<m_arrayCamera class_id=\"0\" tracking_level=\"0\" version=\"0\">\r\n"
        "\t<count>2</count>\r\n"
        "\t<item_version>0</item_version>\r\n"
        "\t<item class_id=\"1\" tracking_level=\"0\" version=\"0\">\r\n"
        "\t\t<dScale>1.50000000000000000e+00</dScale>\r\n"
        "\t\t<matrix class_id=\"2\" tracking_level=\"0\" version=\"0\">\r\n"
        "\t\t\t<m class_id=\"3\" tracking_level=\"0\" version=\"0\">\r\n"
        "\t\t\t\t<elems>\r\n"
        "\t\t\t\t\t<count>16</count>\r\n" +
        MatrixItems("\t\t\t\t\t", first) +
        "\t\t\t\t</elems>\r\n"
        "\t\t\t</m>\r\n"
        "\t\t</matrix>\r\n"
        "\t\t<sName>A&lt;&amp;&gt;&quot;&apos;</sName>\r\n"
        "\t</item>\r\n"
        "\t<item>\r\n"
        "\t\t<dScale>2.00000000000000000e+00</dScale>\r\n"
        "\t\t<matrix>\r\n"
        "\t\t\t<m>\r\n"
        "\t\t\t\t<elems>\r\n"
        "\t\t\t\t\t<count>16</count>\r\n" +
        MatrixItems("\t\t\t\t\t", identity) +
        "\t\t\t\t</elems>\r\n"
        "\t\t\t</m>\r\n"
        "\t\t</matrix>\r\n"
        "\t\t<sName>\xe8\xa6\x96\xe7\x82\xb9" "1</sName>\r\n"
        "\t</item>\r\n"
        "</m_arrayCamera>\r\n"
        "</boost_serialization>\r\n";
    EXPECT_EQ(ReadBytes(native), expected);

    // A separate object is used for reading, so the values must come from the file and not from
    // the list that was saved.
    CommonWorkspaceCamera loaded(path.c_str());
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.GetData().size(), 2u);
    EXPECT_EQ(loaded.GetNthData(0).sName, L"A<&>\"'");
    EXPECT_EQ(loaded.GetNthData(0).dScale, 1.5);
    EXPECT_EQ(loaded.GetNthData(0).matrix.m_xform[2][1], -0.125);
    EXPECT_EQ(loaded.GetNthData(0).matrix.m_xform[0][3], 2.5);
    EXPECT_EQ(loaded.GetNthData(1).sName, L"\u8996\u70b91");
}

TEST_F(CameraPresetFile, LineFeedsAloneAreReadAsWell)
{
    CommonWorkspaceCamera cameras(path.c_str());
    cameras.AddData(CameraData(3.0, ON_Xform::IdentityTransformation, L"x"));
    ASSERT_TRUE(cameras.Save());
    std::string text = ReadBytes(native);
    // Takes out the CR characters, as an editor or a transfer that changes line ends might do. The
    // reader must not depend on the CR LF that Save writes.
    std::erase(text, '\r');
    WriteBytes(native, text);
    ASSERT_TRUE(cameras.Load());
    ASSERT_EQ(cameras.GetData().size(), 1u);
    EXPECT_EQ(cameras.GetNthData(0).dScale, 3.0);
}

TEST_F(CameraPresetFile, NamesWithLineEndsReadBackUnchangedSaveAfterSave)
{
    // The file's line ends are CR LF, so a line end inside a name is written
    // as CR LF too; reading takes CR LF back to the line end it was, as
    // reading a text file does, and a lone CR stays a CR.
    const std::wstring names[] = {L"a\nb", L"a\r\nb", L"a\rb", L"\n", L"line\n", L"  blanks  ", L"\u00e9\u65e5\U0001F600"};
    CommonWorkspaceCamera cameras(path.c_str());
    for (const std::wstring& name : names)
        cameras.AddData(CameraData(1.0, ON_Xform::IdentityTransformation, name));
    // One round could hide a slow change. If a line end gained a CR with each save and was not
    // taken back, the name would grow from round to round. By the rule above, the name with CR LF
    // goes out as CR CR LF, and reading folds just the last pair, which gives CR LF again.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(cameras.Save());
        ASSERT_TRUE(cameras.Load());
        ASSERT_EQ(cameras.GetData().size(), std::size(names));
        for (size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(cameras.GetNthData(i).sName, names[i]) << "camera " << i << ", round " << round;
    }
}

TEST_F(CameraPresetFile, AFifoAtTheFileNameIsNotWaitedFor)
{
    // Nothing ever writes into it: opening it to read must not wait for a
    // writer, or the palette would hang the program when it starts.
    ASSERT_EQ(::mkfifo(native.c_str(), 0600), 0);
    CommonWorkspaceCamera cameras(path.c_str());
    cameras.AddData(CameraData());
    // Load runs on another thread, so that the test can notice when it blocks. A future from
    // std::async waits for its thread when it is destroyed, so a Load that hung would hold up the
    // end of the test as well.
    auto loading = std::async(std::launch::async, [&cameras] { return cameras.Load(); });
    ASSERT_TRUE(VyTest::EndsWithoutAWriter(loading, native)) << "Load waits for a writer";
    // get() also waits until the thread is done, so the list can be used again on this thread
    // afterwards.
    EXPECT_FALSE(loading.get());
    EXPECT_TRUE(cameras.GetData().empty());
    // Saving replaces the FIFO with the file.
    cameras.AddData(CameraData(2.0, ON_Xform::IdentityTransformation, L"x"));
    // Loading again after this would still find no cameras if the FIFO were there, so the camera
    // that comes back shows that a regular file has taken its place.
    ASSERT_TRUE(cameras.Save());
    ASSERT_TRUE(cameras.Load());
    ASSERT_EQ(cameras.GetData().size(), 1u);
    EXPECT_EQ(cameras.GetNthData(0).sName, L"x");
}

TEST_F(CameraPresetFile, DamagedFilesKeepTheCompleteCamerasAndACopy)
{
    CommonWorkspaceCamera cameras(path.c_str());
    for (const wchar_t* name : {L"A", L"B", L"C"})
        cameras.AddData(CameraData(1.0, ON_Xform::IdentityTransformation, name));
    ASSERT_TRUE(cameras.Save());
    const std::string good = ReadBytes(native);

    // kept is the number of cameras that stand complete before the damage. They must come back in
    // their order from the start of the list.
    struct Case {
        const char* what;
        std::string text;
        size_t kept;
    };
    std::string seventeen = good;
    // The second camera's matrix claims 17 elements.
    const size_t second = seventeen.find("<count>16</count>", seventeen.find("<count>16</count>") + 1);
    // 17 is the length of the replaced text "<count>16</count>", and not the new count. The first
    // camera is complete before this point, so one is kept.
    seventeen.replace(second, 17, "<count>17</count>");
    std::string huge = good;
    // The count stands ahead of the cameras and cannot fit in the file, so none are kept, although
    // the three that follow are intact.
    huge.replace(huge.find("<count>3</count>"), 16, "<count>400000000</count>");
    // Ends just before the third name, which leaves A and B complete.
    std::string cut = good.substr(0, good.find("<sName>C"));
    std::string badNumber = good;
    // rfind finds the scale of the last camera, and 8 is the length of "<dScale>". The 1 of
    // "1.00..." becomes an x, so C is lost and A and B are kept.
    badNumber.replace(badNumber.rfind("<dScale>") + 8, 1, "x");
    const Case cases[] = {
        {"elems count 17", seventeen, 1},
        {"count beyond the file", huge, 0},
        {"file cut short", cut, 2},
        {"number that does not parse", badNumber, 2},
        {"not an archive", "hello", 0},
    };
    for (const Case& c : cases) {
        WriteBytes(native, c.text);
        // Removes the copy made by the case before, so that the .bak file compared below must come
        // from this one.
        std::filesystem::remove(native.string() + ".bak");
        EXPECT_FALSE(cameras.Load()) << c.what;
        EXPECT_TRUE(cameras.LoadFailed()) << c.what;
        EXPECT_EQ(cameras.GetData().size(), c.kept) << c.what;
        for (size_t i = 0; i < cameras.GetData().size(); ++i)
            EXPECT_EQ(cameras.GetNthData(i).sName, std::wstring(1, L"ABC"[i])) << c.what;
        EXPECT_EQ(ReadBytes(native), c.text) << c.what;                    // left as it was
        EXPECT_EQ(ReadBytes(native.string() + ".bak"), c.text) << c.what;  // and kept aside
    }
}

// Load returns false here as it does for a damaged file, and LoadFailed tells the two apart: a
// first start is no failure, and there is nothing to keep aside.
TEST_F(CameraPresetFile, MissingFileIsAnEmptyListWithoutACopy)
{
    CommonWorkspaceCamera cameras(path.c_str());
    cameras.AddData(CameraData());
    EXPECT_FALSE(cameras.Load());
    EXPECT_TRUE(cameras.GetData().empty());
    EXPECT_FALSE(cameras.LoadFailed());
    EXPECT_FALSE(std::filesystem::exists(native.string() + ".bak"));
}

TEST_F(CameraPresetFile, AFailedSaveLeavesTheFileAsItWas)
{
    CommonWorkspaceCamera cameras(path.c_str());
    cameras.AddData(CameraData(1.0, ON_Xform::IdentityTransformation, L"kept"));
    ASSERT_TRUE(cameras.Save());
    const std::string before = ReadBytes(native);
    // Twenty more cameras make the new file far larger than the old size plus 100 bytes, so the
    // limit is reached while it is being written.
    for (int i = 0; i < 20; ++i)
        cameras.AddData(CameraData());
    // Declared outside the block, so that the limit has ended before the checks read the file or
    // write any output.
    bool saved = true;
    {
        // The disk fills up part way through the new file.
        Vy::Test::FileSizeLimit limit(before.size() + 100);
        ASSERT_TRUE(limit.Ok());
        saved = cameras.Save();
    }
    EXPECT_FALSE(saved);
    // The new content must not go straight into the old file, or it would now be cut short. The
    // list in memory keeps all 21 cameras, so a later save is still possible.
    EXPECT_EQ(ReadBytes(native), before);
    EXPECT_EQ(cameras.GetData().size(), 21u);
}

TEST(CameraData, ListOperationsKeepDisplayOrder)
{
    // The path is just stored: this test neither loads nor saves, so no file is needed.
    CommonWorkspaceCamera cameras(L"unused");
    cameras.AddData(CameraData(1, ON_Xform(), L"A"));
    cameras.AddData(CameraData(1, ON_Xform(), L"C"));
    // Inserts in front of the given index, which turns A, C into A, B, C.
    cameras.InsertData(1, CameraData(1, ON_Xform(), L"B"));
    // An index equal to the size, here 3, is allowed and appends, giving A, B, C, D. Removing
    // index 0 then leaves B, C, D, and index 0 now means B, which is replaced by b.
    cameras.InsertData(3, CameraData(1, ON_Xform(), L"D"));
    cameras.RemoveData(0);
    cameras.SetNthData(0, CameraData(2, ON_Xform(), L"b"));
    std::wstring names;
    for (const CameraData& c : cameras.GetData())
        names += c.sName;
    EXPECT_EQ(names, L"bCD");
    // A copy takes the file path along with the cameras, so saving the copy would write to the
    // same file.
    const CommonWorkspaceCamera copy = cameras;
    EXPECT_EQ(copy.GetData().size(), 3u);
    EXPECT_EQ(copy.GetFilePath(), L"unused");
}

} // namespace

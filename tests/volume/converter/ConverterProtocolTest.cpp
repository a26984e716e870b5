// The converter protocol as the program runs it, against a fake converter:
// argument vectors, the shared record and its mutex around each run, Stop,
// return codes, and what the program reads back from the converter's folder.
#include "platform/win32/NamedSharedMemory.h"
#include "tests/volume/converter/ConverterTestSupport.h"
#include "volume/import/SdxWrapper.h"
#include "volume/import/SharedMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>

using namespace VyDicom;
using ConverterTest::FakeConverter;
using ConverterTest::ScopedEnvironment;
using VolumeTest::Folder;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(ConverterProtocol, ArgumentsReachTheConverterAsGivenWithoutAShell)
{
    Folder folder;
    const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "print-arguments"},
                                         {"FAKE_ARGS_FILE", folder.Path("args.txt")}});
    const std::wstring dicom = folder.Wide("my \"scans\" $(touch x); `y`");
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    const int result = SdxWrapper::ExtractAndLoadMesh(FakeConverter().c_str(), L"/opt/x med/medcon", dicom.c_str(), 3,
                                                      300.0, 0.5, 1.0, 1.5, meshes, nullptr);
    EXPECT_EQ(result, kSdxUnreadableOutput);   // the fake writes no STL file
    const std::vector<std::string> args = Lines(folder.Read("args.txt"));
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[1], CString(dicom).ToUtf8() + "/*.*");
    EXPECT_EQ(args[2].rfind("-o=", 0), 0u);
    EXPECT_EQ(args[2].substr(args[2].size() - 9), "/mesh.stl");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end() - 1),
              (std::vector<std::string>{"-t=300", "-dxy=0.5", "-dz=1", "-g=1.5", "-group=3", "-medcon=/opt/x med/medcon"}));
    EXPECT_EQ(args.back().rfind(std::string("-progress=") + kSharedMemoryName + "_", 0), 0u) << args.back();
    EXPECT_FALSE(folder.Exists("x"));
}

// The slices picked by acquisition time reach the mesh converter; without a
// pick the arguments are as before.
TEST(ConverterProtocol, ImageNumbersReachTheMeshConverterAsRuns)
{
    Folder folder;
    const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "print-arguments"},
                                         {"FAKE_ARGS_FILE", folder.Path("args.txt")}});
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    SdxWrapper::ExtractAndLoadMesh(FakeConverter().c_str(), L"", L"/tmp", 1, 0.0, 0.0, 0.0, 0.0, meshes, nullptr,
                                   {7, 1, 2, 3, 4, 9, 8, 3});
    std::vector<std::string> args = Lines(folder.Read("args.txt"));
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args[9], "-images=1-4,7-9");
    SdxWrapper::ExtractAndLoadMesh(FakeConverter().c_str(), L"", L"/tmp", 1, 0.0, 0.0, 0.0, 0.0, meshes, nullptr, {});
    args = Lines(folder.Read("args.txt"));
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[9].rfind("-progress=", 0), 0u);
}

TEST(ConverterProtocol, ImageNumberListsReadBackAsWrittenAndRefuseOtherTexts)
{
    EXPECT_EQ(FormatImageNumbers({5}), L"5");
    EXPECT_EQ(FormatImageNumbers({}), L"");
    std::vector<int> numbers;
    ASSERT_TRUE(ParseImageNumbers("9,1-3,2", 10, numbers));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 9}));
    for (const char* bad : {"", "0", "-1", "1-", "3-1", "1,,2", "a", "1 ", "1-2000000000", "99999999999"})
        EXPECT_FALSE(ParseImageNumbers(bad, 1000, numbers)) << bad;
    EXPECT_TRUE(ParseImageNumbers("1-10", 10, numbers));
    EXPECT_FALSE(ParseImageNumbers("1-11", 10, numbers));
    EXPECT_FALSE(ParseImageNumbers("1-5,6-11", 10, numbers));
}

TEST(ConverterProtocol, NumbersAreWrittenWithSeventeenDigits)
{
    EXPECT_EQ(FormatConverterNumber(0.1), L"0.10000000000000001");
    EXPECT_EQ(FormatConverterNumber(1000.0), L"1000");
    EXPECT_EQ(FormatConverterNumber(-std::numeric_limits<double>::infinity()), L"-infinity");
    EXPECT_EQ(FormatConverterNumber(std::nan("")), L"nan");
}

TEST(ConverterProtocol, ExitCodesPassThroughAndAFailedStartHasItsOwnCode)
{
    CsvRow header;
    std::vector<CsvRow> rows;
    {
        const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "exit-code"}, {"FAKE_EXIT_CODE", "42"}});
        EXPECT_EQ(SdxWrapper::ExtractGroup(FakeConverter().c_str(), L"/tmp", header, rows), 42);
    }
    EXPECT_EQ(SdxWrapper::ExtractGroup(L"/nonexistent/SliceDump", L"/tmp", header, rows), kSdxNotStarted);
}

TEST(ConverterProtocol, AConverterThatDiesHoldingTheMutexDoesNotHangTheProgram)
{
    ConverterTest::ScriptedProgress progress;
    CsvRow header;
    std::vector<SdxWrapper::Sheet> sheets;
    const auto start = std::chrono::steady_clock::now();
    {
        const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "crash-holding-mutex"}});
        EXPECT_EQ(SdxWrapper::ExtractAndLoadRaw(FakeConverter().c_str(), L"", L"/tmp", 1, {}, header, sheets,
                                                &progress.dialog),
                  128 + 6);   // SIGABRT
    }
    {
        // The next run starts with a fresh mutex, and one that a converter
        // keeps after exiting only costs the pass its record.
        const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "hold-mutex-and-succeed"}});
        std::vector<CsvRow> rows;
        EXPECT_EQ(SdxWrapper::ExtractGroup(FakeConverter().c_str(), L"/tmp", header, rows), 0);
        EXPECT_EQ(RunConverterProcess({FakeConverter(), L"x", L"-makeGroupList=/dev/null"}, &progress.dialog), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Stop writes cancel, which a converter reads and ends on. One that goes on
// after Stop (it hangs, or never reads its record) kept the program waiting
// as long as it ran, a hung one for ever, and a run that it then ended with 0
// read as unreadable output (1000): it is ended kStopGrace after Stop, and
// either run counts as stopped.
TEST(ConverterProtocol, StopWritesCancelAndTheStoppedRunReturnsMinusOne)
{
    for (const char* mode : {"wait-for-cancel", "ignore-cancel"}) {
        ConverterTest::ScriptedProgress progress;
        progress.backEnd->RequestStopAtUpdate(3);
        const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", mode}});
        CsvRow header;
        std::vector<SdxWrapper::Sheet> sheets;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SdxWrapper::ExtractAndLoadRaw(FakeConverter().c_str(), L"", L"/tmp", 1, {}, header, sheets,
                                                &progress.dialog),
                  kSdxStopped)
            << mode;
        EXPECT_TRUE(progress.dialog.IsStopButtonPushed()) << mode;
        EXPECT_LT(std::chrono::steady_clock::now() - start, kStopGrace + std::chrono::seconds(10)) << mode;
        EXPECT_TRUE(sheets.empty()) << mode;
    }
}

TEST(ConverterProtocol, AStaleCancelFlagFromAnEarlierRunIsIgnored)
{
    {
        // What a crashed run leaves: a record saying cancel and a held mutex.
        auto memory = NamedSharedMemory::Create(kSharedMemoryName, sizeof(SharedMemData));
        ASSERT_TRUE(memory);
        SharedMemData stale;
        stale.cancel = 1;
        std::memcpy(memory->Data(), &stale, sizeof stale);
        auto mutex = NamedMutex::Create(kSharedMutexName);
        ASSERT_TRUE(mutex && mutex->LockFor(std::chrono::milliseconds(100)));
    }
    const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "report-stale-cancel"}});
    CsvRow header;
    std::vector<CsvRow> rows;
    EXPECT_EQ(SdxWrapper::ExtractGroup(FakeConverter().c_str(), L"/tmp", header, rows), 0);
    EXPECT_EQ(header, (CsvRow{L"GroupNumber", L""}));
    // The run used a record of its own and left the stale one to its owner.
    NamedSharedMemory::Remove(kSharedMemoryName);
    NamedMutex::Remove(kSharedMutexName);
}

// Each run has a record of its own, named for it and passed to the
// converter, so a Stop in one run cannot stop a converter another run (of
// this or another program) started; the record is gone when the run ends.
TEST(ConverterProtocol, EveryRunHasItsOwnRecordPassedByName)
{
    Folder folder;
    const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "print-arguments"},
                                         {"FAKE_ARGS_FILE", folder.Path("args.txt")}});
    std::vector<std::string> names;
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(RunConverterProcess({FakeConverter(), L"x"}, nullptr), 0);
        const std::vector<std::string> args = Lines(folder.Read("args.txt"));
        ASSERT_EQ(args.size(), 3u);
        ASSERT_EQ(args[2].rfind("-progress=", 0), 0u);
        names.push_back(args[2].substr(10));
        EXPECT_FALSE(NamedSharedMemory::Open(names.back(), sizeof(SharedMemData))) << "removed after the run";
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[0], kSharedMemoryName);
}

TEST(ConverterProtocol, RawFilesOutsideTheOperationsFolderAreRefusedAndLinksNotFollowed)
{
    Folder outside;
    outside.Write("keep.raw", std::string(40, '\1'));
    const std::string tagList = "(0028:0010),(0028:0011),RAWFile,\n4,5,{OUT}/escape/keep.raw,\n";
    for (const std::string& list : {tagList, std::string("(0028:0010),(0028:0011),RAWFile,\n4,5,{OUT}/link.raw,\n"),
                                     std::string("(0028:0010),(0028:0011),RAWFile,\n4,5,{OUT}/../x.raw,\n")}) {
        SCOPED_TRACE(list);
        const ScopedEnvironment environment({{"FAKE_CONVERTER_MODE", "plant-symlink"},
                                             {"FAKE_OUTSIDE", outside.Path()},
                                             {"FAKE_TAGLIST", list}});
        CsvRow header;
        std::vector<SdxWrapper::Sheet> sheets;
        EXPECT_EQ(SdxWrapper::ExtractAndLoadRaw(FakeConverter().c_str(), L"", L"/tmp", 1, {}, header, sheets, nullptr),
                  kSdxBadRawFile);
        EXPECT_EQ(outside.Read("keep.raw").size(), 40u);   // the clean-up did not follow the links
    }
}

TEST(ConverterProtocol, SheetsAreChosenByImageNumberAndCheckedAgainstTheirSizes)
{
    // 16 columns so that the image number is the 16th; RAWFile is not last.
    std::string header;
    for (int c = 0; c < 13; ++c)
        header += "c" + std::to_string(c) + ",";
    header += "(0028:0010),(0028:0011),ImageNumber,RAWFile,\n";
    const auto row = [](const std::string& number, const std::string& file) {
        return std::string(13, ',') + "2,3," + number + ",{OUT}/" + file + ",\n";
    };
    struct Case
    {
        const char* name;
        std::string list;
        std::string files;
        std::vector<int> numbers;
        int result;
        std::vector<std::wstring> chosen;   // RAWFile names, in order
    };
    const std::vector<Case> cases = {
        {"numbers in file order", header + row("7", "a") + row("5", "b") + row("9", "c"), "a:12;b:12;c:12", {5, 7}, 0,
         {L"a", L"b"}},
        {"no number and a duplicate", header + row("x", "a") + row("5", "b") + row("5", "c"), "a:12;b:12;c:12", {5}, 0,
         {L"b"}},
        {"every slice", header + row("1", "a") + row("2", "b"), "a:12;b:12", {}, 0, {L"a", L"b"}},
        {"length not rows x columns x 2", header + row("1", "a"), "a:14", {}, kSdxBadRawFile, {}},
        {"odd length", header + row("1", "a"), "a:3", {}, kSdxBadRawFile, {}},
        {"RAWFile last", "(0028:0010),RAWFile\n2,{OUT}/a\n", "a:12", {}, kSdxNoRawFileColumn, {}},
        {"fields differ", header + row("1", "a") + "1,2,\n", "a:12", {}, kSdxUnreadableOutput, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment(
            {{"FAKE_CONVERTER_MODE", "copy-tag-list"}, {"FAKE_TAGLIST", c.list}, {"FAKE_RAWFILES", c.files}});
        CsvRow tagHeader;
        std::vector<SdxWrapper::Sheet> sheets;
        ASSERT_EQ(SdxWrapper::ExtractAndLoadRaw(FakeConverter().c_str(), L"", L"/tmp", 1, c.numbers, tagHeader, sheets,
                                                nullptr),
                  c.result);
        if (c.result != 0)
            continue;
        ASSERT_EQ(sheets.size(), c.chosen.size());
        for (size_t s = 0; s < sheets.size(); ++s) {
            EXPECT_EQ(sheets[s].tags[16].substr(sheets[s].tags[16].size() - 1), c.chosen[s]);
            EXPECT_EQ(sheets[s].pixels, std::vector<short>(6, 0x0101));
        }
    }
}

} // namespace

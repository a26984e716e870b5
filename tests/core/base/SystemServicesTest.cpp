/*
 * Exercises the Vy helpers for processor count, shared device contexts, PNG resources, image
 * encoders, waiting image saves and input method status. The device context tests take several
 * owners, drop them one by one and read the release result or user count in between. The save
 * tests share a fixture that makes a temporary folder with a small source.bmp and removes it
 * afterwards; locks taken with flock play another opener of the target. Failure checks look at the
 * return value and often also at what must stay unchanged, such as the image, the GUID or the
 * folder's contents.
 */
#include "core/base/SystemUtil.h"

#include "core/base/LibraryEntry.h"
#include "platform/image/PngResource.h"
#include "tests/core/base/TempFolder.h"

#include "platform/mfc/CDC.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"
#include "platform/image/GdiPlus.h"
#include "platform/win32/Imm.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(SystemServicesTest, ProcessorCountIsTheMachinesLogicalProcessors)
{
    const UINT count = Vy::GetNumberOfProcessors();
    EXPECT_GE(count, 1u);
    // The standard lets hardware_concurrency() return 0 when the count is unknown, so this
    // comparison relies on a platform that can tell.
    EXPECT_EQ(count, std::thread::hardware_concurrency());
}

TEST(SystemServicesTest, AWindowDeviceContextGoesBackWhenTheLastOwnerLetsGo)
{
    CWnd window;
    {
        boost::shared_ptr<CDC> first = Vy::GetAutoReleaseDC(&window);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->GetWindow(), &window);
        boost::shared_ptr<CDC> copy = first;
        // The plain pointer outlives the reset of first without being an owner, so the window can
        // still be asked about this context.
        CDC* raw = first.get();
        first.reset();
        // One owner is left: the window still counts the context as handed out.
        EXPECT_EQ(window.ReleaseDC(raw), 1);
    }
    // Declared outside the block so that the address is still at hand once the only owner has
    // gone.
    CDC* given = nullptr;
    {
        boost::shared_ptr<CDC> only = Vy::GetAutoReleaseDC(&window);
        given = only.get();
    }
    EXPECT_EQ(window.ReleaseDC(given), 0);   // the pointer gave it back already
    // The cast names the CWnd overload, as GetAutoReleaseDC also accepts a CImage. No window gives
    // an empty pointer.
    EXPECT_FALSE(Vy::GetAutoReleaseDC(static_cast<CWnd*>(nullptr)));
}

TEST(SystemServicesTest, AnImageDeviceContextIsSharedAndGoesAwayWithItsLastOwner)
{
    CImage image;
    EXPECT_FALSE(Vy::GetAutoReleaseDC(image));   // a null image has none
    // The refused request must not be counted, or the later counts would start one too high.
    EXPECT_EQ(image.GetDCUserCount(), 0);

    ASSERT_TRUE(image.Create(4, 3, 24));
    boost::shared_ptr<HDC__> first = Vy::GetAutoReleaseDC(image);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image, &image);
    boost::shared_ptr<HDC__> second = Vy::GetAutoReleaseDC(image);
    EXPECT_EQ(second.get(), first.get());   // one context for all its users
    // The count goes by calls to GetAutoReleaseDC, not by shared_ptr copies: two calls give 2,
    // copying first adds nothing, and the count then falls to 1 and 0 as the last owner from each
    // call lets go.
    EXPECT_EQ(image.GetDCUserCount(), 2);
    boost::shared_ptr<HDC__> copy = first;
    first.reset();
    EXPECT_EQ(image.GetDCUserCount(), 2);   // the copy still holds that user
    copy.reset();
    EXPECT_EQ(image.GetDCUserCount(), 1);
    second.reset();
    EXPECT_EQ(image.GetDCUserCount(), 0);
}

TEST(SystemServicesTest, PngResourcesAreFoundByModuleAndIdentifier)
{
    // A 2 x 1 picture, red then blue, as the module's PNG resource.
    VyTest::TempFolder folder;
    const std::string file = folder.File("resource.png");
    {
        CImage source;
        ASSERT_TRUE(source.Create(2, 1, 24));
        source.SetPixel(0, 0, RGB(255, 0, 0));
        source.SetPixel(1, 0, RGB(0, 0, 255));
        ASSERT_TRUE(SUCCEEDED(source.Save(CString(file.c_str()).GetString())));
    }
    static std::vector<BYTE> png;   // resources are static data of their module
    {
        std::ifstream in(file, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Begins with the letters P, N, G but not with the 0x89 byte that opens a real PNG signature,
    // so the resource is found and then fails to decode.
    static const std::vector<BYTE> notAnImage = {'P', 'N', 'G', '?', 0, 1, 2};
    const HINSTANCE core = Vy::GetVyrenneCoreInstanceHandle();
    AfxRegisterPngResource(core, 7101, png);
    AfxRegisterPngResource(core, 7102, notAnImage);

    CImage image;
    ASSERT_TRUE(Vy::LoadResorucePNG(7101, core, image));
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetHeight(), 1);
    EXPECT_EQ(image.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.GetPixel(1, 0), RGB(0, 0, 255));

    // Nothing found, or nothing decodable: false and the image as it was.
    int otherModule = 0;
    // Three ways to fail: 7100 is not registered, 7102 is registered but cannot be decoded, and
    // 7101 is asked for under another module. The address of otherModule merely supplies a handle
    // value different from core. The image still holds the 2 x 1 picture loaded above, which gives
    // the checks something to lose.
    for (const auto& [id, module] : {std::pair{7100u, core}, std::pair{7102u, core},
                                     std::pair{7101u, reinterpret_cast<HINSTANCE>(&otherModule)}})
    {
        EXPECT_FALSE(Vy::LoadResorucePNG(id, module, image)) << id;
        EXPECT_EQ(image.GetWidth(), 2) << id;
        EXPECT_EQ(image.GetPixel(1, 0), RGB(0, 0, 255)) << id;
    }
}

TEST(SystemServicesTest, EncoderLookUpMatchesTheMimeTypeExactly)
{
    struct Case
    {
        const wchar_t* mime;
        int index;
        GUID clsid;
    };
    // Not all zero on purpose: a look-up that cleared the output on a miss would be caught by the
    // comparison below.
    const GUID untouched{0x12345678, 0, 0, {}};
    const Case cases[] = {
        {L"image/bmp", 0, {0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}},
        {L"image/jpeg", 1, {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}},
        {L"image/png", 2, {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}},
        {L"image/PNG", -1, untouched},
        {L"image/png ", -1, untouched},
        {L"image/gif", -1, untouched},
        {L"", -1, untouched},
    };
    for (const Case& c : cases)
    {
        GUID clsid = untouched;
        EXPECT_EQ(Vy::GetEncoderClsid(c.mime, &clsid), c.index) << CString(c.mime).ToUtf8();
        // A GUID is 4 + 2 + 2 + 8 bytes without padding, so comparing all 16 raw bytes is exact.
        EXPECT_EQ(std::memcmp(&clsid, &c.clsid, sizeof(GUID)), 0) << CString(c.mime).ToUtf8();
    }
}

// Gives each test its own folder holding a 3 x 2 source.bmp, whose pixel (1, 1) is set to RGB(10,
// 200, 30) so that a saved copy can be recognised.
class SaveAndWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device device;
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() / ("orvath-gdiplus-" + std::to_string(device()));
        fs::create_directories(m_dir);
        CImage source;
        ASSERT_TRUE(source.Create(3, 2, 24));
        source.SetPixel(1, 1, RGB(10, 200, 30));
        ASSERT_TRUE(SUCCEEDED(source.Save(Path("source.bmp").c_str())));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::wstring Path(const std::string& name) const { return CString::FromUtf8((m_dir / name).string()).GetString(); }
    static GUID Encoder(const wchar_t* mime)
    {
        GUID clsid{};
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_GE(Vy::GetEncoderClsid(mime, &clsid), 0);
        return clsid;
    }

    fs::path m_dir;
};

TEST_F(SaveAndWaitTest, SavesThroughTheEncoderAndReturnsWhenTheFileIsFree)
{
    Gdiplus::Image image(Path("source.bmp").c_str());
    ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(Vy::SaveGdiplusImageAndWaitUntilComplete(image, Path("out.png").c_str(), Encoder(L"image/png"), nullptr),
              Gdiplus::Ok);
    CImage back;
    ASSERT_TRUE(SUCCEEDED(back.Load(Path("out.png").c_str())));
    EXPECT_EQ(back.GetPixel(1, 1), RGB(10, 200, 30));
}

TEST_F(SaveAndWaitTest, AFailedSaveIsTheImagesLastStatus)
{
    Gdiplus::Image image(Path("source.bmp").c_str());
    const GUID unknown{1, 2, 3, {4}};
    EXPECT_EQ(Vy::SaveGdiplusImageAndWaitUntilComplete(image, Path("out.png").c_str(), unknown, nullptr),
              Gdiplus::InvalidParameter);
    // Reading the status also resets it to Ok, so the order of these two lines matters: the first
    // read sees the failure, the second sees it cleared.
    EXPECT_EQ(image.GetLastStatus(), Gdiplus::InvalidParameter);
    EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(Vy::SaveGdiplusImageAndWaitUntilComplete(image, Path("no/folder/out.png").c_str(), Encoder(L"image/png"), nullptr),
              Gdiplus::Win32Error);
    EXPECT_EQ(image.GetLastStatus(), Gdiplus::Win32Error);
    // Concerns the save with the unknown encoder; the other one aimed at a folder that does not
    // exist.
    EXPECT_FALSE(fs::exists(m_dir / "out.png"));
}

TEST_F(SaveAndWaitTest, WaitsWhileAnotherOpenerHoldsTheFile)
{
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is opened again.
    std::ofstream(m_dir / "out.png") << "being scanned";
    const int holder = ::open((m_dir / "out.png").c_str(), O_RDWR);
    // The lock belongs to this open descriptor and lasts until the descriptor is closed, which the
    // thread below does after 100 ms.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(holder);
    });
    Gdiplus::Image image(Path("source.bmp").c_str());
    // A non-fatal check, so that join() is reached even on failure; destroying a thread that is
    // still joinable would end the whole process.
    EXPECT_EQ(Vy::SaveGdiplusImageAndWaitUntilComplete(image, Path("out.png").c_str(), Encoder(L"image/png"), nullptr),
              Gdiplus::Ok);
    release.join();
}

// A picture replaces the file at its name instead of writing into it, so an
// opener that holds that file for good holds the file it opened, not the one
// written: the save does not wait for it, and the holder's file stays as it
// was.
TEST_F(SaveAndWaitTest, AFileHeldForGoodAtTheNameIsReplacedWithoutWaiting)
{
    std::ofstream(m_dir / "out.png") << "held for good";
    const int holder = ::open((m_dir / "out.png").c_str(), O_RDWR);
    // Nobody releases this lock before the end of the test, so a save that needed it could not
    // succeed.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    Gdiplus::Image image(Path("source.bmp").c_str());
    EXPECT_EQ(Vy::SaveGdiplusImageAndWaitUntilComplete(image, Path("out.png").c_str(), Encoder(L"image/png"), nullptr),
              Gdiplus::Ok);
    CImage back;
    ASSERT_TRUE(SUCCEEDED(back.Load(Path("out.png").c_str())));
    EXPECT_EQ(back.GetPixel(1, 1), RGB(10, 200, 30));
    // Zero-filled because pread adds no terminator, and the string comparison below needs one.
    char held[32] = {};
    // Reads through the descriptor opened before the save, so it sees the old file and not the new
    // one at that name. 13 is the length of "held for good".
    EXPECT_EQ(::pread(holder, held, sizeof held, 0), 13);
    EXPECT_STREQ(held, "held for good");
    ::close(holder);
}

TEST(SystemServicesTest, InputMethodStatusIsSetAndThePreviousOneReturned)
{
    // Only the address of this variable is used, as a distinct window handle value.
    int windowObject = 0;
    const HWND window = reinterpret_cast<HWND>(&windowObject);
    // Without an input context nothing changes.
    EXPECT_EQ(Vy::SetImmOpenStatus(window, TRUE), FALSE);

    const HIMC context = ImmCreateContext();
    ImmAssociateContext(window, context);
    // The result is the status before the call: a new context is closed, hence FALSE here, and the
    // next call returns the TRUE set by this one.
    EXPECT_EQ(Vy::SetImmOpenStatus(window, TRUE), FALSE);
    EXPECT_EQ(ImmGetOpenStatus(context), TRUE);
    EXPECT_EQ(Vy::SetImmOpenStatus(window, FALSE), TRUE);
    EXPECT_EQ(ImmGetOpenStatus(context), FALSE);

    ImmDestroyContext(context);
    EXPECT_EQ(ImmGetContext(window), nullptr);
    // With the context destroyed the result is FALSE as at the start, so FALSE can mean either a
    // closed context or none.
    EXPECT_EQ(Vy::SetImmOpenStatus(window, TRUE), FALSE);
}

} // namespace

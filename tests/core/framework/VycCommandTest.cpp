/*
 * Runs commands through DoCommand and DoUpdateCommand and checks what surrounds their hooks: the
 * main frame's running and updating flags, its accept-files style, and the message box that a
 * thrown exception turns into. A scripted command carries its work as a callable, and a scripted
 * user interface records the boxes. Commands look up the main frame for themselves, so the last
 * test does without the fixture and builds up application and main window step by step.
 */
#include "core/framework/VycUninterruptCommand.h"
#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLException.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/gl/GLContext.h"
#include "platform/win32/MessageBox.h"
#include "tests/core/framework/FrameworkFixtures.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

using namespace Vy;
using namespace VyTest;

namespace {

class ScriptedCommand : public VycUninterruptCommand {
public:
    explicit ScriptedCommand(std::function<void()> work = {}, bool checkStatus = true)
        : m_work(std::move(work)), m_checkStatus(checkStatus)
    {
    }
    int runs = 0;
    int updates = 0;
    bool updatingSeen = false;

    bool HasCheckStatus() const override { return m_checkStatus; }

protected:
    void OnCommand() override
    {
        // Counted before the work runs, so a command whose work throws still shows one run.
        ++runs;
        if (m_work)
            m_work();
    }
    void OnUpdateCommand(CCmdUI* item) override
    {
        ++updates;
        VywMDIFrameWnd* frame = FindVywMainFrame();
        updatingSeen = frame && frame->IsCommandUpdating();
        // Enabling and checking the item here lets a test tell what DoUpdateCommand itself does to
        // it.
        item->Enable(TRUE);
        item->SetCheck(1);
    }

private:
    std::function<void()> m_work;
    bool m_checkStatus;
};

// The extended style that makes a window take dropped files; the tests expect it off while a
// command runs and back on afterwards.
bool AcceptsFiles(const CWnd& frame) { return (frame.GetExStyle() & WS_EX_ACCEPTFILES) != 0; }

class CountingException : public CException {
public:
    static int destroyed;
    CountingException() : CException("counted failure") {}
    ~CountingException() override { ++destroyed; }
};
int CountingException::destroyed = 0;

using VycCommandTest = FrameworkTest;

} // namespace

TEST_F(VycCommandTest, EveryExceptionKindBecomesOneMessageBoxWithItsText)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::wstring text;
    };
    // The UTF-8 row spells two characters in three bytes each: E5 A4 B1 decodes to U+5931 and E6
    // 95 97 to U+6557. The GL code 0x502 is shown padded to four digits, and a user cancel still
    // brings up a box, with empty text.
    const Case cases[] = {
        {"runtime_error", [] { throw std::runtime_error("cannot triangulate face"); }, L"cannot triangulate face"},
        {"UTF-8 text", [] { throw std::runtime_error("\xE5\xA4\xB1\xE6\x95\x97"); }, L"\u5931\u6557"},
        {"archive", [] { AfxThrowArchiveException(CArchiveException::badSchema, L"a.q7t"); },
         L"アーカイブ: このプログラムが読めない版で保存されたオブジェクトです（a.q7t）"},
        {"user cancel", [] { AfxThrowUserException(); }, L""},
        {"GL", [] { throw VyvGLException(0x502, "VycCommandTest.cpp(12)"); }, L"GLError VycCommandTest.cpp(12) 0x0502"},
        {"GLSL", [] { throw VyvGLSLException("cannot link program"); }, L"cannot link program"},
        {"int", [] { throw 42; }, L"Unknown error occurred."},
        // The standard library's own words for a failed allocation mean
        // nothing to the user.
        {"out of memory", [] { throw std::bad_alloc(); }, L"メモリが足りません"},
        {"array too large", [] { throw std::bad_array_new_length(); }, L"メモリが足りません"},
    };
    for (const Case& c : cases) {
        // A new back end for each case starts with no messages, so the count of one belongs to
        // this command alone.
        auto ui = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(ui);
        ScriptedCommand command(c.thrower);
        command.DoCommand();
        EXPECT_EQ(command.runs, 1) << c.name;
        const auto messages = ui->GetMessages();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].text, c.text) << c.name;
        EXPECT_EQ(messages[0].type, MB_OK) << c.name;
        EXPECT_EQ(messages[0].caption, L"Orvath") << c.name;
        EXPECT_FALSE(frame.IsCommandRunning()) << c.name;
        EXPECT_TRUE(AcceptsFiles(frame)) << c.name;
    }
}

TEST_F(VycCommandTest, AnArchiveExceptionTextIsCutToTheBoxBuffer)
{
    // The file name alone is 300 characters, so the text passes the limit whatever words stand
    // around it.
    ScriptedCommand command([] { AfxThrowFileException(CFileException::fileNotFound, -1, CString(L'x', 300)); });
    command.DoCommand();
    ASSERT_EQ(ui->GetMessages().size(), 1u);
    EXPECT_EQ(ui->GetMessages()[0].text.size(), 254u);
}

TEST_F(VycCommandTest, AThrownExceptionPointerIsReportedAndDeletedOnce)
{
    CountingException::destroyed = 0;
    // Thrown by pointer in the MFC manner, which leaves the catcher to delete the object: a count
    // of 0 would be a leak, 2 a double deletion.
    ScriptedCommand command([] { throw static_cast<CException*>(new CountingException); });
    command.DoCommand();
    EXPECT_EQ(CountingException::destroyed, 1);
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"counted failure"});
}

TEST_F(VycCommandTest, OnlyOpenGLExceptionsReleaseTheCurrentContext)
{
    // A bitmap context draws into the bitmap selected into its device context, so the 8 x 8 image
    // has to be in place before MakeCurrent.
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateDIBSection(8, 8, 24));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SelectObject(&bitmap);
    GLContext context(GLContext::Kind::Bitmap, 0);

    ASSERT_TRUE(context.MakeCurrent(dc.GetSafeHdc()));
    ScriptedCommand plain([] { throw std::runtime_error("not a GL failure"); });
    plain.DoCommand();
    EXPECT_TRUE(GLContext::IsAnyCurrent());

    for (std::function<void()> thrower : {std::function<void()>([] { throw VyvGLException(0x500, "here"); }),
                                          std::function<void()>([] { throw VyvGLSLException("shader"); })}) {
        ASSERT_TRUE(context.MakeCurrent(dc.GetSafeHdc()));
        ScriptedCommand gl(thrower);
        gl.DoCommand();
        EXPECT_FALSE(GLContext::IsAnyCurrent());
    }
}

TEST_F(VycCommandTest, NestedCommandsKeepTheFrameRunningUntilTheOutermostEnds)
{
    std::vector<std::pair<bool, bool>> seen;   // running, accepting files
    const auto look = [&] { seen.emplace_back(frame.IsCommandRunning(), AcceptsFiles(frame)); };
    ScriptedCommand outer([&] {
        look();
        // The inner DoCommand catches the error itself, so the outer work carries on to its third
        // look. If the inner command cleared the running flag as it ended, that third look would
        // see false.
        ScriptedCommand inner([&] {
            look();
            throw std::runtime_error("inner failed");
        });
        inner.DoCommand();
        look();
    });
    outer.DoCommand();
    look();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}, {true, false}, {false, true}}));
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"inner failed"});
}

TEST_F(VycCommandTest, WhileACommandRunsItemsAreDisabledKeepingTheirCheckMarksWhenAsked)
{
    struct Case {
        bool running;
        bool checkStatus;
        int updates;
        BOOL enabled;
        int check;
    };
    // In the third row the hook enables and checks the item, yet it ends up disabled with its mark
    // kept. In the fourth the hook is not called at all, so the item is disabled without a mark.
    const Case cases[] = {
        {false, true, 1, TRUE, 1},
        {false, false, 1, TRUE, 1},
        {true, true, 1, FALSE, 1},
        {true, false, 0, FALSE, 0},
    };
    for (const Case& c : cases) {
        if (c.running)
            frame.SetCommandIsRunning(true);
        ScriptedCommand command({}, c.checkStatus);
        CCmdUI item(33000);
        command.DoUpdateCommand(&item);
        EXPECT_EQ(command.updates, c.updates) << c.running << c.checkStatus;
        EXPECT_EQ(item.IsEnabled(), c.enabled) << c.running << c.checkStatus;
        EXPECT_EQ(item.GetCheck(), c.check) << c.running << c.checkStatus;
        EXPECT_EQ(command.updatingSeen, c.updates == 1);
        EXPECT_FALSE(frame.IsCommandUpdating());
        if (c.running)
            frame.SetCommandIsRunning(false);
    }
}

TEST(VycCommandWithoutMainFrame, CommandsDoNothingAndShowNothing)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    // Run once per situation: neither hook may be called, and an enable count of zero shows the
    // menu item was left untouched, not merely enabled again.
    const auto tryCommand = [](const char* where) {
        ScriptedCommand command([] { throw std::runtime_error("must not run"); });
        command.DoCommand();
        EXPECT_EQ(command.runs, 0) << where;
        CCmdUI item;
        command.DoUpdateCommand(&item);
        EXPECT_EQ(command.updates, 0) << where;
        EXPECT_EQ(item.GetEnableCount(), 0) << where;
    };
    tryCommand("no application");
    {
        CWinApp app(L"Orvath");
        tryCommand("application without a main window");
        CMDIFrameWnd plainFrame;
        ASSERT_TRUE(plainFrame.LoadFrame(128));
        app.m_pMainWnd = &plainFrame;
        tryCommand("a main window of another class");

        TestMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
        // The main window is now of the right class, so the thread is the one thing left that can
        // stop the command.
        std::thread worker([&] { tryCommand("a worker thread"); });
        worker.join();
        EXPECT_FALSE(frame.IsCommandRunning());
        // The frame is declared after the application and so destroyed first; clearing the pointer
        // keeps the application from holding a dead window.
        app.m_pMainWnd = nullptr;
    }
    EXPECT_TRUE(ui->GetMessages().empty());
    DrainMessageQueue();
}

#include "ui/ModelessWaitDialog.h"

#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr int IDC_COUNT = 1001;

// A dialog with one number between 1 and 10.
class CountDialog : public VyUI::ModelessWaitDialog {
public:
    CountDialog() : ModelessWaitDialog(4711, nullptr) { AddControl(IDC_COUNT, L"Count"); }

    int m_nCount = 3;
    bool m_bQuitAtStart = false;
    // A change of the count ends the wait from code with this result (0: no).
    int m_nEndOnChange = 0;
    bool m_bThrowOnChange = false;
    bool m_bThrowInExchange = false;

    using ModelessWaitDialog::EndModalLoop;

protected:
    BOOL OnInitDialog() override
    {
        if (m_bQuitAtStart)
            PostQuitMessage(7);
        return ModelessWaitDialog::OnInitDialog();
    }
    void OnControlChange(int nIDC) override
    {
        if (nIDC == IDC_COUNT && m_bThrowOnChange)
            throw std::runtime_error("preview failed");
        if (nIDC == IDC_COUNT && m_nEndOnChange != 0)
            EndModalLoop(m_nEndOnChange);
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (m_bThrowInExchange && pDX->m_bSaveAndValidate)
            throw std::runtime_error("preview failed");
        DDX_Text(pDX, IDC_COUNT, m_nCount);
        DDV_MinMaxInt(pDX, m_nCount, 1, 10);
    }
};

class ModelessWaitDialogTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedUiBackEnd> m_backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd m_scope{m_backEnd};
};

TEST_F(ModelessWaitDialogTest, OkReturnsTheExchangedValues)
{
    m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"8"}});
    CountDialog dialog;
    EXPECT_EQ(dialog.DoModelessWait(), IDOK);
    EXPECT_EQ(dialog.m_nCount, 8);
    ASSERT_EQ(m_backEnd->GetDialogs().size(), 1u);
    EXPECT_EQ(m_backEnd->GetDialogs()[0].request.fields[0].value, L"3") << "shown with the member's value";
}

TEST_F(ModelessWaitDialogTest, RefusedValuesKeepTheDialogOpenUntilTheyPass)
{
    m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"42"}});
    m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"9"}});
    CountDialog dialog;
    EXPECT_EQ(dialog.DoModelessWait(), IDOK);
    EXPECT_EQ(dialog.m_nCount, 9);
    const auto dialogs = m_backEnd->GetDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].request.attempt, 1);
}

TEST_F(ModelessWaitDialogTest, CancelKeepsTheMembers)
{
    m_backEnd->QueueDialogAnswer(IDCANCEL, {{IDC_COUNT, L"5"}});
    CountDialog dialog;
    EXPECT_EQ(dialog.DoModelessWait(), IDCANCEL);
    EXPECT_EQ(dialog.m_nCount, 3);
}

TEST_F(ModelessWaitDialogTest, EndModalLoopOutsideTheWaitDoesNotAffectALaterWait)
{
    m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"2"}});
    CountDialog dialog;
    dialog.EndModalLoop(IDCANCEL);
    EXPECT_EQ(dialog.DoModelessWait(), IDOK);
    EXPECT_EQ(dialog.m_nCount, 2);
}

TEST_F(ModelessWaitDialogTest, AnEndFromCodeWhileTheUserAnswersStands)
{
    // The change ends the wait by cancel; the OK that the back end reports
    // with the change comes after that end and must not turn it into IDOK.
    m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"8"}});
    CountDialog dialog;
    dialog.m_nEndOnChange = IDCANCEL;
    EXPECT_EQ(dialog.DoModelessWait(), IDCANCEL);
    EXPECT_EQ(dialog.m_nCount, 3) << "no data exchange after the end";
    EXPECT_EQ(m_backEnd->GetDialogs().size(), 1u) << "asked once";

    m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"6"}});
    CountDialog ended;
    ended.m_nEndOnChange = IDOK;
    EXPECT_EQ(ended.DoModelessWait(), IDOK);
}

// A handler of the dialog that fails (a preview of the values, the data
// exchange) ends the wait and its error reaches the caller, with the dialog
// hidden: it ended as a silent Cancel and left the window on the screen.
TEST_F(ModelessWaitDialogTest, AFailingHandlerEndsTheWaitAndItsErrorReachesTheCaller)
{
    struct Case {
        const char* where;
        bool throwOnChange;
        bool throwInExchange;
    };
    for (const Case& c : {Case{"change", true, false}, Case{"exchange", false, true}}) {
        m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"8"}});
        CountDialog dialog;
        dialog.m_bThrowOnChange = c.throwOnChange;
        dialog.m_bThrowInExchange = c.throwInExchange;
        try {
            dialog.DoModelessWait();
            ADD_FAILURE() << c.where << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "preview failed") << c.where;
        }
        EXPECT_FALSE(dialog.IsWindowVisible()) << c.where;
    }
    // The next dialog waits as ever.
    m_backEnd->QueueDialogAnswer(IDOK, {{IDC_COUNT, L"5"}});
    CountDialog next;
    EXPECT_EQ(next.DoModelessWait(), IDOK);
    EXPECT_EQ(next.m_nCount, 5);
}

TEST_F(ModelessWaitDialogTest, AQuitMessageAbortsTheWaitAndStaysPosted)
{
    CountDialog dialog;
    dialog.m_bQuitAtStart = true;
    EXPECT_EQ(dialog.DoModelessWait(), IDABORT);
    EXPECT_TRUE(m_backEnd->GetDialogs().empty()) << "a closing program asks nothing";
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(ModelessWaitDialogTest, ADialogWhoseWindowCannotBeMadeThrows)
{
    m_backEnd->QueueDialogAnswer(IDOK);
    CountDialog dialog;
    EXPECT_EQ(dialog.DoModelessWait(), IDOK);
    // One object serves one wait: its window still exists.
    try {
        dialog.DoModelessWait();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot create dialog!");
    }
}

} // namespace

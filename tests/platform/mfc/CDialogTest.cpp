/*
 * Runs modal dialogs without a window: a test queues answers on a scripted back end, calls
 * DoModal, then checks the result, the dialog's members and the requests that were recorded. The
 * sample dialog ties five controls to members through one exchange routine, which both fills the
 * fields shown and stores the texts answered. Answers have to be queued before DoModal, because
 * that call returns only when the dialog has ended. A refused value leads to a message and a
 * second request, while a cancel leaves the members as they were.
 */
#include "platform/mfc/CDialog.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An id has to be used alike in AddControl, in the exchange and in the queued answers; an exchange
// with an id that was never added throws.
enum : int { IDC_RESOLUTION = 1001, IDC_SCALE = 1002, IDC_NAME = 1003, IDC_METHOD = 1004, IDC_SMOOTH = 1005 };

// A dialog the way the program writes one: members, their exchange and
// their checks.
class HealDialog : public CDialog {
public:
    // The start values lie inside the ranges checked in DoDataExchange (200 in 10 to 1000, 1.5 in
    // 0.5 to 2.5), so an OK without edits passes.
    int m_nResolution = 200;
    double m_dScale = 1.5;
    CString m_strName = L"model";
    // Zero-based index into the choices given to AddControl: 1 is "smooth", the second of three.
    int m_nMethod = 1;
    int m_nSmooth = 0;
    // Lets a test tell a repeated question from a dialog that was started afresh.
    int m_nInitCount = 0;

    HealDialog() : CDialog(180)
    {
        SetWindowText(L"Polygon heal");
        AddControl(IDC_RESOLUTION, L"Resolution");
        AddControl(IDC_SCALE, L"Scale");
        AddControl(IDC_NAME, L"Name");
        AddControl(IDC_METHOD, L"Method", {L"rough", L"smooth", L"offset"});
        // The check box is offered as two choices, so 0 is shown as "off" and 1 as "on".
        AddControl(IDC_SMOOTH, L"Smooth", {L"off", L"on"});
    }

protected:
    BOOL OnInitDialog() override
    {
        ++m_nInitCount;
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_RESOLUTION, m_nResolution);
        // A check has to come right after the exchange of its own member, since it judges the
        // value just taken. "12a" already fails in DDX_Text, while "5000" is a good integer and is
        // refused only here.
        DDV_MinMaxInt(pDX, m_nResolution, 10, 1000);
        DDX_Text(pDX, IDC_SCALE, m_dScale);
        DDV_MinMaxDouble(pDX, m_dScale, 0.5, 2.5);
        DDX_Text(pDX, IDC_NAME, m_strName);
        DDX_CBIndex(pDX, IDC_METHOD, m_nMethod);
        DDX_Check(pDX, IDC_SMOOTH, m_nSmooth);
    }
};

class CDialogTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    // Declared after ui because members are initialised in order and this one needs the pointer.
    ScopedUiBackEnd scope{ui};
};

} // namespace

TEST_F(CDialogTest, TheBackEndSeesTheMembersAsFieldsAndOkStoresItsEdits)
{
    // The blanks around 500 must not matter, and the two choice fields are answered by their text:
    // "offset" has to come back as index 2.
    ui->QueueDialogAnswer(IDOK, {{IDC_RESOLUTION, L" 500 "}, {IDC_SCALE, L"2.25"}, {IDC_NAME, L"\u30E2\u30C7\u30EB"},
                                 {IDC_METHOD, L"offset"}, {IDC_SMOOTH, L"on"}});
    HealDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nResolution, 500);
    EXPECT_DOUBLE_EQ(dialog.m_dScale, 2.25);
    EXPECT_EQ(dialog.m_strName, CString(L"\u30E2\u30C7\u30EB"));
    EXPECT_EQ(dialog.m_nMethod, 2);
    EXPECT_EQ(dialog.m_nSmooth, 1);
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "the window is gone after DoModal";

    const auto dialogs = ui->GetDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const UiDialogRequest& shown = dialogs[0].request;
    EXPECT_EQ(shown.title, L"Polygon heal");
    ASSERT_EQ(shown.fields.size(), 5u);
    EXPECT_EQ(shown.fields[0].label, L"Resolution");
    // The request keeps the texts as they were offered, so it shows the old 200 although the
    // member is 500 by now.
    EXPECT_EQ(shown.fields[0].value, L"200");
    EXPECT_EQ(shown.fields[1].value, L"1.5");
    EXPECT_EQ(shown.fields[3].value, L"smooth");
    EXPECT_EQ(shown.fields[3].choices.size(), 3u);
    EXPECT_EQ(shown.fields[4].value, L"off");
}

TEST_F(CDialogTest, CancelAndAbortLeaveTheMembersAlone)
{
    struct Case {
        INT_PTR answer;
        INT_PTR result;
    };
    for (const Case c : {Case{IDCANCEL, IDCANCEL}, Case{-1, -1}}) {
        // 50 would pass the range check, so a member still at 200 proves the edit was dropped and
        // not refused.
        ui->QueueDialogAnswer(c.answer, {{IDC_RESOLUTION, L"50"}});
        HealDialog dialog;
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.m_nResolution, 200);
    }
}

TEST_F(CDialogTest, ARefusedValueIsExplainedAndTheDialogAsksAgain)
{
    struct Case {
        std::map<int, std::wstring> first;
        const wchar_t* prompt;
    };
    const Case cases[] = {
        {{{IDC_RESOLUTION, L"12a"}}, L"整数を入力してください。"},
        {{{IDC_RESOLUTION, L"5000"}}, L"10 から 1000 までの整数を入力してください。"},
        {{{IDC_SCALE, L"big"}}, L"数値を入力してください。"},
        {{{IDC_SCALE, L"3"}}, L"0.5 から 2.5 までの数値を入力してください。"},
    };
    for (const Case& c : cases) {
        // Hides the fixture's back end so that each case starts with empty records; otherwise the
        // counts below would add up over the cases.
        auto ui = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(ui);
        ui->QueueDialogAnswer(IDOK, c.first);
        // Answers both fields with values in range, so it cures whichever one the first answer
        // spoiled.
        ui->QueueDialogAnswer(IDOK, {{IDC_RESOLUTION, L"100"}, {IDC_SCALE, L"1"}});
        HealDialog dialog;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nResolution, 100);
        EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{c.prompt});
        const auto dialogs = ui->GetDialogs();
        ASSERT_EQ(dialogs.size(), 2u);
        EXPECT_EQ(dialogs[1].request.attempt, 1);
        EXPECT_EQ(dialogs[0].request.attempt, 0);
        // Asking again repeats the question only; OnInitDialog is not run a second time.
        EXPECT_EQ(dialog.m_nInitCount, 1);
    }
}

TEST_F(CDialogTest, KeptValuesThatAreRefusedEndInCancelWithoutAnAnswerer)
{
    HealDialog dialog;
    dialog.m_nResolution = 5;   // below the range: OK can never pass
    // No answer is queued. The second request ends in a cancel, so a value that can never pass
    // does not keep the dialog asking forever.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(ui->GetDialogs().size(), 2u);
    EXPECT_EQ(dialog.m_nResolution, 5);
}

// A button besides OK and Cancel: the back end is offered it, its press runs
// the dialog's handler with the texts answered so far, and the dialog is
// asked again as it was, not as after a refused answer.
TEST_F(CDialogTest, AnotherButtonRunsItsHandlerAndTheDialogGoesOn)
{
    constexpr int IDC_ABOUT = 1010;
    class WithButton : public HealDialog {
    public:
        WithButton() { AddButton(IDC_ABOUT, L"About..."); }
        std::vector<CString> m_pressedWith;

    protected:
        BOOL OnCmdMsg(UINT nID, int nCode) override
        {
            // Only a click on this button is handled here; other commands have to reach the base
            // class to keep their usual effect.
            if (nID != IDC_ABOUT || nCode != static_cast<int>(BN_CLICKED))
                return HealDialog::OnCmdMsg(nID, nCode);
            CString text;
            GetDlgItemText(IDC_RESOLUTION, text);
            m_pressedWith.push_back(text);
            return TRUE;
        }
    };
    ui->QueueDialogAnswer(IDC_ABOUT, {{IDC_RESOLUTION, L"300"}});
    // This OK carries no edits: the 300 that ends up in the member comes from the text kept since
    // the button press.
    ui->QueueDialogAnswer(IDOK);
    WithButton dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_pressedWith, std::vector<CString>{L"300"});
    EXPECT_EQ(dialog.m_nResolution, 300);
    const auto dialogs = ui->GetDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    for (const auto& shown : dialogs) {
        EXPECT_EQ(shown.request.attempt, 0);
        EXPECT_EQ(shown.request.buttons, (std::vector<std::pair<int, std::wstring>>{{IDC_ABOUT, L"About..."}}));
    }
    EXPECT_EQ(dialogs[1].request.fields[0].value, L"300");
}

TEST_F(CDialogTest, AnExchangeWithAControlTheDialogLacksIsAFault)
{
    class Broken : public CDialog {
    protected:
        void DoDataExchange(CDataExchange* pDX) override
        {
            int value = 0;
            DDX_Text(pDX, 42, value);
        }
    } dialog;
    // The exception has to travel out of DoModal to the caller instead of becoming a message or a
    // cancel.
    EXPECT_THROW(dialog.DoModal(), std::logic_error);
}

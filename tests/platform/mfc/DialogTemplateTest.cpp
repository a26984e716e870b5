// Dialogs made from compiled-in templates: child controls by identifier in
// pixels from dialog units, member controls taking their place, data
// exchange with the controls, modeless creation, modal runs through the
// back end with extra buttons, anchors of the resizable dialog.
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CExtResizableDialog.h"
#include "platform/mfc/CTreeCtrl.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

HINSTANCE TestModule()
{
    // Only the address matters: it is unique and stays the same for the whole run, which is enough
    // to serve as a module handle. The character itself is not used.
    static char anchor;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

constexpr UINT IDD_SAMPLE = 7001;

// A template with one control of each kind the dialogs use.
const bool g_registered = [] {
    // Runs during static initialisation, before any test body, so the templates are registered by
    // the time a dialog asks for them.
    DialogResource english;
    english.id = IDD_SAMPLE;
    english.caption = L"Sample";
    english.style = WS_POPUP | WS_CAPTION;
    english.cx = 200;
    english.cy = 100;
    // Positions and sizes are in dialog units. The order counts: the radio group starts at 103 and
    // ends before 2045, the next control with WS_GROUP, and 106 is the one control marked as
    // hidden.
    english.controls = {
        {L"Edit", 100, L"", 10, 8, 40, 14, WS_TABSTOP | ES_AUTOHSCROLL, 0, false, {}},
        {L"ComboBox", 101, L"", 60, 8, 40, 60, CBS_DROPDOWNLIST, 0, false, {}},
        {L"Button", 102, L"Lock", 10, 30, 40, 10, BS_AUTOCHECKBOX, 0, false, {}},
        {L"Button", 103, L"Same", 10, 44, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP, 0, false, {}},
        {L"Button", 104, L"Specify", 60, 44, 40, 10, BS_AUTORADIOBUTTON, 0, false, {}},
        {L"SysTreeView32", 105, L"", 110, 30, 80, 60, TVS_HASBUTTONS, 0, false, {}},
        {L"Static", 106, L"Label", 10, 60, 40, 8, 0, 0, true, {}},
        {L"Button", 2045, L"Delete", 10, 80, 40, 14, BS_PUSHBUTTON | WS_GROUP, 0, false, {}},
        {L"Button", IDOK, L"OK", 60, 80, 40, 14, BS_DEFPUSHBUTTON, 0, false, {}},
        {L"Button", IDCANCEL, L"Cancel", 110, 80, 40, 14, BS_PUSHBUTTON, 0, false, {}},
    };
    // A copy under the same identifier that differs only in language and caption, so the caption
    // shows which of the two a dialog was made from.
    DialogResource japanese = english;
    japanese.language = LANG_JAPANESE_JP;
    japanese.caption = L"\u30b5\u30f3\u30d7\u30eb";
    RegisterDialogTemplate(TestModule(), english);
    RegisterDialogTemplate(TestModule(), japanese);
    return true;
}();

class SampleDialog : public CDialog {
public:
    // The starting values differ from what the bare template would show, so the tests can see that
    // they were carried into the controls.
    CString m_strName = L"seg";
    int m_nDisplay = 1;
    int m_nLock = 1;
    int m_nOpacity = 0;
    CTreeCtrl m_tree;
    bool m_bDeleted = false;
    std::vector<std::string> log;

    SampleDialog() : CDialog(IDD_SAMPLE) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        auto* combo = static_cast<CComboBox*>(GetDlgItem(101));
        for (const wchar_t* s : {L"V", L"S", L"X"})
            combo->AddString(s);
        // Repeats the exchange after the strings are in. The index in m_nDisplay can only be
        // selected once the combo box has an entry at that position.
        UpdateData(FALSE);
        return TRUE;
    }
    // Serves both directions: UpdateData(FALSE) copies members into controls and UpdateData(TRUE)
    // copies them back. DDX_Control differs in that it puts m_tree in the place of the template's
    // control.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, 105, m_tree);
        DDX_Text(pDX, 100, m_strName);
        DDX_CBIndex(pDX, 101, m_nDisplay);
        DDX_Check(pDX, 102, m_nLock);
        // Takes the first button of the group and exchanges a zero-based index within it: 0 is
        // "Same" (103), 1 is "Specify" (104).
        DDX_Radio(pDX, 103, m_nOpacity);
    }
    BOOL OnCmdMsg(UINT nID, int nCode) override
    {
        // Ends the dialog through OnOK, so a modal run returns IDOK although button 2045 was
        // pressed. m_bDeleted is what tells the two apart.
        if (nID == 2045 && nCode == static_cast<int>(BN_CLICKED)) {
            m_bDeleted = true;
            OnOK();
            return TRUE;
        }
        // These two are only noted and then go on to the base class, which also has to see IDOK
        // and IDCANCEL.
        if (nID == 101 && nCode == static_cast<int>(CBN_SELCHANGE))
            log.push_back("display changed");
        if (nID == 102 && nCode == static_cast<int>(BN_CLICKED))
            log.push_back("lock clicked");
        return CDialog::OnCmdMsg(nID, nCode);
    }
};

struct TemplateFixture : ::testing::Test {
    // Read while the fixture is constructed, before SetUp replaces the handle, so TearDown can put
    // the earlier one back.
    HINSTANCE saved = AfxGetResourceHandle();
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    // Keeps the scripted back end installed for the life of the fixture. It must be declared after
    // backEnd, because members are initialised in order of declaration.
    ScopedUiBackEnd scoped{backEnd};
    void SetUp() override
    {
        ASSERT_TRUE(g_registered);
        AfxSetResourceHandle(TestModule());
    }
    void TearDown() override
    {
        // The resource handle and the language selector are global, so both are reset here to keep
        // one test from changing the next.
        AfxSetResourceHandle(saved);
        SetResourceLanguageSelector(nullptr);
    }
};

using DialogTemplates = TemplateFixture;

TEST_F(DialogTemplates, ModelessDialogGetsItsControlsAndMembersTakeTheirPlace)
{
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 800, 600}, nullptr, 0));
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_SAMPLE, &frame));
    EXPECT_TRUE(dialog.HasTemplateControls());
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption, L"Sample");
    CRect client;
    dialog.GetClientRect(&client);
    // Worked out as 200 * 6 / 4 = 300 and 100 * 13 / 8 = 162.5, cut to 162.
    EXPECT_EQ(client, CRect(0, 0, 300, 162));   // 200 x 100 units at 6 x 13 base units

    // The member tree took the template's place, rectangle and order.
    EXPECT_EQ(dialog.GetDlgItem(105), &dialog.m_tree);
    CRect tree;
    dialog.m_tree.GetWindowRect(&tree);
    CPoint origin(0, 0);
    dialog.ClientToScreen(&origin);
    // From 110, 30, 80, 60 in units: left 165, top 48.75 cut to 48, width 120, height 97.5 cut to
    // 97. That gives right 285 and bottom 145.
    EXPECT_EQ(tree, CRect(origin.x + 165, origin.y + 48, origin.x + 285, origin.y + 145));
    EXPECT_EQ(dialog.GetDlgItem(104)->GetWindow(GW_HWNDNEXT), &dialog.m_tree);
    EXPECT_TRUE(dialog.m_tree.GetStyle() & TVS_HASBUTTONS);
    EXPECT_FALSE(dialog.GetDlgItem(106)->IsWindowVisible());

    // Members went into the controls.
    CString name;
    dialog.GetDlgItemText(100, name);
    EXPECT_EQ(name, L"seg");
    EXPECT_EQ(static_cast<CComboBox*>(dialog.GetDlgItem(101))->GetCurSel(), 1);
    EXPECT_EQ(static_cast<CButton*>(dialog.GetDlgItem(102))->GetCheck(), BST_CHECKED);
    EXPECT_EQ(static_cast<CButton*>(dialog.GetDlgItem(103))->GetCheck(), BST_CHECKED);

    // And back.
    static_cast<CButton*>(dialog.GetDlgItem(104))->Click();
    static_cast<CComboBox*>(dialog.GetDlgItem(101))->SelectFromList(2);
    dialog.SetDlgItemText(100, L"bone");
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.m_nOpacity, 1);
    EXPECT_EQ(dialog.m_nDisplay, 2);
    EXPECT_EQ(dialog.m_strName, L"bone");
    // One entry only: the selection made from code in OnInitDialog sent no CBN_SELCHANGE, while
    // SelectFromList did.
    EXPECT_EQ(dialog.log, std::vector<std::string>{"display changed"});

    // A click on OK runs OnOK, which hides a modeless dialog.
    dialog.ShowWindow(SW_SHOW);
    static_cast<CButton*>(dialog.GetDlgItem(IDOK))->Click();
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(DialogTemplates, TheSelectedLanguageChoosesTheTemplate)
{
    // The selector is asked when the dialog looks for its template. Both templates share one
    // identifier, so the language alone decides here.
    SetResourceLanguageSelector([] { return LANG_JAPANESE_JP; });
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_SAMPLE, nullptr));
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption, L"\u30b5\u30f3\u30d7\u30eb");
    AfxSetResourceHandle(nullptr);
    SampleDialog other;
    EXPECT_FALSE(other.Create(IDD_SAMPLE, nullptr));   // not in that module
}

TEST_F(DialogTemplates, ModalRunPresentsControlsAndPressesTheAnsweredButton)
{
    // Must be queued before DoModal, which takes its answer from here. The combo box is answered
    // by the text of an entry and the check box by a word, while 2045 is the button to press.
    backEnd->QueueDialogAnswer(2045, {{100, L"liver"}, {101, L"V"}, {102, L"unchecked"}});
    SampleDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.m_bDeleted);
    EXPECT_EQ(dialog.m_strName, L"liver");
    EXPECT_EQ(dialog.m_nDisplay, 0);
    EXPECT_EQ(dialog.m_nLock, 0);
    // The answers reach the controls as user actions do, so the handlers run in the order of the
    // controls. The edit adds no entry because the dialog logs nothing for it.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"display changed", "lock clicked"}));

    const auto dialogs = backEnd->GetDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const UiDialogRequest& shown = dialogs[0].request;
    // OK and Cancel are not listed: only the additional push button is handed over here.
    EXPECT_EQ(shown.buttons, (std::vector<std::pair<int, std::wstring>>{{2045, L"Delete"}}));
    ASSERT_EQ(shown.fields.size(), 4u);   // edit, combo, check box, radio group (label hidden)
    EXPECT_EQ(shown.fields[1].choices, (std::vector<std::wstring>{L"V", L"S", L"X"}));   // no CBS_SORT
    // The two radio buttons become one field whose choices are their captions.
    EXPECT_EQ(shown.fields[3].choices, (std::vector<std::wstring>{L"Same", L"Specify"}));
}

TEST_F(DialogTemplates, ResizableDialogMovesAnchoredControls)
{
    class Palette : public CExtResizableDialog {
    public:
        Palette() : CExtResizableDialog(IDD_SAMPLE) {}
    } palette;
    ASSERT_TRUE(palette.Create(IDD_SAMPLE, nullptr));
    // An anchor gives the share, in percent, of the growth that a corner follows. The first is for
    // the top left corner and the second for the bottom right; with a single anchor both corners
    // move alike.
    ASSERT_TRUE(palette.AddAnchor(105, __RDA_LT, __RDA_RB));   // grows
    ASSERT_TRUE(palette.AddAnchor(IDOK, __RDA_RB));            // moves with the corner
    ASSERT_TRUE(palette.AddAnchor(100, CSize(50, 0), CSize(100, 0)));
    EXPECT_FALSE(palette.AddAnchor(9999, __RDA_LT));
    // Adds 40 by 20 pixels to the size from the template. Placing the dialog at 0, 0 makes screen
    // and client coordinates agree, so the rectangles below need no offset.
    palette.MoveWindow(0, 0, 300 + 40, 162 + 20);
    CRect r;
    palette.GetDlgItem(105)->GetWindowRect(&r);
    EXPECT_EQ(r, CRect(165, 48, 285 + 40, 145 + 20));
    palette.GetDlgItem(IDOK)->GetWindowRect(&r);
    EXPECT_EQ(r, CRect(90 + 40, 130 + 20, 150 + 40, 152 + 20));
    palette.GetDlgItem(100)->GetWindowRect(&r);
    // The left edge follows 50 percent of 40, so 20, and the right edge all 40. Top and bottom
    // stay because the vertical shares are 0.
    EXPECT_EQ(r, CRect(15 + 20, 13, 75 + 40, 35));
}

} // namespace

// The version box, the edit with clipboard keys and the list with cell tips.
#include "ui/AboutDlg.h"
#include "ui/CExtEditAccelerator.h"
#include "ui/CExtListCtrlWithToolTip.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"
#include "platform/win32/Clipboard.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Drives two about boxes, an edit control and a list control through real windows and compares
// what they show with fixed texts, colours and ids. Window texts are read back through one helper.
// The edit tests share a fixture that sets the keyboard state first and then hands key messages
// straight to the control, so the state must be set before each key. The list test moves the mouse
// before it asks for a tip, because the answer depends on the last position.
std::wstring TextOf(const CWnd& window)
{
    CString text;
    window.GetWindowText(text);
    return text.GetString();
}

// The test program carries no version block: the boxes show empty texts in
// both forms, and the caption is the string followed by a blank.
TEST(AboutDialogTest, AProgramWithoutVersionBlockShowsEmptyTexts)
{
    // Set before the dialogs are created, as the expected captions are the English ones.
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    VyUI::CAboutDlg plain(128, 1041);
    ASSERT_TRUE(plain.CreateFromLibrary());
    EXPECT_EQ(TextOf(*plain.GetDlgItem(VyUI::IDC_ABOUT_VERSION)), L" Version ");
    EXPECT_EQ(TextOf(*plain.GetDlgItem(VyUI::IDC_ABOUT_COPYRIGHT)), L"");
    EXPECT_EQ(TextOf(plain), L"Version Information ");
    EXPECT_EQ(plain.GetLangCodePage().wCodePage, Vy::kCodePageToLookUp) << "no translation was found";
    plain.DestroyWindow();

    VyUI::CExtAboutDlg ext(128, 1041);
    ASSERT_TRUE(ext.CreateFromLibrary());
    EXPECT_EQ(TextOf(*ext.GetDlgItem(VyUI::IDC_ABOUT_VERSION)), L" Version ");
    EXPECT_EQ(TextOf(ext), L"Version Information ");
    EXPECT_FALSE(ext.IsSizeGripShown());
    ext.DestroyWindow();

    // Shown modally, it ends with its OK button.
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    // The answer is queued before DoModal so that the modal run has one to end with.
    backEnd->QueueDialogAnswer(IDOK);
    VyUI::CExtAboutDlg modal(128, 1033);
    EXPECT_EQ(modal.DoModal(), IDOK);
}

// The icon comes from the module that holds it, whichever module is the
// current resource module; an id no module has shows nothing.
TEST(AboutDialogTest, TheIconIsFoundInTheModuleThatHoldsItAndDrawnWithItsMask)
{
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    // The address of a static variable serves as a module handle that is unique and not null; the
    // icon is registered under it, apart from the current resource module.
    static int programModule = 0;
    const auto module = reinterpret_cast<HINSTANCE>(&programModule);
    constexpr UINT kIcon = 4128;
    IconResource picture;
    picture.width = 32;
    picture.height = 32;
    picture.pixels.assign(32 * 32, RGB(0, 0, 0));   // black: the mask
    // The red square covers 8 to 23 in both directions, so pixel (16, 16) lies inside it and (2,
    // 2) in the black border.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            picture.pixels[static_cast<size_t>(y) * 32 + x] = RGB(200, 30, 30);
    RegisterIconResource(module, kIcon, picture);

    // Paints the control into a 32 by 32 memory bitmap and returns a pixel from the square and one
    // from the border. The white fill comes first: a border pixel that is still white afterwards
    // proves the mask left the background alone, where an unmasked icon would give black.
    const auto drawnIcon = [](CWnd& control) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateDIBSection(32, -32, 24);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 32, 32, RGB(255, 255, 255));
        control.PrintClient(&dc);
        return std::make_pair(dc.GetPixel(16, 16), dc.GetPixel(2, 2));
    };
    VyUI::CAboutDlg plain(kIcon, 1041);
    ASSERT_TRUE(plain.CreateFromLibrary());
    auto* icon = static_cast<CStatic*>(plain.GetDlgItem(VyUI::IDC_ABOUT_ICON));
    EXPECT_EQ(icon->GetIcon(), LoadIcon(module, kIcon));
    EXPECT_EQ(drawnIcon(*icon), std::make_pair(RGB(200, 30, 30), RGB(255, 255, 255)));
    plain.DestroyWindow();

    VyUI::CExtAboutDlg ext(kIcon, 1041);
    ASSERT_TRUE(ext.CreateFromLibrary());
    icon = static_cast<CStatic*>(ext.GetDlgItem(VyUI::IDC_ABOUT_ICON));
    EXPECT_EQ(icon->GetIcon(), LoadIcon(module, kIcon));
    EXPECT_EQ(drawnIcon(*icon).first, RGB(200, 30, 30));
    ext.DestroyWindow();

    // Only kIcon was registered, so the next id finds no picture; the dialog must still be
    // created, with an empty icon control.
    VyUI::CAboutDlg missing(kIcon + 1, 1041);
    ASSERT_TRUE(missing.CreateFromLibrary());
    EXPECT_EQ(static_cast<CStatic*>(missing.GetDlgItem(VyUI::IDC_ABOUT_ICON))->GetIcon(), nullptr);
    missing.DestroyWindow();
}

class EditKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.Create(nullptr, L"parent", 0, RECT{0, 0, 200, 100}, nullptr, 0));
        ASSERT_TRUE(edit.Create(0, RECT{0, 0, 100, 20}, &parent, 1));
        edit.SetWindowText(L"hello world");
        EmptyClipboard();
    }
    void TearDown() override
    {
        // The keyboard state outlives the fixture, so Control is released here or the next test
        // would start with it held down.
        Press({});
        parent.DestroyWindow();
    }
    static void Press(std::initializer_list<int> keys)
    {
        // Starts from all keys up, so each call replaces the earlier state and an empty list
        // releases everything. The high bit, 0x80, marks a key as down.
        BYTE state[256] = {};
        for (int key : keys)
            state[key] = 0x80;
        SetKeyboardState(state);
    }
    // Calls PreTranslateMessage directly instead of going through a message loop. TRUE means the
    // edit used up the key, FALSE that the message would go on to normal dispatch.
    BOOL Key(int key)
    {
        MSG msg{};
        msg.hwnd = edit.GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(key);
        return edit.PreTranslateMessage(&msg);
    }
    CWnd parent;
    VyUI::CExtEditAccelerator edit;
};

TEST_F(EditKeysTest, ControlWithTheClipboardKeysIsHandledByTheEditAndGoesNoFurther)
{
    Press({VK_CONTROL});
    edit.SetSel(0, 5);
    EXPECT_TRUE(Key('C'));
    EXPECT_EQ(GetClipboardText(), std::optional<std::wstring>(L"hello"));
    edit.SetSel(6, 11);
    EXPECT_TRUE(Key('X'));
    EXPECT_EQ(TextOf(edit), L"hello ");
    EXPECT_EQ(GetClipboardText(), std::optional<std::wstring>(L"world"));
    // Select all has to come before the paste: with "hello " selected, "world" replaces it instead
    // of being added at the caret.
    EXPECT_TRUE(Key('A'));
    EXPECT_TRUE(Key('V'));
    EXPECT_EQ(TextOf(edit), L"world") << "the whole text replaced";
    EXPECT_TRUE(Key('Z'));
    EXPECT_EQ(TextOf(edit), L"hello ") << "the paste taken back";

    EXPECT_FALSE(Key('B')) << "other keys take the edit's own way";
    Press({});
    EXPECT_FALSE(Key('C')) << "without Control";
    // Still the text from the cut, so the C without Control copied nothing.
    EXPECT_EQ(GetClipboardText(), std::optional<std::wstring>(L"world"));
}

// A paste takes what fits under the edit's limit and, the edits being
// single-line, the clipboard's first line, as the system's edit control
// does: the whole paste was refused past the limit, and a copied line with
// its line break put the break into the field.
TEST_F(EditKeysTest, APasteTakesTheFirstLineAndWhatFitsUnderTheLimit)
{
    // A limit of 0 stands for no limit, and a null clipboard and pasted text stand for the long
    // text built in the loop.
    struct Case {
        const char* name;
        UINT limit;
        const wchar_t* text;
        int selStart, selEnd;
        const wchar_t* clipboard;
        const wchar_t* pasted;
    };
    // The room is the limit less the text that stays. With limit 10 and "hello" kept, five
    // characters fit, giving "hello01234"; with "hello" selected it is replaced, so all ten fit.
    // With limit 8 the room is three, which the first three characters fill before the emoji.
    const Case cases[] = {
        {"past the limit at the end", 10, L"hello", 5, 5, L"0123456789", L"hello01234"},
        {"past the limit in the middle", 8, L"hello", 2, 2, L"\u65E5\u672C\u8A9E\U0001F600xyz", L"he\u65E5\u672C\u8A9Ello"},
        {"over a selection that makes room", 10, L"hello", 0, 5, L"0123456789abc", L"0123456789"},
        {"into a full edit", 3, L"abc", 3, 3, L"z", L"abc"},
        {"a line and its break", 0, L"ab", 1, 1, L"x\r\ny", L"axb"},
        {"a line ended by a line feed", 0, L"ab", 1, 1, L"x\ny\nz", L"axb"},
        {"a break first", 0, L"ab", 1, 1, L"\r\nx", L"ab"},
        {"no limit, a long text", 0, L"", 0, 0, nullptr, nullptr},
    };
    Press({VK_CONTROL});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring longText(100000, L'\u3042');
        edit.SetLimitText(c.limit);
        edit.SetWindowText(c.text);
        edit.SetSel(c.selStart, c.selEnd);
        SetClipboardText(c.clipboard ? c.clipboard : longText.c_str());
        EXPECT_TRUE(Key('V'));
        EXPECT_EQ(TextOf(edit), c.pasted ? std::wstring(c.pasted) : longText);
        // A full edit and a clipboard that starts with a break leave the text as it was, so there
        // is no paste to undo in those cases.
        if (TextOf(edit) != c.text) {
            EXPECT_TRUE(Key('Z'));
            EXPECT_EQ(TextOf(edit), c.text) << "the paste taken back";
        }
    }
}

// A list whose cells tip their own coordinates, one cell a long text.
class TipList : public VyUI::CExtListCtrlWithToolTip {
public:
    CString GetCellToolTipText(int row, int column) override
    {
        // 100 characters are more than the tip's fixed text buffer holds, which makes this the
        // cell for the cutting check.
        if (row == 1 && column == 1)
            return CString(std::wstring(100, L'x').c_str());
        if (row < 0)
            return CString();
        return CString((std::to_wstring(row) + L"," + std::to_wstring(column)).c_str());
    }
    using CExtListCtrlWithToolTip::CellHitTest;
};

TEST(ListToolTipTest, EachCellIsAToolOfItsOwnAndLongTextsAreCut)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, L"parent", 0, RECT{0, 0, 300, 200}, nullptr, 0));
    TipList list;
    ASSERT_TRUE(list.Create(LVS_REPORT, RECT{0, 0, 300, 200}, &parent, 5));
    list.PreSubclassWindow();
    EXPECT_TRUE(list.AreToolTipsEnabled());
    list.InsertColumn(0, L"a", LVCFMT_LEFT, 50);
    list.InsertColumn(1, L"b", LVCFMT_LEFT, 70);
    list.InsertItem(0, L"first");
    list.InsertItem(1, L"second");
    // Three pixels into the second row, below the header and one full row.
    const int row1 = CListCtrl::kHeaderHeight + CListCtrl::kRowHeight + 3;

    TOOLINFO tool;
    struct Case {
        CPoint point;
        INT_PTR id;
    };
    // The columns are 50 and 70 wide, so x = 10 falls in the first, 60 in the second and 200 past
    // their end at 120. The expected ids fit row * 1000 + column: row 1, column 1 gives 1001. A
    // result of -1 means no tool at that point.
    const Case cases[] = {{{10, CListCtrl::kHeaderHeight + 2}, 0},
                          {{60, CListCtrl::kHeaderHeight + 2}, 1},
                          {{60, row1}, 1001},
                          {{200, row1}, -1},   // beyond the columns
                          {{10, 5}, -1},       // the header
                          {{10, 150}, -1}};    // below the items
    for (const Case& c : cases) {
        EXPECT_EQ(list.OnToolHitTest(c.point, &tool), c.id) << c.point.x << "," << c.point.y;
        // The tool structure is read only after a hit, since nothing sets it beforehand. The
        // callback value means the text is not stored with the tool but asked for later by a
        // TTN_NEEDTEXTW notification.
        if (c.id >= 0) {
            EXPECT_EQ(tool.uId, static_cast<UINT_PTR>(c.id));
            EXPECT_EQ(tool.lpszText, LPSTR_TEXTCALLBACKW);
        }
    }

    NMTTDISPINFOW info;
    info.hdr.code = TTN_NEEDTEXTW;
    // The id stays 0 for all three requests while the expected text changes, so the cell has to
    // come from the last mouse move and not from the notification.
    info.hdr.idFrom = 0;
    LRESULT result = 0;
    list.OnMouseMove(0, CPoint(60, CListCtrl::kHeaderHeight + 2));
    EXPECT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&info), &result));
    EXPECT_EQ(std::wstring(info.lpszText), L"0,1");
    list.OnMouseMove(0, CPoint(60, row1));
    EXPECT_TRUE(list.OnNotify(0, reinterpret_cast<LPARAM>(&info), &result));
    // szText holds 80 characters with the terminating null, so 79 of the 100 remain.
    EXPECT_EQ(std::wstring(info.szText), std::wstring(79, L'x'));
    list.OnMouseMove(0, CPoint(10, 150));
    EXPECT_FALSE(list.OnNotify(0, reinterpret_cast<LPARAM>(&info), &result)) << "no text off the labels";
    parent.DestroyWindow();
}

} // namespace

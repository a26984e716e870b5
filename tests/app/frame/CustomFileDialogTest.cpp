// The file dialog with two radio buttons and a check box: placeholders, the
// listener's changes, the members read at confirmation, and the type change.
#include "app/frame/CustomFileDialog.h"

#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/base/TempFolder.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Recorder : CustomFileDialog::Listener
{
    void OnInitDialog(CustomFileDialog* dialog) override
    {
        dialog->GetRadio0()->SetWindowText(L"メッシュ");
        dialog->GetRadio1()->EnableWindow(FALSE);
        dialog->GetOptionCheck()->ShowWindow(SW_HIDE);
        dialog->m_nRadio = 0;
        dialog->UpdateData(FALSE);
    }
    void OnTypeChange(CustomFileDialog*, DWORD index) override { types.push_back(index); }
    std::vector<DWORD> types;
};

const UiDialogField* Field(const std::vector<UiDialogField>& fields, int id)
{
    for (const UiDialogField& field : fields)
        if (field.id == id)
            return &field;
    return nullptr;
}

struct CustomDialog : ::testing::Test
{
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    VyTest::TempFolder folder;
};

} // namespace

// Without a listener the placeholders show; the members take the controls'
// states at confirmation.
TEST_F(CustomDialog, PlaceholdersAndMembersWithoutAListener)
{
    CustomFileDialog dialog(FALSE, L"ply", nullptr, OFN_HIDEREADONLY, L"PLY Files (*.ply)|*.ply||");
    EXPECT_TRUE(dialog.m_ofn.Flags & OFN_ENABLETEMPLATE);
    ui->QueueFileAnswer(IDOK, (folder.Path() / "out").wstring());
    ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_RADIO0, L"ラジオ1"}, {CustomFileDialog::IDC_OPTION, L"checked"}});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nRadio, 1);
    EXPECT_EQ(dialog.m_nOption, 1);
    ASSERT_EQ(ui->GetDialogs().size(), 1u);
    const auto shown = ui->GetDialogs().front().request.fields;
    ASSERT_TRUE(Field(shown, CustomFileDialog::IDC_RADIO0));
    EXPECT_EQ(Field(shown, CustomFileDialog::IDC_RADIO0)->choices, (std::vector<std::wstring>{L"ラジオ0", L"ラジオ1"}));
    ASSERT_TRUE(Field(shown, CustomFileDialog::IDC_OPTION));
    EXPECT_EQ(Field(shown, CustomFileDialog::IDC_OPTION)->label, L"オプション");
}

// The listener renames, disables and hides; a name of the second type tells
// it the 1-based index; Cancel on the controls cancels the dialog.
TEST_F(CustomDialog, TheListenerShapesTheControlsAndHearsTheType)
{
    auto listener = std::make_shared<Recorder>();
    CustomFileDialog dialog(FALSE, L"ply", nullptr, OFN_HIDEREADONLY,
                            L"PLY Files (*.ply)|*.ply|STL Files (*.stl)|*.stl|All Files (*.*)|*.*||");
    dialog.m_listener = listener;
    ui->QueueFileAnswer(IDOK, (folder.Path() / "out.stl").wstring());
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(listener->types, std::vector<DWORD>{2});
    const auto shown = ui->GetDialogs().back().request.fields;
    ASSERT_TRUE(Field(shown, CustomFileDialog::IDC_RADIO0));
    EXPECT_EQ(Field(shown, CustomFileDialog::IDC_RADIO0)->choices, (std::vector<std::wstring>{L"メッシュ", L"ラジオ1"}));
    EXPECT_EQ(Field(shown, CustomFileDialog::IDC_RADIO0)->value, L"メッシュ");
    EXPECT_FALSE(Field(shown, CustomFileDialog::IDC_OPTION)) << "hidden";
}

// A folder whose name is not UTF-8 (a Shift-JIS name unpacked from an
// archive), carried as the program's paths carry such names, is a folder
// the dialog saves into and opens from, and the chosen paths name its files
// byte for byte: the answer was tested as UTF-8, so "Path does not exist."
// refused a folder that was there and no export or import could use it.
TEST_F(CustomDialog, AFolderWhoseNameIsNotUtf8IsChosenAsItIs)
{
    const std::string shiftJis = (folder.Path() / "\x91\xab \x83" "f\x81[\x83^").string();
    std::filesystem::create_directories(shiftJis);
    const auto answer = [](const std::string& bytes) { return std::wstring(CString::FromNativePath(bytes).GetString()); };

    CustomFileDialog save(FALSE, L"ply", nullptr, OFN_HIDEREADONLY, L"PLY Files (*.ply)|*.ply||");
    ui->QueueFileAnswer(IDOK, answer(shiftJis + "/\x95\xdb \x91\xb6"));
    ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_RADIO0, L"ラジオ1"}});
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName().ToNativePath(), shiftJis + "/\x95\xdb \x91\xb6.ply");
    EXPECT_EQ(save.m_nRadio, 1);

    VyTest::WriteBytes(shiftJis + "/a b.ply", "ply");
    VyTest::WriteBytes(shiftJis + "/\x83|.ply", "ply");
    std::vector<wchar_t> buffer(1024, L'\0');
    CustomFileDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, L"PLY Files (*.ply)|*.ply||");
    open.m_ofn.lpstrFile = buffer.data();
    open.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ui->QueueFileAnswers({answer(shiftJis + "/a b.ply"), answer(shiftJis + "/\x83|.ply")});
    ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_OPTION, L"checked"}});
    ASSERT_EQ(open.DoModal(), IDOK);
    std::vector<std::string> chosen;
    for (POSITION pos = open.GetStartPosition(); pos;)
        chosen.push_back(open.GetNextPathName(pos).ToNativePath());
    EXPECT_EQ(chosen, (std::vector<std::string>{shiftJis + "/a b.ply", shiftJis + "/\x83|.ply"}));
    EXPECT_EQ(open.m_nOption, 1);
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

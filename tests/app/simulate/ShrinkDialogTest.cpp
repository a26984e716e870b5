#include "app/simulate/ShrinkDialog.h"

#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace {

constexpr const wchar_t* kSection = L"ShrinkDialog";

class ShrinkDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { Vy::RegistryUtil::Clear(kSection); }

    // The fields of the last dialog shown, by control.
    std::map<int, UiDialogField> Shown() const
    {
        std::map<int, UiDialogField> fields;
        const auto dialogs = ui->GetDialogs();
        for (const UiDialogField& field : dialogs.back().request.fields)
            fields[field.id] = field;
        return fields;
    }

    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
};

// A dialog whose test clicks a check box while it is open.
class ClickingShrinkDialog : public ShrinkDialog
{
public:
    int clicked = 0;
    std::wstring newState;
    bool minEnabled = false, maxEnabled = false;

protected:
    BOOL OnInitDialog() override
    {
        ShrinkDialog::OnInitDialog();
        SetDlgItemText(clicked, newState.c_str());
        OnControlChange(clicked);
        minEnabled = IsDlgItemEnabled(IDC_MIN) != FALSE;
        maxEnabled = IsDlgItemEnabled(IDC_MAX) != FALSE;
        return TRUE;
    }
};

} // namespace

// First run: the defaults, both limit edits disabled; OK saves all eight
// values under their names (EDIT_MaX spelled so) at their sizes.
TEST_F(ShrinkDialogTest, FirstRunShowsTheDefaultsAndOkRemembersAll)
{
    ShrinkDialog dialog;
    ui->QueueDialogAnswer(IDOK, {{ShrinkDialog::IDC_START_SLICE, L"250"},
                                 {ShrinkDialog::IDC_MAX, L"-7.5"},
                                 {ShrinkDialog::IDC_CHECK_MAX, L"はい"},
                                 {ShrinkDialog::IDC_TEXTURE, L"C:/テクスチャ.png"}});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    auto shown = Shown();
    EXPECT_EQ(ui->GetDialogs().back().request.title, L"シュリンク形状");
    EXPECT_EQ(shown[ShrinkDialog::IDC_START_SLICE].value, L"100");
    EXPECT_EQ(shown[ShrinkDialog::IDC_TEST_SLICE].value, L"5");
    EXPECT_EQ(shown[ShrinkDialog::IDC_TOLERANCE].value, L"0.01");
    EXPECT_EQ(shown[ShrinkDialog::IDC_MIN].value, L"0");
    EXPECT_EQ(shown[ShrinkDialog::IDC_CHECK_MIN].value, L"いいえ");
    EXPECT_EQ(shown[ShrinkDialog::IDC_TEXTURE].value, L"");
    EXPECT_TRUE(shown[ShrinkDialog::IDC_MIN].readOnly);
    EXPECT_TRUE(shown[ShrinkDialog::IDC_MAX].readOnly);
    EXPECT_FALSE(shown[ShrinkDialog::IDC_START_SLICE].readOnly);
    EXPECT_EQ(dialog.m_nStartSlice, 250);
    EXPECT_EQ(dialog.m_dMax, -7.5);
    EXPECT_EQ(dialog.m_bCheckMax, 1);

    int32_t slices = 0, checkMax = 0, checkMin = -1;
    double tolerance = 0.0, max = 0.0;
    CString texture;
    EXPECT_TRUE(Vy::RegistryUtil::Load(kSection, L"EDIT_START_SLICE", slices));
    EXPECT_TRUE(Vy::RegistryUtil::Load(kSection, L"EDIT_TOLE", tolerance));
    EXPECT_TRUE(Vy::RegistryUtil::Load(kSection, L"EDIT_MaX", max));
    EXPECT_TRUE(Vy::RegistryUtil::Load(kSection, L"CHECK_MAX", checkMax));
    EXPECT_TRUE(Vy::RegistryUtil::Load(kSection, L"CHECK_MIN", checkMin));
    EXPECT_TRUE(Vy::RegistryUtil::Load(kSection, L"EDIT_TEXTURE", texture));
    EXPECT_EQ(slices, 250);
    EXPECT_EQ(tolerance, 0.01);
    EXPECT_EQ(max, -7.5);
    EXPECT_EQ(checkMax, 1);
    EXPECT_EQ(checkMin, 0);
    EXPECT_EQ(std::wstring(texture.GetString()), L"C:/テクスチャ.png");

    // The next run shows what was remembered, the upper limit enabled.
    ShrinkDialog again;
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    shown = Shown();
    EXPECT_EQ(shown[ShrinkDialog::IDC_START_SLICE].value, L"250");
    EXPECT_EQ(shown[ShrinkDialog::IDC_MAX].value, L"-7.5");
    EXPECT_FALSE(shown[ShrinkDialog::IDC_MAX].readOnly);
    EXPECT_TRUE(shown[ShrinkDialog::IDC_MIN].readOnly);
}

// Values out of range are refused and keep the dialog open; nothing is
// saved by them or by Cancel.
TEST_F(ShrinkDialogTest, RefusedValuesAndCancelSaveNothing)
{
    const std::pair<int, const wchar_t*> refused[] = {
        {ShrinkDialog::IDC_START_SLICE, L"1"},  {ShrinkDialog::IDC_START_SLICE, L"10001"},
        {ShrinkDialog::IDC_TEST_SLICE, L"101"}, {ShrinkDialog::IDC_TOLERANCE, L"0"},
        {ShrinkDialog::IDC_TOLERANCE, L"1001"}, {ShrinkDialog::IDC_MIN, L"low"},
    };
    for (const auto& [id, text] : refused) {
        ShrinkDialog dialog;
        ui->QueueDialogAnswer(IDOK, {{id, text}});
        ui->QueueDialogAnswer(IDCANCEL);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << id;
        EXPECT_GE(ui->GetDialogs().back().request.attempt, 1) << "asked again";
        int32_t slices = 0;
        double tolerance = 0.0;
        EXPECT_FALSE(Vy::RegistryUtil::Load(kSection, L"EDIT_START_SLICE", slices)) << id;
        EXPECT_FALSE(Vy::RegistryUtil::Load(kSection, L"EDIT_TOLE", tolerance)) << id;
    }
}

// Stored values of another size are ignored; a stored value out of range is
// reported as soon as the dialog opens.
TEST_F(ShrinkDialogTest, StoredValuesCountOnlyAtTheirSize)
{
    Vy::RegistryUtil::Save(kSection, L"EDIT_START_SLICE", int64_t{300}); // 8 bytes: ignored
    Vy::RegistryUtil::Save(kSection, L"EDIT_TOLE", float{0.5f});        // 4 bytes: ignored
    Vy::RegistryUtil::Save(kSection, L"EDIT_TEST_SLICE", int32_t{7});
    Vy::RegistryUtil::Save(kSection, L"CHECK_MIN", int32_t{1});
    ShrinkDialog dialog;
    ui->QueueDialogAnswer(IDOK);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nStartSlice, 100);
    EXPECT_EQ(dialog.m_dTolerance, 0.01);
    EXPECT_EQ(dialog.m_nTestSlice, 7);
    EXPECT_EQ(dialog.m_bCheckMin, 1);
    EXPECT_FALSE(Shown()[ShrinkDialog::IDC_MIN].readOnly);

    Vy::RegistryUtil::Save(kSection, L"EDIT_START_SLICE", int32_t{1});
    const size_t messages = ui->GetMessageTexts().size();
    ShrinkDialog bad;
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(bad.DoModal(), IDCANCEL);
    EXPECT_GT(ui->GetMessageTexts().size(), messages) << "the stored 1 is reported on opening";
}

// A stored number that is not finite is no value: the dialog keeps its own,
// so OK unchanged is taken. A limit shown in an edit its cleared check box
// disables could not be put right, and every OK was refused.
TEST_F(ShrinkDialogTest, StoredNumbersThatAreNotFiniteAreIgnored)
{
    const std::pair<const wchar_t*, double> stored[] = {
        {L"EDIT_MIN", std::nan("")},
        {L"EDIT_MaX", std::numeric_limits<double>::infinity()},
        {L"EDIT_TOLE", -std::numeric_limits<double>::infinity()},
    };
    for (const auto& [name, value] : stored) {
        Vy::RegistryUtil::Clear(kSection);
        Vy::RegistryUtil::Save(kSection, name, value);
        const size_t messages = ui->GetMessageTexts().size();
        ShrinkDialog dialog; // OK at once, Cancel when asked again
        ASSERT_EQ(dialog.DoModal(), IDOK) << Vy::CreateMBSString(name);
        EXPECT_EQ(ui->GetMessageTexts().size(), messages);
        EXPECT_EQ(dialog.m_dMin, 0.0);
        EXPECT_EQ(dialog.m_dMax, 0.0);
        EXPECT_EQ(dialog.m_dTolerance, 0.01);
    }
}

// A click of a check box enables or disables only its own limit edit.
TEST_F(ShrinkDialogTest, EachCheckBoxEnablesOnlyItsOwnEdit)
{
    struct Case {
        int box;
        const wchar_t* state;
        bool minEnabled, maxEnabled;
    };
    const Case cases[] = {
        {ShrinkDialog::IDC_CHECK_MIN, L"はい", true, false},
        {ShrinkDialog::IDC_CHECK_MAX, L"はい", false, true},
        {ShrinkDialog::IDC_CHECK_MIN, L"いいえ", false, false},
    };
    for (const Case& c : cases) {
        ClickingShrinkDialog dialog;
        dialog.clicked = c.box;
        dialog.newState = c.state;
        ui->QueueDialogAnswer(IDCANCEL);
        dialog.DoModal();
        EXPECT_EQ(dialog.minEnabled, c.minEnabled) << c.box;
        EXPECT_EQ(dialog.maxEnabled, c.maxEnabled) << c.box;
    }
}

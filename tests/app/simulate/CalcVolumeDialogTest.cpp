// The liquid-volume value dialog: its label with the range, the remembered
// value per title, clamping and the range check.
#include "app/simulate/CalcVolumeDialog.h"

#include "core/base/RegistryUtil.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The field's text as the dialog presented it to the user the last time.
std::wstring ShownText(const ScriptedUiBackEnd& ui, int id)
{
    const auto dialogs = ui.GetDialogs();
    for (const auto& field : dialogs.back().request.fields) {
        if (field.id == id)
            return field.value;
    }
    ADD_FAILURE() << "no field " << id;
    return {};
}

} // namespace

TEST(CalcVolumeDialog, LabelShowsTheRangeAndTheCaptionIsTheTitle)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    CalcVolumeDialog dialog(L"テスト表示", L"Z", ON_Interval(12.0, 85.0));
    EXPECT_EQ(dialog.m_strLabel, CString(L"Z[12.000000\uFF5E85.000000]"));
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(ui->GetDialogs().back().request.title, L"テスト表示");
    EXPECT_EQ(ShownText(*ui, CalcVolumeDialog::IDC_LABEL), L"Z[12.000000\uFF5E85.000000]");
    EXPECT_EQ(ShownText(*ui, CalcVolumeDialog::IDC_VALUE), L"12") << "0 clamped to the range";
}

// Each title keeps its own last accepted value; a refused value and a
// Cancel keep the old one; a stored value of another size than 8 bytes is
// ignored; a remembered value outside a new range is clamped.
TEST(CalcVolumeDialog, RemembersTheLastAcceptedValuePerTitle)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    Vy::RegistryUtil::Save(L"CalcVolumeDialog", L"テスト体積→Z", float{3.0f});
    {
        CalcVolumeDialog dialog(L"テスト体積→Z", L"体積", ON_Interval(0.0, 100.0));
        ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, L"-1"}});
        ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, L"40.5"}});
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_dValue, 40.5);
        EXPECT_EQ(ui->GetDialogs().front().request.fields.back().value, L"0") << "the 4-byte value is ignored";
        EXPECT_EQ(ui->GetMessageTexts().size(), 1u) << "-1 is refused with the range message";
    }
    {
        CalcVolumeDialog dialog(L"テスト体積→Z", L"体積", ON_Interval(0.0, 100.0));
        ui->QueueDialogAnswer(IDCANCEL, {{CalcVolumeDialog::IDC_VALUE, L"7"}});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(ShownText(*ui, CalcVolumeDialog::IDC_VALUE), L"40.5");
    }
    {
        CalcVolumeDialog other(L"テストZ→体積", L"Z", ON_Interval(0.0, 100.0));
        ui->QueueDialogAnswer(IDOK);
        ASSERT_EQ(other.DoModal(), IDOK);
        EXPECT_EQ(other.m_dValue, 0.0) << "another title's value is not this one's";
    }
    CalcVolumeDialog narrower(L"テスト体積→Z", L"体積", ON_Interval(0.0, 10.0));
    ui->QueueDialogAnswer(IDOK);
    ASSERT_EQ(narrower.DoModal(), IDOK);
    EXPECT_EQ(narrower.m_dValue, 10.0);
    double stored = 0.0;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"CalcVolumeDialog", L"テスト体積→Z", stored));
    EXPECT_EQ(stored, 10.0);
}

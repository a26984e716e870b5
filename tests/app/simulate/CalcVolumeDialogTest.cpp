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

// The range's ends as the dialog shows them are accepted: the field's text
// of a bound (15 significant digits, which may read back a little outside
// the range), the label's (six decimals) and the refusal's. A box from
// z = 1/3 to 1/3 + 4 proposes its bottom and OK unchanged takes it; a
// remembered value clamped to the top 2/3 likewise; each end typed as shown
// is taken as that end. Values beyond what any of those texts reads as are
// still refused.
TEST(CalcVolumeDialog, AcceptsTheRangeAsItShowsIt)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    const double third = 1.0 / 3.0;
    struct Case {
        const wchar_t* title;
        ON_Interval range;
        const wchar_t* answer;   // null: OK on the proposed value
        double value;            // the value taken
    };
    const Case cases[] = {
        {L"テスト下端", ON_Interval(third, third + 4.0), nullptr, third},
        {L"テスト下端", ON_Interval(third, third + 4.0), L"0.333333333333333", third},
        {L"テスト下端", ON_Interval(third, third + 4.0), L"0.333333", third},
        {L"テスト下端", ON_Interval(third, third + 4.0), L"4.33333333333333", 4.33333333333333},
        {L"テスト上端", ON_Interval(0.0, 2.0 / 3.0), nullptr, 2.0 / 3.0},
        {L"テスト上端", ON_Interval(0.0, 2.0 / 3.0), L"0.666666666666667", 2.0 / 3.0},
        {L"テスト上端", ON_Interval(0.0, 2.0 / 3.0), L"0.666667", 2.0 / 3.0},
    };
    Vy::RegistryUtil::Save(L"CalcVolumeDialog", L"テスト下端", 0.0);   // clamped to 1/3 when shown
    Vy::RegistryUtil::Save(L"CalcVolumeDialog", L"テスト上端", 1.0);   // clamped to 2/3 when shown
    for (const Case& c : cases) {
        CalcVolumeDialog dialog(c.title, L"Z", c.range);
        if (c.answer)
            ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, c.answer}});
        else
            ui->QueueDialogAnswer(IDOK);
        const size_t messages = ui->GetMessageTexts().size();
        // A refusal asks again; with no answer queued the user cancels.
        EXPECT_EQ(dialog.DoModal(), IDOK) << (c.answer ? c.answer : L"proposed");
        EXPECT_EQ(ui->GetMessageTexts().size(), messages) << (c.answer ? c.answer : L"proposed");
        EXPECT_EQ(dialog.m_dValue, c.value) << (c.answer ? c.answer : L"proposed");
        if (!c.answer) {
            EXPECT_EQ(ShownText(*ui, CalcVolumeDialog::IDC_VALUE), c.value == third ? L"0.333333333333333"
                                                                                     : L"0.666666666666667");
        }
    }
    for (const wchar_t* outside : {L"0.33333", L"0.3333324", L"4.3333339", L"4.34"}) {
        CalcVolumeDialog dialog(L"テスト範囲外", L"Z", ON_Interval(third, third + 4.0));
        ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, outside}});
        const size_t messages = ui->GetMessageTexts().size();
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << outside;
        ASSERT_EQ(ui->GetMessageTexts().size(), messages + 1) << outside;
        EXPECT_EQ(ui->GetMessageTexts().back(),
                  L"0.333333333333333 から 4.33333333333333 までの数値を入力してください。")
            << outside;
    }
}

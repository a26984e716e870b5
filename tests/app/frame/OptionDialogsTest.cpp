// The shared option dialogs: remembered values taken only at their exact
// size and saved only after their checks, the unit table and unit lists.
#include "app/frame/OptionDialogs.h"
#include "app/frame/UnitTable.h"

#include "core/base/RegistryUtil.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(UnitTable, MetersPerUnitMatchNamesExactly)
{
    const std::pair<const wchar_t*, double> cases[] = {
        {L"feet", 0.3048}, {L"microns", 1e-6}, {L"miles", 1609.344}, {L"mils", 2.54e-5},
        {L"Feet", 1000.0}, {L"", 1000.0},       {L"feet ", 1000.0},
    };
    for (const auto& [unit, meters] : cases)
        EXPECT_EQ(GetMetersPerUnit(unit), meters) << std::wstring(unit).size();
    EXPECT_EQ(GetUnitNames().size(), 11u);
    EXPECT_EQ(GetUnitNames().front(), L"microns");
}

// A stored tolerance of another size is ignored; a value outside the allowed
// interval is refused and not saved; sections keep their values apart.
TEST(ToleranceDialogTest, RemembersOnlyAcceptedValuesPerSection)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    Vy::RegistryUtil::Save(L"ToleranceDialog", L"TOLERANCE", float{0.5f});   // 4 bytes: ignored
    {
        ToleranceDialog dialog(0.25, ON_Interval(0.001, 10.0), nullptr);
        ui->QueueDialogAnswer(IDOK, {{ToleranceDialog::IDC_TOLERANCE, L"20"}});
        ui->QueueDialogAnswer(IDCANCEL);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        ASSERT_FALSE(ui->GetDialogs().empty());
        EXPECT_EQ(ui->GetDialogs().front().request.fields.front().value, L"0.25") << "the caller's value is shown";
        double stored = 0.0;
        EXPECT_FALSE(Vy::RegistryUtil::Load(L"ToleranceDialog", L"TOLERANCE", stored));
    }
    {
        ToleranceDialog dialog(0.25, ON_Interval(0.001, 10.0), L"OffsetCommand");
        ui->QueueDialogAnswer(IDOK, {{ToleranceDialog::IDC_TOLERANCE, L"2.5"}});
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_dTolerance, 2.5);
    }
    ToleranceDialog other(0.25, ON_Interval(0.001, 10.0), nullptr);
    ui->QueueDialogAnswer(IDOK);
    ASSERT_EQ(other.DoModal(), IDOK);
    EXPECT_EQ(other.m_dTolerance, 0.25) << "another section's value is not this one's";
    ToleranceDialog again(0.25, ON_Interval(0.001, 10.0), L"OffsetCommand");
    ui->QueueDialogAnswer(IDOK);
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.m_dTolerance, 2.5);
}

// Defaults followed by Cancel save nothing; OK saves all four; the crease
// angle comes back in radians.
TEST(CTessellateOptionDialogTest, DefaultsAndCancelLeaveTheRegistry)
{
    // The dialog's defaults are under test: start from none remembered,
    // whatever an earlier test of this process confirmed.
    Vy::RegistryUtil::Clear(L"TessellateOptionDialog");
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    {
        CTessellateOptionDialog dialog;
        ui->QueueDialogAnswer(IDOK, {{CTessellateOptionDialog::IDC_CREASE_ANGLE, L"30"},
                                     {CTessellateOptionDialog::IDC_RECREATE_UV, L"はい"}});
        ASSERT_EQ(dialog.DoModal(), IDOK);
        double dist, angle, circle;
        bool uv;
        dialog.GetValues(dist, angle, circle, uv);
        EXPECT_DOUBLE_EQ(angle, 3.141592653589793 / 6);
        EXPECT_EQ(dist, 0.01);
        EXPECT_TRUE(uv);
    }
    CTessellateOptionDialog reset;
    ui->QueueDialogAnswer(IDCANCEL);
    ASSERT_EQ(reset.DoModal(), IDCANCEL);
    reset.OnDefaults();
    EXPECT_EQ(reset.m_dCreaseAngle, 15.0);
    double stored = 0.0;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"TessellateOptionDialog", L"CreaseAngle", stored));
    EXPECT_EQ(stored, 30.0);

    CTessellateOptionDialog refused;
    ui->QueueDialogAnswer(IDOK, {{CTessellateOptionDialog::IDC_CIRCLE_DIV_TOL, L"2"}});
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(refused.DoModal(), IDCANCEL);
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"TessellateOptionDialog", L"CircleDivTol", stored) && stored == 2.0);
}

// A unit outside the table selects nothing, and OK without a choice keeps it.
TEST(UnitDialogTest, OkWithoutAChoiceKeepsTheCallersUnit)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    UnitDialog unknown;
    unknown.m_strUnit = L"parsecs";
    ui->QueueDialogAnswer(IDOK);
    ASSERT_EQ(unknown.DoModal(), IDOK);
    EXPECT_EQ(unknown.m_strUnit, L"parsecs");
    EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"");

    UnitDialog chosen;
    ui->QueueDialogAnswer(IDOK, {{UnitDialog::IDC_UNIT, L"inches"}});
    ASSERT_EQ(chosen.DoModal(), IDOK);
    EXPECT_EQ(chosen.m_strUnit, L"inches");

    AbaqusImportOptionDialog abaqus;
    abaqus.m_strUnit = L"feet";
    ui->QueueDialogAnswer(IDOK, {{AbaqusImportOptionDialog::IDC_DIVISION, L"始点、終点を結ぶ直線"}});
    ASSERT_EQ(abaqus.DoModal(), IDOK);
    EXPECT_EQ(abaqus.m_strUnit, L"feet");
    EXPECT_EQ(abaqus.m_nDivisionMode, 1);
}

// The binary switch of the STL save dialog is remembered when a name is
// confirmed, and shown again next time.
TEST(ExportSTLDialogTest, TheBinarySwitchIsRememberedOnConfirmation)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    {
        ExportSTLDialog dialog(L"stl", L"out", OFN_HIDEREADONLY, L"STL (*.stl)|*.stl||");
        ui->QueueFileAnswer(IDOK, L"/tmp/orvath-export-test");
        ui->QueueDialogAnswer(IDOK, {{ExportSTLDialog::IDC_BINARY, L"はい"}});
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(dialog.m_bBinary);
        EXPECT_EQ(std::wstring(dialog.GetPathName().GetString()), L"/tmp/orvath-export-test.stl");
    }
    ExportSTLDialog next(L"stl", L"out", OFN_HIDEREADONLY, L"STL (*.stl)|*.stl||");
    ui->QueueFileAnswer(IDOK, L"/tmp/orvath-export-test");
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(next.DoModal(), IDCANCEL);
    EXPECT_TRUE(next.m_bBinary);
    EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"はい");
}

// A remembered switch is a BOOL: any value but 0 is on. A value other than
// 1 (a store written elsewhere) showed the check box as neither state while
// the dialog acted on it as on, and was saved back as -1.
TEST(OptionDialogsTest, ARememberedSwitchOtherThanZeroIsShownAndSavedAsOn)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    // The value a field showed in the dialog run that began at `first`.
    const auto shown = [&ui](size_t first, int id) {
        const UiDialogRequest request = ui->GetDialogs().at(first).request;
        for (const UiDialogField& field : request.fields)
            if (field.id == id)
                return field.value;
        return std::wstring(L"<none>");
    };
    for (const int32_t stored : {0, 1, 2, -1}) {
        SCOPED_TRACE(stored);
        const bool on = stored != 0;
        const std::wstring text = on ? L"はい" : L"いいえ";
        int32_t saved = -7;

        Vy::RegistryUtil::Save(L"TessellateOptionDialog", L"RECREATE_UV", stored);
        CTessellateOptionDialog options;
        ui->QueueDialogAnswer(IDOK);
        size_t first = ui->GetDialogs().size();
        ASSERT_EQ(options.DoModal(), IDOK);
        EXPECT_EQ(shown(first, CTessellateOptionDialog::IDC_RECREATE_UV), text);
        double dist, angle, circle;
        bool uv = !on;
        options.GetValues(dist, angle, circle, uv);
        EXPECT_EQ(uv, on);
        ASSERT_TRUE(Vy::RegistryUtil::Load(L"TessellateOptionDialog", L"RECREATE_UV", saved));
        EXPECT_EQ(saved, on ? 1 : 0);

        Vy::RegistryUtil::Save(L"ExportSTLDialog", L"BinarySTL", stored);
        ExportSTLDialog stl(L"stl", L"out", OFN_HIDEREADONLY, L"STL (*.stl)|*.stl||");
        ui->QueueFileAnswer(IDOK, L"/tmp/orvath-export-test");
        ui->QueueDialogAnswer(IDOK);
        first = ui->GetDialogs().size();
        ASSERT_EQ(stl.DoModal(), IDOK);
        EXPECT_EQ(shown(first, ExportSTLDialog::IDC_BINARY), text);
        EXPECT_EQ(stl.m_bBinary, on ? TRUE : FALSE);
        ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportSTLDialog", L"BinarySTL", saved));
        EXPECT_EQ(saved, on ? 1 : 0);
    }
}

// The report is shown read-only in the modal wait; OK and Cancel give their
// results.
TEST(ReportDialogTest, ShowsTheReportAndReturnsTheAnswer)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    {
        ReportDialog report;
        report.m_strReport = L"処理時間\t1.5[sec]";
        ui->QueueDialogAnswer(IDOK);
        EXPECT_EQ(report.DoModal(), IDOK);
    }
    ASSERT_EQ(ui->GetDialogs().size(), 1u);
    const UiDialogField field = ui->GetDialogs().front().request.fields.front();
    EXPECT_EQ(field.value, L"処理時間\t1.5[sec]");
    EXPECT_TRUE(field.readOnly);
    ReportDialog cancelled;
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

/*
 * Checks the arithmetic that turns a bounding box and a resolution into voxel counts, a padded
 * grid and a precision, then the dialog built on it. The first three tests call the free functions
 * directly. The dialog tests run DoModal against a scripted user: an answer is queued first, then
 * the recorded dialogs, the dialog's own state and the registry are read back. They share one
 * registry key, which the fixture clears around each test.
 */
#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonHealer.h"
#include "core/base/RegistryUtil.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One corner is fixed at the origin, so the arguments are the side lengths. Box(0, 0, 0) is a
// valid box without extent, whereas a default ON_BoundingBox is not valid at all; the table below
// covers both.
ON_BoundingBox Box(double x, double y, double z)
{
    return ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(x, y, z));
}

TEST(CalcHealVoxelCounts, LongestSideGetsTheResolutionOthersProportionalAtLeastTen)
{
    struct Case
    {
        int resolution;
        ON_BoundingBox box;
        std::array<int, 3> expected;
    };
    // Each count is resolution * side / longest side, rounded, then raised to at least 10. For
    // sides 3, 7, 5 at 1000 that gives 428.57 -> 429, 1000 and 714.29 -> 714; for sides 100, 50,
    // 10 at 50 the last side would get 5 and is raised to 10.
    const Case cases[] = {
        {50, Box(100, 50, 10), {50, 25, 10}},
        {200, Box(100, 50, 10), {200, 100, 20}},
        {50, Box(100, 100, 1), {50, 50, 10}},
        {50, Box(100, 25, 100), {50, 13, 50}},   // 12.5 rounds away from zero
        {1000, Box(3, 7, 5), {429, 1000, 714}},
        {100, ON_BoundingBox(ON_3dPoint(-5, -5, -5), ON_3dPoint(5, 5, 5)), {100, 100, 100}},
        {50, Box(0, 0, 0), {10, 10, 10}},        // collapsed box: no side to divide by
        {50, ON_BoundingBox(), {10, 10, 10}},    // empty box
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcHealVoxelCounts(c.resolution, c.box), c.expected)
            << c.resolution << " " << c.box.m_max.x << " " << c.box.m_max.y << " " << c.box.m_max.z;
}

TEST(CalcHealPrecision, IsTwiceTheDistanceOffsetLevel)
{
    const ON_BoundingBox cube = Box(100, 100, 100);
    const std::array<int, 3> counts = CalcHealVoxelCounts(100, cube);
    // The padded voxel side: unpadded voxels are 1 wide, each end gains 6 * 1.005, and the 112.06
    // is shared by 100 + 2 * 6 voxels, giving about 1.000536.
    const double side = (100 + 2 * 6 * 1.005) / 112;
    EXPECT_NEAR(CalcHealPrecision(HealerType::PolygonHealerDistanceOffset, cube, counts), 1.2 * std::sqrt(3.0) * side,
                1e-12);
    CString text;
    text.Format(L"%.6lf", CalcHealPrecision(HealerType::PolygonHealerDistanceOffset, cube, counts));
    EXPECT_EQ(std::wstring(text.GetString()), L"2.079574");
    // The other two healer types have no such precision and report exactly -1.
    EXPECT_EQ(CalcHealPrecision(HealerType::PolygonHealerBinary, cube, counts), -1.0);
    EXPECT_EQ(CalcHealPrecision(HealerType::PolygonHealerDistance, cube, counts), -1.0);
}

TEST(CalcPaddedGrid, GrowsEachSideByTheMarginVoxelsAndHalfAPercent)
{
    const PaddedGrid grid = CalcPaddedGrid(ON_BoundingBox(ON_3dPoint(1, 2, 3), ON_3dPoint(11, 22, 33)), {10, 20, 30},
                                           {6, 6, 6});
    // voxel sizes 1, 1, 1: each side grows by 6 x 1.005
    const double grow = 6 * 1.005;
    EXPECT_NEAR(grid.origin.x, 1 - grow, 1e-12);
    EXPECT_NEAR(grid.origin.y, 2 - grow, 1e-12);
    EXPECT_NEAR(grid.origin.z, 3 - grow, 1e-12);
    // The grid's vectors span the whole padded side, not one voxel: 10 + 2 * 6.03 = 22.06 here.
    EXPECT_NEAR(grid.x.x, 10 + 2 * grow, 1e-12);
    EXPECT_NEAR(grid.y.y, 20 + 2 * grow, 1e-12);
    EXPECT_NEAR(grid.z.z, 30 + 2 * grow, 1e-12);
    EXPECT_EQ(grid.x.y, 0.0);
    EXPECT_EQ(grid.y.z, 0.0);
    EXPECT_EQ(grid.z.x, 0.0);
}

// The dialog as the healing command shows it, against the scripted user.
class PolygonHealDialogTest : public ::testing::Test
{
protected:
    // Clearing beforehand as well keeps a choice left by an interrupted run from replacing the
    // default.
    void SetUp() override { Vy::RegistryUtil::Clear(L"PolygonHealDialog"); }
    void TearDown() override { Vy::RegistryUtil::Clear(L"PolygonHealDialog"); }

    static std::wstring Precision(const ScriptedUiBackEnd::DialogRecord& record)
    {
        for (const UiDialogField& field : record.request.fields)
            if (field.id == PolygonHealDialog::IDC_PRECISION)
                return field.value;
        // Differs from an empty value, so a missing field cannot pass for a blank one.
        return L"(none)";
    }

    // Must stay declared before scope, whose initializer uses it.
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    ON_BoundingBox cube = Box(100, 100, 100);
};

TEST_F(PolygonHealDialogTest, ConfirmedChoiceIsRememberedAsFourBinaryBytes)
{
    {
        PolygonHealDialog dialog(cube);
        ui->QueueDialogAnswer(IDOK, {{PolygonHealDialog::IDC_RESOLUTION, L"100"}});
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetResolution(), 100);
    }
    // Starts at a value that is no list index; the registry holds the choice's position in the
    // list (1 for 100), not the resolution.
    int32_t stored = -7;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonHealDialog", L"Resolution", stored));
    EXPECT_EQ(stored, 1);

    // The next dialog opens on the remembered choice with its precision.
    PolygonHealDialog again(cube);
    // No answer is queued here, and the scripted user then confirms the dialog as it opened.
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.GetResolution(), 100);
    const std::vector<ScriptedUiBackEnd::DialogRecord> dialogs = ui->GetDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(Precision(dialogs[1]), L"2.079574");
    EXPECT_TRUE(dialogs[1].request.fields[1].readOnly);
}

TEST_F(PolygonHealDialogTest, ChangingTheChoiceUpdatesThePrecisionAtOnce)
{
    PolygonHealDialog dialog(cube);
    ui->QueueDialogAnswer(IDOK, {{PolygonHealDialog::IDC_RESOLUTION, L"100"}});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Shown with the default choice (50), answered with the precision of 100.
    const std::vector<ScriptedUiBackEnd::DialogRecord> dialogs = ui->GetDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    CString at50;
    at50.Format(L"%.6lf", CalcHealPrecision(1, cube, CalcHealVoxelCounts(50, cube)));
    EXPECT_EQ(Precision(dialogs[0]), at50.GetString());
    CString now;
    dialog.GetDlgItemText(PolygonHealDialog::IDC_PRECISION, now);
    EXPECT_EQ(std::wstring(now.GetString()), L"2.079574");
}

TEST_F(PolygonHealDialogTest, CancelLeavesTheRegistryUntouched)
{
    Vy::RegistryUtil::Save(L"PolygonHealDialog", L"Resolution", int32_t{3});
    PolygonHealDialog dialog(cube);
    ui->QueueDialogAnswer(IDCANCEL, {{PolygonHealDialog::IDC_RESOLUTION, L"1000"}});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    int32_t stored = 0;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonHealDialog", L"Resolution", stored));
    EXPECT_EQ(stored, 3);
}

TEST_F(PolygonHealDialogTest, StoredValuesOfTheWrongSizeOrRangeCountAsFifty)
{
    // Eight bytes: ignored, the first choice stays.
    Vy::RegistryUtil::Save(L"PolygonHealDialog", L"Resolution", int64_t{2});
    {
        PolygonHealDialog dialog(cube);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetResolution(), 50);
    }
    // An index outside the list: no choice shown, 50 voxels, and OK stores
    // the list's "no choice" again.
    Vy::RegistryUtil::Save(L"PolygonHealDialog", L"Resolution", int32_t{9});
    PolygonHealDialog dialog(cube);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetResolution(), 50);
    // Taken as a copy, so it stays valid even if GetDialogs returns a temporary.
    const UiDialogField shown = ui->GetDialogs().back().request.fields[0];
    EXPECT_EQ(shown.value, L"");
    int32_t stored = 0;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonHealDialog", L"Resolution", stored));
    EXPECT_EQ(stored, -1);
}

} // namespace

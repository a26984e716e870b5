// The histogram dialog: statistics, binning at the range ends and outside it,
// and pictures of any size without reading outside the bins.
#include "app/frame/HistogramDialog.h"
#include "platform/image/CFont.h"

#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/support/ExpectErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(HistogramDialogTest, StatisticsOfTheValues)
{
    const std::vector<double> values{3, 0, 2, 1};
    HistogramDialog dialog(&values);
    EXPECT_EQ(dialog.m_dMin, 0.0);
    EXPECT_EQ(dialog.m_dMax, 3.0);
    EXPECT_EQ(dialog.m_dMean, 1.5);
    EXPECT_DOUBLE_EQ(dialog.m_dStdDev, std::sqrt(1.25));
    EXPECT_EQ(dialog.m_dMedian, 2.0) << "the upper middle value";
    EXPECT_EQ(std::wstring(dialog.m_strStatistics.GetString()),
              L"最小値: 0.000000\r\n最大値: 3.000000\r\n平均値: 1.500000\r\n標準偏差: 1.118034\r\n中央値: 2.000000");
    EXPECT_EQ(std::wstring(dialog.m_strRangeMax.GetString()), L"3.000000");

    const std::vector<double> none;
    EXPECT_EQ(Vy::Test::RuntimeErrorText([&] { HistogramDialog empty(&none); }), "value is empty");
}

TEST(HistogramDialogTest, ValuesFallIntoTheirBinsAndNeverOutside)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<double> values;
        double lo, hi;
        int m;
        std::vector<uint64_t> bins;
    };
    const Case cases[] = {
        // The dialog opens on the values' own range: its maximum lies on
        // the range's end and belongs in the last bin, whatever the bins'
        // width.
        {"narrow bins take the maximum", {0, 1, 2, 3}, 0, 3, 3, {1, 1, 2}},
        {"wide bins take the maximum", {0, 150, 300}, 0, 300, 3, {1, 1, 1}},
        // Within a hundredth of a bin outside the range a value is the end's
        // own, rounded; farther out it lies outside the range.
        {"a hundredth of a bin outside the ends", {-0.005, 2.005}, 0, 2, 2, {1, 1}},
        {"half a bin below the minimum is outside", {-0.5, 0.5}, 0, 2, 2, {1, 0}},
        {"half a bin above the maximum is outside", {1.5, 2.5}, 0, 2, 2, {0, 1}},
        {"a minimum above every value", {0, 1, 2}, 5, 9, 4, {0, 0, 0, 0}},
        {"an empty range", {1, 1}, 1, 1, 4, {0, 0, 0, 0}},
        {"a reversed range", {1, 2}, 2, 1, 2, {0, 0}},
        {"no bins", {1, 2}, 0, 3, 0, {}},
        {"negative bins", {1, 2}, 0, 3, -4, {}},
        {"values that are not numbers or far away", {nan, 1e300, -1e300, 0.25}, 0, 1, 2, {1, 0}},
        {"an infinite range", {1}, 0, std::numeric_limits<double>::infinity(), 3, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistogramDialog::CountBins(c.values, c.lo, c.hi, c.m), c.bins) << c.what;

    // A binary volume's values over a picture 306 pixels wide: the 255s are
    // most of the volume and must show.
    const std::vector<uint64_t> bins = HistogramDialog::CountBins({0, 255, 255, 255}, 0, 255, 300);
    ASSERT_EQ(bins.size(), 300u);
    EXPECT_EQ(bins.front(), 1u);
    EXPECT_EQ(bins.back(), 3u);
}

TEST(HistogramDialogTest, PicturesOfAnySizeAndColourCountRenderSafely)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const std::vector<double> values{0, 0, 1, 2, 3};
    HistogramDialog dialog(&values);
    dialog.RenderHistogram(46, 40);   // 40 bins
    ASSERT_TRUE(dialog.m_histogram);
    EXPECT_EQ(dialog.m_nMaxCount, 2u);
    EXPECT_EQ(dialog.m_histogram->GetPixel(3, 40 - 14), RGB(0, 0, 255)) << "bin 0's bar";
    EXPECT_EQ(dialog.m_histogram->GetPixel(3, 40 - 13 - 28 + 1), RGB(0, 0, 255)) << "the tallest bar fills the height";
    EXPECT_EQ(dialog.m_histogram->GetPixel(4, 40 - 14), RGB(255, 255, 255));
    CString count;
    dialog.GetDlgItemText(HistogramDialog::IDC_MAX_COUNT, count);
    EXPECT_EQ(std::wstring(count.GetString()), L"2");

    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{6, 20}, std::pair{0, 0}}) {
        dialog.RenderHistogram(w, h);
        EXPECT_EQ(dialog.m_nMaxCount, 0u) << w;
    }

    dialog.SetColors(std::make_shared<std::vector<ON_Color>>(), nullptr);
    dialog.RenderColorBar(100, 30);
    EXPECT_FALSE(dialog.m_colorBar) << "no colours, no bar";
    dialog.SetColors(std::make_shared<std::vector<ON_Color>>(std::vector<ON_Color>(50, ON_Color(10, 20, 30))), nullptr);
    dialog.RenderColorBar(20, 30);   // fewer pixels than colours
    ASSERT_TRUE(dialog.m_colorBar);
    dialog.RenderColorBar(106, 30);  // two pixels a colour
    EXPECT_EQ(dialog.m_colorBar->GetPixel(3, 1), RGB(0, 0, 0));
}

// Each tick of the histogram carries its value below the axis, drawn from
// the tick rightwards in black; nothing is written left of the first tick.
TEST(HistogramDialogTest, TicksCarryTheirValuesBelowTheAxis)
{
    CFont probe;
    if (!probe.CreateFont(10, 0, 0, 0, 100, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L""))
        GTEST_SKIP() << "no font on this machine";
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const std::vector<double> values{0, 50, 100};
    HistogramDialog dialog(&values);
    dialog.RenderHistogram(206, 60);   // 200 bins, ticks at 53, 103, 153
    ASSERT_TRUE(dialog.m_histogram);
    const auto blackIn = [&](int x0, int x1) {
        int count = 0;
        for (int y = 60 - 10; y < 60; ++y)
            for (int x = x0; x < x1; ++x)
                count += dialog.m_histogram->GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(blackIn(0, 53), 0);
    for (int tick : {53, 103, 153})
        EXPECT_GT(blackIn(tick, tick + 45), 0) << tick;
}

// A change of a colour edit reaches the listener with the parsed range.
TEST(HistogramDialogTest, ColourRangeChangesReachTheListener)
{
    struct Listener : HistogramDialog::ColorRangeListener
    {
        std::vector<std::pair<double, double>> ranges;
        void OnColorRangeChanged(double lo, double hi) override { ranges.emplace_back(lo, hi); }
    };
    class Driven : public HistogramDialog
    {
    public:
        using HistogramDialog::HistogramDialog;
        void Change(int id, const wchar_t* text)
        {
            SetDlgItemText(id, text);
            OnControlChange(id);
        }
    };
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const std::vector<double> values{1, 2};
    Listener listener;
    Driven dialog(&values);
    dialog.SetColors(std::make_shared<std::vector<ON_Color>>(4, ON_Color(255, 0, 0)), &listener);
    dialog.Change(HistogramDialog::IDC_COLOR_MIN, L"-2.5");
    dialog.Change(HistogramDialog::IDC_COLOR_MAX, L"x");
    ASSERT_EQ(listener.ranges.size(), 2u);
    EXPECT_EQ(listener.ranges[0].first, -2.5);
    EXPECT_EQ(listener.ranges[1].second, 0.0) << "unreadable text reads as 0";
    dialog.Change(HistogramDialog::IDC_RANGE_MIN, L"5");
    EXPECT_EQ(dialog.m_nMaxCount, 0u);
}

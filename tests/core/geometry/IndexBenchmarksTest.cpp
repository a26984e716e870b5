// The exported index benchmarks report through a message box: their reports
// must say the indexes agree.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/StringUtil.h"
#include "core/geometry/IndexBenchmarks.h"
#include "platform/win32/ScriptedUiBackEnd.h"

namespace {

// The numbers after "s at " on each line that has them.
std::vector<unsigned long> Counts(const std::wstring& report)
{
    std::vector<unsigned long> counts;
    const std::wregex pattern(L"s at (\\d+)pts");
    for (std::wsregex_iterator it(report.begin(), report.end(), pattern), end; it != end; ++it)
        counts.push_back(std::stoul((*it)[1].str()));
    return counts;
}

TEST(IndexBenchmarks, LooseOctreeAgreesWithTheLinearScan)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    const ScopedUiBackEnd scope(ui);
    Vy::SRandom(1);
    Vy::TestLooseOctree();
    const auto texts = ui->GetMessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    const std::wstring& report = texts[0];
    EXPECT_EQ(report.rfind(L"Build(LooseOctree): ", 0), 0u) << report;
    EXPECT_NE(report.find(L"s at 100000objs\n\n"), std::wstring::npos) << report;
    EXPECT_NE(report.find(L"Nearest Neighbor search(Linear): "), std::wstring::npos);
    EXPECT_NE(report.find(L"LooseOctree works correctly!\n"), std::wstring::npos) << report;
    // The second octree run counts from zero: far fewer evaluations than the
    // 100 x 100000 of the linear scan.
    const std::wregex second(L"search\\(LooseOctree\\): [^\\n]*query count = (\\d+)\\n");
    std::vector<unsigned long> evaluations;
    for (std::wsregex_iterator it(report.begin(), report.end(), second), end; it != end; ++it)
        evaluations.push_back(std::stoul((*it)[1].str()));
    ASSERT_EQ(evaluations.size(), 2u);
    EXPECT_LT(evaluations[1], 100000ul);
    EXPECT_GT(evaluations[1], 0ul);
}

TEST(IndexBenchmarks, PointIndexesFindTheSamePoints)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    const ScopedUiBackEnd scope(ui);
    Vy::SRandom(1);
    Vy::TestOctree();
    const auto texts = ui->GetMessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    const std::wstring& report = texts[0];
    // Builds: 4 in 3-D, 3 in 2-D, each of 1000000 points; searches: 4 sums
    // in 3-D that agree, 3 in 2-D that agree.
    const auto counts = Counts(report);
    ASSERT_EQ(counts.size(), 14u) << report;
    for (size_t i : {0, 1, 2, 3, 8, 9, 10})
        EXPECT_EQ(counts[i], 1000000ul);
    EXPECT_GT(counts[4], 0ul);
    for (size_t i : {5, 6, 7})
        EXPECT_EQ(counts[i], counts[4]);
    EXPECT_GT(counts[11], counts[4]); // the 2-D boxes reach through all z
    EXPECT_EQ(counts[12], counts[11]);
    EXPECT_EQ(counts[13], counts[11]);
    for (const wchar_t* label : {L"Build(Kdtree)[3]: ", L"Build(Kdtable)[3S]: ", L"Box search(KdTable)[3]: ",
                                 L"Build(Octree)[2]: ", L"Box search(Octree)[2]: "})
        EXPECT_NE(report.find(label), std::wstring::npos) << label;
}

} // namespace

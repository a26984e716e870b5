/*
 * Compares whole output paths, built from an input path, a healer type and three counts, with a
 * table of expected ones.
 */
#include "app/heal/OrvathDragAndDropCommand.h"
#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

namespace {

TEST(HealedFilePath, StemHealSuffixCountsAndTheExtensionAsTyped)
{
    struct Case
    {
        const wchar_t* input;
        int healerType;
        std::array<int32_t, 3> counts;
        const wchar_t* expected;
    };
    // The counts shrink to one number only when all three agree: {50, 50, 50} ends in _50, while
    // {20, 30, 20} stays 20x30x20. The dot in the folder a.b must not be taken for the start of
    // the extension.
    const Case cases[] = {
        {L"/data/part.STL", HealerType::PolygonHealerDistanceOffset, {200, 133, 87}, L"/data/part_heal_200x133x87.STL"},
        {L"/data/part.STL", HealerType::PolygonHealerDistanceOffset, {100, 100, 100}, L"/data/part_heal_100.STL"},
        {L"model.stl", HealerType::PolygonHealerDistanceOffset, {50, 50, 50}, L"model_heal_50.stl"},
        {L"model.Stl", HealerType::PolygonHealerDistanceOffset, {50, 50, 10}, L"model_heal_50x50x10.Stl"},
        {L"a.b/model.stl", HealerType::PolygonHealerBinary, {10, 10, 10}, L"a.b/model_heal_rough_10.stl"},
        {L"model.stl", HealerType::PolygonHealerDistance, {20, 30, 20}, L"model_heal_smooth_20x30x20.stl"},
        {L"日本語/形状.stl", HealerType::PolygonHealerDistanceOffset, {1000, 1000, 1000}, L"日本語/形状_heal_1000.stl"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row.
    for (const Case& c : cases)
        EXPECT_EQ(OrvathDragAndDropCommand::HealedFilePath(c.input, c.healerType, c.counts), c.expected);
}

} // namespace

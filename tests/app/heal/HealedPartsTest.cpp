// Models of several parts healed as the healing job heals them: the shells
// that must stay, and what each encloses. The surface is taken where the
// outside meets the level around the parts, so each shell encloses the union
// of its parts grown by the level (what the outside cannot reach of it, with
// every cavity filled): parts the outside reaches all round, also far inside
// the grid or down in an open box, stay shells of their own; parts that touch
// or lie closer than twice the level make one; a part in a closed cavity goes
// with the cavity.
#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/heal/PolygonHealDialog.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/UiBackEnd.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/volume/PolygonizeFixtures.h"

namespace {

using namespace HealTest;

using Box = ON_BoundingBox;

Box B(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return Box(ON_3dPoint(x0, y0, z0), ON_3dPoint(x1, y1, z1));
}

// The volume of the points within `level` of one of the boxes: over a fine
// lattice of columns along z, the length of the union of the boxes' reaches
// in each column, which is exact.
double GrownUnionVolume(const std::vector<Box>& boxes, double level)
{
    Box all;
    for (const Box& box : boxes)
        all.Union(box);
    const double h = level / 8.0;
    const auto columns = [&](int k) {
        return static_cast<int>(std::ceil((all.m_max[k] - all.m_min[k] + 2.0 * level) / h));
    };
    double volume = 0.0;
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < columns(0); ++i)
        for (int j = 0; j < columns(1); ++j) {
            const double x = all.m_min.x - level + (i + 0.5) * h;
            const double y = all.m_min.y - level + (j + 0.5) * h;
            spans.clear();
            for (const Box& box : boxes) {
                const double dx = std::max({0.0, box.m_min.x - x, x - box.m_max.x});
                const double dy = std::max({0.0, box.m_min.y - y, y - box.m_max.y});
                const double across = level * level - dx * dx - dy * dy;
                if (across < 0.0)
                    continue;
                const double reach = std::sqrt(across);
                spans.emplace_back(box.m_min.z - reach, box.m_max.z + reach);
            }
            std::sort(spans.begin(), spans.end());
            double length = 0.0, end = -HUGE_VAL;
            for (const auto& [from, to] : spans) {
                length += std::max(0.0, to - std::max(from, end));
                end = std::max(end, to);
            }
            volume += length * h * h;
        }
    return volume;
}

TEST(HealedParts, EachShellThatMustStayStaysAndEnclosesItsPartsGrownByTheLevel)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    struct Case
    {
        const char* name;
        std::vector<Box> solids;
        std::vector<Box> cavities;            // closed, facing in
        std::vector<std::vector<Box>> shells; // the boxes each shell encloses, grown
        int resolution = 60;
    };
    // At 100 voxels the cube floats more than two blocks of the distance
    // volume (8 voxels) away from the plate, the post and the border.
    const Box plate = B(0, 0, 0, 10, 10, 0.5), post = B(0, 0, 0.5, 0.5, 0.5, 10), floating = B(4, 4, 5, 6, 6, 7);
    const std::vector<Box> openBox = {B(0, 0, 0, 8, 8, 0.6), B(0, 0, 0, 0.6, 8, 6), B(7.4, 0, 0, 8, 8, 6),
                                      B(0, 0, 0, 8, 0.6, 6), B(0, 7.4, 0, 8, 8, 6)};
    const Box inside = B(3, 3, 2, 5, 5, 4);
    const Case cases[] = {
        {"a cube floating above a plate with a post at its corner", {plate, post, floating}, {},
         {{plate, post}, {floating}}, 100},
        {"a cube inside an open box",
         {openBox[0], openBox[1], openBox[2], openBox[3], openBox[4], inside}, {}, {openBox, {inside}}},
        {"a cube in the closed cavity of a hollow box", {B(0, 0, 0, 8, 8, 8), B(3, 3, 3, 5, 5, 5)},
         {B(1, 1, 1, 7, 7, 7)}, {{B(0, 0, 0, 8, 8, 8)}}},
        {"two blocks sharing a face", {B(0, 0, 0, 3, 3, 3), B(3, 0, 0, 6, 3, 3)}, {},
         {{B(0, 0, 0, 3, 3, 3), B(3, 0, 0, 6, 3, 3)}}},
        {"two blocks touching along an edge", {B(0, 0, 0, 3, 3, 3), B(3, 3, 0, 6, 6, 3)}, {},
         {{B(0, 0, 0, 3, 3, 3), B(3, 3, 0, 6, 6, 3)}}},
        {"two blocks closer than twice the level", {B(0, 0, 0, 3, 3, 3), B(3.1, 0, 0, 6.1, 3, 3)}, {},
         {{B(0, 0, 0, 3, 3, 3), B(3.1, 0, 0, 6.1, 3, 3)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MeshPtr> parts;
        Box all;
        for (const Box& box : c.solids) {
            parts.push_back(MakeBox(box.m_min, box.m_max));
            all.Union(box);
        }
        for (const Box& box : c.cavities)
            parts.push_back(MakeCavity(box.m_min, box.m_max));
        const std::array<int, 3> counts = CalcHealVoxelCounts(c.resolution, all);
        const double level = 0.6 * CalcHealGrid(all, counts).Pitch().Length();
        const PolygonHealer::MeshList healed =
            CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, counts, MergedMesh(parts))->Heal();

        std::vector<double> volumes, expected;
        for (const MeshPtr& shell : healed) {
            const PolygonizeFixtures::MeshReport report = PolygonizeFixtures::Analyse(*shell);
            EXPECT_TRUE(report.ClosedManifold());
            volumes.push_back(report.volume);
        }
        for (const std::vector<Box>& boxes : c.shells)
            expected.push_back(GrownUnionVolume(boxes, level));
        std::sort(volumes.begin(), volumes.end(), std::greater<>());
        std::sort(expected.begin(), expected.end(), std::greater<>());
        ASSERT_EQ(expected.size(), volumes.size()) << "shells";
        for (size_t s = 0; s < expected.size(); ++s)
            EXPECT_NEAR(volumes[s], expected[s], 0.015 * expected[s]) << "shell " << s;
    }
}

} // namespace

// The unfolding command from its menu item: the one visible mesh becomes its
// flat development; anything else is refused with a message and no change.
#include "app/simulate/UnfoldRefused.h"
#include "app/frame/CTarnwickView.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/simulate/UnfoldMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace UnfoldTest;

namespace {

constexpr UINT kUnfold = 33128;

class StretchMeshCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    void Show(const MeshPtr& mesh)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        model->GetWorkBody()->AddShape(shape);
    }
};

} // namespace

// A bent, coloured grid lies flat in z = 0 inside [10, 11]^2 afterwards, with
// its triangles, vertex count and colours as they were and one normal per
// triangle.
TEST_F(StretchMeshCommand, TheVisibleMeshBecomesItsFlatDevelopment)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const MeshPtr grid =
        MakeGrid(6, 5.0, [](double x, double y) { return 0.1 * ((x - 2.5) * (x - 2.5) + (y - 2.5) * (y - 2.5)); });
    auto colours = std::make_shared<Vy::VyaMeshPrimitive::ColorArray>();
    for (size_t i = 0; i < grid->GetVertexArray()->size(); ++i)
        colours->push_back(ON_Color(static_cast<int>(i), 0, 255 - static_cast<int>(i)));
    grid->SetColorArray(colours);
    const auto triangles = *grid->GetVertexIndexArray();
    const auto colourCopy = *colours;
    Show(grid);

    EXPECT_TRUE(Run(*view, kUnfold).empty());
    const auto& points = *grid->GetVertexArray();
    ASSERT_EQ(points.size(), 49u);
    EXPECT_EQ(points[0], ON_3dPoint(10, 10, 0));
    EXPECT_EQ(points[6], ON_3dPoint(11, 10, 0));
    EXPECT_EQ(points[48], ON_3dPoint(11, 11, 0));
    for (const ON_3dPoint& p : points) {
        EXPECT_EQ(p.z, 0.0);
        EXPECT_TRUE(p.x >= 10 && p.x <= 11 && p.y >= 10 && p.y <= 11) << p.x << " " << p.y;
    }
    EXPECT_EQ(*grid->GetVertexIndexArray(), triangles);
    EXPECT_EQ(*grid->GetColorArray(), colourCopy);
    EXPECT_FALSE(grid->IsNormalPerVertex());
    ASSERT_TRUE(grid->GetNormalArray());
    EXPECT_EQ(grid->GetNormalArray()->size(), triangles.size());
    for (const ON_3dVector& n : *grid->GetNormalArray())
        EXPECT_NEAR(n.z, 1.0, 1e-9);
    EXPECT_FALSE(frame.IsCommandRunning());
}

// No mesh, two meshes, or one the parameterisation refuses: one message and
// every mesh as it was.
TEST_F(StretchMeshCommand, AnythingButOneUnfoldableMeshIsRefusedUnchanged)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    EXPECT_EQ(Run(*view, kUnfold), std::vector<std::wstring>{UnfoldText::kShowOneMesh});

    const MeshPtr tube = MakeOpenTube(2, 6);
    const auto tubePoints = *tube->GetVertexArray();
    Show(tube);
    EXPECT_EQ(Run(*view, kUnfold), std::vector<std::wstring>{UnfoldText::kNotOneLoop});
    EXPECT_EQ(*tube->GetVertexArray(), tubePoints);
    EXPECT_FALSE(tube->GetNormalArray());

    const MeshPtr grid = MakeGrid(2, 1.0);
    const auto gridPoints = *grid->GetVertexArray();
    Show(grid);
    EXPECT_EQ(Run(*view, kUnfold), std::vector<std::wstring>{UnfoldText::kShowOneMesh});
    EXPECT_EQ(*tube->GetVertexArray(), tubePoints);
    EXPECT_EQ(*grid->GetVertexArray(), gridPoints);
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A curved developable strip: a piece of a cylinder (its quads between two
// rulings are flat), as wide round the cylinder as it is high, so that its
// development is a square. The unfolding takes it onto the unit square: every
// edge keeps its length and the strip its area, up to the one scale that
// takes the border of the square onto the unit square.
TEST_F(StretchMeshCommand, ACurvedDevelopableStripKeepsItsEdgeLengthsAndArea)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    // Rulings and rows at uneven steps, so that only a map that keeps the
    // shape of each neighbourhood lays the grid out again.
    constexpr int n = 8;
    const double radius = 3.0, angle = 1.2;
    const auto theta = [&](int i) { return angle * std::pow(double(i) / n, 1.5); };
    double side = 0.0;
    for (int i = 0; i < n; ++i)
        side += 2 * radius * std::sin((theta(i + 1) - theta(i)) / 2);
    std::vector<ON_3dPoint> points;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            points.emplace_back(radius * std::cos(theta(i)), radius * std::sin(theta(i)),
                                side * std::pow(double(j) / n, 1.3));
    std::vector<TI> triangles;
    const auto at = [](int i, int j) { return static_cast<size_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    const MeshPtr strip = TestMeshes::MakeMesh(points, triangles);
    Show(strip);

    EXPECT_TRUE(Run(*view, kUnfold).empty());
    const auto& flat = *strip->GetVertexArray();
    const auto area = [](const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c) {
        return ON_CrossProduct(b - a, c - a).Length() / 2;
    };
    double before = 0.0, after = 0.0;
    for (const TI& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const double length = points[t[k]].DistanceTo(points[t[(k + 1) % 3]]);
            EXPECT_NEAR(flat[t[k]].DistanceTo(flat[t[(k + 1) % 3]]) * side, length, 1e-5 * side);
        }
        before += area(points[t[0]], points[t[1]], points[t[2]]);
        after += area(flat[t[0]], flat[t[1]], flat[t[2]]);
    }
    EXPECT_NEAR(after * side * side, before, 1e-5 * before);
    EXPECT_NEAR(after, 1.0, 1e-5);
}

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

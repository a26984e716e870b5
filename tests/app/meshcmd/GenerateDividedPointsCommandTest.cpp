// Points where a volume takes the level of a mesh's first vertex again, found
// from the midpoints of the mesh's shared edges.
#include "app/meshcmd/GenerateDividedPointsCommand.h"
#include "app/frame/ResultView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymPointSet.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ModelShapes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TestMeshes::MakeMesh;
using TestMeshes::MeshPtr;

constexpr UINT kDividedPoints = 33146;

// A float volume over [0, 10]^3 of unit voxels whose value is z + offset
// (linear, so the interpolation gives it everywhere).
HealTest::ImagePtr RisingVolume(const boost::intrusive_ptr<Vy::VymModel>& model, double offset)
{
    auto image = HealTest::MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10), {10, 10, 10});
    auto& volume = boost::any_cast<boost::multi_array<float, 3>&>(image->GetModifiableAnyVolumes());
    for (size_t i = 0; i < 10; ++i)
        for (size_t j = 0; j < 10; ++j)
            for (size_t k = 0; k < 10; ++k)
                volume[i][j][k] = static_cast<float>(k + 0.5 + offset);
    return image;
}

// Two triangles over the shared edge (1, 2) at z = 6 (midpoint (5, 5, 6));
// vertex 0 lies at z = 5, so the level is 5 + the volume's offset. The
// other four edges are free.
MeshPtr Roof()
{
    return MakeMesh({{5, 3, 5}, {4, 5, 6}, {6, 5, 6}, {5, 7, 6}}, {{0, 2, 1}, {1, 2, 3}});
}

boost::intrusive_ptr<Vy::VymMesh> ShapeOf(const MeshPtr& mesh)
{
    auto shape = Vy::VymModel::CreateModel()->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
    return shape;
}

class DividedPoints : public ProgramFrameTest::ProgramFrame
{
protected:
    std::vector<boost::intrusive_ptr<Vy::VymInstance>> PointSetInstances()
    {
        std::vector<boost::intrusive_ptr<Vy::VymInstance>> found;
        for (const auto& instance : document.GetVymModel()->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            if (instance->GetName() == L"DividedPoints")
                found.push_back(instance);
        return found;
    }
};

} // namespace

// The shared edge's midpoint lies 1 above the level: a threshold below 1
// finds the point on the level along the averaged normal, one of 1 does
// not, also where the volume is 0 at the midpoint (the search reaches as far
// as the midpoint lies off the level). Free edges never yield points.
TEST_F(DividedPoints, TheSharedEdgeFindsTheLevelAlongItsNormal)
{
    const auto model = Vy::VymModel::CreateModel();
    const struct {
        double offset;
        double threshold;
        size_t points;
        int failures;
    } cases[] = {{0, 0.1, 1, 0}, {0, 0.99, 1, 0}, {0, 1.0, 0, 0}, {-6, 0.1, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        SCOPED_TRACE(c.threshold);
        std::vector<ON_3fPoint> points;
        const size_t before = ui->GetMessageTexts().size();
        EXPECT_EQ(CollectDividedPoints(ShapeOf(Roof()), RisingVolume(model, c.offset), points, c.threshold), c.failures);
        ASSERT_EQ(points.size(), c.points);
        ASSERT_EQ(ui->GetMessageTexts().size(), before + 1);
        EXPECT_EQ(ui->GetMessageTexts().back(), L"非収束 : " + std::to_wstring(c.failures) + L"回\n");
        if (c.points == 1) {
            EXPECT_NEAR(points[0].z, 5.0, 1e-4);
            EXPECT_NEAR(points[0].x, 5.0, 1e-6) << "on the line through the midpoint";
            EXPECT_GT(points[0].y, 5.0) << "down along normals that lean towards -y";
        }
    }
}

// A distance volume shifted by C has the same level surface for every C
// (the level is the value at vertex 0): every shared edge of a sphere
// finds its point on the sphere whatever C is. The search interval scaled
// with the value itself instead of its deviation from the level, so at
// C = 0 it reached through the centre and found no change of sign, and at
// C = 88 it overshot.
TEST_F(DividedPoints, TheSearchScalesWithTheDeviationFromTheLevel)
{
    const auto model = Vy::VymModel::CreateModel();
    const ON_3dPoint centre(20, 20, 20);
    const MeshPtr sphere = TestMeshes::MakeSphere(centre, 12.0, 2);   // 320 triangles, 480 edges
    for (const double c : {-12.0, 0.0, 88.0, -1000.0}) {
        auto image = HealTest::MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(40, 40, 40), {40, 40, 40});
        auto& volume = boost::any_cast<boost::multi_array<float, 3>&>(image->GetModifiableAnyVolumes());
        for (size_t i = 0; i < 40; ++i)
            for (size_t j = 0; j < 40; ++j)
                for (size_t k = 0; k < 40; ++k)
                    volume[i][j][k] =
                        static_cast<float>(ON_3dPoint(i + 0.5, j + 0.5, k + 0.5).DistanceTo(centre) + c);
        std::vector<ON_3fPoint> points;
        EXPECT_EQ(CollectDividedPoints(ShapeOf(sphere), image, points, 0.1), 0) << c;
        EXPECT_EQ(points.size(), 480u) << c;
        for (const auto& p : points)
            EXPECT_NEAR(ON_3dPoint(p.x, p.y, p.z).DistanceTo(centre), 12.0, 0.05) << c;
    }
}

// Opposite triangle normals give no direction: a failure for each of the
// three edges the two triangles share.
TEST_F(DividedPoints, OppositeNormalsCountAsAFailure)
{
    const auto model = Vy::VymModel::CreateModel();
    const MeshPtr folded = MakeMesh({{5, 3, 5}, {4, 5, 6}, {6, 5, 6}}, {{0, 2, 1}, {0, 1, 2}});
    std::vector<ON_3fPoint> points;
    EXPECT_EQ(CollectDividedPoints(ShapeOf(folded), RisingVolume(model, 0), points, 0.1), 3);
    EXPECT_TRUE(points.empty());
}

// Through the menu: each run adds a "DividedPoints" instance with its point
// set to the command view's model and marks the document.
TEST_F(DividedPoints, EachRunAddsAPointSetInstance)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    MeshCommandTest::AddInOwnBody(*document.GetVymModel(), Roof());
    other->GetModel()->GetWorkBody()->AddShape(RisingVolume(other->GetModel(), 0));

    for (size_t run = 1; run <= 2; ++run) {
        EXPECT_EQ(Run(*view, kDividedPoints), std::vector<std::wstring>{L"非収束 : 0回\n"});
        const auto instances = PointSetInstances();
        ASSERT_EQ(instances.size(), run);
        const auto body = instances.back()->GetChildBody();
        ASSERT_TRUE(body);
        ASSERT_EQ(body->GetShapes().size(), 1u);
        const auto* set = Vy::RuntimeClassDownCast<Vy::VymPointSet>(body->GetShapes().front().get());
        ASSERT_TRUE(set);
        EXPECT_EQ(set->GetName(), L"DividedPoints");
        EXPECT_EQ(set->GetPoints().size(), 1u);
    }
    EXPECT_TRUE(document.IsModified());
}

// The missing other view, volume or mesh is said, and nothing is made.
TEST_F(DividedPoints, MissingViewVolumeOrMeshIsSaid)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    EXPECT_EQ(Run(*view, kDividedPoints), std::vector<std::wstring>{kNoOtherViewMessage});
    Open<Tarnwick_BREPView>(false);
    EXPECT_EQ(Run(*view, kDividedPoints), std::vector<std::wstring>{L"ポリゴンが存在しません"});
    MeshCommandTest::AddInOwnBody(*document.GetVymModel(), Roof());
    EXPECT_EQ(Run(*view, kDividedPoints), std::vector<std::wstring>{L"ボクセルが存在しません"});
    EXPECT_TRUE(PointSetInstances().empty());
    const double threshold = 0.1;
    EXPECT_FALSE(GenerateDividedPointsCommand(view).Run(&threshold));
    EXPECT_EQ(ui->GetMessageTexts().size(), 3u) << "a caller's threshold keeps the messages back";
}

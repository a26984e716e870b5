// Soundness of a trim loop on its surface: closure, orientation, domain and
// agreement with the edge curves in the surface's tangent plane.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/UVLoopCheck.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/core/brep/BrepShapes.h"

namespace Vy::Test {
namespace {

class UVLoopCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ON_PlaneSurface(ON_Plane::World_xy).GetNurbForm(surface)); }

    bool Check(double T, bool outer = true) { return IsFineUVLoop(T, surface, outer, s.loop, 8.0); }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    ON_NurbsSurface surface;
};

TEST_F(UVLoopCheckTest, ASoundLoopPassesInItsOwnOrientationOnly)
{
    EXPECT_TRUE(Check(0.01, true));
    EXPECT_FALSE(Check(0.01, false)) << "counter-clockwise is an outer loop";
    s.face->Reverse();
    ON_NurbsSurface reversed = surface;
    reversed.Reverse(0);
    EXPECT_TRUE(IsFineUVLoop(0.01, reversed, true, s.loop, 8.0)) << "the reversed face on its reversed surface";
}

TEST_F(UVLoopCheckTest, EachBrokenCriterionFailsTheLoop)
{
    struct Case
    {
        std::string name;
        std::function<void(Square&)> change;
        bool fine;
    };
    const std::vector<Case> cases{
        {"gap within the parameter tolerance", [](Square& q) { q.uv[1]->SetPrimitive(Line2d(1.005, 0, 1, 1)); }, true},
        {"gap beyond it", [](Square& q) { q.uv[1]->SetPrimitive(Line2d(1.05, 0, 1, 1)); }, false},
        {"slightly outside the domain is clamped",
         [](Square& q) {
             q.uv[0]->SetPrimitive(Line2d(0, 0, 1.005, 0));
             q.uv[1]->SetPrimitive(Line2d(1.005, 0, 1, 1));
         },
         true},
        {"far outside the domain",
         [](Square& q) {
             q.uv[0]->SetPrimitive(Line2d(0, 0, 1.5, 0));
             q.uv[1]->SetPrimitive(Line2d(1.5, 0, 1, 1));
         },
         false},
        {"edge off the surface along its normal",
         [](Square& q) { q.c[0]->SetPrimitive(Line3d(ON_3dPoint(0, 0, 0.5), ON_3dPoint(1, 0, 0.5))); }, true},
        {"edge moved sideways",
         [](Square& q) { q.c[0]->SetPrimitive(Line3d(ON_3dPoint(0, 0.1, 0), ON_3dPoint(1, 0.1, 0))); }, false},
        // The ends agree; only the inner points of the straight UV segment
        // find the bulge.
        {"edge bulging between matching ends",
         [](Square& q) {
             q.c[0]->SetPrimitive(std::make_shared<ON_ArcCurve>(
                 ON_Arc(ON_3dPoint(0, 0, 0), ON_3dPoint(0.5, -0.2, 0), ON_3dPoint(1, 0, 0))));
         },
         false},
        {"co-edge without UV curve", [](Square& q) { q.t[3]->EraseUVCurve(); }, false},
        {"loop without co-edges", [](Square& q) { q.loop->ClearTEdges(); }, false},
    };
    for (const Case& c : cases)
    {
        auto m = VymModel::CreateModel();
        Square q = MakeSquare(*m);
        c.change(q);
        EXPECT_EQ(IsFineUVLoop(0.01, surface, true, q.loop, 8.0), c.fine) << c.name;
    }
}

TEST_F(UVLoopCheckTest, ACoEdgeWithoutEdgePassesOnlyWhenItsEndsMeetOnTheSurface)
{
    s.t[2]->EraseEdge();
    EXPECT_FALSE(Check(0.5)) << "its ends lie 1 apart";
    EXPECT_TRUE(Check(1.5));
}

TEST_F(UVLoopCheckTest, EdgeCurvesAreCachedAtATenthOfTheTolerance)
{
    ASSERT_TRUE(Check(0.01));
    for (const auto& c : s.c)
    {
        const auto cached = std::dynamic_pointer_cast<const VyaNurbsCurve>(c->GetPrimitive());
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->GetDistTole(), 0.001);
    }
    for (const auto& uv : s.uv)
        EXPECT_FALSE(std::dynamic_pointer_cast<const VyaNurbsCurve>(uv->GetPrimitive())) << "UV curves stay";
}

// The parameter plane's origin is no part of the loop: the same square,
// with the same small gap between two of its UV curves (within the
// parameter tolerance), keeps its orientation wherever its domain lies.
TEST_F(UVLoopCheckTest, OrientationDoesNotDependOnWhereTheDomainLies)
{
    for (const double offset : {0.0, 1e6, -1e6, -1e4})
        for (const double gap : {0.0, 0.005, -0.005})
        {
            ON_NurbsSurface shifted = surface;
            ASSERT_TRUE(shifted.SetDomain(0, offset, offset + 1.0));
            ASSERT_TRUE(shifted.SetDomain(1, offset, offset + 1.0));
            auto m = VymModel::CreateModel();
            Square q = MakeSquare(*m);
            for (size_t i = 0; i < 4; ++i)
            {
                const ON_3dPoint& a = kSquareCorners[i];
                const ON_3dPoint& b = kSquareCorners[(i + 1) % 4];
                const double startGap = i == 1 ? gap : 0.0;   // the second side starts beside the first one's end
                q.uv[i]->SetPrimitive(Line2d(offset + a.x + startGap, offset + a.y, offset + b.x, offset + b.y));
            }
            EXPECT_TRUE(IsFineUVLoop(0.01, shifted, true, q.loop, 8.0)) << "offset " << offset << ", gap " << gap;
            EXPECT_FALSE(IsFineUVLoop(0.01, shifted, false, q.loop, 8.0)) << "offset " << offset << ", gap " << gap;
        }
}

// A tolerance that is no distance measures nothing: the loop is not found
// sound, wherever it lies, and the check ends at once (at zero it refined
// the curves' polylines without end on curved loops).
TEST_F(UVLoopCheckTest, AToleranceThatIsNoDistanceFindsNoLoopSound)
{
    for (const double offset : {0.0, 1e5})
        for (const double T : {0.0, -0.01, std::nan(""), -HUGE_VAL})
        {
            ON_NurbsSurface shifted = surface;
            ASSERT_TRUE(shifted.SetDomain(0, offset, offset + 1.0));
            ASSERT_TRUE(shifted.SetDomain(1, offset, offset + 1.0));
            auto m = VymModel::CreateModel();
            Square q = MakeSquare(*m);
            for (size_t i = 0; i < 4; ++i)
            {
                const ON_3dPoint& a = kSquareCorners[i];
                const ON_3dPoint& b = kSquareCorners[(i + 1) % 4];
                q.uv[i]->SetPrimitive(Line2d(offset + a.x, offset + a.y, offset + b.x, offset + b.y));
            }
            EXPECT_FALSE(IsFineUVLoop(T, shifted, true, q.loop, 8.0)) << "offset " << offset << ", T " << T;
        }
}

} // namespace
} // namespace Vy::Test

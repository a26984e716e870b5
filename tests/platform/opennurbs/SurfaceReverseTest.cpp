// Reversal of every surface kind in either direction.
#include "GeometryChecks.h"

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_PlaneSurface.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "platform/opennurbs/ON_SumSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace OnTest;

// A rational patch with uneven weights and knots, three by four control
// points.
std::unique_ptr<ON_Surface> RationalPatch()
{
    auto srf = std::make_unique<ON_NurbsSurface>(3, true, 3, 3, 3, 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            const double w = 0.5 + 0.25 * ((i + 2 * j) % 3);
            srf->SetCV(i, j, ON_4dPoint(w * i, w * j, w * std::sin(i + 0.7 * j), w));
        }
    srf->MakeClampedUniformKnotVector(0, 0.5);
    srf->MakeClampedUniformKnotVector(1, 1.0);
    srf->SetKnot(1, 2, 1.3);
    return srf;
}

// The same patch with its directions exchanged (strides no longer packed).
std::unique_ptr<ON_Surface> TransposedPatch()
{
    auto srf = RationalPatch();
    srf->Transpose();
    return srf;
}

// A rectangle of a tilted plane whose evaluation domain differs from its
// extents.
std::unique_ptr<ON_Surface> PlaneRectangle()
{
    auto srf = std::make_unique<ON_PlaneSurface>(
        ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 0), ON_3dVector(0, 1, 1)));
    srf->SetExtents(0, ON_Interval(-1, 3));
    srf->SetExtents(1, ON_Interval(2, 4));
    srf->SetDomain(1, 10, 20);
    return srf;
}

// A part turn of a bent profile about a tilted axis, its angle parameter
// running over an interval of its own.
std::unique_ptr<ON_RevSurface> Vase()
{
    auto srf = std::make_unique<ON_RevSurface>();
    srf->m_curve = new ON_ArcCurve(
        ON_Arc(ON_Circle(ON_Plane(ON_3dPoint(3, 0, 1), ON_3dVector(1, 0, 1), ON_3dVector(0, 1, 0)), 1.5), 2.0));
    srf->m_axis = ON_Line(ON_3dPoint(0, 1, -1), ON_3dPoint(0.5, 1, 3));
    srf->m_angle.Set(0.3, 2.2);
    srf->m_t.Set(-1, 1);
    return srf;
}

std::unique_ptr<ON_Surface> TransposedVase()
{
    auto srf = Vase();
    srf->Transpose();
    return srf;
}

// A full turn of a line, angle and parameter equal.
std::unique_ptr<ON_Surface> Cylinder()
{
    auto srf = std::make_unique<ON_RevSurface>();
    srf->m_curve = new ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 2));
    return srf;
}

// An arc swept along a bent polyline.
std::unique_ptr<ON_Surface> Sweep()
{
    auto srf = std::make_unique<ON_SumSurface>();
    const ON_ArcCurve profile(ON_Arc(
        ON_Circle(ON_Plane(ON_3dPoint(1, 2, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 1)), 2.0),
        ON_Interval(0.5, 3.0)));
    EXPECT_TRUE(srf->Create(profile, ON_PolylineCurve({{5, 5, 5}, {5, 7, 6}, {8, 7, 9}})));
    return srf;
}

TEST(ONSurfaceReverse, EveryKindRunsEitherDirectionTheOtherWay)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ON_Surface>()> make;
    };
    const std::vector<Case> cases = {
        {"rational NURBS patch", RationalPatch},
        {"transposed NURBS patch", TransposedPatch},
        {"plane rectangle", PlaneRectangle},
        {"part turn", [] { return std::unique_ptr<ON_Surface>(Vase()); }},
        {"transposed part turn", TransposedVase},
        {"full turn", Cylinder},
        {"sweep", Sweep},
    };
    for (const Case& c : cases) {
        for (int dir = 0; dir < 2; ++dir) {
            SCOPED_TRACE(std::string(c.name) + ", direction " + std::to_string(dir));
            const std::unique_ptr<ON_Surface> srf = c.make();
            ASSERT_TRUE(srf->IsValid());
            ExpectSurfaceReverseFlipsDirection(*srf, dir, 1e-12 * Size(srf->BoundingBox()));
        }
    }
}

TEST(ONSurfaceReverse, SurfacesThatCannotBeReversedSayNoAndStay)
{
    ON_NurbsSurface empty;
    EXPECT_FALSE(empty.Reverse(0));
    ON_SumSurface noCurves;
    EXPECT_FALSE(noCurves.Reverse(1));
    ON_RevSurface noProfile;
    EXPECT_FALSE(noProfile.Reverse(1));
    const std::unique_ptr<ON_Surface> patch = RationalPatch();
    const ON_3dPoint before = patch->PointAt(0.2, 0.7);
    EXPECT_FALSE(patch->Reverse(2));
    EXPECT_FALSE(PlaneRectangle()->Reverse(-1));
    EXPECT_EQ(patch->PointAt(0.2, 0.7), before);
}

} // namespace

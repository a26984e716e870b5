// Cached polylines of model curves and signed areas of parameter polygons.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/tessellation/CurvePolyline.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "tests/core/brep/BrepShapes.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/BruteForceDistances.h"

namespace Vy::Test {
namespace {

boost::intrusive_ptr<VymCurve> ArcCarrier(VymModel& model)
{
    auto curve = model.Create<VymCurve>();
    curve->SetPrimitive(std::make_shared<ON_ArcCurve>(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 10.0), ON_PI)));
    return curve;
}

std::shared_ptr<const VyaNurbsCurve> CacheOf(const VymCurve& curve)
{
    return std::dynamic_pointer_cast<const VyaNurbsCurve>(curve.GetPrimitive());
}

// A model curve whose primitive is the straight-sided curve through `points`.
boost::intrusive_ptr<VymCurve> PolylineCarrier(VymModel& model, const std::vector<ON_3dPoint>& points)
{
    auto primitive = std::make_shared<ON_NurbsCurve>();
    primitive->CreateClampedUniformNurbs(3, 2, static_cast<int>(points.size()), points.data());
    auto curve = model.Create<VymCurve>();
    curve->SetPrimitive(primitive);
    return curve;
}

// The largest distance from the curve (sampled finely) to the polyline.
double StrayFromPolyline(const ON_Curve& curve, const std::vector<ON_3dPoint>& polyline)
{
    const ON_Interval domain = curve.Domain();
    double worst = 0.0;
    constexpr int kSamples = 20000;
    for (int i = 0; i <= kSamples; ++i) {
        const ON_3dPoint p = curve.PointAt(domain.ParameterAt(double(i) / kSamples));
        worst = std::max(worst, DistanceToPolyline(p, polyline));
    }
    return worst;
}

TEST(GetPolylineAndUpdatePrimitive, ThePrimitiveBecomesACachedCurveServedAgainAtTheSameTolerance)
{
    auto model = VymModel::CreateModel();
    auto curve = ArcCarrier(*model);
    std::vector<ON_3dPoint> points;
    std::vector<double> params;
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, &points, &params));
    const auto cache = CacheOf(*curve);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->GetDistTole(), 0.01);
    ASSERT_GE(points.size(), 10u);
    ASSERT_EQ(params.size(), points.size());
    EXPECT_EQ(params.front(), 0.0);
    EXPECT_EQ(params.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(params.begin(), params.end()));
    // Every chord's middle stays within the tolerance of the circle.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LE(10.0 - ON_3dVector(0.5 * (points[i - 1] + points[i])).Length(), 0.01 + 1e-12);

    std::vector<ON_3dPoint> again;
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, &again, nullptr));
    EXPECT_EQ(again, points);
    EXPECT_EQ(CacheOf(*curve), cache) << "served from the cache, not rebuilt";
}

TEST(GetPolylineAndUpdatePrimitive, CoarserRequestsAreThinnedAndFinerOnesRefineTheCacheForGood)
{
    auto model = VymModel::CreateModel();
    auto curve = ArcCarrier(*model);
    std::vector<ON_3dPoint> fine;
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, &fine, nullptr));

    std::vector<ON_3dPoint> coarse;
    std::vector<double> coarseParams;
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.5, 8.0, curve, &coarse, &coarseParams));
    EXPECT_LT(coarse.size(), fine.size());
    EXPECT_EQ(coarse.front(), fine.front());
    EXPECT_EQ(coarse.back(), fine.back());
    for (const ON_3dPoint& p : coarse)
        EXPECT_NE(std::find(fine.begin(), fine.end(), p), fine.end()) << "a subset of the cached points";
    ASSERT_EQ(coarseParams.size(), coarse.size());
    EXPECT_EQ(coarseParams.back(), 1.0);
    EXPECT_EQ(CacheOf(*curve)->GetPolyline().size(), fine.size()) << "the cache keeps all its points";
    EXPECT_EQ(CacheOf(*curve)->GetDistTole(), 0.01);

    std::vector<ON_3dPoint> finer;
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.001, 8.0, curve, &finer, nullptr));
    EXPECT_GT(finer.size(), fine.size());
    EXPECT_EQ(CacheOf(*curve)->GetDistTole(), 0.001);
    std::vector<ON_3dPoint> thinned;
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, &thinned, nullptr));
    EXPECT_LT(thinned.size(), finer.size());
}

TEST(GetPolylineAndUpdatePrimitive, APolylineServedThinnedFromTheCacheStaysWithinTheToleranceOfTheCurve)
{
    // A coarser request is served by thinning the finer cache: the points
    // left out must lie near the chords kept, not merely near their lines
    // (a thin slot lies wholly near the line through its far ends, an open
    // curve that turns back lost its far end), and the cache's own distance
    // from the curve counts too.
    const std::vector<ON_3dPoint> slot = Shapes::ThinSlotPoints();
    struct Case
    {
        const char* name;
        std::vector<ON_3dPoint> points; // empty: the arc
        double cached, asked;
    };
    const Case cases[] = {
        {"closed slot", slot, 0.001, 0.1},
        {"open curve turning back", {{0, 0, 0}, {5, 0, 0}, {2, 0.01, 0}}, 0.001, 0.1},
        {"arc", {}, 0.05, 0.1},
        {"arc, much coarser", {}, 0.001, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = VymModel::CreateModel();
        auto curve = c.points.empty() ? ArcCarrier(*model) : PolylineCarrier(*model, c.points);
        const std::shared_ptr<const ON_Curve> original = curve->GetPrimitive();
        ASSERT_TRUE(GetPolylineAndUpdatePrimitive(c.cached, 8.0, curve, nullptr, nullptr));
        std::vector<ON_3dPoint> points;
        std::vector<double> params;
        ASSERT_TRUE(GetPolylineAndUpdatePrimitive(c.asked, 8.0, curve, &points, &params));
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(params.size(), points.size());
        EXPECT_LE(StrayFromPolyline(*original, points), c.asked);
        EXPECT_EQ(CacheOf(*curve)->GetDistTole(), c.cached);
    }
}

TEST(GetPolylineAndUpdatePrimitive, AToleranceWithoutMeaningIsRefusedAndTheCurveLeftAsItWas)
{
    // NaN or an infinite tolerance answered true with no points and left a
    // cache that gave no points ever after; a tolerance so large that adding
    // 1 leaves it unchanged did the same. The first are refused (false,
    // nothing written, the curve as it was); a huge finite one gets a
    // polyline that holds it.
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), -0.5};
    for (bool cachedBefore : {false, true}) {
        for (double tolerance : refused) {
            SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << (cachedBefore ? ", cached" : ""));
            auto model = VymModel::CreateModel();
            auto curve = ArcCarrier(*model);
            if (cachedBefore) {
                ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, nullptr, nullptr));
            }
            const std::shared_ptr<const ON_Curve> before = curve->GetPrimitive();
            const size_t cachedPoints = cachedBefore ? CacheOf(*curve)->GetPolyline().size() : 0;
            std::vector<ON_3dPoint> points{ON_3dPoint(1, 2, 3)};
            std::vector<double> params{7.0};
            EXPECT_FALSE(GetPolylineAndUpdatePrimitive(tolerance, 8.0, curve, &points, &params));
            EXPECT_EQ(points.size(), 1u);
            EXPECT_EQ(params, std::vector<double>{7.0});
            EXPECT_EQ(curve->GetPrimitive(), before);
            if (cachedBefore) {
                EXPECT_EQ(CacheOf(*curve)->GetDistTole(), 0.01);
                EXPECT_EQ(CacheOf(*curve)->GetPolyline().size(), cachedPoints);
            }
            ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, &points, nullptr));
            EXPECT_GE(points.size(), 10u);
        }
    }

    auto model = VymModel::CreateModel();
    auto curve = ArcCarrier(*model);
    const std::shared_ptr<const ON_Curve> original = curve->GetPrimitive();
    std::vector<ON_3dPoint> points;
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(1e17, 8.0, curve, &points, nullptr));
    ASSERT_GE(points.size(), 2u);
    EXPECT_LE(points.front().DistanceTo(original->PointAt(original->Domain()[0])), 1e-9);
    EXPECT_LE(points.back().DistanceTo(original->PointAt(original->Domain()[1])), 1e-9);
    ASSERT_TRUE(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, &points, nullptr));
    EXPECT_GE(points.size(), 10u);
    EXPECT_LE(StrayFromPolyline(*original, points), 0.01);
}

TEST(GetPolylineAndUpdatePrimitive, WithoutOutputsItStillConvertsAndWithoutGeometryItWritesNothing)
{
    auto model = VymModel::CreateModel();
    auto curve = ArcCarrier(*model);
    EXPECT_TRUE(GetPolylineAndUpdatePrimitive(0.1, 8.0, curve, nullptr, nullptr));
    EXPECT_TRUE(CacheOf(*curve));

    auto empty = model->Create<VymCurve>();
    std::vector<ON_3dPoint> points{ON_3dPoint(1, 2, 3)};
    std::vector<double> params{7.0};
    EXPECT_FALSE(GetPolylineAndUpdatePrimitive(0.1, 8.0, empty, &points, &params));
    EXPECT_EQ(points.size(), 1u);
    EXPECT_EQ(params, std::vector<double>{7.0});
    EXPECT_FALSE(GetPolylineAndUpdatePrimitive(0.1, 8.0, nullptr, &points, &params));
}

TEST(GetPolylineAndUpdatePrimitive, ACurveWithoutATreeIsRefusedAndLeftUnchanged)
{
    auto model = VymModel::CreateModel();
    auto curve = model->Create<VymCurve>();
    // A NURBS curve without control points yields no curve tree.
    auto broken = std::make_shared<ON_NurbsCurve>();
    curve->SetPrimitive(broken);
    EXPECT_FALSE(GetPolylineAndUpdatePrimitive(0.1, 8.0, curve, nullptr, nullptr));
    EXPECT_EQ(curve->GetPrimitive(), broken);
}

TEST(GetPolylineAndUpdatePrimitive, AFailingRefinementOfAnExistingCacheReachesTheCaller)
{
    // A cached curve without control points: its cache cannot be refined.
    auto model = VymModel::CreateModel();
    auto curve = model->Create<VymCurve>();
    curve->SetPrimitive(std::make_shared<VyaNurbsCurve>());
    EXPECT_THROW(GetPolylineAndUpdatePrimitive(0.01, 8.0, curve, nullptr, nullptr), std::domain_error);
}

} // namespace
} // namespace Vy::Test

// Cached polylines of model curves and signed areas of parameter polygons.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/tessellation/CurvePolyline.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "tests/core/brep/BrepShapes.h"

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

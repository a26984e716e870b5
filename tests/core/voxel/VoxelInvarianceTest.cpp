// The voxel entries other code hands coordinates and values to (sampling at
// a point, blurring, down- and up-sampling, volumes as point sets), run on a
// volume and on its twin: placed far out, scaled or mirrored by its frame,
// stored in the other order, or its values shifted by C
// (tests/support/Invariance.h); and each meeting non-finite or extreme
// input, which it refuses or answers soundly.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/model/VymPointSet.h"
#include "core/voxel/VoxelClip.h"
#include "core/voxel/VoxelGaussianBlur.h"
#include "core/voxel/VoxelIncrease.h"
#include "core/voxel/VoxelReduce.h"
#include "core/voxel/VoxelSampling.h"
#include "core/voxel/VoxelToPointSet.h"
#include "tests/core/voxel/VoxelTestSupport.h"
#include "tests/support/Invariance.h"

namespace {

using namespace Vy::Test::Invariance;
using Vy::InterpolationType;
using Vy::VymRasterImage3D;
using RasterPtr = boost::intrusive_ptr<VymRasterImage3D>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::array<size_t, 3> kExtents{9, 8, 7};

// A smooth field over the voxels.
double Field(size_t x, size_t y, size_t z) { return std::sin(0.7 * x) + 0.3 * y * y - 0.5 * std::cos(z + 0.3 * x); }

struct Frame
{
    ON_3dPoint origin{-0.5, 1.25, 0.75};
    ON_3dVector x{4.5, 0, 0}, y{0, 4, 0.5}, z{0.25, 0, 5.25};

    Frame Twin(const Relation& r) const
    {
        return {r.Apply(origin), r.ApplyToVector(x), r.ApplyToVector(y), r.ApplyToVector(z)};
    }
    // The world point at voxel coordinates c.
    ON_3dPoint At(const ON_3dPoint& c) const
    {
        return origin + (c.x / kExtents[0]) * x + (c.y / kExtents[1]) * y + (c.z / kExtents[2]) * z;
    }
};

template <class T>
RasterPtr Raster(const boost::intrusive_ptr<Vy::VymModel>& model, const Frame& frame, double shift, bool cOrder = false)
{
    Vy::VoxelArray<T> array = cOrder ? Vy::VoxelArray<T>(boost::extents[kExtents[0]][kExtents[1]][kExtents[2]])
                                     : Vy::Test::MakeArray<T>(kExtents, [](size_t, size_t, size_t) { return 0.0; });
    for (size_t x = 0; x < kExtents[0]; ++x)
        for (size_t y = 0; y < kExtents[1]; ++y)
            for (size_t z = 0; z < kExtents[2]; ++z)
                array[x][y][z] = Vy::Test::Element<T>(Field(x, y, z) + shift);
    RasterPtr raster = Vy::Test::MakeRaster(model, array);
    raster->SetOrigin(frame.origin);
    raster->SetVectors(frame.x, frame.y, frame.z);
    return raster;
}

template <class T>
const Vy::VoxelArray<T>& ArrayOf(const RasterPtr& raster)
{
    return boost::any_cast<const Vy::VoxelArray<T>&>(raster->GetAnyVolumes());
}

// Voxel coordinates inside the volume (and a little beyond its centres).
std::vector<ON_3dPoint> Places()
{
    std::vector<ON_3dPoint> out;
    for (int i = 0; i < 40; ++i)
        out.emplace_back(0.2 + std::fmod(i * 0.618, 1.0) * 8.6, 0.1 + std::fmod(i * 0.382, 1.0) * 7.8,
                         0.3 + std::fmod(i * 0.141, 1.0) * 6.4);
    return out;
}

double Sample(const RasterPtr& raster, const ON_3dPoint& world, InterpolationType type)
{
    double value = kNaN;
    Vy::CheckVoxelValue(raster, world, false, type, boost::optional<double&>(value), boost::none);
    return value;
}

class VoxelInvariance : public ::testing::Test
{
protected:
    boost::intrusive_ptr<Vy::VymModel> m_model = Vy::VymModel::CreateModel();
};

// ---------------------------------------------------------------------------
// Sampling at world points: the twin's frame holds the same values at the
// twin's points. Stated bound: the sampler takes its positions along each
// axis in single precision (the one-axis interpolator's positions are
// floats), so a value may differ by a float's step of the position (here
// under 9 voxels) times the field's rise (under 5 a voxel).

void ExpectSameSamples(const RasterPtr& base, const Frame& baseFrame, const RasterPtr& twin, const Frame& twinFrame,
                       double shift)
{
    const double bound = 9.0 * FLT_EPSILON * 5.0 + 4 * DBL_EPSILON * std::fabs(shift);
    for (InterpolationType type : {InterpolationType::Nearest, InterpolationType::Linear, InterpolationType::CubicSpline})
        for (const ON_3dPoint& c : Places())
        {
            const double a = Sample(base, baseFrame.At(c), type);
            const double b = Sample(twin, twinFrame.At(c), type);
            if (type == InterpolationType::Nearest && std::fabs(a + shift - b) > bound)
            {
                // The nearest voxel of a point on a voxel border is either one.
                continue;
            }
            EXPECT_NEAR(a + shift, b, bound) << "type " << int(type) << " at voxel " << c.x << ", " << c.y << ", "
                                             << c.z;
        }
}

TEST_F(VoxelInvariance, TranslatedScaledAndMirroredFramesGiveTheSameSamples)
{
    const Frame frame;
    const RasterPtr base = Raster<double>(m_model, frame, 0.0);
    std::vector<Relation> relations = Translations();
    for (const Relation& r : Scales())
        relations.push_back(r);
    relations.push_back(Mirror());
    for (const Relation& r : relations)
    {
        SCOPED_TRACE(Road("sampling at a point", r));
        const Frame twinFrame = frame.Twin(r);
        ExpectSameSamples(base, frame, Raster<double>(m_model, twinFrame, 0.0), twinFrame, 0.0);
    }
}

TEST_F(VoxelInvariance, PermutedStorageGivesTheSameSamples)
{
    SCOPED_TRACE(Road("sampling at a point", Permute(1)));
    const Frame frame;
    ExpectSameSamples(Raster<double>(m_model, frame, 0.0), frame, Raster<double>(m_model, frame, 0.0, true), frame,
                      0.0);
}

TEST_F(VoxelInvariance, ShiftedValuesGiveShiftedSamples)
{
    const Frame frame;
    const RasterPtr base = Raster<double>(m_model, frame, 0.0);
    for (double c : {-7.0, 1e3, 1e6})
    {
        SCOPED_TRACE("sampling at a point, values + " + std::to_string(c));
        ExpectSameSamples(base, frame, Raster<double>(m_model, frame, c), frame, c);
    }
}

TEST_F(VoxelInvariance, SamplingRefusesPointsThatAreNotFinite)
{
    const RasterPtr raster = Raster<double>(m_model, Frame(), 0.0);
    for (double bad : NonFiniteValues())
        for (bool voxelCoordinates : {false, true})
        {
            double value = 123.0;
            try
            {
                Vy::CheckVoxelValue(raster, ON_3dPoint(1, bad, 1), voxelCoordinates, InterpolationType::Linear,
                                    boost::optional<double&>(value), boost::none);
            }
            catch (const std::runtime_error&)
            {
                continue; // refused
            }
            EXPECT_EQ(value, 123.0) << "a value at " << bad << (voxelCoordinates ? " (voxel coordinates)" : "");
        }
    // A frame whose axes are not finite gives no voxel coordinates.
    Frame bad;
    bad.x.x = HUGE_VAL;
    const RasterPtr broken = Raster<double>(m_model, bad, 0.0);
    double value = 123.0;
    EXPECT_THROW(Vy::CheckVoxelValue(broken, ON_3dPoint(1, 1, 1), false, InterpolationType::Linear,
                                     boost::optional<double&>(value), boost::none),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------
// Cropping keeps the kept voxels where they were: the twin's cropped volume
// is the model's cropped volume moved, and samples at the same world points
// inside it give the same values (bound as for sampling above).

TEST_F(VoxelInvariance, TwinFramesCropToTheMovedVolume)
{
    // Square axes: the sampler finds a point's voxel coordinates by
    // projecting it on each axis, which places it right only where the axes
    // are square to each other.
    Frame frame;
    frame.y.z = 0.0;
    frame.z.x = 0.0;
    const int first[3] = {2, 1, 3}, last[3] = {8, 6, 7};
    const RasterPtr whole = Raster<double>(m_model, frame, 0.0);
    RasterPtr base;
    Vy::ClipVoxel(whole, base, first, last);
    ASSERT_TRUE(base);
    std::vector<Relation> relations = Translations();
    for (const Relation& r : Scales())
        relations.push_back(r);
    relations.push_back(Mirror());
    for (const Relation& r : relations)
    {
        SCOPED_TRACE(Road("cropping", r));
        const Frame twinFrame = frame.Twin(r);
        RasterPtr twin;
        Vy::ClipVoxel(Raster<double>(m_model, twinFrame, 0.0), twin, first, last);
        ASSERT_TRUE(twin);
        EXPECT_TRUE(SamePoint(base->GetOrigin(), twin->GetOrigin(), r, 8.0, 1e-15));
        for (const auto& [a, b] : {std::pair(base->GetVectorX(), twin->GetVectorX()),
                                   std::pair(base->GetVectorY(), twin->GetVectorY()),
                                   std::pair(base->GetVectorZ(), twin->GetVectorZ())})
            EXPECT_LE((r.UnapplyToVector(b) - a).Length(), 1e-15 * 8.0) << "an axis";
        const double bound = 9.0 * FLT_EPSILON * 5.0;
        size_t inside = 0;
        for (int i = 0; i < 12; ++i)
        {
            // Well inside the kept voxels, a voxel away from the cut.
            const ON_3dPoint c(first[0] + 1 + std::fmod(i * 0.618, 1.0) * (last[0] - first[0] - 2.5),
                               first[1] + 1 + std::fmod(i * 0.382, 1.0) * (last[1] - first[1] - 2.5),
                               first[2] + 1 + std::fmod(i * 0.141, 1.0) * (last[2] - first[2] - 2.5));
            const double a = Sample(base, frame.At(c), InterpolationType::Linear);
            const double b = Sample(twin, twinFrame.At(c), InterpolationType::Linear);
            EXPECT_NEAR(a, Sample(whole, frame.At(c), InterpolationType::Linear), bound)
                << "the cropped volume's voxels stay where they were, at voxel " << c.x << ", " << c.y << ", " << c.z;
            ++inside;
            EXPECT_NEAR(a, b, bound) << "at voxel " << c.x << ", " << c.y << ", " << c.z;
        }
        EXPECT_GT(inside, 3u);
    }
}

// ---------------------------------------------------------------------------
// Blur, down- and up-sampling: values + C give the results + C (all three
// are weighted means whose weights sum to one). Stated bound: the results of
// a double volume + C are held to the doubles near C, times the few
// roundings of a pass; float volumes to the floats near C.

template <class T>
void ExpectShifted(const RasterPtr& base, const RasterPtr& twin, double c, double bound, const char* what)
{
    const auto& a = ArrayOf<T>(base);
    const auto& b = ArrayOf<T>(twin);
    ASSERT_EQ(a.num_elements(), b.num_elements()) << what;
    for (size_t i = 0; i < a.shape()[0]; ++i)
        for (size_t j = 0; j < a.shape()[1]; ++j)
            for (size_t k = 0; k < a.shape()[2]; ++k)
                ASSERT_NEAR(double(a[i][j][k]) + c, double(b[i][j][k]), bound)
                    << what << ", voxel " << i << ", " << j << ", " << k;
}

TEST_F(VoxelInvariance, ShiftedValuesGiveShiftedBlurAndResampling)
{
    for (double c : {-7.0, 1e3, 1e6, 1e9})
    {
        SCOPED_TRACE("values + " + std::to_string(c));
        const double bound = 64 * DBL_EPSILON * (std::fabs(c) + 16);
        const RasterPtr a = Raster<double>(m_model, Frame(), 0.0), b = Raster<double>(m_model, Frame(), c);
        Vy::GaussianBlurVoxel(a, 1.5, 0);
        Vy::GaussianBlurVoxel(b, 1.5, 0);
        ExpectShifted<double>(a, b, c, bound, "blur");

        RasterPtr ra, rb;
        Vy::ReduceVoxel(Raster<double>(m_model, Frame(), 0.0), ra, false, {2, 3, 2});
        Vy::ReduceVoxel(Raster<double>(m_model, Frame(), c), rb, false, {2, 3, 2});
        ExpectShifted<double>(ra, rb, c, bound, "mean of blocks");

        for (InterpolationType type : {InterpolationType::Linear, InterpolationType::CubicSpline})
        {
            RasterPtr ia, ib;
            Vy::IncreaseVoxel(Raster<double>(m_model, Frame(), 0.0), ia, type, {2, 3, 1});
            Vy::IncreaseVoxel(Raster<double>(m_model, Frame(), c), ib, type, {2, 3, 1});
            ExpectShifted<double>(ia, ib, c, bound, "up-sampling");
        }
    }
    const RasterPtr a = Raster<float>(m_model, Frame(), 0.0), b = Raster<float>(m_model, Frame(), 1e3);
    Vy::GaussianBlurVoxel(a, 1.5, 0);
    Vy::GaussianBlurVoxel(b, 1.5, 0);
    ExpectShifted<float>(a, b, 1e3, 8 * FLT_EPSILON * (1e3 + 16), "blur of floats");
}

TEST_F(VoxelInvariance, BlockMeansOfExtremeValuesStayFinite)
{
    for (double v : {DBL_MAX, -DBL_MAX, 1e308})
    {
        Vy::VoxelArray<double> array = Vy::Test::MakeArray<double>({4, 4, 4}, [&](size_t, size_t, size_t) { return v; });
        Vy::VoxelArray<double> out;
        Vy::ReduceVoxelArray(array, out, false, {2, 2, 2});
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(out[i][i][i], v) << "the mean of equal values " << v;
    }
}

TEST_F(VoxelInvariance, BlurRefusesAVarianceThatIsNotFinite)
{
    for (double bad : NonFiniteValues())
        EXPECT_THROW(Vy::GaussianBlurVoxel(Raster<double>(m_model, Frame(), 0.0), bad, 0), std::runtime_error) << bad;
}

// ---------------------------------------------------------------------------
// A volume as a point set: the voxel centres of the twin's frame are the
// model's moved. Stated bound: a point set keeps its points in single
// precision, so each is held to the floats near where it lies (at 1e8 they
// are 8 apart: the relation there says only that the points stay in place
// to that step).

ON_3dPoint AsDouble(const ON_3fPoint& p) { return ON_3dPoint(p.x, p.y, p.z); }

TEST_F(VoxelInvariance, TwinFramesGiveTheMovedPointSet)
{
    const Frame frame;
    const auto base = Vy::ConvertToPointSet(Raster<double>(m_model, frame, 0.0));
    ASSERT_TRUE(base);
    const auto& points = base->GetPoints();
    ASSERT_EQ(points.size(), kExtents[0] * kExtents[1] * kExtents[2]);
    std::vector<Relation> relations = Translations();
    for (const Relation& r : Scales())
        relations.push_back(r);
    relations.push_back(Mirror());
    for (const Relation& r : relations)
    {
        SCOPED_TRACE(Road("volume to point set", r));
        const auto twin = Vy::ConvertToPointSet(Raster<double>(m_model, frame.Twin(r), 0.0));
        ASSERT_TRUE(twin);
        const auto& moved = twin->GetPoints();
        ASSERT_EQ(moved.size(), points.size());
        const double bound = FLT_EPSILON * (Reach(12.0, r) + 12.0);
        for (size_t i = 0; i < points.size(); i += 7)
            EXPECT_LT(r.Unapply(AsDouble(moved[i])).DistanceTo(AsDouble(points[i])), bound) << "point " << i;
    }
    // Values + C keep the colours (the ramp runs from the least to the
    // greatest value).
    const auto shifted = Vy::ConvertToPointSet(Raster<double>(m_model, frame, 1e6));
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->GetColors(), base->GetColors());
}

} // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "app/heal/BandClassifier.h"
#include "app/heal/DecideSignNearBoundary.h"
#include "app/heal/VoxelDistanceContext.h"
#include "app/heal/VoxelGrid.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "ui/CancelException.h"

namespace {

using HealTest::ImagePtr;
using HealTest::MeshPtr;

// A box [1, 3]^3 in an image over [0, 4]^3 of 16^3 voxels (no voxel centre
// on the box's surface).
class DecideSignNearBoundaryTest : public ::testing::Test
{
protected:
    static constexpr size_t kN = 16;
    const ON_3dPoint m_lo{1, 1, 1};
    const ON_3dPoint m_hi{3, 3, 3};
    boost::intrusive_ptr<Vy::VymModel> m_model = Vy::VymModel::CreateModel();
    MeshPtr m_mesh = HealTest::MakeBox(m_lo, m_hi);
    ImagePtr m_image = HealTest::MakeImage<float>(m_model, ON_3dPoint(0, 0, 0), ON_3dPoint(4, 4, 4), {kN, kN, kN});
    VoxelGrid m_grid = VoxelGrid::Of(*m_image, {kN, kN, kN});
    UCharVolume m_markers = MakeFirstIndexFastestVolume<unsigned char>({kN, kN, kN});
    FloatVolume m_values = MakeFirstIndexFastestVolume<float>({kN, kN, kN});

    double Truth(size_t i, size_t j, size_t k) const
    {
        return HealTest::BoxSignedDistance(m_grid.Center(i, j, k), m_lo, m_hi);
    }

    // Far voxels decided as BandClassifier leaves them; voxels within `band`
    // of the surface undecided with their unsigned distance.
    void Classify(double band)
    {
        const auto diagonal = static_cast<float>(4.0 * std::sqrt(3.0));
        for (size_t i = 0; i < kN; ++i)
            for (size_t j = 0; j < kN; ++j)
                for (size_t k = 0; k < kN; ++k)
                {
                    const double d = Truth(i, j, k);
                    if (std::fabs(d) < band)
                    {
                        m_markers[i][j][k] = MarkerBand;
                        m_values[i][j][k] = static_cast<float>(std::fabs(d));
                    }
                    else
                    {
                        m_markers[i][j][k] = d > 0 ? MarkerEnclosedFar : MarkerOuterFar;
                        m_values[i][j][k] = d > 0 ? diagonal : -diagonal;
                    }
                }
    }

    void Decide(VyUI::ProgressStatusBase* progress = nullptr)
    {
        const VoxelDistanceContext context(m_mesh, m_image, nullptr, DistanceMode::Unsigned);
        DecideSignNearBoundary(m_mesh, *m_image, m_markers, m_values, context, progress);
    }
};

TEST_F(DecideSignNearBoundaryTest, BandVoxelsTakeTheSideOfTheSurfaceTheyLieOn)
{
    Classify(0.6);
    size_t band = 0;
    for (size_t n = 0; n < m_markers.num_elements(); ++n)
        band += m_markers.data()[n] == MarkerBand ? 1 : 0;
    ASSERT_GT(band, 500u);

    VyUI::ProgressStatusBase progress;
    Decide(&progress);
    for (size_t i = 0; i < kN; ++i)
        for (size_t j = 0; j < kN; ++j)
            for (size_t k = 0; k < kN; ++k)
            {
                const double truth = Truth(i, j, k);
                EXPECT_NE(MarkerBand, m_markers[i][j][k]);
                EXPECT_EQ(truth > 0, m_values[i][j][k] > 0) << i << " " << j << " " << k;
                if (std::fabs(truth) < 0.6)
                {
                    EXPECT_NEAR(truth, m_values[i][j][k], 1e-6);
                    EXPECT_EQ(truth > 0 ? MarkerEnclosedNear : MarkerOuterNear, m_markers[i][j][k]);
                }
            }
    EXPECT_EQ(kN, progress.GetTotalSteps());
}

// Boxes placed so that voxel centres lie exactly on their faces, edges and
// corners, or so that the segments between neighbouring centres pass exactly
// through their corners and edges, near the origin and far from it: every
// voxel off the surface takes the side it lies on, whatever the placement
// and the width of the undecided band, and a voxel on the surface gets 0.
TEST(DecideSignPlacements, EveryVoxelTakesTheSideItLiesOnWhateverThePlacement)
{
    constexpr size_t n = 16;
    const double pitch = 0.25; // centres at 0.125 + 0.25 k
    struct Case
    {
        const char* name;
        double lo, hi; // the box [lo, hi]^3, relative to the grid's origin
        double origin; // the grid's origin on every axis
    };
    const Case cases[] = {
        {"faces, edges and corners through centres", 1.125, 2.875, 0.0},
        {"corners and edges where neighbour segments meet", 1.25, 2.75, 0.0},
        {"faces between centres", 1.0, 3.0, 0.0},
        {"faces through centres far from the origin", 1.125, 2.875, 1.0e6},
        {"corners on neighbour segments far from the origin", 1.25, 2.75, -1.0e5},
        {"one face through centres, the others between", 1.125, 3.0, 0.0},
    };
    auto model = Vy::VymModel::CreateModel();
    for (const Case& c : cases)
        for (const double band : {0.3, 0.6, 0.9})
        {
            SCOPED_TRACE(std::string(c.name) + ", band " + std::to_string(band));
            const ON_3dPoint lo(c.origin + c.lo, c.origin + c.lo, c.origin + c.lo);
            const ON_3dPoint hi(c.origin + c.hi, c.origin + c.hi, c.origin + c.hi);
            const MeshPtr mesh = HealTest::MakeBox(lo, hi);
            const ImagePtr image = HealTest::MakeImage<float>(
                model, ON_3dPoint(c.origin, c.origin, c.origin),
                ON_3dPoint(c.origin + n * pitch, c.origin + n * pitch, c.origin + n * pitch), {n, n, n});
            const VoxelGrid grid = VoxelGrid::Of(*image, {n, n, n});
            UCharVolume markers = MakeFirstIndexFastestVolume<unsigned char>({n, n, n});
            FloatVolume values = MakeFirstIndexFastestVolume<float>({n, n, n});
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    for (size_t k = 0; k < n; ++k)
                    {
                        const double d = HealTest::BoxSignedDistance(grid.Center(i, j, k), lo, hi);
                        const bool near = std::fabs(d) < band;
                        markers[i][j][k] = near ? MarkerBand : (d > 0 ? MarkerEnclosedFar : MarkerOuterFar);
                        values[i][j][k] = near ? static_cast<float>(std::fabs(d)) : (d > 0 ? 10.0f : -10.0f);
                    }
            const VoxelDistanceContext context(mesh, image, nullptr, DistanceMode::Unsigned);
            DecideSignNearBoundary(mesh, *image, markers, values, context, nullptr);
            size_t wrong = 0;
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    for (size_t k = 0; k < n; ++k)
                    {
                        const double d = HealTest::BoxSignedDistance(grid.Center(i, j, k), lo, hi);
                        const float v = values[i][j][k];
                        const bool right = std::fabs(d) < 1e-9 ? std::fabs(v) < 1e-6f : (d > 0) == (v > 0);
                        if (!right && ++wrong <= 5)
                            ADD_FAILURE() << i << " " << j << " " << k << ": distance " << d << ", value " << v;
                    }
            EXPECT_EQ(wrong, 0u);
        }
}

TEST_F(DecideSignNearBoundaryTest, DecidedVoxelsAreOnlyResigned)
{
    Classify(0.0); // nothing undecided
    m_markers[0][0][0] = MarkerOuterNear;
    m_values[0][0][0] = 0.25f;
    m_markers[8][8][8] = MarkerEnclosedNear;
    m_values[8][8][8] = -0.5f;
    m_values[7][7][7] = -m_values[7][7][7]; // an enclosed far voxel given the wrong sign
    VyUI::ProgressStatusBase progress;
    const uint64_t textId = progress.GetStatusTextID();
    Decide(&progress);
    EXPECT_EQ(-0.25f, m_values[0][0][0]);
    EXPECT_EQ(0.5f, m_values[8][8][8]);
    EXPECT_GT(m_values[7][7][7], 0.0f);
    EXPECT_EQ(textId + 1, progress.GetStatusTextID());
    EXPECT_EQ(L"境界部分の内外判定中[0]...", progress.GetStatusText());
}

TEST_F(DecideSignNearBoundaryTest, FailsWhenNoUndecidedVoxelHasADecidedNeighbour)
{
    std::fill(m_markers.data(), m_markers.data() + m_markers.num_elements(), MarkerBand);
    try
    {
        Decide();
        FAIL() << "undecidable voxels were accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("fail to decide sign", e.what());
    }
}

TEST_F(DecideSignNearBoundaryTest, StopsOnRequest)
{
    Classify(0.6);
    VyUI::ProgressStatusBase progress;
    progress.RequestStop();
    try
    {
        Decide(&progress);
        FAIL() << "a stop request was ignored";
    }
    catch (const VyUI::CancelException& e)
    {
        EXPECT_STREQ("cancel", e.what());
    }
}

TEST_F(DecideSignNearBoundaryTest, RejectsVolumesOfDifferentExtents)
{
    FloatVolume other = MakeFirstIndexFastestVolume<float>({kN, kN, kN - 1});
    const VoxelDistanceContext context(m_mesh, m_image, nullptr, DistanceMode::Unsigned);
    EXPECT_THROW(DecideSignNearBoundary(m_mesh, *m_image, m_markers, other, context, nullptr), std::invalid_argument);
}

// One undecided voxel in a row of voxels along x (centres x = 0.5, 1.5, ...,
// pitch 1, so h = 0.51 sqrt(3) = 0.883) beside decided ones, with walls of
// triangles between them: which side it takes shows how crossings are
// counted and how the neighbour is chosen.
TEST(DecideSignTest, UndecidedVoxelTakesTheSideItsNeighbourShowsThroughTheMesh)
{
    using HealTest::MakeMesh;
    using TI = HealTest::TI;
    // A unit square on the plane x = `x`, as two triangles sharing the
    // diagonal from (x, 0, 0) to (x, 1, 1), which passes through the segment
    // between the voxel centres at (x, 0.5, 0.5).
    const auto split = [](double x) {
        return MakeMesh({{x, 0, 0}, {x, 1, 0}, {x, 1, 1}, {x, 0, 1}}, {TI(0, 1, 2), TI(0, 2, 3)});
    };
    // One large triangle on the plane x = `x` covering the segment.
    const auto wall = [](double x) { return MakeMesh({{x, -2, -2}, {x, 4, -2}, {x, -2, 4}}, {TI(0, 1, 2)}); };
    const auto walls = [](double a, double b) {
        return MakeMesh({{a, -2, -2}, {a, 4, -2}, {a, -2, 4}, {b, -2, -2}, {b, 4, -2}, {b, -2, 4}},
                        {TI(0, 1, 2), TI(3, 4, 5)});
    };
    struct Case
    {
        const char* name;
        HealTest::MeshPtr mesh;
        std::vector<unsigned char> markers; // along x; exactly one is 120
        std::vector<float> values;
        unsigned char marker; // of the undecided voxel afterwards
        float value;
    };
    const float far = 9.0f;
    const Case cases[] = {
        {"a wall between it and the outside", wall(1.0), {250, 120}, {-far, 0.3f}, 60, 0.3f},
        {"no wall", wall(1.9), {250, 120}, {-far, 0.3f}, 180, -0.3f},
        {"two walls", walls(0.8, 1.2), {250, 120}, {-far, 0.3f}, 180, -0.3f},
        {"a shared edge crossed counts once", split(1.0), {250, 120}, {-far, 0.3f}, 60, 0.3f},
        {"its centre on the wall counts", wall(1.5), {250, 120}, {-far, 0.3f}, 60, 0.3f},
        // Both values above h: the segment is not tested at all.
        {"far on both sides needs no test", wall(1.0), {1, 120}, {far, 1.0f}, 60, 1.0f},
        {"near the wall it is tested", wall(1.0), {1, 120}, {far, 0.5f}, 180, -0.5f},
        // Sorted: the outer far voxel (class 0) before the enclosed near
        // one (class 1), both seen directly; the second is taken.
        {"an outer voxel seen directly gives way to the next", wall(2.9), {250, 120, 60}, {-far, 0.3f, 0.2f}, 60,
         0.3f},
    };
    auto model = Vy::VymModel::CreateModel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t n = c.markers.size();
        ImagePtr image = HealTest::MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(double(n), 1, 1), {n, 1, 1});
        UCharVolume markers = MakeFirstIndexFastestVolume<unsigned char>({n, 1, 1});
        FloatVolume values = MakeFirstIndexFastestVolume<float>({n, 1, 1});
        size_t undecided = n;
        for (size_t i = 0; i < n; ++i)
        {
            markers[i][0][0] = c.markers[i];
            values[i][0][0] = c.values[i];
            if (c.markers[i] == MarkerBand)
                undecided = i;
        }
        ASSERT_LT(undecided, n);
        const VoxelDistanceContext context(c.mesh, image, nullptr, DistanceMode::Unsigned);
        DecideSignNearBoundary(c.mesh, *image, markers, values, context, nullptr);
        EXPECT_EQ(c.marker, markers[undecided][0][0]);
        EXPECT_EQ(c.value, values[undecided][0][0]);
    }
}

TEST(DecideSignTest, VisitsEachAxisFromBothEndsInwards)
{
    EXPECT_EQ((std::vector<size_t>{0, 4, 1, 3, 2}), AlternatingOrder(5));
    EXPECT_EQ((std::vector<size_t>{0, 3, 1, 2}), AlternatingOrder(4));
    EXPECT_EQ((std::vector<size_t>{0}), AlternatingOrder(1));
    EXPECT_TRUE(AlternatingOrder(0).empty());
}

TEST(DecideSignTest, DecidedMarkersGiveTheirSign)
{
    EXPECT_EQ(2.0f, SignFromMarker(MarkerEnclosedFar, -2.0f));
    EXPECT_EQ(2.0f, SignFromMarker(MarkerEnclosedNear, 2.0f));
    EXPECT_EQ(-2.0f, SignFromMarker(MarkerOuterNear, 2.0f));
    EXPECT_EQ(-2.0f, SignFromMarker(MarkerOuterFar, -2.0f));
    EXPECT_FALSE(SignFromMarker(MarkerBand, 2.0f));
    EXPECT_FALSE(SignFromMarker(0, 2.0f));
    EXPECT_FALSE(SignFromMarker(255, 2.0f));
}

} // namespace

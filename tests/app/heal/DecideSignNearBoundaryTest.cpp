#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "app/heal/BandClassifier.h"
#include "app/heal/DecideSignNearBoundary.h"
#include "app/heal/VoxelDistanceContext.h"
#include "app/heal/VoxelGrid.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "ui/ProgressStatusBase.h"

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
        const VoxelDistanceContext context(m_mesh, m_image, nullptr, TriangleDistanceTree::kUnsigned);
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
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("cancel", e.what());
    }
}

TEST_F(DecideSignNearBoundaryTest, RejectsVolumesOfDifferentExtents)
{
    FloatVolume other = MakeFirstIndexFastestVolume<float>({kN, kN, kN - 1});
    const VoxelDistanceContext context(m_mesh, m_image, nullptr, TriangleDistanceTree::kUnsigned);
    EXPECT_THROW(DecideSignNearBoundary(m_mesh, *m_image, m_markers, other, context, nullptr), std::invalid_argument);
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

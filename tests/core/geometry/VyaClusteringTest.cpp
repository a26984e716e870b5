// The point clusterings on small sets whose clusters are known.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/VyaClustering.h"
#include "tests/support/ExpectGeometry.h"

namespace {

using Vy::Test::ExpectNear;

TEST(ClusteringByDisjointBox, GrowsBoxesAndNumbersFromTheCentresHeld)
{
    // Index 1 is far away; 0, 2, 3 chain through boxes of half size 0.5
    // (the boundary counts: 0.5 and 1.0 lie exactly on the grown boxes).
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {10, 0, 0}, {0.5, 0, 0}, {1.0, 0, 0}};
    std::vector<ON_3dPoint> centres = {{-7, -7, -7}};
    std::vector<size_t> labels = {42};
    EXPECT_EQ(Vy::VyaClusteringPointsByDisjointBox(points, centres, labels, ON_3dVector(0.5, 0.5, 0.5)), 3u);
    EXPECT_EQ(labels, (std::vector<size_t>{1, 2, 1, 1}));
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_EQ(centres[0], ON_3dPoint(-7, -7, -7));
    // The centre of the final box [-0.5, 1.5] x [-0.5, 0.5]^2, not the mean.
    ExpectNear(ON_3dPoint(0.5, 0, 0), centres[1]);
    ExpectNear(ON_3dPoint(10, 0, 0), centres[2]);

    std::vector<size_t> none = {1, 2};
    EXPECT_EQ(Vy::VyaClusteringPointsByDisjointBox({}, centres, none, ON_3dVector(1, 1, 1)), 3u);
    EXPECT_TRUE(none.empty());
}

TEST(ClusteringByDisjointSet, ChainsPointsCloseOnEveryAxis)
{
    struct Case
    {
        std::vector<ON_3dPoint> points;
        double distance;
        std::vector<size_t> labels;
    };
    const Case cases[] = {
        // A box, not a sphere: 1.73 apart but within 1 on every axis.
        {{{0, 0, 0}, {1, 1, 1}}, 1.0, {0, 0}},
        {{{0, 0, 0}, {0.9, 0, 0}, {1.8, 0, 0}, {5, 0, 0}, {0.9, 0.9, 0}}, 1.0, {0, 0, 0, 1, 0}},
        // Distance 0 joins exactly coincident points only.
        {{{0, 0, 0}, {1e-9, 0, 0}, {0, 0, 0}}, 0.0, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<ON_3dPoint> centres;
        std::vector<size_t> labels;
        const size_t count = Vy::VyaClusteringPointsByDisjointSet(c.points, centres, labels, c.distance);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(count, centres.size());
    }
    std::vector<ON_3dPoint> centres;
    std::vector<size_t> labels;
    Vy::VyaClusteringPointsByDisjointSet({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {9, 0, 0}}, centres, labels, 1.0);
    ASSERT_EQ(centres.size(), 2u);
    ExpectNear(ON_3dPoint(1, 1, 1), centres[0]); // the members' mean
    ExpectNear(ON_3dPoint(9, 0, 0), centres[1]);
}

// Clusters of points at most `distance` apart on every axis, by joining every
// such pair (n * n) and numbering the groups by their lowest index.
std::vector<size_t> ChainsByAllPairs(const std::vector<ON_3dPoint>& points, double distance)
{
    std::vector<size_t> parent(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        parent[i] = i;
    auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
        {
            const ON_3dVector d = points[i] - points[j];
            if (std::fabs(d.x) <= distance && std::fabs(d.y) <= distance && std::fabs(d.z) <= distance)
                parent[std::max(root(i), root(j))] = std::min(root(i), root(j));
        }
    std::vector<size_t> number(points.size(), std::numeric_limits<size_t>::max()), labels;
    size_t next = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        size_t& n = number[root(i)];
        if (n == std::numeric_limits<size_t>::max())
            n = next++;
        labels.push_back(n);
    }
    return labels;
}

TEST(ClusteringByDisjointSet, CoincidentPointsAndDenseGroupsMatchAllPairs)
{
    // Points on a coarse lattice, so that many coincide and groups touch
    // exactly at the distance, placed near the origin and far from it.
    std::vector<ON_3dPoint> points;
    unsigned seed = 7;
    auto lattice = [&]() {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) % 16) * 0.25;
    };
    for (int i = 0; i < 600; ++i)
        points.push_back(ON_3dPoint(lattice(), lattice(), i % 3 == 0 ? 0.0 : lattice()));
    for (int i = 0; i < 300; ++i)
        points.push_back(points[size_t(i) * 2]);
    for (const ON_3dVector& offset : {ON_3dVector(0, 0, 0), ON_3dVector(1e6, -1e6, 1e5)})
        for (double distance : {0.0, 0.25, 0.5})
        {
            std::vector<ON_3dPoint> placed;
            for (const ON_3dPoint& p : points)
                placed.push_back(p + offset);
            std::vector<ON_3dPoint> centres;
            std::vector<size_t> labels;
            const size_t count = Vy::VyaClusteringPointsByDisjointSet(placed, centres, labels, distance);
            const std::vector<size_t> expected = ChainsByAllPairs(placed, distance);
            EXPECT_EQ(labels, expected) << "distance " << distance << " offset " << offset.x;
            EXPECT_EQ(count, *std::max_element(expected.begin(), expected.end()) + 1);
        }
}

// Two symmetric blobs of five points around (0, 0, 0) and (10, 0, 0).
std::vector<ON_3dPoint> TwoBlobs()
{
    std::vector<ON_3dPoint> points;
    for (double cx : {0.0, 10.0})
        for (const ON_3dVector& d : {ON_3dVector(0, 0, 0), ON_3dVector(0.2, 0, 0), ON_3dVector(-0.2, 0, 0),
                                     ON_3dVector(0, 0.2, 0), ON_3dVector(0, -0.2, 0)})
            points.push_back(ON_3dPoint(cx, 0, 0) + d);
    return points;
}

TEST(ClusteringByMeanShift, FindsTheModesOfSeparateBlobs)
{
    std::vector<ON_3dPoint> centres = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
    std::vector<size_t> labels;
    EXPECT_EQ(Vy::VyaClusteringPointsByMeanShift(TwoBlobs(), centres, labels, 1.0, 0.01, 3.0, 100), 2u);
    EXPECT_EQ(labels, (std::vector<size_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    ASSERT_EQ(centres.size(), 2u); // replaced, not appended
    ExpectNear(ON_3dPoint(0, 0, 0), centres[0], 1e-12);
    ExpectNear(ON_3dPoint(10, 0, 0), centres[1], 1e-12);

    EXPECT_EQ(Vy::VyaClusteringPointsByMeanShift({}, centres, labels, 1.0, 0.01, 3.0, 100), 0u);
    EXPECT_TRUE(centres.empty());
    EXPECT_TRUE(labels.empty());
}

TEST(ClusteringByMeanShift, AbsorbsOnlyPointsStrictlyInsideTheRadius)
{
    // A window of 0.1 bandwidths sees a point alone, so each run stays where
    // it starts; the radius is the bandwidth, 1.
    std::vector<ON_3dPoint> centres;
    std::vector<size_t> labels;
    EXPECT_EQ(Vy::VyaClusteringPointsByMeanShift({{0, 0, 0}, {1, 0, 0}}, centres, labels, 1.0, 0.01, 0.1, 10), 2u);
    EXPECT_EQ(labels, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(Vy::VyaClusteringPointsByMeanShift({{0, 0, 0}, {0.999, 0, 0}}, centres, labels, 1.0, 0.01, 0.1, 10), 1u);
    EXPECT_EQ(labels, (std::vector<size_t>{0, 0}));
    ASSERT_EQ(centres.size(), 1u);
    ExpectNear(ON_3dPoint(0, 0, 0), centres[0]);
}

TEST(ClusteringByMeanShift, LevelWithoutAbsorptionKeepsOneModePerPoint)
{
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    std::vector<ON_3dPoint> centres;
    std::vector<size_t> labels;
    EXPECT_EQ(Vy::VyaClusteringPointsByMeanShift(points, centres, labels, 1.0, 0.01, 3.0, 10), 3u);
    EXPECT_EQ(labels, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(centres, points);
}

TEST(LocalCentroid, StepsAreGaussianMeansAndZeroStepsMakeOne)
{
    Vy::VyaOctree<ON_3dPoint, 1> octree;
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    octree.Build(points);
    // maxSteps 0: one weighted mean of the points within 2 of (0.5, 0, 0).
    const double w0 = std::exp(-0.25 / 2.0), w1 = std::exp(-0.25 / 2.0), w3 = std::exp(-6.25 / 2.0);
    const double expected = (w1 * 1.0 + w3 * 3.0) / (w0 + w1 + w3);
    const ON_3dPoint one = Vy::VyaCalcLocalCentroid(octree, ON_3dPoint(0.5, 0, 0), 1.0, 1e-6, 2.6, 0);
    EXPECT_NEAR(one.x, expected, 1e-15);
    // A window of 2 leaves (3, 0, 0) out: the mean is 0.5 again.
    ExpectNear(ON_3dPoint(0.5, 0, 0), Vy::VyaCalcLocalCentroid(octree, ON_3dPoint(0.5, 0, 0), 1.0, 1e-6, 2.0, 0));

    // Nothing to average: an empty octree, an empty box, a bandwidth of 0.
    Vy::VyaOctree<ON_3dPoint, 1> empty;
    empty.Build({});
    const ON_3dPoint start(7, 7, 7);
    EXPECT_EQ(Vy::VyaCalcLocalCentroid(empty, start, 1.0, 0.01, 3.0, 10), start);
    EXPECT_EQ(Vy::VyaCalcLocalCentroid(octree, start, 1.0, 0.01, 1.0, 10), start);
    const ON_3dPoint atZero = Vy::VyaCalcLocalCentroid(octree, ON_3dPoint(1, 0, 0), 0.0, 0.01, 3.0, 10);
    EXPECT_TRUE(atZero.IsValid());
}

} // namespace

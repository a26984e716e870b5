#include "app/simulate/SliceExpansion.h"
#include "app/simulate/SliceHull.h"
#include "app/simulate/SliceRingMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "mesh/VyaMesh.h"
#include "tests/support/TestMeshes.h"
#include "platform/opennurbs/ON_BoundingBox.h"

using Vy::VyaMeshPrimitive;

namespace {

constexpr double kMax = 1.7976931348623157e308;
const ON_Interval kWholeRange(-kMax, kMax);

boost::intrusive_ptr<VyaMeshPrimitive> Box(const ON_3dPoint& low, const ON_3dPoint& high)
{
    boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
    box->SetDataAsBox(ON_BoundingBox(low, high));
    return box;
}

boost::intrusive_ptr<VyaMeshPrimitive> TwoBoxes()
{
    boost::intrusive_ptr<VyaMeshPrimitive> both(new Vy::VyaMesh);
    const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> parts = {
        Box(ON_3dPoint(-9, -1, 0), ON_3dPoint(-5, 1, 4)), Box(ON_3dPoint(5, -1, 0), ON_3dPoint(9, 1, 4))};
    VyaMeshPrimitive::Merge(both, parts, nullptr, nullptr, nullptr);
    return both;
}

// The texture coordinate index that stands for vertex `vertex` of a ring
// whose vertices start at `first` (size n) and coordinates at `firstUV`: the
// seam (firstUV + n) stands for the first vertex again.
size_t VertexOfUV(size_t uv, size_t first, size_t firstUV, size_t n)
{
    const size_t j = uv - firstUV;
    return first + (j == n ? 0 : j);
}

} // namespace

TEST(CalcSliceHeights, ClipToTheBoxAndTheRange)
{
    const ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 10));
    struct Case {
        const char* what;
        ON_Interval range;
        int count;
        std::vector<double> heights;
    };
    const std::vector<Case> cases = {
        {"whole box, two slices", kWholeRange, 2, {2e-11, 10 - 2e-11}},
        {"limits inside", ON_Interval(3, 7), 5, {3, 4, 5, 6, 7}},
        {"limits reversed", ON_Interval(7, 3), 3, {3, 5, 7}},
        {"limits beyond the box", ON_Interval(-100, 100), 2, {2e-11, 10 - 2e-11}},
        {"range above the box", ON_Interval(20, 30), 4, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> heights = CalcSliceHeights(box, c.range, c.count);
        ASSERT_EQ(heights.size(), c.heights.size()) << c.what;
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], c.heights[i], 1e-14) << c.what << " " << i;
    }
    EXPECT_THROW(CalcSliceHeights(box, kWholeRange, 1), std::invalid_argument);
}

// Two rings get nL + nU triangles that use every edge of both rings once,
// each triangle's texture indices standing for its own corners (the seam
// for the first vertex once a ring has come round). Clockwise rings give
// triangles facing away from the axis.
TEST(StitchRings, EveryRingEdgeOnceAndTextureIndicesFollowTheCorners)
{
    struct Case {
        const char* what;
        size_t nLower, nUpper;
        double upperRadius;
    };
    const Case cases[] = {{"4 and 6", 4, 6, 1.0}, {"7 and 3", 7, 3, 2.0}, {"5 and 5", 5, 5, 1.0}, {"1 and 4", 1, 4, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ON_3dPoint> vertices;
        auto clockwise = [&](size_t n, double r, double z) {
            for (size_t j = 0; j < n; ++j) {
                const double a = -2.0 * 3.141592653589793 * static_cast<double>(j) / static_cast<double>(n);
                vertices.emplace_back(-r * std::cos(a), -r * std::sin(a), z);
            }
        };
        clockwise(c.nLower, 1.0, 0.0);
        clockwise(c.nUpper, c.upperRadius, 1.0);
        const size_t upper = c.nLower, lowerUV = 3, upperUV = lowerUV + c.nLower + 1;
        VyaMeshPrimitive::TriangleIndexArray triangles, uvTriangles;
        StitchRings(vertices, 0, upper, lowerUV, upperUV, triangles, uvTriangles);
        ASSERT_EQ(triangles.size(), c.nLower + c.nUpper);
        ASSERT_EQ(uvTriangles.size(), triangles.size());
        std::map<std::pair<size_t, size_t>, int> ringEdges;
        for (size_t t = 0; t < triangles.size(); ++t) {
            const auto& tri = triangles[t].m_nIndex;
            const auto& uv = uvTriangles[t].m_nIndex;
            EXPECT_EQ(VertexOfUV(uv[0], 0, lowerUV, c.nLower), tri[0]) << t;
            EXPECT_EQ(VertexOfUV(uv[1], upper, upperUV, c.nUpper), tri[1]) << t;
            const bool lowerStep = tri[2] < upper;
            EXPECT_EQ(lowerStep ? VertexOfUV(uv[2], 0, lowerUV, c.nLower) : VertexOfUV(uv[2], upper, upperUV, c.nUpper),
                      tri[2])
                << t;
            ++ringEdges[{lowerStep ? tri[0] : tri[1], tri[2]}];
            // Facing outward: the normal points away from the z axis.
            const ON_3dPoint& p0 = vertices[tri[0]];
            const ON_3dVector e1 = vertices[tri[1]] - p0, e2 = vertices[tri[2]] - p0;
            const ON_3dVector n = ON_CrossProduct(e1, e2);
            const ON_3dPoint centre = (p0 + vertices[tri[1]] + vertices[tri[2]]) / 3.0;
            if (n.Length() > 1e-12) {
                EXPECT_GT(n.x * centre.x + n.y * centre.y, 0.0) << t;
            }
        }
        EXPECT_EQ(ringEdges.size(), c.nLower + c.nUpper);
        for (const auto& [edge, uses] : ringEdges)
            EXPECT_EQ(uses, 1) << edge.first << "-" << edge.second;
        const size_t seamUses = static_cast<size_t>(std::count_if(uvTriangles.begin(), uvTriangles.end(), [&](auto& uv) {
            return uv.m_nIndex[2] == lowerUV + c.nLower || uv.m_nIndex[2] == upperUV + c.nUpper;
        }));
        EXPECT_EQ(seamUses, 2u) << "each ring reaches its seam once";
    }
}

// Distances that are not numbers do not keep the walk going: it still ends
// with nL + nU triangles.
TEST(StitchRings, EndsOnDistancesThatAreNotNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf}) {
        std::vector<ON_3dPoint> vertices = {{0, 0, 0}, {bad, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, bad, 1}};
        VyaMeshPrimitive::TriangleIndexArray triangles, uvTriangles;
        StitchRings(vertices, 0, 3, 0, 4, triangles, uvTriangles);
        EXPECT_EQ(triangles.size(), 5u);
    }
}

// The layout: rings from the lowest slice up, one seam coordinate per ring
// after its points, v from 0 to 1, triangles only between rings; one ring
// gives no triangles, no ring only the seam (1, 0).
TEST(BuildSliceRingMesh, LaysOutRingsSeamsAndBands)
{
    // A ring of four points on the section's box, at the slice's height.
    const SliceRingMaker boxRing = [](const Vy::VyaPolygonSlicer::PolylineArray& section, double z) {
        SliceRing ring;
        if (section.empty())
            return ring;
        ON_BoundingBox box;
        for (const auto& polyline : section)
            for (const auto& p : polyline.first)
                box.Set(p.m_point, box.IsValid());
        ring.points = {{box.m_min.x, box.m_min.y, z}, {box.m_min.x, box.m_max.y, z},
                       {box.m_max.x, box.m_max.y, z}, {box.m_max.x, box.m_min.y, z}};
        ring.u = {0.0, 0.25, 0.5, 0.75};
        return ring;
    };
    const auto box = Box(ON_3dPoint(-2, -1, 0), ON_3dPoint(2, 1, 6));
    const auto mesh = BuildSliceRingMesh(*box, kWholeRange, 4, boxRing);
    ASSERT_EQ(mesh->GetVertexArray()->size(), 16u);
    ASSERT_EQ(mesh->GetVertexIndexArray()->size(), 3 * 8u);
    const auto& uv = *mesh->GetTextureUVArray();
    ASSERT_EQ(uv.size(), 4 * 5u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(uv[k * 5 + 4].y, static_cast<double>(k) / 3.0, 1e-15) << k;
        EXPECT_EQ(uv[k * 5 + 4].x, 1.0) << k;
        EXPECT_EQ(uv[k * 5 + 1].x, 0.25) << k;
        EXPECT_NEAR((*mesh->GetVertexArray())[k * 4].z, 12e-12 + k * (6 - 24e-12) / 3.0, 1e-12) << k;
    }
    EXPECT_EQ(mesh->GetTextureUVIndexArray()->size(), mesh->GetVertexIndexArray()->size());
    EXPECT_FALSE(mesh->GetNormalArray());

    const auto one = BuildSliceRingMesh(*box, ON_Interval(6.5, 2), 2, [&](const auto& section, double z) {
        return z > 5 ? boxRing(section, z) : SliceRing{};
    });
    EXPECT_EQ(one->GetVertexArray()->size(), 4u);
    EXPECT_TRUE(one->GetVertexIndexArray()->empty());
    EXPECT_EQ(one->GetTextureUVArray()->size(), 5u);

    const auto none = BuildSliceRingMesh(*box, ON_Interval(10, 20), 3, boxRing);
    EXPECT_TRUE(none->GetVertexArray()->empty());
    EXPECT_TRUE(none->GetVertexIndexArray()->empty());
    ASSERT_EQ(none->GetTextureUVArray()->size(), 1u);
    EXPECT_EQ(none->GetTextureUVArray()->front(), ON_2dPoint(1, 0));
    EXPECT_THROW(BuildSliceRingMesh(*box, kWholeRange, 1, boxRing), std::invalid_argument);
}

// Around a box standing on the origin every slice's circle grows to the
// box's walls: 3600 points per ring, counter-clockwise from +x with u = j /
// 3600, all inside the wall and the nearest ones on it. A section of two
// outlines gives no ring.
TEST(BuildSliceExpansionMesh, GrowsEachSliceToItsOutline)
{
    const auto box = Box(ON_3dPoint(-5, -4, -1), ON_3dPoint(5, 4, 1));
    const auto mesh = BuildSliceExpansionMesh(*box, kWholeRange, 2);
    const auto& vertices = *mesh->GetVertexArray();
    ASSERT_EQ(vertices.size(), 2u * kSliceCirclePoints);
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 2u * kSliceCirclePoints);
    const auto& uv = *mesh->GetTextureUVArray();
    ASSERT_EQ(uv.size(), 2u * (kSliceCirclePoints + 1));
    EXPECT_EQ(uv[0], ON_2dPoint(0, 0));
    EXPECT_NEAR(uv[1].x, 1.0 / 3600, 1e-15);
    EXPECT_NEAR(uv[kSliceCirclePoints - 1].x, 3599.0 / 3600, 1e-12);
    EXPECT_EQ(uv[kSliceCirclePoints], ON_2dPoint(1, 0));
    EXPECT_EQ(uv.back(), ON_2dPoint(1, 1));
    size_t onWall = 0;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const ON_3dPoint& p = vertices[i];
        EXPECT_NEAR(p.z, i < kSliceCirclePoints ? -1 + 4e-12 : 1 - 4e-12, 1e-15);
        EXPECT_LE(std::fabs(p.x), 5 + 1e-9);
        EXPECT_LE(std::fabs(p.y), 4 + 1e-9);
        const double angle = std::atan2(p.y, p.x);
        const double expected = 2 * 3.141592653589793 * static_cast<double>(i % kSliceCirclePoints) / 3600;
        EXPECT_NEAR(std::remainder(angle - expected, 2 * 3.141592653589793), 0.0, 1e-9) << i;
        onWall += std::fabs(std::fabs(p.y) - 4) < 1e-9 || std::fabs(std::fabs(p.x) - 5) < 1e-9;
    }
    EXPECT_GT(onWall, 0u);
    EXPECT_NEAR(vertices[900].y, 4.0, 1e-9) << "the nearest point reaches the wall";

    const auto apart = BuildSliceExpansionMesh(*TwoBoxes(), kWholeRange, 3);
    EXPECT_TRUE(apart->GetVertexArray()->empty());
    EXPECT_TRUE(apart->GetVertexIndexArray()->empty());
}

// Both tubes around a box standing on the vertical axis face away from that
// axis: every triangle's normal (corner order) points outward, for the
// shrink shape's clockwise rings and for the expansion's counter-clockwise
// ones alike, so that the placed copy's normals light its outside.
TEST(SliceTubes, FaceAwayFromTheAxis)
{
    const auto box = Box(ON_3dPoint(-5, -4, -1), ON_3dPoint(5, 4, 1));
    const struct {
        const char* name;
        boost::intrusive_ptr<VyaMeshPrimitive> tube;
    } tubes[] = {{"hull", BuildSliceHullMesh(*box, kWholeRange, 3)},
                 {"expansion", BuildSliceExpansionMesh(*box, kWholeRange, 3)}};
    for (const auto& t : tubes) {
        const auto& v = *t.tube->GetVertexArray();
        const auto& triangles = *t.tube->GetVertexIndexArray();
        ASSERT_FALSE(triangles.empty()) << t.name;
        size_t inward = 0;
        for (const auto& tri : triangles) {
            const ON_3dVector n = ON_CrossProduct(v[tri[1]] - v[tri[0]], v[tri[2]] - v[tri[0]]);
            const ON_3dPoint c = (v[tri[0]] + v[tri[1]] + v[tri[2]]) / 3.0;
            inward += n.x * c.x + n.y * c.y < 0.0 ? 1 : 0;
        }
        EXPECT_EQ(inward, 0u) << t.name << " of " << triangles.size();
    }
}

// Far from the origin the slices still lie inside the box (2e-12 of its
// height is below the step between doubles there, and the first and last
// slice fell on the lowest and highest face), and each height lies where
// the box's own heights put it, within the rounding of where it lies (added
// up step by step, 99 roundings at 1e8 piled up to several steps between
// doubles).
TEST(CalcSliceHeights, FarFromTheOriginInsideTheBoxAndEvenlySpaced)
{
    for (const double d : {0.0, 1e5, 1e6, 1e8}) {
        SCOPED_TRACE(d);
        const ON_BoundingBox box(ON_3dPoint(0, 0, d - 0.25), ON_3dPoint(1, 1, d + 0.75));
        const std::vector<double> heights = CalcSliceHeights(box, kWholeRange, 100);
        ASSERT_EQ(heights.size(), 100u);
        EXPECT_GT(heights.front(), box.m_min.z);
        EXPECT_LT(heights.back(), box.m_max.z);
        const double rounding = 4 * std::numeric_limits<double>::epsilon() * (d + 1);
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], box.m_min.z + static_cast<double>(i) / 99.0, rounding + 4e-12) << i;
    }
}

// The shrink shape of a sphere moved far from the origin, or given with its
// triangles and their corners in another order, is the shape of the sphere
// moved: the same rings point for point (within the rounding of where they
// lie), stitched into the same triangles. A section's points nearer than the
// rings' finest detail (a slice just inside the box meets the sphere's
// lowest corners this close, and two triangles give one crossing twice),
// points on a straight side and diagonals of one length are rounding, not
// shape, and decided no more by it.
TEST(BuildSliceHullMesh, MovedOrReorderedMeshGivesTheSameShape)
{
    const auto sphere = [](double d, bool reordered) {
        boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
        const auto made = TestMeshes::MakeSphere(ON_3dPoint(0.3, -0.2, 0.1), 0.7, 2);
        auto points = *made->GetVertexArray();
        auto triangles = *made->GetVertexIndexArray();
        for (ON_3dPoint& p : points)
            p = ON_3dPoint(p.x + d, p.y - d, p.z + d);
        if (reordered) {
            std::reverse(triangles.begin(), triangles.end());
            for (auto& t : triangles)
                t = VyaMeshPrimitive::TriangleIndex(t[1], t[2], t[0]);
        }
        mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(points));
        mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(triangles));
        return mesh;
    };
    const auto model = BuildSliceHullMesh(*sphere(0, false), kWholeRange, 40);
    const auto& points = *model->GetVertexArray();
    ASSERT_GT(points.size(), 40u * 8);
    for (const auto& [d, reordered] : std::vector<std::pair<double, bool>>{{0, true}, {1e5, false}, {1e6, false}}) {
        SCOPED_TRACE(std::to_string(d) + (reordered ? ", reordered" : ""));
        const auto twin = BuildSliceHullMesh(*sphere(d, reordered), kWholeRange, 40);
        const auto& moved = *twin->GetVertexArray();
        ASSERT_EQ(moved.size(), points.size());
        const double tolerance = 1e-9 * 1.4 + 4 * std::numeric_limits<double>::epsilon() * (d + 1.4);
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_LE(moved[i].DistanceTo(points[i] + ON_3dVector(d, -d, d)), tolerance) << i;
        EXPECT_EQ(*twin->GetVertexIndexArray(), *model->GetVertexIndexArray());
    }
}

// The slices of a box scaled by s are the box's slices scaled: the first
// and last lie inside by the same part of the box's height (an inset of
// 2e-12 units whatever the size was 2e-9 of the height of a box 1e-3 high,
// and moved the corners of its shape's lowest and highest rings by that
// times the slope of the faces there).
TEST(CalcSliceHeights, ScaledBoxGivesTheScaledHeights)
{
    const ON_BoundingBox unit(ON_3dPoint(0, 0, -0.25), ON_3dPoint(1, 1, 0.75));
    const std::vector<double> reference = CalcSliceHeights(unit, kWholeRange, 7);
    for (const double s : {1e-3, 1e3}) {
        SCOPED_TRACE(s);
        const ON_BoundingBox box(unit.m_min * s, unit.m_max * s);
        const std::vector<double> heights = CalcSliceHeights(box, kWholeRange, 7);
        ASSERT_EQ(heights.size(), reference.size());
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i] / s, reference[i], 1e-15) << i;
    }
}

// A slice that meets a flat face within the rounding of where the model lies
// is a tie: a hair above a short box's top its section misses the box, a
// hair below it holds it. Such a slice cuts the solid under a face that
// faces up (over one that faces down), so that the shape does not depend on
// the rounding: here slice 33 of 100 lies on the short box's top (at z = 1
// of 3), and the tall box alone does not hold the centre, so the ring there
// is there or not by that tie alone.
TEST(BuildSliceHullMesh, ASliceOnAFlatFaceCutsTheSolidUnderItWhereverTheModelLies)
{
    const auto rings = [](double scale, double d) {
        const ON_3dVector shift(d, -d, d);
        boost::intrusive_ptr<VyaMeshPrimitive> both(new Vy::VyaMesh);
        const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> parts = {
            Box(ON_3dPoint(-3, -1, 0) * scale + shift, ON_3dPoint(-1, 1, 3) * scale + shift),
            Box(ON_3dPoint(1, -1, 0) * scale + shift, ON_3dPoint(3, 1, 1) * scale + shift)};
        VyaMeshPrimitive::Merge(both, parts, nullptr, nullptr, nullptr);
        const auto shape = BuildSliceHullMesh(*both, kWholeRange, 100);
        std::vector<double> heights;
        double last = HUGE_VAL;
        for (const ON_3dPoint& p : *shape->GetVertexArray())
            if (p.z != last) {
                last = p.z;
                heights.push_back((p.z - d) / scale);
            }
        return heights;
    };
    for (const auto& [scale, d] : std::vector<std::pair<double, double>>{
             {1, 0}, {1e-3, 0}, {1e3, 0}, {1, 1e5 + 0.3}, {1, 1e6 + 0.3}, {1, 1e8 + 0.3}, {0.1, 1e6}}) {
        SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(d));
        const std::vector<double> heights = rings(scale, d);
        EXPECT_EQ(heights.size(), 34u);
        if (!heights.empty()) {
            EXPECT_NEAR(heights.back(), 1.0, 1e-6);
        }
    }
}

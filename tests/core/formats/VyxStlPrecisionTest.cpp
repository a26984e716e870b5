// What single precision does to a mesh on its way into a binary STL file.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <omp.h>

#include <gtest/gtest.h>

#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/formats/VyxStlPrecision.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "tests/core/formats/StlTestFiles.h"

namespace Vy::Test {
namespace {

boost::intrusive_ptr<VyaMesh> Mesh(VyaMeshPrimitive::VertexArray vertices, VyaMeshPrimitive::TriangleIndexArray triangles)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(std::move(vertices)));
    mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
    return mesh;
}

TEST(RoundToStlPrecision, GivesWhatTheBinaryReaderReadsBackFromTheWrittenFile)
{
    // Far from the origin, single precision tells 1e7 and 1e7 + 0.3 not apart:
    // the second triangle collapses onto an edge, and vertices that differ in
    // double only weld. The unused vertex 6 is dropped.
    const double far = 1e7;
    const auto mesh = Mesh({{far, 0, 0}, {far + 4, 0, 0}, {far, 4, 0}, {far + 0.3, 0, 0}, {far + 4.2, 0, 0},
                            {-0.0, 0, 0}, {5, 5, 5}},
                           {{0, 1, 2}, {0, 3, 2}, {4, 1, 2}, {5, 0, 2}});
    const auto rounded = RoundToStlPrecision(*mesh);
    // The vertices in their order in the source, each merged one at the place
    // of its first.
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{far, 0, 0}, {far + 4, 0, 0}, {far, 4, 0}, {0, 0, 0}}),
              *rounded->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {0, 0, 2}, {1, 1, 2}, {3, 0, 2}}),
              *rounded->GetVertexIndexArray());

    // The same counts as the file read back.
    mesh->CreateNormalPerTriangle();
    TempDir dir;
    const auto path = dir.WidePath("far.stl");
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(
        path.c_str(), std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>{mesh}));
    std::vector<boost::intrusive_ptr<VyaMesh>> read;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), read));
    ASSERT_EQ(1u, read.size());
    // The same vertices, and the same corners triangle by triangle.
    const auto& vertices = *rounded->GetVertexArray();
    const auto& readVertices = *read[0]->GetVertexArray();
    ASSERT_EQ(vertices.size(), readVertices.size());
    EXPECT_TRUE(std::is_permutation(vertices.begin(), vertices.end(), readVertices.begin()));
    const auto& triangles = *rounded->GetVertexIndexArray();
    const auto& readTriangles = *read[0]->GetVertexIndexArray();
    ASSERT_EQ(triangles.size(), readTriangles.size());
    for (size_t t = 0; t < triangles.size(); ++t)
        for (size_t corner = 0; corner < 3; ++corner)
        {
            EXPECT_EQ(vertices[triangles[t][corner]], readVertices[readTriangles[t][corner]]) << t << " " << corner;
            for (size_t other = 0; other < 3; ++other)
                EXPECT_EQ(triangles[t][corner] == triangles[t][other],
                          readTriangles[t][corner] == readTriangles[t][other]);
        }
}

// A mesh given up is rounded to the same arrays; its triangle and vertex
// arrays are taken over where nothing else holds them (the merged and the
// unused vertices make the rounded ones move down in place), and copied
// where something does (the other holder keeps its own numbers and points).
TEST(RoundToStlPrecision, AMeshGivenUpLendsItsArraysWhereNothingElseHoldsThem)
{
    const double far = 1e7;
    const auto make = [far] {
        return Mesh({{far, 0, 0}, {far + 4, 0, 0}, {far, 4, 0}, {far + 0.3, 0, 0}, {far + 4.2, 0, 0}, {-0.0, 0, 0},
                     {5, 5, 5}},
                    {{0, 1, 2}, {0, 3, 2}, {4, 1, 2}, {5, 0, 2}});
    };
    const auto expected = RoundToStlPrecision(*make());
    {
        auto given = make();
        const VyaMeshPrimitive::TriangleIndexArray* array = given->GetVertexIndexArray().get();
        const VyaMeshPrimitive::VertexArray* points = given->GetVertexArray().get();
        const auto rounded = RoundToStlPrecision(std::move(given));
        EXPECT_FALSE(given);
        EXPECT_EQ(rounded->GetVertexIndexArray().get(), array);
        EXPECT_EQ(rounded->GetVertexArray().get(), points);
        EXPECT_EQ(*rounded->GetVertexArray(), *expected->GetVertexArray());
        EXPECT_EQ(*rounded->GetVertexIndexArray(), *expected->GetVertexIndexArray());
    }
    {
        auto given = make();
        const auto kept = given->GetVertexIndexArray();
        const auto keptPoints = given->GetVertexArray();
        const VyaMeshPrimitive::TriangleIndexArray before = *kept;
        const VyaMeshPrimitive::VertexArray pointsBefore = *keptPoints;
        const auto rounded = RoundToStlPrecision(std::move(given));
        EXPECT_FALSE(given);
        EXPECT_NE(rounded->GetVertexIndexArray(), kept);
        EXPECT_NE(rounded->GetVertexArray(), keptPoints);
        EXPECT_EQ(*kept, before);
        EXPECT_EQ(*keptPoints, pointsBefore);
        EXPECT_EQ(*rounded->GetVertexArray(), *expected->GetVertexArray());
        EXPECT_EQ(*rounded->GetVertexIndexArray(), *expected->GetVertexIndexArray());
    }
    boost::intrusive_ptr<VyaMesh> none;
    EXPECT_THROW(RoundToStlPrecision(std::move(none)), std::invalid_argument);
    auto broken = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1e39, 0}}, {{0, 1, 2}});
    EXPECT_THROW(RoundToStlPrecision(std::move(broken)), std::domain_error);
    EXPECT_FALSE(broken);
}

// The rounded mesh as a plain search makes it: the used vertices in source
// order, the first at each rounded position (-0 and +0 alike) numbered next
// and every later one there given its number.
boost::intrusive_ptr<VyaMesh> RoundedByPlainSearch(const VyaMesh& mesh)
{
    const auto& source = *mesh.GetVertexArray();
    const auto& triangles = *mesh.GetVertexIndexArray();
    std::vector<bool> used(source.size(), false);
    for (const auto& t : triangles)
        for (size_t corner = 0; corner < 3; ++corner)
            used[t[corner]] = true;
    std::map<std::tuple<float, float, float>, size_t> numbers;
    std::vector<size_t> numberOf(source.size(), 0);
    VyaMeshPrimitive::VertexArray vertices;
    for (size_t v = 0; v < source.size(); ++v)
    {
        if (!used[v])
            continue;
        const std::tuple<float, float, float> key(static_cast<float>(source[v].x), static_cast<float>(source[v].y),
                                                  static_cast<float>(source[v].z));
        const auto [at, added] = numbers.emplace(key, vertices.size());
        if (added)
            vertices.push_back(ON_3dPoint(std::get<0>(key), std::get<1>(key), std::get<2>(key)));
        numberOf[v] = at->second;
    }
    VyaMeshPrimitive::TriangleIndexArray renumbered = triangles;
    for (auto& t : renumbered)
        for (size_t corner = 0; corner < 3; ++corner)
            t[corner] = numberOf[t[corner]];
    return Mesh(std::move(vertices), std::move(renumbered));
}

// Meshes of many thousand vertices (so that every part of the work runs on
// several threads), made so that rounded positions meet in ways a faster
// search could get wrong: many doubles on one single-precision number far
// from the origin, -0 beside +0 and beside doubles too small for single
// precision, unused vertices at the positions of later used ones, the first
// vertex of a position far behind its others, every vertex on one position,
// and none merged at all. The result is the plain search's, and the same on
// one thread and on several, for a mesh lent and for one given up.
TEST(RoundToStlPrecision, MakesEachRoundedPositionOneVertexAsAPlainSearchDoes)
{
    constexpr size_t kVertices = 30000;
    constexpr size_t kTriangles = 40000;
    struct Case
    {
        std::string name;
        ON_3dPoint (*point)(size_t v, std::mt19937& random);
        bool (*used)(size_t v);
    };
    const std::vector<Case> cases = {
        {"many doubles on each number far out",
         [](size_t v, std::mt19937& random) {
             return ON_3dPoint(1e7 + 0.05 * double(random() % 400), double(v % 3), 1e7 - 0.01 * double(random() % 50));
         },
         [](size_t) { return true; }},
        {"signed zeros and vanishing doubles",
         [](size_t v, std::mt19937& random) {
             const double zeros[] = {0.0, -0.0, 1e-50, -1e-50, 1e-320};
             return ON_3dPoint(zeros[random() % 5], zeros[(v / 5) % 5], double(v % 7) - 3.0);
         },
         [](size_t) { return true; }},
        {"unused vertices before the used ones of their position",
         [](size_t v, std::mt19937&) { return ON_3dPoint(double(v % 997) * 0.125, double(v % 13), 0.5); },
         [](size_t v) { return v % 3 != 0 && v > 2000; }},
        {"the first of a position last but one",
         [](size_t v, std::mt19937&) {
             return v + 2 == kVertices || v % 2 == 0 ? ON_3dPoint(-4.25, 1e-3, 7.0)
                                                     : ON_3dPoint(double(v) * 1e-3, -double(v), 1.0 / (1.0 + double(v)));
         },
         [](size_t v) { return v % 2 == 1 || v + 2 == kVertices || v > kVertices / 2; }},
        {"all on one position", [](size_t, std::mt19937&) { return ON_3dPoint(1e-3, 1e-3, 1e-3); },
         [](size_t) { return true; }},
        {"none merged, denormal singles among them",
         [](size_t v, std::mt19937&) { return ON_3dPoint(double(v) * 1e-40, double(v % 101), -double(v / 101)); },
         [](size_t) { return true; }},
    };
    const int threads = omp_get_max_threads();
    for (const Case& c : cases)
    {
        std::mt19937 random(7);
        VyaMeshPrimitive::VertexArray vertices;
        std::vector<size_t> usedOnes;
        for (size_t v = 0; v < kVertices; ++v)
        {
            vertices.push_back(c.point(v, random));
            if (c.used(v))
                usedOnes.push_back(v);
        }
        VyaMeshPrimitive::TriangleIndexArray triangles;
        for (size_t t = 0; t < kTriangles; ++t)
            triangles.push_back({usedOnes[t % usedOnes.size()], usedOnes[random() % usedOnes.size()],
                                 usedOnes[random() % usedOnes.size()]});
        // Every used vertex in at least one triangle.
        ASSERT_LE(usedOnes.size(), kTriangles) << c.name;
        const auto mesh = Mesh(vertices, triangles);
        const auto expected = RoundedByPlainSearch(*mesh);
        for (int team : {1, std::max(4, threads)})
        {
            omp_set_num_threads(team);
            const auto lent = RoundToStlPrecision(*mesh);
            auto given = Mesh(vertices, triangles);
            const auto taken = RoundToStlPrecision(std::move(given));
            omp_set_num_threads(threads);
            EXPECT_EQ(*expected->GetVertexArray(), *lent->GetVertexArray()) << c.name << ", " << team << " threads";
            EXPECT_EQ(*expected->GetVertexIndexArray(), *lent->GetVertexIndexArray()) << c.name << ", " << team;
            EXPECT_EQ(*expected->GetVertexArray(), *taken->GetVertexArray()) << c.name << ", " << team;
            EXPECT_EQ(*expected->GetVertexIndexArray(), *taken->GetVertexIndexArray()) << c.name << ", " << team;
        }
    }
}

// Positions whose hashes agree in all 64 bits: the binary reader's (over the
// order keys of the three coordinates) and the rounding's (over their
// single-precision bits). Each pair meets in one slot of its table with the
// same stored hash, so only the positions themselves tell the two apart; the
// reader's pairs were found by a cycle search over its hash, the rounding's
// by inverting its mixing steps. Both welds keep every pair as two vertices.
TEST(RoundToStlPrecision, PositionsWhoseHashesCollideStayTwoVerticesHereAndInTheReader)
{
    struct Pair
    {
        const char* hash;
        Float3 a, b;
    };
    const Pair pairs[] = {
        {"reader", {0x1.f3e91p+0f, 0x1.a87aep+1f, 0x1.79302p+2f}, {0x1.36056p+0f, 0x1.36a1ap+1f, 0x1.cc155p+2f}},
        {"reader", {0x1.00566p+0f, 0x1.583bfp+1f, 0x1.1e4b48p+2f}, {0x1.ad4eap+0f, 0x1.7030f8p+1f, 0x1.6222dp+2f}},
        {"rounding", {-0x1p+5f, 0x1.86p+5f, 0x1.6p+4f}, {0x1.50d8aap-6f, -0x1.c56af6p-2f, 0x1.5p+4f}},
        {"rounding", {-0x1.18p+2f, 0x1.67p+5f, -0x1.4p+1f}, {-0x1.d0e99cp+4f, -0x1.8cfadp-6f, -0x1.8cp+5f}},
        {"rounding", {0x1.84p+4f, -0x1.a8p+1f, -0x1.08p+5f}, {-0x1.aaca96p+5f, -0x1.51a496p+2f, -0x1.72p+5f}},
        {"rounding", {-0x1.82p+3f, -0x1.ap+4f, 0x1.2p+2f}, {0x1.d641fp+2f, -0x1.9c0c0ap+0f, -0x1.08p+4f}},
    };
    const auto point = [](const Float3& f) { return ON_3dPoint(f[0], f[1], f[2]); };
    TempDir dir;
    for (const Pair& pair : pairs)
    {
        SCOPED_TRACE(::testing::Message() << pair.hash << " " << point(pair.a).x << " " << point(pair.b).x);
        const std::array<Float3, 4> corners = {pair.a, pair.b, Float3{0, 0, 0}, Float3{1, 1, 1}};
        const VyaMeshPrimitive::TriangleIndexArray triangles = {{0, 1, 2}, {1, 0, 3}};
        VyaMeshPrimitive::VertexArray points;
        for (const Float3& c : corners)
            points.push_back(point(c));

        const auto rounded = RoundToStlPrecision(*Mesh(points, triangles));
        EXPECT_EQ(points, *rounded->GetVertexArray());
        EXPECT_EQ(triangles, *rounded->GetVertexIndexArray());

        const auto path = dir.Write("pair.stl", BinaryStl({{{0, 0, 1}, {corners[0], corners[1], corners[2]}, 0},
                                                           {{0, 0, 1}, {corners[1], corners[0], corners[3]}, 0}}));
        std::vector<boost::intrusive_ptr<VyaMesh>> read;
        ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), read));
        ASSERT_EQ(1u, read.size());
        const auto& vertices = *read[0]->GetVertexArray();
        ASSERT_EQ(4u, vertices.size());
        const auto& readTriangles = *read[0]->GetVertexIndexArray();
        ASSERT_EQ(2u, readTriangles.size());
        for (size_t t = 0; t < 2; ++t)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(points[triangles[t][k]], vertices[readTriangles[t][k]]) << t << " " << k;
    }
}

TEST(RoundToStlPrecision, RefusesWhatSinglePrecisionCannotHold)
{
    for (double value : {1e39, -1e39, std::numeric_limits<double>::infinity(), std::nan("")})
    {
        const auto mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, value, 0}}, {{0, 1, 2}});
        EXPECT_THROW(RoundToStlPrecision(*mesh), std::domain_error) << value;
    }
    EXPECT_THROW(RoundToStlPrecision(*Mesh({{0, 0, 0}}, {{0, 1, 0}})), std::out_of_range);
    EXPECT_TRUE(RoundToStlPrecision(*Mesh({}, {}))->GetVertexIndexArray()->empty());
}

TEST(StlCoordinateSpacing, IsTheGapOfSinglePrecisionAtTheLargestMagnitude)
{
    struct Case
    {
        ON_BoundingBox box;
        double spacing;
    };
    const std::vector<Case> cases = {
        {ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), std::ldexp(1.0, -23)},
        {ON_BoundingBox(ON_3dPoint(-10, 0, 0), ON_3dPoint(1, 1, 1)), std::ldexp(1.0, -20)},
        {ON_BoundingBox(ON_3dPoint(1e7, 1e7, 1e7), ON_3dPoint(1e7 + 10, 1e7 + 10, 1e7 + 10)), 1.0},
        {ON_BoundingBox(ON_3dPoint(1e6, 1e6, 1e6), ON_3dPoint(1e6 + 10, 1e6 + 10, 1e6 + 10)), 0.0625},
        // Just above a power of two the next one's gap counts.
        {ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 16777216.5)), 2.0},
        {ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1e-310, 1e-310, 1e-310)),
         double(std::numeric_limits<float>::denorm_min())},
        {ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1e39)), std::numeric_limits<double>::infinity()},
        {ON_BoundingBox(), std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.spacing, StlCoordinateSpacing(c.box)) << c.box.m_max.z;
    const float largest = std::numeric_limits<float>::max();
    EXPECT_EQ(double(largest) - double(std::nextafter(largest, 0.0f)),
              StlCoordinateSpacing(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(largest, 0, 0))));
}

} // namespace
} // namespace Vy::Test

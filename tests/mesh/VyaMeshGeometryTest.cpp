// Normals, measures and transforms of meshes.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "tests/mesh/MeshFixtures.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

ON_3dVector UnitFaceNormal(const VyaMeshPrimitive& mesh, size_t t)
{
    const auto& v = *mesh.GetVertexArray();
    const TI& tri = (*mesh.GetVertexIndexArray())[t];
    ON_3dVector n = ON_CrossProduct(v[tri[1]] - v[tri[0]], v[tri[2]] - v[tri[0]]);
    n.Unitize();
    return n;
}

TEST(MeshGeometry, QueriesWithoutTrianglesAnswerNeutrally)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    mesh->SetVertexIndexArray(nullptr);
    EXPECT_TRUE(mesh->CreateNormalPerTriangle());
    EXPECT_TRUE(mesh->CreateNormalPerVertex());
    EXPECT_FALSE(mesh->GetNormalArray());
    EXPECT_EQ(mesh->GetTriangleArea(0), -1.0);
    EXPECT_EQ(mesh->CalcVolume(ON_3dPoint(0, 0, 0)), 0.0);
    ON_BoundingBox box;
    box.Set(ON_3dPoint(7, 7, 7), false);
    EXPECT_FALSE(mesh->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(7, 7, 7));
    std::vector<VyaMeshPrimitive::FreeEdge> edges;
    mesh->GetFreeEdges(edges);
    EXPECT_TRUE(edges.empty());
}

TEST(MeshGeometry, EmptyIndexArrayGivesEmptyNormalsOfTheRightAlternative)
{
    auto mesh = MakeMesh({{0, 0, 0}}, {});
    mesh->CreateNormalPerTriangle();
    EXPECT_TRUE(mesh->GetNormalArray()->empty());
    EXPECT_FALSE(mesh->IsNormalPerVertex());
    mesh->CreateNormalPerVertex();
    EXPECT_TRUE(mesh->GetNormalArray()->empty());
    EXPECT_TRUE(mesh->IsNormalPerVertex());
}

TEST(MeshGeometry, TriangleAreaAndBoundingBoxUseOnlyTriangles)
{
    auto mesh = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {100, 100, 100}}, {{0, 1, 2}});
    EXPECT_DOUBLE_EQ(mesh->GetTriangleArea(0), 3.0);
    EXPECT_EQ(mesh->GetTriangleArea(1), -1.0);
    ON_BoundingBox box;
    ASSERT_TRUE(mesh->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(2, 3, 0));
}

// The bounding box of a large mesh is the one of its corners taken one by
// one, as ON_BoundingBox::Set grows a box (the first corner sets it, unless
// it has no position: then the caller's box, when valid, is grown): corners
// without position are passed over, and among equal bounds (+0 and -0) the
// first in corner order is kept, on one thread and on several.
TEST(MeshGeometry, BoundingBoxOfManyTrianglesIsTheOneOfTheCornersInOrder)
{
    const auto cornerByCorner = [](const VyaMeshPrimitive& mesh, ON_BoundingBox box) {
        const auto& v = *mesh.GetVertexArray();
        const auto& t = *mesh.GetVertexIndexArray();
        box.Set(v[t.front()[0]], false);
        for (const TI& tri : t)
            for (int c = 0; c < 3; ++c)
                box.Set(v[tri[c]], true);
        return box;
    };
    const int saved = omp_get_max_threads();
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-1.0, 1.0);
    std::vector<ON_3dPoint> points;
    for (int k = 0; k < 60000; ++k)
        points.emplace_back(place(random), place(random), place(random));
    // Equal bounds of both signs far apart in corner order, and corners
    // without position among the others.
    for (size_t k : {size_t(5), size_t(30000), size_t(59990)})
        points[k] = ON_3dPoint(k == 30000 ? 0.0 : -0.0, -2.0, k == 5 ? 0.0 : -0.0);
    points.emplace_back(nan, 0.0, 0.0);
    points.emplace_back(0.0, inf, 0.0);
    const size_t unplaced = points.size() - 2;
    std::vector<TI> triangles;
    for (size_t k = 0; k + 2 < 60000; k += 3)
        triangles.emplace_back(k, k + 1, k + 2);
    for (size_t k = 0; k < 500; ++k)
        triangles.emplace_back(unplaced + k % 2, 7 * k, 11 * k + 1);
    struct Case
    {
        const char* name;
        bool firstUnplaced;
        bool callerBox;
        bool allNegativeZero;
    };
    const Case cases[] = {{"placed first corner", false, false, false},
                          {"unplaced first corner, no box given", true, false, false},
                          {"unplaced first corner, a box given", true, true, false},
                          {"zero bounds of both signs", false, false, true}};
    for (const Case& c : cases) {
        std::vector<ON_3dPoint> p = points;
        std::vector<TI> t = triangles;
        if (c.firstUnplaced)
            t.insert(t.begin(), TI(unplaced, 1, 2));
        if (c.allNegativeZero)
            for (size_t k = 0; k < unplaced; ++k)
                p[k].x = k < 3 * 16384 ? (k == 10 ? 0.0 : 0.5) : -0.0;   // the +0 comes first
        const auto mesh = MakeMesh(p, t);
        ON_BoundingBox given;
        if (c.callerBox)
            given = ON_BoundingBox(ON_3dPoint(-5, 0.25, 0.5), ON_3dPoint(-4, 0.5, 9));
        const ON_BoundingBox expected = cornerByCorner(*mesh, given);
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            ON_BoundingBox box = given;
            ASSERT_TRUE(mesh->CalcBoundingBox(box)) << c.name;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(expected.m_min[k], box.m_min[k]) << c.name << ", " << threads << " threads";
                EXPECT_EQ(expected.m_max[k], box.m_max[k]) << c.name << ", " << threads << " threads";
                EXPECT_EQ(std::signbit(expected.m_min[k]), std::signbit(box.m_min[k]))
                    << c.name << ", " << threads << " threads";
                EXPECT_EQ(std::signbit(expected.m_max[k]), std::signbit(box.m_max[k]))
                    << c.name << ", " << threads << " threads";
            }
        }
    }
    omp_set_num_threads(saved);
}

TEST(MeshGeometry, FreeEdgesCancelOnlyOppositeDirections)
{
    using Edges = std::vector<VyaMeshPrimitive::FreeEdge>;
    struct Case
    {
        const char* name;
        std::vector<TI> triangles;
        Edges expected;
    };
    const Case cases[] = {
        {"single triangle", {{2, 0, 1}}, {{0, 1}, {1, 2}, {2, 0}}},
        {"opposite directions cancel", {{0, 1, 2}, {2, 1, 3}}, {{0, 1}, {1, 3}, {2, 0}, {3, 2}}},
        {"same direction stays once", {{0, 1, 2}, {1, 2, 3}}, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 1}}},
        {"closed cube", *MakeUnitCube()->GetVertexIndexArray(), {}},
    };
    for (const Case& c : cases)
    {
        auto mesh = MakeMesh(std::vector<ON_3dPoint>(8), c.triangles);
        Edges edges{{99, 98}};
        mesh->GetFreeEdges(edges);
        Edges expected{{99, 98}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(edges, expected) << c.name;
    }
}

TEST(MeshGeometry, ClosedCubeVolumeIsOneFromAnyReferenceAndFlipsWithReversal)
{
    auto cube = MakeUnitCube();
    for (const ON_3dPoint& q : {ON_3dPoint(0, 0, 0), ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(-7, 3, 11)})
        EXPECT_NEAR(cube->CalcVolume(q), 1.0, 1e-12);
    cube->ReverseFaces(false);
    EXPECT_NEAR(cube->CalcVolume(ON_3dPoint(2, 2, 2)), -1.0, 1e-12);
}

TEST(MeshGeometry, NormalPerTriangleIsTheUnitFaceNormal)
{
    auto cube = MakeUnitCube();
    cube->GetModifiableVertexIndexArray()->push_back({0, 0, 1}); // degenerate
    ASSERT_TRUE(cube->CreateNormalPerTriangle());
    const auto& normals = *cube->GetNormalArray();
    const auto& indices = PerTriangleList(*cube->GetNormalIndexArray());
    ASSERT_EQ(normals.size(), 13u);
    for (size_t t = 0; t < 12; ++t)
    {
        EXPECT_EQ(indices[t], t);
        ExpectNear(normals[t], UnitFaceNormal(*cube, t));
    }
    ExpectNear(normals[12], ON_3dVector(0, 0, 0));
}

TEST(MeshGeometry, NormalPerVertexWithZeroCreaseKeepsCubeFacesFlat)
{
    auto cube = MakeUnitCube();
    ASSERT_TRUE(cube->CreateNormalPerVertex());
    const auto& normals = *cube->GetNormalArray();
    const auto& corners = PerCornerList(*cube->GetNormalIndexArray());
    EXPECT_EQ(normals.size(), 24u);
    for (size_t t = 0; t < 12; ++t)
        for (int c = 0; c < 3; ++c)
            ExpectNear(normals.at(corners[t][c]), UnitFaceNormal(*cube, t));
}

TEST(MeshGeometry, NormalPerVertexWithNegativeCreaseSmoothsEachVertexWhole)
{
    auto cube = MakeUnitCube();
    cube->SetCreaseAngle(-1.0);
    ASSERT_TRUE(cube->CreateNormalPerVertex());
    const auto& normals = *cube->GetNormalArray();
    const auto& corners = PerCornerList(*cube->GetNormalIndexArray());
    ASSERT_EQ(normals.size(), 8u);
    const auto& vertices = *cube->GetVertexArray();
    const auto& triangles = *cube->GetVertexIndexArray();
    for (size_t t = 0; t < 12; ++t)
        for (int c = 0; c < 3; ++c)
        {
            // Area-weighted sum of the faces around the vertex.
            ON_3dVector sum(0, 0, 0);
            for (const TI& other : triangles)
                for (int k = 0; k < 3; ++k)
                    if (other[k] == triangles[t][c])
                        sum = sum + ON_CrossProduct(vertices[other[1]] - vertices[other[0]],
                                                    vertices[other[2]] - vertices[other[1]]);
            sum.Unitize();
            ExpectNear(normals.at(corners[t][c]), sum);
        }
}

TEST(MeshGeometry, NormalPerVertexDoesNotDependOnTheThreadCount)
{
    auto run = [](int threads) {
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto cube = MakeUnitCube();
        cube->SetCreaseAngle(0.3);
        cube->CreateNormalPerVertex();
        omp_set_num_threads(saved);
        return std::make_pair(*cube->GetNormalArray(), PerCornerList(*cube->GetNormalIndexArray()));
    };
    EXPECT_EQ(run(1), run(4));
}

TEST(MeshGeometry, NormalPerVertexGivesBothCornersOfARepeatedVertexANormal)
{
    // Triangle 1 uses vertex 0 twice; each of its corners must get a normal
    // of its own vertex, not be left at index 0 by accident.
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 0}, {0, 0, 1}});
    ASSERT_TRUE(mesh->CreateNormalPerVertex());
    const auto& corners = PerCornerList(*mesh->GetNormalIndexArray());
    const auto& normals = *mesh->GetNormalArray();
    EXPECT_NE(corners[1][0], corners[1][1]);
    EXPECT_NE(corners[1][1], corners[0][0]); // vertex 1's group is not vertex 0's
    for (const TI& t : corners)
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(t[c], normals.size());
}

// Per-vertex normals computed the plain way, triangle against triangle:
// around each vertex, in triangle order, the first triangle not yet grouped
// takes every later one whose unit normal has a dot product above
// cos(crease) - 1e-12 with its own (every one when the crease angle is
// negative); a group's normal is the unit sum of its triangles' cross
// products; normals are numbered vertex by vertex.
std::pair<std::vector<ON_3dVector>, std::vector<TI>> PlainNormalsPerVertex(const VyaMeshPrimitive& mesh)
{
    const auto& points = *mesh.GetVertexArray();
    const auto& triangles = *mesh.GetVertexIndexArray();
    const double threshold = std::cos(mesh.GetCreaseAngle()) - 1e-12;
    const auto raw = [&](size_t t) {
        const TI& tri = triangles[t];
        return ON_CrossProduct(points[tri[1]] - points[tri[0]], points[tri[2]] - points[tri[1]]);
    };
    const auto unit = [&](size_t t) {
        ON_3dVector n = raw(t);
        n.Unitize();
        return n;
    };
    std::vector<ON_3dVector> normals;
    std::vector<TI> corners(triangles.size());
    for (size_t v = 0; v < points.size(); ++v)
    {
        std::vector<std::pair<size_t, int>> around;
        for (size_t t = 0; t < triangles.size(); ++t)
            for (int c = 0; c < 3; ++c)
                if (triangles[t][c] == v)
                    around.emplace_back(t, c);
        std::vector<bool> grouped(around.size(), false);
        for (size_t first = 0; first < around.size(); ++first)
        {
            if (grouped[first])
                continue;
            ON_3dVector sum(0, 0, 0);
            for (size_t i = first; i < around.size(); ++i)
                if (i == first || (!grouped[i] && (mesh.GetCreaseAngle() < 0.0 ||
                                                   ON_DotProduct(unit(around[first].first), unit(around[i].first)) >
                                                       threshold)))
                {
                    grouped[i] = true;
                    sum = sum + raw(around[i].first);
                    corners[around[i].first][around[i].second] = normals.size();
                }
            sum.Unitize();
            normals.push_back(sum);
        }
    }
    return {normals, corners};
}

TEST(MeshGeometry, NormalPerVertexGroupsAsComparingEveryTriangleWithEveryOther)
{
    std::mt19937 random(7);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    std::vector<std::pair<const char*, boost::intrusive_ptr<VyaMesh>>> meshes;
    meshes.emplace_back("cube, corners shared", MakeUnitCube());
    {
        // The same cube with every triangle on corners of its own.
        std::vector<ON_3dPoint> points;
        std::vector<TI> triangles;
        const auto cube = MakeUnitCube();
        for (const TI& t : *cube->GetVertexIndexArray())
        {
            for (int c = 0; c < 3; ++c)
                points.push_back((*cube->GetVertexArray())[t[c]]);
            triangles.push_back({points.size() - 3, points.size() - 2, points.size() - 1});
        }
        meshes.emplace_back("cube, corners split", MakeMesh(points, triangles));
    }
    {
        // A fan whose rim winds round the hub several times: the normals
        // around the hub lie close together.
        std::vector<ON_3dPoint> points{{0, 0, 0}};
        std::vector<TI> triangles;
        for (size_t i = 0; i <= 300; ++i)
            points.emplace_back(std::cos(0.07 * double(i)), std::sin(0.07 * double(i)), 0.003 * double(i % 7));
        for (size_t i = 1; i <= 300; ++i)
            triangles.push_back({0, i, i + 1});
        meshes.emplace_back("winding fan", MakeMesh(points, triangles));
    }
    {
        // Coplanar runs, a fold, triangles without area and triangles that
        // use the hub at two and three corners.
        std::vector<ON_3dPoint> points{{0, 0, 0}};
        std::vector<TI> triangles;
        for (size_t i = 0; i <= 40; ++i)
            points.emplace_back(std::cos(0.15 * double(i)), std::sin(0.15 * double(i)), i < 20 ? 0.0 : 0.4);
        for (size_t i = 1; i <= 40; ++i)
            triangles.push_back({0, i, i + 1});
        for (size_t i = 1; i <= 5; ++i)
            triangles.insert(triangles.end(), {{0, 0, i}, {i, 0, 0}, {0, 0, 0}, {0, i, i}});
        meshes.emplace_back("folded fan", MakeMesh(points, triangles));
    }
    {
        // Triangles on a dozen random points: many facing every way round
        // each vertex, some without area.
        std::vector<ON_3dPoint> points;
        for (int i = 0; i < 12; ++i)
            points.emplace_back(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        std::vector<TI> triangles;
        for (int i = 0; i < 300; ++i)
        {
            const auto corner = [&] { return static_cast<size_t>(random() % 12); };
            triangles.push_back({corner(), corner(), corner()});
        }
        meshes.emplace_back("random triangles", MakeMesh(points, triangles));
    }
    {
        // Two triangles round the hub whose normals are joined by the
        // crease test at angle 0 by a rounding, although they lie further
        // apart than its limit; sixteen others facing away.
        const double low = -1e-12;
        const double high = 1.4141980512266114e-06;
        std::vector<ON_3dPoint> points{{0, 0, 0}, {0, 1, 0}, {-low, 0, 1}, {0, 1, 0}, {-high, 0, 1}};
        std::vector<TI> triangles{{0, 1, 2}, {0, 3, 4}};
        for (int i = 0; i < 16; ++i)
        {
            points.insert(points.end(), {{0, 1, 0}, {0, 0, -1}});
            triangles.push_back({0, points.size() - 2, points.size() - 1});
        }
        meshes.emplace_back("normals at the crease limit", MakeMesh(points, triangles));
    }
    for (auto& [name, mesh] : meshes)
        for (double crease : {0.0, 0.01, 0.3, 1.2, 1.6, 2.5, -1.0})
        {
            mesh->SetCreaseAngle(crease);
            ASSERT_TRUE(mesh->CreateNormalPerVertex());
            const auto [normals, corners] = PlainNormalsPerVertex(*mesh);
            EXPECT_TRUE(*mesh->GetNormalArray() == normals) << name << ", crease angle " << crease;
            EXPECT_TRUE(PerCornerList(*mesh->GetNormalIndexArray()) == corners) << name << ", crease angle " << crease;
        }
}

TEST(MeshGeometry, TransformMovesSharedArraysOnceAndNormalsByInverseTranspose)
{
    auto a = MakeUnitCube();
    a->CreateNormalPerTriangle();
    auto b = MakeMesh({}, {{0, 1, 2}});
    b->SetVertexArray(a->GetModifiableVertexArray());
    b->SetNormalArray(a->GetModifiableNormalArray());

    ON_Xform scale;
    scale.Scale(2.0, 1.0, 1.0);
    std::set<void*> done;
    ASSERT_TRUE(a->Transform(scale, done));
    ASSERT_TRUE(b->Transform(scale, done));
    EXPECT_EQ((*a->GetVertexArray())[6], ON_3dPoint(2, 1, 1));
    // Face normals stay unit and perpendicular to the stretched faces.
    for (const ON_3dVector& n : *a->GetNormalArray())
        EXPECT_NEAR(n.Length(), 1.0, 1e-12);

    auto c = MakeUnitCube();
    c->CreateNormalPerTriangle();
    const auto before = *c->GetVertexArray();
    const auto normalsBefore = *c->GetNormalArray();
    std::set<void*> fresh;
    EXPECT_FALSE(c->Transform(ON_Xform::ZeroTransformation, fresh));
    EXPECT_EQ(*c->GetVertexArray(), before);
    EXPECT_EQ(*c->GetNormalArray(), normalsBefore);
}

TEST(MeshGeometry, MirroringTransformKeepsAClosedMeshFacingOut)
{
    // Two cubes sharing one triangle list and one vertex array, and a third
    // with its own triangles over the same vertices: every triangle list is
    // turned once, so all three stay closed solids facing out.
    auto a = MakeUnitCube();
    a->CreateNormalPerTriangle();
    auto b = MakeUnitCube();
    b->SetVertexArray(a->GetModifiableVertexArray());
    b->SetVertexIndexArray(a->GetModifiableVertexIndexArray());
    auto c = MakeUnitCube();
    c->SetVertexArray(a->GetModifiableVertexArray());

    struct Case
    {
        const char* name;
        double sx, sy, sz;
    };
    for (const Case& k : {Case{"mirror in x", -1, 1, 1}, Case{"mirror in x and y", -1, -2, 1},
                          Case{"mirror in all three", -1, -1, -3}, Case{"stretch", 2, 1, 1}})
    {
        SCOPED_TRACE(k.name);
        ON_Xform xform;
        xform.Scale(k.sx, k.sy, k.sz);
        const double volume = std::fabs(k.sx * k.sy * k.sz);
        std::set<void*> done;
        ASSERT_TRUE(a->Transform(xform, done));
        ASSERT_TRUE(b->Transform(xform, done));
        ASSERT_TRUE(c->Transform(xform, done));
        const ON_3dPoint inside = (*a->GetVertexArray())[0];
        EXPECT_NEAR(a->CalcVolume(inside), volume, 1e-12);
        EXPECT_NEAR(c->CalcVolume(inside), volume, 1e-12);
        // The normals, moved by the inverse transpose, agree with the winding.
        const auto& normals = *a->GetNormalArray();
        for (size_t t = 0; t < 12; ++t)
            EXPECT_GT(ON_DotProduct(normals[t], UnitFaceNormal(*a, t)), 0.999) << t;
        // Undo, so that each case starts from the unit cube.
        ON_Xform back;
        back.Scale(1.0 / k.sx, 1.0 / k.sy, 1.0 / k.sz);
        std::set<void*> undo;
        a->Transform(back, undo);
        b->Transform(back, undo);
        c->Transform(back, undo);
    }
}

TEST(MeshGeometry, ScaleMovesVerticesAboutTheOrigin)
{
    auto cube = MakeUnitCube();
    EXPECT_TRUE(cube->Scale(3.0));
    EXPECT_EQ((*cube->GetVertexArray())[6], ON_3dPoint(3, 3, 3));
    boost::intrusive_ptr<VyaMesh> empty(new VyaMesh);
    EXPECT_TRUE(empty->Scale(3.0));
}

TEST(MeshGeometry, TransformsAndScalesThatAreNotFiniteMoveNothing)
{
    // A transform holding a NaN or an infinity made every vertex NaN (its
    // inverse for the normals was "found" from NaN pivots) and answered
    // true; so did a scale by such a factor. Both now refuse and leave the
    // mesh as it was, with normals or without.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        for (const bool withNormals : {false, true}) {
            SCOPED_TRACE(std::to_string(bad) + (withNormals ? " with normals" : ""));
            auto cube = MakeUnitCube();
            if (withNormals)
                cube->CreateNormalPerTriangle();
            const auto vertices = *cube->GetVertexArray();
            const auto triangles = *cube->GetVertexIndexArray();
            for (const int row : {0, 3}) {
                ON_Xform xform(1.0);
                xform.m_xform[row][row == 3 ? 3 : 1] = bad;
                std::set<void*> done;
                EXPECT_FALSE(cube->Transform(xform, done)) << "row " << row;
                EXPECT_EQ(*cube->GetVertexArray(), vertices);
                EXPECT_EQ(*cube->GetVertexIndexArray(), triangles);
            }
            EXPECT_FALSE(cube->Scale(bad));
            EXPECT_EQ(*cube->GetVertexArray(), vertices);
        }
    }
}

TEST(MeshGeometry, TriangleWithACornerThatIsNotFiniteHasNoArea)
{
    // The length of a NaN cross product read 0 when the NaN stood first (and
    // NaN otherwise): such a triangle was counted as having no area.
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<ON_3dPoint> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            points[1][axis] = bad;
            const auto mesh = MakeMesh(points, {{0, 1, 2}});
            EXPECT_TRUE(std::isnan(mesh->GetTriangleArea(0))) << bad << " on axis " << axis;
        }
    }
}

TEST(MeshGeometry, MirroringTransformKeepsEveryCornerWithItsOwnDataWhereMeshesShareSomeArrays)
{
    // Two meshes over one vertex array, transformed with one set, that share
    // some of their per-corner lists and not others. Whichever list is
    // shared, each corner must still read the normal, colour and texture
    // coordinate it read before: each list is turned exactly once.
    using Corners = std::vector<std::array<size_t, 4>>; // vertex, normal, colour, texture index per corner
    const auto cornersOf = [](const VyaMeshPrimitive& mesh) {
        Corners corners;
        const auto& triangles = *mesh.GetVertexIndexArray();
        const auto& normals = PerCornerList(*mesh.GetNormalIndexArray());
        const auto& colours = PerCornerList(*mesh.GetColorIndexArray());
        const auto& texture = *mesh.GetTextureUVIndexArray();
        for (size_t t = 0; t < triangles.size(); ++t)
        {
            // The corners of a triangle as a set: their turn is the winding's.
            Corners triangle;
            for (int k = 0; k < 3; ++k)
                triangle.push_back({triangles[t][k], normals[t][k], colours[t][k], texture[t][k]});
            std::sort(triangle.begin(), triangle.end());
            corners.insert(corners.end(), triangle.begin(), triangle.end());
        }
        return corners;
    };
    struct Case
    {
        const char* name;
        bool triangles, normals, colours, texture; // shared by the two meshes
    };
    for (const Case& k : {Case{"triangles shared, the rest own", true, false, false, false},
                          Case{"normal list shared, the rest own", false, true, false, false},
                          Case{"colour and texture lists shared", false, false, true, true},
                          Case{"all shared", true, true, true, true}})
    {
        SCOPED_TRACE(k.name);
        auto a = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 3, 1}});
        a->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(6, ON_3dVector(0, 0, 1)));
        a->SetNormalIndexArray(PerCorner({{10, 11, 12}, {13, 14, 15}}));
        a->SetColorIndexArray(PerCorner({{20, 21, 22}, {23, 24, 25}}));
        a->SetTextureUVIndexArray(
            std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(std::vector<TI>{{30, 31, 32}, {33, 34, 35}}));
        auto b = MakeMesh({}, {});
        b->SetVertexArray(a->GetModifiableVertexArray());
        b->SetNormalArray(a->GetModifiableNormalArray());
        const auto own = [](const auto& list) { return std::make_shared<std::decay_t<decltype(*list)>>(*list); };
        b->SetVertexIndexArray(k.triangles ? a->GetModifiableVertexIndexArray() : own(a->GetVertexIndexArray()));
        b->SetNormalIndexArray(k.normals ? a->GetModifiableNormalIndexArray() : own(a->GetNormalIndexArray()));
        b->SetColorIndexArray(k.colours ? a->GetModifiableColorIndexArray() : own(a->GetColorIndexArray()));
        b->SetTextureUVIndexArray(k.texture ? a->GetModifiableTextureUVIndexArray()
                                            : own(a->GetTextureUVIndexArray()));
        const Corners before = cornersOf(*a);
        ASSERT_EQ(cornersOf(*b), before);

        ON_Xform mirror;
        mirror.Scale(-1.0, 1.0, 1.0);
        std::set<void*> done;
        ASSERT_TRUE(a->Transform(mirror, done));
        ASSERT_TRUE(b->Transform(mirror, done));
        EXPECT_EQ(cornersOf(*a), before);
        EXPECT_EQ(cornersOf(*b), before);
        // Both wound the other way round, so the mirrored solid faces out.
        for (const auto* mesh : {a.get(), b.get()})
            EXPECT_EQ((*mesh->GetVertexIndexArray())[0], TI(0, 2, 1));
    }
}

TEST(MeshGeometry, ReverseFacesKeepsPerCornerDataWithItsCorners)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    auto cornerIndices = PerCorner({{10, 11, 12}});
    mesh->SetNormalIndexArray(cornerIndices);
    mesh->SetColorIndexArray(cornerIndices); // one array in two roles: swapped once
    mesh->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        std::vector<TI>{{20, 21, 22}}));
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));

    mesh->ReverseFaces(true);
    EXPECT_EQ((*mesh->GetVertexIndexArray())[0], TI(0, 2, 1));
    EXPECT_EQ(PerCornerList(*mesh->GetNormalIndexArray())[0], TI(10, 12, 11));
    EXPECT_EQ((*mesh->GetTextureUVIndexArray())[0], TI(20, 22, 21));
    EXPECT_EQ((*mesh->GetNormalArray())[0], ON_3dVector(0, 0, -1));

    // Texture indices that are the vertex indices themselves are swapped once.
    mesh->SetTextureUVIndexArray(mesh->GetModifiableVertexIndexArray());
    mesh->ReverseFaces(false);
    EXPECT_EQ((*mesh->GetVertexIndexArray())[0], TI(0, 1, 2));
}

} // namespace
} // namespace Vy::Test

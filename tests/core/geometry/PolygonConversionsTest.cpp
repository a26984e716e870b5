// Mesh <-> half-edge list conversions and the loop tests in a parameter plane.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "core/geometry/PolygonConversions.h"
#include "tests/core/geometry/GeometryTestMeshes.h"

namespace {

namespace Polygon = Vy::Polygon;
using Vy::Test::MeshOf;
using Vy::Test::Triangles;
using Loop = std::vector<ON_2dPoint>;

TEST(PolygonConversion, MeshToListAndBack)
{
    const Triangles triangles = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}};
    const auto mesh = MeshOf(triangles, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}});

    const auto triangleList = Polygon::ConvertTriPolygon(mesh);
    ASSERT_TRUE(triangleList);
    EXPECT_EQ(triangleList->m_faces.size(), 3u);
    EXPECT_EQ(triangleList->m_vertices[3]->m_value, ON_3dPoint(1, 1, 0));

    const auto polygonList = Polygon::ConvertPolygon(boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(mesh));
    ASSERT_TRUE(polygonList);
    const auto back = Polygon::ConvertPolygon(boost::shared_ptr<const Polygon::PolygonFactory>(polygonList));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->GetVertexArray(), *mesh->GetVertexArray());
    EXPECT_EQ(*back->GetVertexIndexArray(), triangles);

    const auto indexList = Polygon::ConvertTriPolygonIndex(triangles);
    ASSERT_TRUE(indexList);
    EXPECT_EQ(indexList->m_vertices[4]->m_value, 4u);
}

TEST(PolygonConversion, EdgeOfThreeTrianglesGivesNoList)
{
    const auto mesh = MeshOf({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    EXPECT_FALSE(Polygon::ConvertTriPolygon(mesh));
    EXPECT_FALSE(Polygon::ConvertPolygon(boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(mesh)));
    EXPECT_FALSE(Polygon::ConvertTriPolygonIndex(*mesh->GetVertexIndexArray()));
    EXPECT_THROW(Polygon::ConvertTriPolygon(nullptr), std::invalid_argument);
}

// A list with one face of `corners` vertices in the plane z = 0.
boost::shared_ptr<Polygon::PolygonFactory> RegularFace(int corners)
{
    auto list = boost::make_shared<Polygon::PolygonFactory>();
    std::vector<Polygon::PolygonFactory::HalfEdge*> h;
    for (int k = 0; k < corners; ++k)
        h.push_back(list->CreateHalfEdge(list->CreateVertex(ON_3dPoint(std::cos(k), std::sin(k), 0))));
    auto* face = list->CreateFace({h[0], h[1 % corners], h[2 % corners]});
    for (int k = 0; k < corners; ++k)
    {
        h[k]->m_pFace = face;
        h[k]->m_pNext = h[(k + 1) % corners];
        h[(k + 1) % corners]->m_pPrev = h[k];
    }
    return list;
}

TEST(PolygonConversion, FacesOfFewerThanThreeVerticesOrBrokenCyclesGiveNothing)
{
    const auto two = RegularFace(2);
    auto mesh = Polygon::ConvertPolygon(boost::shared_ptr<const Polygon::PolygonFactory>(two));
    EXPECT_EQ(mesh->GetVertexArray()->size(), 2u);
    EXPECT_TRUE(mesh->GetVertexIndexArray()->empty());

    const auto broken = RegularFace(3);
    broken->m_halfEdges[2]->m_pNext = nullptr;
    mesh = Polygon::ConvertPolygon(boost::shared_ptr<const Polygon::PolygonFactory>(broken));
    EXPECT_TRUE(mesh->GetVertexIndexArray()->empty());
    EXPECT_THROW(Polygon::ConvertPolygon(boost::shared_ptr<const Polygon::PolygonFactory>()), std::invalid_argument);
}

// A list with one face through `corners`, in order.
boost::shared_ptr<Polygon::PolygonFactory> FaceThrough(const std::vector<ON_3dPoint>& corners)
{
    auto list = boost::make_shared<Polygon::PolygonFactory>();
    const size_t n = corners.size();
    std::vector<Polygon::PolygonFactory::HalfEdge*> h;
    for (const ON_3dPoint& p : corners)
        h.push_back(list->CreateHalfEdge(list->CreateVertex(p)));
    auto* face = list->CreateFace({h[0], h[1], h[2]});
    for (size_t k = 0; k < n; ++k)
    {
        h[k]->m_pFace = face;
        h[k]->m_pNext = h[(k + 1) % n];
        h[(k + 1) % n]->m_pPrev = h[k];
    }
    return list;
}

double TriangleArea(const std::vector<ON_3dPoint>& v, const Vy::VyaMeshPrimitive::TriangleIndex& t)
{
    const ON_3dVector a = v[t[1]] - v[t[0]];
    const ON_3dVector b = v[t[2]] - v[t[0]];
    const double x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x;
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

// The L-shaped hexagon is not convex: triangles may only cover the L, in
// either winding of the face (the triangulator keeps the left of a loop).
TEST(PolygonConversion, LargerFacesAreTriangulatedInsideAndKeepTheirOrientation)
{
    std::vector<ON_3dPoint> hexagon = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    for (int winding = 0; winding < 2; ++winding)
    {
        SCOPED_TRACE(winding == 0 ? "counter-clockwise" : "clockwise");
        const auto mesh = Polygon::ConvertPolygon(boost::shared_ptr<const Polygon::PolygonFactory>(FaceThrough(hexagon)));
        const auto& vertices = *mesh->GetVertexArray();
        const auto& triangles = *mesh->GetVertexIndexArray();
        ASSERT_EQ(triangles.size(), 4u);
        EXPECT_EQ(vertices.size(), 6u) << "no vertex is added";
        double area = 0.0;
        for (const auto& t : triangles)
            area += TriangleArea(vertices, t);
        EXPECT_NEAR(area, 3.0, 1e-12) << "the triangles cover exactly the L";
        std::reverse(hexagon.begin(), hexagon.end());
    }
    // From whichever corner the face starts, also at the reflex one's
    // neighbour (the first three corners then turn against the face), every
    // triangle faces the way the face runs.
    for (int winding = 0; winding < 2; ++winding)
        for (size_t start = 0; start < hexagon.size(); ++start)
        {
            std::vector<ON_3dPoint> face = hexagon;
            if (winding == 1)
                std::reverse(face.begin(), face.end());
            std::rotate(face.begin(), face.begin() + static_cast<std::ptrdiff_t>(start), face.end());
            SCOPED_TRACE(testing::Message() << "winding " << winding << ", start " << start);
            const double faceSide = winding == 0 ? 1.0 : -1.0;
            const auto mesh = Polygon::ConvertPolygon(boost::shared_ptr<const Polygon::PolygonFactory>(FaceThrough(face)));
            const auto& vertices = *mesh->GetVertexArray();
            ASSERT_EQ(mesh->GetVertexIndexArray()->size(), 4u);
            for (const auto& t : *mesh->GetVertexIndexArray())
                EXPECT_GT(faceSide * ON_CrossProduct(vertices[t[1]] - vertices[t[0]], vertices[t[2]] - vertices[t[0]]).z, 0.0);
        }
    // A square: two triangles over the existing vertices.
    const auto quad = Polygon::ConvertPolygon(boost::shared_ptr<const Polygon::PolygonFactory>(RegularFace(4)));
    EXPECT_EQ(quad->GetVertexIndexArray()->size(), 2u);
    EXPECT_EQ(quad->GetVertexArray()->size(), 4u);
}

TEST(InsidePolygonUV, PointsInsideOutsideAndOnTheBoundary)
{
    const Loop square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const Loop slightlyTilted = {{0, 0}, {2, 0.0001}, {2, 2}, {0, 2}};
    const Loop triangle = {{0, 0}, {2, 0}, {0, 2}};
    // A notch from the top down to (2, 1): a point level with its tip sees
    // the loop touch that height and turn back.
    const Loop notched = {{0, 0}, {4, 0}, {4, 4}, {3, 4}, {2, 1}, {1, 4}, {0, 4}};
    struct Case
    {
        const char* what;
        const Loop* loop;
        ON_2dPoint point;
        bool inside;
        int onBoundary;
    };
    const Loop single = {{1, 1}};
    const Loop empty;
    // An L whose inner corner is level with the point: the loop runs along
    // the height of the point before it goes on up.
    const Loop ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    // A step: the loop comes down to the height of the point, runs along it
    // and goes on down.
    const Loop step = {{0, 0}, {4, 0}, {4, 3}, {3, 3}, {3, 2}, {2, 2}, {2, 4}, {0, 4}};
    const Case cases[] = {
        {"centre", &square, {1, 1}, true, 0},
        {"right of it", &square, {3, 1}, false, 0},
        {"above it", &square, {1, 3}, false, 0},
        {"near a vertex", &square, {2.0005, 1.9995}, true, 1},
        {"near a vertical edge", &square, {1.9995, 1}, true, 1},
        // The crossing count skips edges left of the point before it looks
        // at tolerance: just outside a vertical edge is outside.
        {"just outside a vertical edge", &square, {2.0005, 1}, false, 0},
        {"near a nearly horizontal edge", &slightlyTilted, {1, 0.00004}, true, 1},
        {"on a slanted edge", &triangle, {1, 1}, true, 1},
        {"1e-5 off a slanted edge: the band is 1e-7", &triangle, {1.00001, 1}, false, 0},
        {"1e-5 inside a slanted edge", &triangle, {0.99999, 1}, true, 0},
        {"level with a spike", &notched, {1, 1}, true, 0},
        {"right of a spike", &notched, {3, 1}, true, 0},
        {"inside the notch", &notched, {2, 3}, false, 0},
        {"near a single point", &single, {1.0005, 1}, true, 1},
        {"away from a single point", &single, {2, 1}, false, 0},
        {"empty loop", &empty, {0, 0}, false, 0},
        {"level with the L's inner edge", &ell, {0.5, 1}, true, 0},
        {"level with the L's inner edge, outside", &ell, {-0.5, 1}, false, 0},
        {"level with the L's foot", &ell, {0.5, 0.5}, true, 0},
        {"on the L's inner edge", &ell, {1.5, 1}, true, 1},
        {"on the square's bottom edge", &square, {1, 0}, true, 1},
        {"level with the square's bottom edge", &square, {-1, 0}, false, 0},
        {"level with a step's edge", &step, {1, 2}, true, 0},
        {"level with a step's top edge", &step, {1, 3}, true, 0},
        {"on a step's edge", &step, {2.5, 2}, true, 1},
        {"level with a step, beyond it", &step, {5, 2}, false, 0},
    };
    for (const Case& c : cases)
    {
        int onBoundary = 7;
        EXPECT_EQ(Polygon::InsidePolygonUV(1e-3, c.point, *c.loop, onBoundary), c.inside) << c.what;
        EXPECT_EQ(onBoundary, c.onBoundary) << c.what;
    }
}

TEST(JudgePolygonRelationUV, RelationsOfTwoLoops)
{
    const Loop big = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const Loop small = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    const Loop far = {{10, 10}, {11, 10}, {11, 11}};
    const Loop overlapping = {{3, 3}, {5, 3}, {5, 5}, {3, 5}};
    // Two bars laid as a cross: every point of each lies outside the other.
    const Loop horizontal = {{-3, -1}, {3, -1}, {3, 1}, {-3, 1}};
    const Loop vertical = {{-1, -3}, {1, -3}, {1, 3}, {-1, 3}};
    // A U shape and a bar across its gap: the bar's points lie in the arms.
    const Loop u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    const Loop acrossGap = {{0.5, 2}, {2.5, 2}, {2.5, 2.5}, {0.5, 2.5}};
    struct Case
    {
        const char* what;
        const Loop& a;
        const Loop& b;
        int relation;
    };
    const Case cases[] = {
        {"identical", big, big, 5},
        {"B inside A", big, small, 2},
        {"A inside B", small, big, 3},
        {"disjoint", small, far, 1},
        {"overlapping corners", big, overlapping, 4},
        {"crossing bars", horizontal, vertical, 4},
        {"crossing bars, other order", vertical, horizontal, 4},
        {"bar across a gap", u, acrossGap, 4},
        {"empty A", Loop{}, small, 0},
        {"empty B", small, Loop{}, 0},
    };
    for (const Case& c : cases)
    {
        int relation = -1;
        Polygon::JudgePolygonRelationUV(1e-6, c.a, c.b, relation);
        EXPECT_EQ(relation, c.relation) << c.what;
    }
}

} // namespace

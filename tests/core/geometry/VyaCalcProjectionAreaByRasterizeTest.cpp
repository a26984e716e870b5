/*
 * Checks the area that a list of meshes covers when seen along a direction, estimated on a pixel
 * grid of a given size. The expected values follow one model: the grid spans the bounding
 * rectangle of the projected vertices, and the result is that rectangle's area times the share of
 * pixels covered. Shapes that fill their rectangle therefore come out exact whatever the grid,
 * while others are compared within a tolerance.
 */
#include "core/geometry/VyaCalcProjectionAreaByRasterize.h"

#include "tests/core/geometry/GeometryTestMeshes.h"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using MeshList = std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>;

// The rectangle [x0, x1] x [y0, y1] in the plane z = 0, as two triangles.
boost::intrusive_ptr<const Vy::VyaMeshPrimitive> Rectangle(double x0, double y0, double x1, double y1)
{
    return Vy::Test::MeshOf({{0, 1, 2}, {0, 2, 3}}, {ON_3dPoint(x0, y0, 0), ON_3dPoint(x1, y0, 0),
                                                      ON_3dPoint(x1, y1, 0), ON_3dPoint(x0, y1, 0)});
}

// The square [0,4]^2 with the hole [1,3]^2: area 12.
boost::intrusive_ptr<const Vy::VyaMeshPrimitive> Frame()
{
    // Points 0 to 3 are the outer corners and 4 to 7 the inner ones, point k + 4 facing point k.
    const std::vector<ON_3dPoint> points = {ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(4, 4, 0),
                                            ON_3dPoint(0, 4, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(3, 1, 0),
                                            ON_3dPoint(3, 3, 0), ON_3dPoint(1, 3, 0)};
    // Each side of the ring is a trapezoid cut into two triangles, of area (4 + 2) / 2 * 1 = 3,
    // and four of them give 12.
    return Vy::Test::MeshOf({{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}},
                            points);
}

const CSize k100(100, 100);

} // namespace

TEST(ProjectionAreaByRasterize, UnitSquareSeenFromAbove)
{
    EXPECT_DOUBLE_EQ(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, 1), {Rectangle(0, 0, 1, 1)}), 1.0);
    // Neither the sign nor the length of the direction may change the area.
    EXPECT_DOUBLE_EQ(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, -3), {Rectangle(0, 0, 1, 1)}),
                     1.0);
    // Pixels need not be square: here 2 x 3 units are spread over 37 x 90 pixels.
    EXPECT_DOUBLE_EQ(Vy::VyaCalcProjectionAreaByRasterize(CSize(37, 90), ON_3dVector(0, 0, 1),
                                                          {Rectangle(-1, 2, 1, 5)}),
                     6.0);
}

// The result is this exact only if the projected sides run along the pixel rows and columns; a
// turned grid would need a larger rectangle, covered in part.
TEST(ProjectionAreaByRasterize, SlantedViewShrinksTheSquare)
{
    // Seen along (0, 1, 1) the unit square covers a rectangle of 1 by cos(45 degrees).
    EXPECT_NEAR(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 1, 1), {Rectangle(0, 0, 1, 1)}),
                std::sqrt(0.5), 1e-12);
}

TEST(ProjectionAreaByRasterize, CoveredPixelsCountOnce)
{
    // Two overlapping squares cover 1.5, not 2.
    EXPECT_DOUBLE_EQ(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, 1),
                                                          {Rectangle(0, 0, 1, 1), Rectangle(0.5, 0, 1.5, 1)}),
                     1.5);
}

TEST(ProjectionAreaByRasterize, EstimatesTrianglesAndHoles)
{
    const auto triangle = Vy::Test::MeshOf({{0, 1, 2}}, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)});
    // Counting the diagonal's pixels in full gives about 200 * 201 / 2 = 20100 of 40000, or
    // 0.5025, slightly above the true half.
    const double half = Vy::VyaCalcProjectionAreaByRasterize(CSize(200, 200), ON_3dVector(0, 0, 1), {triangle});
    EXPECT_NEAR(half, 0.5, 0.01);
    EXPECT_GT(half, 0.5) << "outlines and the diagonal's pixels count in full";
    // A pixel is 0.01 wide here, so one extra ring of pixels around the hole's outline of length 8
    // adds about 800 * 0.0001 = 0.08, within the tolerance.
    const double frame = Vy::VyaCalcProjectionAreaByRasterize(CSize(400, 400), ON_3dVector(0, 0, 1), {Frame()});
    EXPECT_NEAR(frame, 12.0, 0.1);
}

TEST(ProjectionAreaByRasterize, NothingToMeasureGivesZero)
{
    const auto square = Rectangle(0, 0, 1, 1);
    EXPECT_EQ(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, 1), {}), 0.0);
    EXPECT_EQ(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(1, 0, 0), {square}), 0.0) << "edge-on";
    EXPECT_EQ(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, 0), {square}), 0.0);
    EXPECT_EQ(Vy::VyaCalcProjectionAreaByRasterize(CSize(0, 100), ON_3dVector(0, 0, 1), {square}), 0.0);
    EXPECT_EQ(Vy::VyaCalcProjectionAreaByRasterize(CSize(100, -5), ON_3dVector(0, 0, 1), {square}), 0.0);
    // A mesh with no arrays set and a null pointer must both be passed over.
    boost::intrusive_ptr<Vy::VyaMesh> bare(new Vy::VyaMesh);
    EXPECT_EQ(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, 1), {bare, nullptr}), 0.0);
}

TEST(ProjectionAreaByRasterize, MeshesWithoutTrianglesStillWidenTheRectangle)
{
    // Vertices without triangles widen the rectangle to 2 x 1 but cover
    // nothing, so the square covers half of it.
    boost::intrusive_ptr<Vy::VyaMesh> points(new Vy::VyaMesh);
    points->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(
        Vy::VyaMeshPrimitive::VertexArray{ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0)}));
    // A column is 2 / 100 = 0.02 wide, and the one that begins at the square's edge x = 1 counts
    // too, giving 51 * 0.02 = 1.02.
    const double area = Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, 1),
                                                             {Rectangle(0, 0, 1, 1), points});
    EXPECT_NEAR(area, 1.0, 0.03); // 51 of 100 columns
}

TEST(ProjectionAreaByRasterize, CornerIndexBeyondTheVerticesIsRefused)
{
    // Index 9 with only three vertices must raise the exception instead of reading past the array.
    const auto broken = Vy::Test::MeshOf({{0, 1, 9}}, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)});
    EXPECT_THROW(Vy::VyaCalcProjectionAreaByRasterize(k100, ON_3dVector(0, 0, 1), {broken}), std::out_of_range);
}

#include "core/geometry/PointRelations.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using Vy::PointRelation;

TEST(IsPointOnLine, SquaredToleranceIsStrict)
{
    const ON_2dPoint a(0, 0);
    const ON_2dPoint b(1, 0);
    struct Case {
        ON_2dPoint p;
        double tol;
        bool on;
    };
    const Case cases[] = {
        {ON_2dPoint(0.5, 0.0005), 1e-6, true},  // squared distance 2.5e-7
        {ON_2dPoint(0.5, 0.001), 1e-6, false},  // 1e-6 is not less than 1e-6
        {ON_2dPoint(0.5, 0.001), 1.1e-6, true},
        {ON_2dPoint(-0.0005, 0), 1e-6, true},   // before a, within reach of a
        {ON_2dPoint(-0.002, 0), 1e-6, false},   // before a, too far along the line
        {ON_2dPoint(1.0005, 0), 1e-6, true},    // beyond b
        {ON_2dPoint(1.002, 0.0), 1e-6, false},
        {ON_2dPoint(-0.0006, 0.0009), 1e-6, false}, // near a along the line, too far off it
        {ON_2dPoint(0, 0), 0.0, false},         // nothing is nearer than a zero tolerance
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vy::IsPointOnLine(c.tol, c.p, a, b), c.on) << c.p.x << "," << c.p.y;
}

TEST(IsPointOnLine, ZeroLengthSegmentHoldsNothing)
{
    const ON_2dPoint a(1, 1);
    EXPECT_FALSE(Vy::IsPointOnLine(1.0, ON_2dPoint(1, 1), a, a));
    EXPECT_FALSE(Vy::IsPointOnLine(1.0, ON_2dPoint(1.1, 1), a, a));
}

TEST(PointToTriangle, Regions)
{
    const ON_2dPoint corners[3] = {ON_2dPoint(0, 0), ON_2dPoint(4, 0), ON_2dPoint(0, 4)};
    const double tol = 1e-4;
    struct Case {
        ON_2dPoint p;
        PointRelation relation;
    };
    const Case cases[] = {
        {ON_2dPoint(4.005, 0.0), PointRelation::OnVertex1},     // squared distance 0.25 tol
        {ON_2dPoint(4.0, 0.007), PointRelation::OnVertex1},     // 0.49 tol
        {ON_2dPoint(0, 0), PointRelation::OnVertex0},
        {ON_2dPoint(0, 4), PointRelation::OnVertex2},
        {ON_2dPoint(2, 0), PointRelation::OnEdge01},
        {ON_2dPoint(2, 2.005), PointRelation::OnEdge12},
        {ON_2dPoint(0, 2), PointRelation::OnEdge20},
        {ON_2dPoint(-0.005, 2), PointRelation::OnEdge20},
        {ON_2dPoint(4.0 / 3, 4.0 / 3), PointRelation::Inside},  // the centroid
        {ON_2dPoint(0.1, 0.1), PointRelation::Inside},
        {ON_2dPoint(100, 100), PointRelation::Outside},
        {ON_2dPoint(-1, 2), PointRelation::Outside},
        {ON_2dPoint(3, 3), PointRelation::Outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vy::GetRelationOfPointToTriangle(tol, c.p, corners), c.relation) << c.p.x << "," << c.p.y;
    // The corner order decides which corner and edge values come out.
    const ON_2dPoint clockwise[3] = {ON_2dPoint(0, 0), ON_2dPoint(0, 4), ON_2dPoint(4, 0)};
    EXPECT_EQ(Vy::GetRelationOfPointToTriangle(tol, ON_2dPoint(4, 0), clockwise), PointRelation::OnVertex2);
    EXPECT_EQ(Vy::GetRelationOfPointToTriangle(tol, ON_2dPoint(2, 0), clockwise), PointRelation::OnEdge20);
    EXPECT_EQ(Vy::GetRelationOfPointToTriangle(tol, ON_2dPoint(1, 1), clockwise), PointRelation::Inside);
}

TEST(PointToPolygon, BoundaryInsideOutside)
{
    // An L-shaped hexagon: the notch [1,2] x [1,2] is outside.
    const std::vector<ON_2dPoint> polygon = {ON_2dPoint(0, 0), ON_2dPoint(2, 0), ON_2dPoint(2, 1),
                                             ON_2dPoint(1, 1), ON_2dPoint(1, 2), ON_2dPoint(0, 2)};
    const double tol = 1e-6;
    struct Case {
        ON_2dPoint p;
        int relation;
    };
    const Case cases[] = {
        {ON_2dPoint(0.5, 0.5), 1},  {ON_2dPoint(1.5, 0.5), 1},  {ON_2dPoint(0.5, 1.5), 1},
        {ON_2dPoint(1.5, 1.5), -1}, {ON_2dPoint(3, 0.5), -1},   {ON_2dPoint(-1, 1), -1},
        {ON_2dPoint(1, 0), 0},      {ON_2dPoint(0, 1), 0},      {ON_2dPoint(1.5, 1), 0},
        {ON_2dPoint(0, 0), 0},
        {ON_2dPoint(0.0005, 1.2), 0}, // squared distance 2.5e-7 from the edge x = 0
        {ON_2dPoint(0.002, 1.2), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vy::GetRelationOfPointToPolygon(tol, c.p, polygon), c.relation) << c.p.x << "," << c.p.y;
    // The ray from (0.5, 1) runs along the edge at height 1 and through the
    // vertex (1, 1): the half-open rule counts the crossings once.
    EXPECT_EQ(Vy::GetRelationOfPointToPolygon(tol, ON_2dPoint(0.5, 1), polygon), 1);
}

TEST(PointToPolygon, RepeatedCornerAndEmptyPolygon)
{
    const std::vector<ON_2dPoint> square = {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 0),
                                            ON_2dPoint(1, 1), ON_2dPoint(0, 1)};
    EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-6, ON_2dPoint(0.5, 0.5), square), 1);
    EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-6, ON_2dPoint(1.5, 0.5), square), -1);
    EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-6, ON_2dPoint(1, 0.5), square), 0);
    EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-6, ON_2dPoint(1, 0), square), 0);
    EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-6, ON_2dPoint(0, 0), {}), -1);
}

// A polygon with a corner that is not finite has no inside to speak of, and a
// point that is not finite lies in no polygon: -1 either way. (A corner at
// (1, +inf) counted the point (0.5, 0.5) inside and one at (1, -inf), its
// mirror image, outside: the answer was the arithmetic's, not the shape's.)
TEST(PointToPolygon, NonFiniteCornersOrPointsLieInNoPolygon)
{
    const std::vector<ON_2dPoint> square = {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1), ON_2dPoint(0, 1)};
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf})
    {
        for (size_t corner = 0; corner < square.size(); ++corner)
            for (int axis = 0; axis < 2; ++axis)
            {
                std::vector<ON_2dPoint> broken = square;
                (axis == 0 ? broken[corner].x : broken[corner].y) = bad;
                EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-12, ON_2dPoint(0.5, 0.5), broken), -1)
                    << "corner " << corner << " axis " << axis << " at " << bad;
            }
        EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-12, ON_2dPoint(bad, 0.5), square), -1) << bad;
        EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-12, ON_2dPoint(0.5, bad), square), -1) << bad;
    }
}

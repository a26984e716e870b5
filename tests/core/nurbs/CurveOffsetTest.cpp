#include "core/nurbs/CurveOffset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_PolyCurve.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "tests/support/BruteForceDistances.h"
#include "tests/support/ExpectGeometry.h"
#include "tests/support/HangWatchdog.h"

using Vy::ConvertPolylineCurve;
using Vy::CurveOffsetRound;
using Vy::CurveOffsetSharp;
using Vy::OffsetCurveOnPlane;
using Points = std::vector<ON_3dPoint>;

namespace {

constexpr double kPi = std::numbers::pi;

std::shared_ptr<const ON_Curve> Polyline(const Points& points)
{
    return std::make_shared<const ON_PolylineCurve>(points);
}

const ON_PolylineCurve& AsPolyline(const std::shared_ptr<ON_Curve>& curve)
{
    const auto* polyline = dynamic_cast<const ON_PolylineCurve*>(curve.get());
    if (!polyline)
        throw std::runtime_error("offset is not a polyline curve");
    return *polyline;
}

const ON_PolyCurve& AsPolyCurve(const std::shared_ptr<ON_Curve>& curve)
{
    const auto* poly = dynamic_cast<const ON_PolyCurve*>(curve.get());
    if (!poly)
        throw std::runtime_error("offset is not a poly-curve");
    return *poly;
}

void ExpectPoints(const Points& expected, const Points& actual, double tol = 1e-12)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("point " + std::to_string(i));
        Vy::Test::ExpectNear(expected[i], actual[i], tol);
    }
}

Points RegularPolygon(size_t n, double radius, bool closed)
{
    Points points;
    for (size_t i = 0; i < n; ++i)
    {
        const double a = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        points.emplace_back(radius * std::cos(a), radius * std::sin(a), 0.0);
    }
    if (closed)
        points.push_back(points.front());
    return points;
}

// The pieces of a poly-curve, each as a line or an arc.
struct Pieces
{
    std::vector<const ON_LineCurve*> lines;
    std::vector<const ON_ArcCurve*> arcs;
    std::vector<char> kinds; // 'L' or 'A', in order
};

Pieces PiecesOf(const ON_PolyCurve& poly)
{
    Pieces pieces;
    for (int i = 0; i < poly.Count(); ++i)
    {
        if (const auto* line = dynamic_cast<const ON_LineCurve*>(poly.SegmentCurve(i)))
        {
            pieces.lines.push_back(line);
            pieces.kinds.push_back('L');
        }
        else if (const auto* arc = dynamic_cast<const ON_ArcCurve*>(poly.SegmentCurve(i)))
        {
            pieces.arcs.push_back(arc);
            pieces.kinds.push_back('A');
        }
        else
            ADD_FAILURE() << "piece " << i << " is neither a line nor an arc";
    }
    return pieces;
}

} // namespace

TEST(CurveOffsetTest, PolylineCurveIsConvertedToItself)
{
    const auto polyline = std::make_shared<ON_PolylineCurve>(Points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const std::shared_ptr<ON_Curve> curve = polyline;
    EXPECT_EQ(ConvertPolylineCurve(curve, 0.01).get(), polyline.get());
    const std::shared_ptr<const ON_Curve> constCurve = polyline;
    const auto converted = ConvertPolylineCurve(constCurve, 0.01);
    EXPECT_EQ(converted.get(), polyline.get());
    EXPECT_EQ(polyline.use_count(), 4); // shared, not copied
}

TEST(CurveOffsetTest, OtherCurvesBecomePolylinesWithinTheTolerance)
{
    const std::shared_ptr<const ON_Curve> line =
        std::make_shared<const ON_LineCurve>(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    const auto straight = ConvertPolylineCurve(line, 0.01);
    ASSERT_EQ(straight->m_pline.size(), 2u);
    EXPECT_EQ(straight->m_pline.back(), ON_3dPoint(1, 0, 0));
    const ON_Circle circle(ON_3dPoint(1, 2, 0), 3.0);
    const std::shared_ptr<const ON_Curve> arc = std::make_shared<const ON_ArcCurve>(ON_Arc(circle, 2.0));
    const auto bent = ConvertPolylineCurve(arc, 0.01);
    ASSERT_GT(bent->m_pline.size(), 3u);
    for (std::size_t i = 0; i + 1 < bent->m_pline.size(); ++i) {
        EXPECT_NEAR(bent->m_pline[i].DistanceTo(circle.Center()), 3.0, 1e-12);
        const ON_3dPoint mid = 0.5 * (bent->m_pline[i] + bent->m_pline[i + 1]);
        EXPECT_LE(3.0 - mid.DistanceTo(circle.Center()), 0.01);
    }
    EXPECT_THROW(ConvertPolylineCurve(std::shared_ptr<const ON_Curve>(), 0.01), std::invalid_argument);
}

TEST(CurveOffsetTest, UnknownStyleIsRefusedBeforeAnyWork)
{
    for (const int style : {0, 3, -1})
    {
        try
        {
            // Even an empty curve is not looked at.
            OffsetCurveOnPlane(nullptr, ON_Plane(), 1.0, 0.01, static_cast<Vy::CurveOffsetCornerStyle>(style));
            ADD_FAILURE() << "style " << style << " was accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "not implemented offset style");
        }
    }
}

TEST(CurveOffsetTest, StraightPolylineMovesToTheRightOfTravel)
{
    // In a tilted plane the offset is measured in the plane's coordinates.
    const ON_Plane tilted(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0), ON_3dVector(0, 0.6, 0.8));
    for (const ON_Plane& plane : {ON_Plane(), tilted})
    {
        const Points input = {plane.PointAt(0, 0), plane.PointAt(2, 0), plane.PointAt(5, 0), plane.PointAt(9, 0)};
        const auto right = OffsetCurveOnPlane(Polyline(input), plane, 1.5, 0.01, CurveOffsetSharp);
        ExpectPoints({plane.PointAt(0, -1.5), plane.PointAt(2, -1.5), plane.PointAt(5, -1.5), plane.PointAt(9, -1.5)},
                     AsPolyline(right).m_pline);
        const auto left = OffsetCurveOnPlane(Polyline(input), plane, -1.5, 0.01, CurveOffsetSharp);
        ExpectPoints({plane.PointAt(0, 1.5), plane.PointAt(2, 1.5), plane.PointAt(5, 1.5), plane.PointAt(9, 1.5)},
                     AsPolyline(left).m_pline);
    }
}

TEST(CurveOffsetTest, LeftTurnOffsetOutwardIsMitredOrRounded)
{
    const double r = 0.5;
    const Points turn = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}};

    const auto sharp = OffsetCurveOnPlane(Polyline(turn), ON_Plane(), r, 0.01, CurveOffsetSharp);
    const Points& corner = AsPolyline(sharp).m_pline;
    ExpectPoints({{0, -r, 0}, {2 + r, -r, 0}, {2 + r, 3, 0}}, corner);
    EXPECT_NEAR(corner[1].DistanceTo(turn[1]), r * std::sqrt(2.0), 1e-12);

    const auto round = OffsetCurveOnPlane(Polyline(turn), ON_Plane(), r, 0.01, CurveOffsetRound);
    const Pieces pieces = PiecesOf(AsPolyCurve(round));
    ASSERT_EQ(pieces.kinds, (std::vector<char>{'L', 'A', 'L'}));
    Vy::Test::ExpectNear(ON_3dPoint(0, -r, 0), pieces.lines[0]->m_line.from, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(2, -r, 0), pieces.lines[0]->m_line.to, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(2 + r, 0, 0), pieces.lines[1]->m_line.from, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(2 + r, 3, 0), pieces.lines[1]->m_line.to, 1e-12);
    const ON_Arc& arc = pieces.arcs[0]->m_arc;
    Vy::Test::ExpectNear(turn[1], arc.Center(), 1e-12);
    EXPECT_NEAR(arc.Radius(), r, 1e-12);
    EXPECT_NEAR(arc.AngleRadians(), kPi / 2.0, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(2, -r, 0), arc.StartPoint(), 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(2 + r, 0, 0), arc.EndPoint(), 1e-12);
    EXPECT_TRUE(AsPolyCurve(round).IsValid());
}

TEST(CurveOffsetTest, LeftTurnOffsetInwardIsCutBackWithoutArc)
{
    const double r = -0.5;
    const Points turn = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}};
    const auto sharp = OffsetCurveOnPlane(Polyline(turn), ON_Plane(), r, 0.01, CurveOffsetSharp);
    ExpectPoints({{0, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 3, 0}}, AsPolyline(sharp).m_pline);

    const auto round = OffsetCurveOnPlane(Polyline(turn), ON_Plane(), r, 0.01, CurveOffsetRound);
    const Pieces pieces = PiecesOf(AsPolyCurve(round));
    ASSERT_EQ(pieces.kinds, (std::vector<char>{'L', 'L'}));
    Vy::Test::ExpectNear(ON_3dPoint(1.5, 0.5, 0), pieces.lines[0]->m_line.to, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(1.5, 0.5, 0), pieces.lines[1]->m_line.from, 1e-12);
}

TEST(CurveOffsetTest, OnlyTurnsOfMoreThanOneDegreeAreRounded)
{
    struct Case
    {
        double degrees;
        std::vector<char> kinds;
    };
    const Case cases[] = {{0.9, {'L', 'L'}}, {1.0, {'L', 'L'}}, {1.5, {'L', 'A', 'L'}}, {-1.5, {'L', 'L'}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * kPi / 180.0;
        const Points bend = {{-5, 0, 0}, {0, 0, 0}, {5 * std::cos(a), 5 * std::sin(a), 0}};
        const auto round = OffsetCurveOnPlane(Polyline(bend), ON_Plane(), 0.5, 0.01, CurveOffsetRound);
        EXPECT_EQ(PiecesOf(AsPolyCurve(round)).kinds, c.kinds);
    }
}

TEST(CurveOffsetTest, ClosedSquareGivesAnOpenOffset)
{
    const Points square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    // Counter-clockwise, so the right side is outside.
    const auto outside = OffsetCurveOnPlane(Polyline(square), ON_Plane(), 0.1, 0.01, CurveOffsetSharp);
    ExpectPoints({{0, -0.1, 0}, {1.1, -0.1, 0}, {1.1, 1.1, 0}, {-0.1, 1.1, 0}, {-0.1, 0, 0}},
                 AsPolyline(outside).m_pline);
    const auto inside = OffsetCurveOnPlane(Polyline(square), ON_Plane(), -0.1, 0.01, CurveOffsetSharp);
    ExpectPoints({{0, 0.1, 0}, {0.9, 0.1, 0}, {0.9, 0.9, 0}, {0.1, 0.9, 0}, {0.1, 0, 0}}, AsPolyline(inside).m_pline);

    const auto round = OffsetCurveOnPlane(Polyline(square), ON_Plane(), 0.1, 0.01, CurveOffsetRound);
    const Pieces pieces = PiecesOf(AsPolyCurve(round));
    ASSERT_EQ(pieces.kinds, (std::vector<char>{'L', 'A', 'L', 'A', 'L', 'A', 'L'}));
    for (size_t i = 0; i < pieces.arcs.size(); ++i)
    {
        Vy::Test::ExpectNear(square[i + 1], pieces.arcs[i]->m_arc.Center(), 1e-12);
        EXPECT_NEAR(pieces.arcs[i]->m_arc.Radius(), 0.1, 1e-12);
    }
    Vy::Test::ExpectNear(ON_3dPoint(0, -0.1, 0), pieces.lines.front()->m_line.from, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(-0.1, 0, 0), pieces.lines.back()->m_line.to, 1e-12);
}

TEST(CurveOffsetTest, CircleOffsetsKeepTheirDistance)
{
    const size_t n = 72;
    const Points circle = RegularPolygon(n, 1.0, true);
    const double mitre = 1.0 / std::cos(kPi / static_cast<double>(n));
    struct Case
    {
        double distance;
        double cornerRadius; // distance of the inner points from the centre
    };
    for (const Case c : {Case{0.2, (std::cos(kPi / n) + 0.2) * mitre}, Case{-0.2, (std::cos(kPi / n) - 0.2) * mitre}})
    {
        SCOPED_TRACE(c.distance);
        const auto sharp = OffsetCurveOnPlane(Polyline(circle), ON_Plane(), c.distance, 0.01, CurveOffsetSharp);
        const Points& points = AsPolyline(sharp).m_pline;
        ASSERT_EQ(points.size(), n + 1);
        for (size_t i = 1; i + 1 < points.size(); ++i)
            EXPECT_NEAR(std::hypot(points[i].x, points[i].y), c.cornerRadius, 1e-12) << i;

        const auto round = OffsetCurveOnPlane(Polyline(circle), ON_Plane(), c.distance, 0.01, CurveOffsetRound);
        const ON_PolyCurve& poly = AsPolyCurve(round);
        EXPECT_TRUE(poly.IsValid());
        const Pieces pieces = PiecesOf(poly);
        if (c.distance > 0)
        {
            // Outside, every point of the rounded offset lies at the
            // distance from the polygon.
            EXPECT_EQ(pieces.arcs.size(), n - 1);
            for (int i = 0; i < poly.Count(); ++i)
            {
                const ON_Interval domain = poly.SegmentDomain(i);
                for (double s : {0.0, 0.25, 0.5, 0.75, 1.0})
                {
                    const ON_3dPoint p = poly.PointAt(domain[0] + s * (domain[1] - domain[0]));
                    EXPECT_NEAR(Vy::Test::DistanceToPolyline(p, circle), c.distance, 1e-9) << i << " " << s;
                }
            }
        }
        else
        {
            // Inside, the lines meet at the mitred corners.
            ASSERT_EQ(pieces.lines.size(), n);
            EXPECT_TRUE(pieces.arcs.empty());
            for (size_t i = 0; i + 1 < n; ++i)
            {
                const ON_3dPoint& corner = pieces.lines[i]->m_line.to;
                EXPECT_NEAR(std::hypot(corner.x, corner.y), c.cornerRadius, 1e-12) << i;
                Vy::Test::ExpectNear(corner, pieces.lines[i + 1]->m_line.from, 1e-12);
            }
        }
    }
}

TEST(CurveOffsetTest, SwallowedSegmentIsRemovedAndItsNeighboursMeet)
{
    // A chamfered corner: offset 2 to the inside swallows the short chamfer
    // from (10, 0) to (11, 1), and its neighbours are extended to meet.
    // Every point of the result must keep the offset distance from the lines
    // it was offset from, also at the ends whose segments changed length.
    const Points withLead = {{0, 5, 0}, {0, 0, 0}, {10, 0, 0}, {11, 1, 0}, {11, 11, 0}, {0, 11, 0}};
    const auto sharp = OffsetCurveOnPlane(Polyline(withLead), ON_Plane(), -2.0, 0.01, CurveOffsetSharp);
    ExpectPoints({{2, 5, 0}, {2, 2, 0}, {9, 2, 0}, {9, 9, 0}, {0, 9, 0}}, AsPolyline(sharp).m_pline);
    const auto round = OffsetCurveOnPlane(Polyline(withLead), ON_Plane(), -2.0, 0.01, CurveOffsetRound);
    Pieces pieces = PiecesOf(AsPolyCurve(round));
    ASSERT_EQ(pieces.kinds, (std::vector<char>{'L', 'L', 'L', 'L'}));
    const Points expectedEnds = {{2, 5, 0}, {2, 2, 0}, {9, 2, 0}, {9, 9, 0}, {0, 9, 0}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        Vy::Test::ExpectNear(expectedEnds[i], pieces.lines[i]->m_line.from, 1e-12);
        Vy::Test::ExpectNear(expectedEnds[i + 1], pieces.lines[i]->m_line.to, 1e-12);
    }

    // The same with the chamfer's neighbour as the first segment.
    const Points fromCorner(withLead.begin() + 1, withLead.end());
    const auto roundFromCorner = OffsetCurveOnPlane(Polyline(fromCorner), ON_Plane(), -2.0, 0.01, CurveOffsetRound);
    pieces = PiecesOf(AsPolyCurve(roundFromCorner));
    ASSERT_EQ(pieces.kinds, (std::vector<char>{'L', 'L', 'L'}));
    Vy::Test::ExpectNear(ON_3dPoint(0, 2, 0), pieces.lines[0]->m_line.from, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(9, 2, 0), pieces.lines[0]->m_line.to, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(9, 2, 0), pieces.lines[1]->m_line.from, 1e-12);
}

TEST(CurveOffsetTest, AnExactReversalIsOffsetRoundItsTip)
{
    // A polyline that doubles back on itself has no mitre at the tip: its
    // two offset lines are parallel. The offset to one side put a corner at
    // 1.6e15 (the tangent of a half turn), the offset to the other side
    // swallowed both segments and gave nothing, and a mirror swapped the
    // two. Both sides now go round the tip: straight across in the sharp
    // style, by a half circle about the tip in the round one.
    struct Case
    {
        Points polyline;
        ON_3dVector across; // unit, to the right of the first segment
    };
    const ON_3dVector diagonal = ON_3dVector(2, -1, 0) / std::sqrt(5.0);
    const Case cases[] = {
        {{{0, 0, 0}, {5, 0, 0}, {0, 0, 0}}, {0, -1, 0}},
        {{{0, 0, 0}, {-5, 0, 0}, {0, 0, 0}}, {0, 1, 0}},
        {{{1, 1, 0}, {3, 5, 0}, {2, 3, 0}}, diagonal},
    };
    for (const Case& c : cases)
        for (const double r : {0.25, -0.25})
        {
            SCOPED_TRACE(testing::Message() << c.polyline[1].x << ", " << c.polyline[1].y << " offset " << r);
            const ON_3dPoint& tip = c.polyline[1];
            const ON_3dVector side = r * c.across;
            const auto sharp = OffsetCurveOnPlane(Polyline(c.polyline), ON_Plane(), r, 0.01, CurveOffsetSharp);
            ASSERT_TRUE(sharp);
            ExpectPoints({c.polyline[0] + side, tip + side, tip - side, c.polyline[2] - side},
                         AsPolyline(sharp).m_pline, 1e-12);

            const auto round = OffsetCurveOnPlane(Polyline(c.polyline), ON_Plane(), r, 0.01, CurveOffsetRound);
            ASSERT_TRUE(round);
            const Pieces pieces = PiecesOf(AsPolyCurve(round));
            ASSERT_EQ(pieces.kinds, (std::vector<char>{'L', 'A', 'L'}));
            const ON_Arc& arc = pieces.arcs[0]->m_arc;
            Vy::Test::ExpectNear(tip, arc.Center(), 1e-12);
            EXPECT_NEAR(arc.Radius(), std::fabs(r), 1e-12);
            EXPECT_NEAR(arc.AngleRadians(), kPi, 1e-12);
            Vy::Test::ExpectNear(tip + side, arc.StartPoint(), 1e-12);
            Vy::Test::ExpectNear(tip - side, arc.EndPoint(), 1e-12);
            Vy::Test::ExpectNear(c.polyline[2] - side, pieces.lines[1]->m_line.to, 1e-12);
        }
}

TEST(CurveOffsetTest, NeighboursOfASwallowedSegmentMeetTheirOtherNeighboursAnew)
{
    // A bump of width 1 offset by 0.6 on its inside swallows its top; its
    // sides then meet above the middle and turn about their feet. Their
    // joints with the lines before and after them kept the mitre of the old
    // direction, so the offset left the line y = -0.6 at once and ran to a
    // point 0.85 from the curve, (4.27, -0.80), instead of turning off it at
    // the new mitre. Reversed with the distance negated it gives the same.
    const Points bump = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {5, 1, 0}, {5, 0, 0}, {9, 0, 0}};
    const double r = 0.6;
    // The left side now runs from (4, 0) to (4.5, 1): its offset line passes
    // (4 + 2a, -a) along (1, 2).
    const double a = r / std::sqrt(5.0);
    const double x = 4 + 2 * a + (a - r) / 2; // where it meets y = -r
    const Points expected = {{0, -r, 0}, {x, -r, 0}, {4.5, 1 - 5 * a, 0}, {9 - x, -r, 0}, {9, -r, 0}};
    ExpectPoints(expected, AsPolyline(OffsetCurveOnPlane(Polyline(bump), ON_Plane(), r, 0.01, CurveOffsetSharp)).m_pline,
                 1e-12);
    Points reversed(bump.rbegin(), bump.rend());
    Points back = AsPolyline(OffsetCurveOnPlane(Polyline(reversed), ON_Plane(), -r, 0.01, CurveOffsetSharp)).m_pline;
    std::reverse(back.begin(), back.end());
    ExpectPoints(expected, back, 1e-12);
}

TEST(CurveOffsetTest, RepeatedPointsAreSkipped)
{
    const Points repeated = {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 3, 0}, {2, 3, 0}};
    const auto sharp = OffsetCurveOnPlane(Polyline(repeated), ON_Plane(), 0.5, 0.01, CurveOffsetSharp);
    ExpectPoints({{0, -0.5, 0}, {2.5, -0.5, 0}, {2.5, 3, 0}}, AsPolyline(sharp).m_pline);
}

TEST(CurveOffsetTest, NothingLeftGivesAnEmptyResult)
{
    // No segment at all.
    EXPECT_EQ(OffsetCurveOnPlane(Polyline({{1, 1, 0}, {1, 1, 0}}), ON_Plane(), 0.5, 0.01, CurveOffsetSharp), nullptr);
    // A hairpin whose inner offset swallows both segments.
    const Points hairpin = {{0, 0, 0}, {1, 0, 0}, {0, 0.1, 0}};
    EXPECT_EQ(OffsetCurveOnPlane(Polyline(hairpin), ON_Plane(), -1.0, 0.01, CurveOffsetSharp), nullptr);
    EXPECT_EQ(OffsetCurveOnPlane(Polyline(hairpin), ON_Plane(), -1.0, 0.01, CurveOffsetRound), nullptr);
}

TEST(CurveOffsetTest, NumbersNoOffsetCanUseAreRefused)
{
    // A tolerance of zero or less refined the polyline of an arc for ever
    // (memory growing by gigabytes), a NaN one gave a polyline of no points,
    // and a NaN or infinite distance gave a curve of NaN points.
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    const auto arc = std::make_shared<const ON_ArcCurve>(ON_Circle(ON_Plane(), 10.0));
    for (const double tolerance : {0.0, -1.0, std::nan(""), HUGE_VAL})
    {
        const auto running = watchdog.Start("tolerance " + std::to_string(tolerance));
        EXPECT_THROW(ConvertPolylineCurve(std::shared_ptr<const ON_Curve>(arc), tolerance), std::invalid_argument)
            << tolerance;
        EXPECT_THROW(OffsetCurveOnPlane(arc, ON_Plane(), 1.0, tolerance, CurveOffsetSharp), std::invalid_argument)
            << tolerance;
    }
    const Points turn = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    for (const double distance : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        for (const auto style : {CurveOffsetSharp, CurveOffsetRound})
        {
            const auto running = watchdog.Start("distance " + std::to_string(distance));
            try
            {
                OffsetCurveOnPlane(Polyline(turn), ON_Plane(), distance, 0.01, style);
                ADD_FAILURE() << "distance " << distance << " was accepted";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "offset distance is not finite");
            }
        }
}

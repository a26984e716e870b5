#include "core/nurbs/CurveOffset.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_PolyCurve.h"
#include "platform/opennurbs/ON_PolylineCurve.h"

namespace Vy {

namespace {

constexpr double kUnsetStart = -DBL_MAX;
constexpr double kUnsetEnd = DBL_MAX;
constexpr double kOneDegree = 0.017453292519943295;

// One polyline segment of the offset in plane coordinates. The parameter t
// names start * (1 - t) + end * t; [m_dStartParam, m_dEndParam] is the part
// of the segment's line that the offset keeps (beyond [0, 1] where the
// segment is extended to meet a neighbour).
struct OffsetSegment {
    OffsetSegment* m_pPrev = nullptr;
    OffsetSegment* m_pNext = nullptr;
    ON_2dPoint m_start;
    ON_2dPoint m_end;
    double m_dStartParam = kUnsetStart;
    double m_dEndParam = kUnsetEnd;

    double Length() const { return m_start.DistanceTo(m_end); }
    double Extent() const { return m_dEndParam - m_dStartParam; }
    ON_2dPoint PointAt(double t) const { return m_start * (1.0 - t) + m_end * t; }
    ON_2dVector UnitDirection() const
    {
        ON_2dVector d = m_end - m_start;
        d.Unitize();
        return d;
    }
};

[[noreturn]] void ThrowDegenerate() { throw std::runtime_error("offset segment is degenerate"); }

// Signed angle from a's direction to b's, positive for a left turn.
double TurningAngle(const OffsetSegment& a, const OffsetSegment& b)
{
    const ON_2dVector ua = a.UnitDirection();
    const ON_2dVector ub = b.UnitDirection();
    const double theta = std::acos(std::clamp(ua * ub, -1.0, 1.0));
    return ON_CrossProduct(ua, ub) < 0.0 ? -theta : theta;
}

// True when b runs straight back along a, to rounding: their offset lines
// are parallel, so the mitre between them lies at infinity (the tangent of
// half the turn, 1.6e16 for an exact half turn, would put it there) and
// neither side of the turn is the inner one. The offset goes round the tip
// instead, from a's shifted end across to b's shifted start.
bool Reverses(const OffsetSegment& a, const OffsetSegment& b)
{
    constexpr double kParallelSine = 1e-12;
    const ON_2dVector ua = a.UnitDirection();
    const ON_2dVector ub = b.UnitDirection();
    return ua * ub < 0.0 && std::fabs(ON_CrossProduct(ua, ub)) < kParallelSine;
}

// Parameters of the intersection of the infinite lines of a and b; false
// when they are parallel (the determinant is exactly zero).
bool IntersectLines(const OffsetSegment& a, const OffsetSegment& b, double& ta, double& tb)
{
    const ON_2dVector da = a.m_end - a.m_start;
    const ON_2dVector db = b.m_end - b.m_start;
    const double det = da.x * db.y - da.y * db.x;
    if (det == 0.0)
        return false;
    const ON_2dVector w = b.m_start - a.m_start;
    ta = (w.x * db.y - w.y * db.x) / det;
    tb = (w.x * da.y - w.y * da.x) / det;
    return true;
}

// Sets the parameters where the offset lines of a and of the b that follows
// it meet: the mitre point on the outer side of a turn, their intersection
// on the inner side.
void Mitre(OffsetSegment& a, OffsetSegment& b, double distance)
{
    const double h = Reverses(a, b) ? 0.0 : std::tan(TurningAngle(a, b) / 2.0);
    a.m_dEndParam = h * distance / a.Length() + 1.0;
    b.m_dStartParam = -(h * distance / b.Length());
}

// Links a to b and mitres them. When a's end and b's start differ (a segment
// between them was removed) both first move to the intersection of their
// lines.
void Join(OffsetSegment& a, OffsetSegment& b, double distance)
{
    a.m_pNext = &b;
    b.m_pPrev = &a;
    if (a.Length() == 0.0 || b.Length() == 0.0)
        ThrowDegenerate();
    if (a.m_end != b.m_start)
    {
        double ta = 0.0;
        double tb = 0.0;
        ON_2dPoint joint;
        if (!IntersectLines(a, b, ta, tb) || ta < 1e-8 || tb > 0.99999999)
            joint = (a.m_end + b.m_start) * 0.5;
        else
            joint = (a.PointAt(ta) + b.PointAt(tb)) * 0.5;
        a.m_end = joint;
        b.m_start = joint;
        // The far ends stay where they are; a and b turn about them, and
        // their joints there are mitred anew by the caller.
        if (a.Length() == 0.0 || b.Length() == 0.0)
            ThrowDegenerate();
    }
    Mitre(a, b, distance);
}

// Removes the segments whose kept part is empty (the offsets of their
// neighbours overlap them), smallest extent first, joining their
// neighbours directly.
void RemoveSwallowedSegments(std::vector<OffsetSegment>& segments, double distance)
{
    std::multimap<double, OffsetSegment*> swallowed;
    for (OffsetSegment& segment : segments)
        if (segment.Extent() <= 0.0)
            swallowed.emplace(segment.Extent(), &segment);

    auto eraseEntry = [&swallowed](OffsetSegment* segment) {
        if (segment->Extent() > 0.0)
            return;
        auto [it, end] = swallowed.equal_range(segment->Extent());
        for (; it != end; ++it)
            if (it->second == segment)
            {
                swallowed.erase(it);
                return;
            }
        throw std::runtime_error("cannot find in map");
    };

    while (!swallowed.empty())
    {
        const auto smallest = swallowed.begin();
        OffsetSegment* segment = smallest->second;
        OffsetSegment* prev = segment->m_pPrev;
        OffsetSegment* next = segment->m_pNext;
        if (!prev || !next)
            throw std::runtime_error("cannot keep terminal");
        segment->m_pPrev = nullptr;
        segment->m_pNext = nullptr;
        swallowed.erase(smallest);
        // Joining prev to next moves their shared end, so each turns about
        // its far end and its joint there changes its mitre: the segments
        // beyond them are mitred anew (with the parameters prev and next had
        // there, the offset left the line before prev at the old mitre and
        // ran off at a slant).
        OffsetSegment* before = prev->m_pPrev;
        OffsetSegment* after = next->m_pNext;
        for (OffsetSegment* neighbour : {before, prev, next, after})
            if (neighbour)
                eraseEntry(neighbour);
        Join(*prev, *next, distance);
        if (before)
            Mitre(*before, *prev, distance);
        if (after)
            Mitre(*next, *after, distance);
        for (OffsetSegment* neighbour : {before, prev, next, after})
            if (neighbour && neighbour->Extent() <= 0.0)
                swallowed.emplace(neighbour->Extent(), neighbour);
    }
}

// The arc that starts at start with the given direction and ends at end;
// false when end lies on the tangent line or the arc would be empty or a
// full circle.
bool CreateArcFromStartTangent(const ON_3dPoint& start, const ON_3dVector& direction, const ON_3dPoint& end,
                               ON_Arc& arc)
{
    ON_3dVector tangent = direction;
    if (!tangent.Unitize())
        return false;
    const ON_3dVector chord = end - start;
    // The centre lies on the normal of the tangent, on the side of end.
    ON_3dVector inward = chord - (chord * tangent) * tangent;
    if (!inward.Unitize())
        return false;
    const double radius = (chord * chord) / (2.0 * (chord * inward));
    const ON_3dPoint centre = start + radius * inward;
    const ON_Plane frame(centre, -inward, tangent);
    double s = 0.0;
    double t = 0.0;
    frame.ClosestPointTo(end, &s, &t);
    double angle = std::atan2(t, s);
    if (angle < 0.0)
        angle += ON_2PI;
    if (angle <= ON_ZERO_TOLERANCE || angle >= ON_2PI - ON_ZERO_TOLERANCE)
        return false;
    arc = ON_Arc(ON_Circle(frame, radius), ON_Interval(0.0, angle));
    return arc.IsValid();
}

// The polyline is refined until it lies within the tolerance: a tolerance
// of zero or less is never reached (the refinement grows without end) and a
// NaN or infinite one gives no polyline at all.
void RequireUsableTolerance(double tolerance)
{
    if (!(tolerance > 0.0) || !std::isfinite(tolerance))
        throw std::invalid_argument("tolerance must be a positive number");
}

} // namespace

std::shared_ptr<const ON_PolylineCurve> ConvertPolylineCurve(const std::shared_ptr<const ON_Curve>& curve,
                                                             double tolerance)
{
    if (!curve)
        throw std::invalid_argument("curve is null");
    if (auto polyline = std::dynamic_pointer_cast<const ON_PolylineCurve>(curve))
        return polyline;
    RequireUsableTolerance(tolerance);
    const VyaNurbsCurve nurbs(tolerance, *curve, 1.0);
    return std::make_shared<ON_PolylineCurve>(nurbs.GetPolyline());
}

std::shared_ptr<ON_PolylineCurve> ConvertPolylineCurve(const std::shared_ptr<ON_Curve>& curve, double tolerance)
{
    if (!curve)
        throw std::invalid_argument("curve is null");
    if (auto polyline = std::dynamic_pointer_cast<ON_PolylineCurve>(curve))
        return polyline;
    RequireUsableTolerance(tolerance);
    const VyaNurbsCurve nurbs(tolerance, *curve, 1.0);
    return std::make_shared<ON_PolylineCurve>(nurbs.GetPolyline());
}

std::shared_ptr<ON_Curve> OffsetCurveOnPlane(const std::shared_ptr<const ON_Curve>& curve, const ON_Plane& plane,
                                             double distance, double tolerance, CurveOffsetCornerStyle style)
{
    if (style != CurveOffsetSharp && style != CurveOffsetRound)
        throw std::runtime_error("not implemented offset style");
    if (!std::isfinite(distance))
        throw std::runtime_error("offset distance is not finite");

    const std::shared_ptr<const ON_PolylineCurve> polyline = ConvertPolylineCurve(curve, tolerance);
    std::vector<ON_2dPoint> points;
    points.reserve(polyline->m_pline.size());
    for (const ON_3dPoint& p : polyline->m_pline)
    {
        double s = 0.0;
        double t = 0.0;
        plane.ClosestPointTo(p, &s, &t);
        points.emplace_back(s, t);
    }

    std::vector<OffsetSegment> segments;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i] != points[i + 1])
        {
            OffsetSegment segment;
            segment.m_start = points[i];
            segment.m_end = points[i + 1];
            segments.push_back(segment);
        }
    // Fewer than two distinct points leave nothing to offset.
    if (segments.empty())
        return nullptr;
    // The vector does not change size from here on, so the links stay valid.
    for (size_t i = 0; i + 1 < segments.size(); ++i)
        Join(segments[i], segments[i + 1], distance);
    RemoveSwallowedSegments(segments, distance);

    // Open ends: the offset starts and ends at the shifted end points.
    OffsetSegment* first = &segments.front();
    first->m_dStartParam = 0.0;
    if (first->m_dEndParam <= 0.0)
    {
        OffsetSegment* successor = first->m_pNext;
        if (!successor)
            return nullptr;
        successor->m_pPrev = nullptr;
        first->m_pNext = nullptr;
        first = successor;
    }
    OffsetSegment* last = &segments.back();
    last->m_dEndParam = 1.0;
    if (1.0 - last->m_dStartParam <= 0.0)
    {
        OffsetSegment* predecessor = last->m_pPrev;
        if (!predecessor)
            return nullptr;
        predecessor->m_pNext = nullptr;
        last->m_pPrev = nullptr;
    }

    for (OffsetSegment* q = first; q; q = q->m_pNext)
    {
        const ON_2dVector d = q->UnitDirection();
        const ON_2dVector n = ON_2dVector(d.y, -d.x) * distance;
        q->m_start += n;
        q->m_end += n;
    }

    auto toSpace = [&plane](const ON_2dPoint& p) { return plane.PointAt(p.x, p.y); };

    if (style == CurveOffsetSharp)
    {
        std::vector<ON_3dPoint> result;
        for (OffsetSegment* q = first; q; q = q->m_pNext)
        {
            result.push_back(toSpace(q->PointAt(q->m_dStartParam)));
            if (!q->m_pNext || Reverses(*q, *q->m_pNext))
                result.push_back(toSpace(q->PointAt(q->m_dEndParam)));
        }
        return std::make_shared<ON_PolylineCurve>(result);
    }

    auto result = std::make_shared<ON_PolyCurve>();
    auto append = [&result](std::unique_ptr<ON_Curve> piece) {
        if (result->Append(piece.get()))
            piece.release();
    };
    const double sign = distance > 0.0 ? 1.0 : -1.0;
    for (OffsetSegment* q = first; q; q = q->m_pNext)
    {
        OffsetSegment* l = q->m_pNext;
        bool rounded = false;
        if (l)
        {
            const double theta = TurningAngle(*q, *l);
            const bool reverses = Reverses(*q, *l);
            if (reverses || sign * theta > kOneDegree)
            {
                // A reversal is rounded by a half circle about its tip.
                rounded = true;
                const double e = reverses ? 0.0 : std::fabs(std::tan(theta / 2.0) * distance);
                q->m_dEndParam -= e / q->Length();
                l->m_dStartParam += e / l->Length();
                if (q->m_dStartParam > q->m_dEndParam)
                    q->m_dEndParam = q->m_dStartParam;
                if (l->m_dStartParam > l->m_dEndParam)
                    l->m_dStartParam = l->m_dEndParam;
            }
        }
        if (q->m_dStartParam != q->m_dEndParam)
            append(std::make_unique<ON_LineCurve>(toSpace(q->PointAt(q->m_dStartParam)),
                                                  toSpace(q->PointAt(q->m_dEndParam))));
        if (rounded)
        {
            const ON_3dPoint arcStart = toSpace(q->PointAt(q->m_dEndParam));
            const ON_3dVector direction = (toSpace(q->PointAt(q->m_dEndParam + 1.0)) - arcStart) / q->Length();
            ON_Arc arc;
            if (!CreateArcFromStartTangent(arcStart, direction, toSpace(l->PointAt(l->m_dStartParam)), arc))
                throw std::runtime_error("cannot insert arc in offset");
            append(std::make_unique<ON_ArcCurve>(arc));
        }
    }
    return result;
}

} // namespace Vy

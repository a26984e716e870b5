// VyaPolygonSlicer: classification of vertices and triangles, split points,
// and the conversion of chains into output polylines. The chaining of split
// points is in VyaPolygonSlicerChains.cpp.
#include "core/geometry/VyaPolygonSlicer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include "platform/opennurbs/ON_Line.h"

namespace Vy {

namespace {

// The range test needs the three corner values to be consecutive in the enum, and SplitNone to lie
// outside both this range and that of IsEdge. Subtracting SplitVertex0 or SplitEdge01 elsewhere to
// get a number from 0 to 2 relies on the same layout.
bool IsCorner(VyaPolygonSlicer::SplitTriangleType type)
{
    return type >= VyaPolygonSlicer::SplitVertex0 && type <= VyaPolygonSlicer::SplitVertex2;
}

bool IsEdge(VyaPolygonSlicer::SplitTriangleType type)
{
    return type >= VyaPolygonSlicer::SplitEdge01 && type <= VyaPolygonSlicer::SplitEdge20;
}

// Callers pass sums such as i + 2, which reach 4; the remainder brings them back to a corner, so 4
// becomes corner 1. EdgeType wraps in the same way, with edge k running from corner k to corner k
// + 1.
VyaPolygonSlicer::SplitTriangleType CornerType(int corner)
{
    return static_cast<VyaPolygonSlicer::SplitTriangleType>(VyaPolygonSlicer::SplitVertex0 + corner % 3);
}

VyaPolygonSlicer::SplitTriangleType EdgeType(int edge)
{
    return static_cast<VyaPolygonSlicer::SplitTriangleType>(VyaPolygonSlicer::SplitEdge01 + edge % 3);
}

// The dot products of the crossing parameters, in double precision: the
// numerator is the distance to the plane's origin, which may lie far from the
// mesh on the plane, so a single-precision product would move the crossing
// by a millionth of that distance.
double Dot(const ON_3dVector& a, const ON_3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// The other two constructors delegate here, and the tag picks this overload. The whole slice is
// computed during construction, so the exceptions of Validate leave the constructor and no object
// exists afterwards.
VyaPolygonSlicer::VyaPolygonSlicer(MovedNormals, double tolerance, const std::vector<ON_3dPoint>& points,
                                   const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                                   std::vector<VyaMeshPrimitive::TriangleIndex>&& normalTriangles,
                                   std::vector<ON_3dVector>&& normals, const ON_Plane& plane, bool projectNormal)
    : m_pPoints(points),
      m_pTriangles(triangles),
      m_normalTriangles(std::move(normalTriangles)),
      m_normals(std::move(normals)),
      m_pPlane(plane),
      m_bProjectNormal(projectNormal),
      m_dTolerance(tolerance)
{
    Execute();
}

VyaPolygonSlicer::VyaPolygonSlicer(double tolerance, const std::vector<ON_3dPoint>& points,
                                   const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                                   const std::vector<VyaMeshPrimitive::TriangleIndex>& normalTriangles,
                                   const std::vector<ON_3dVector>& normals, const ON_Plane& plane,
                                   bool projectNormal)
    : VyaPolygonSlicer(MovedNormals{}, tolerance, points, triangles,
                       std::vector<VyaMeshPrimitive::TriangleIndex>(normalTriangles), std::vector<ON_3dVector>(normals),
                       plane, projectNormal)
{
}

// For a mesh without normals, one default index triple per triangle meets the size check in
// Validate, and the one-element normal list gives those triples an entry to refer to.
VyaPolygonSlicer::VyaPolygonSlicer(double tolerance, const std::vector<ON_3dPoint>& points,
                                   const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                                   const ON_Plane& plane)
    : VyaPolygonSlicer(MovedNormals{}, tolerance, points, triangles,
                       std::vector<VyaMeshPrimitive::TriangleIndex>(triangles.size()), std::vector<ON_3dVector>(1),
                       plane, true)
{
}

VyaPolygonSlicer::~VyaPolygonSlicer() = default;

// Runs before the classification because the later steps index the point and normal arrays without
// checks of their own. The results of numeric_cast are dropped on purpose: the casts are here to
// throw when a triangle count or vertex index does not fit the 32-bit numbers used for edges.
void VyaPolygonSlicer::Validate() const
{
    boost::numeric_cast<int32_t>(m_pTriangles.size());
    if (m_normalTriangles.size() != m_pTriangles.size())
        throw std::invalid_argument("normal index triples are not one per triangle");
    for (size_t t = 0; t < m_pTriangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            const size_t vertex = m_pTriangles[t][k];
            if (vertex >= m_pPoints.size())
                throw std::out_of_range("vertex index out of range");
            boost::numeric_cast<int32_t>(vertex);
            if (m_normalTriangles[t][k] >= m_normals.size())
                throw std::out_of_range("normal index out of range");
        }
}

void VyaPolygonSlicer::Execute()
{
    const ON_3dPoint& origin = m_pPlane.Origin();
    const ON_3dVector& normal = m_pPlane.Normal();
    // A plane through no point, or facing no way, cuts nothing.
    const bool finite = std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z) &&
                        std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z);
    // m_polylines stays empty on this path. Validate has not run yet, so bad indices are not
    // reported for an input that cuts nothing.
    if (m_pPoints.empty() || m_pTriangles.empty() || normal.IsZero() || !finite)
        return;
    Validate();

    // The order matters: triangle types are derived from the point sides, and both chaining passes
    // start from the triangle lists that the second call fills.
    CreatePointSideArray();
    CreateTrianglePlainCrossTypeMapAndOnPlainTriangleSet();
    CreateVertexTriMap();

    ChainArray chains;
    TriangleSet used(m_pTriangles.size());
    for (const uint64_t triangle : m_crossingTriangles)
        for (auto& chain : GetSlicePolyline(triangle, used))
            chains.push_back(std::move(chain));

    // The pass over triangles lying in the plane starts with a cleared set, so marks left by the
    // crossing pass do not carry over into it.
    used.clear();
    CreateSplitLineEdgeSet();
    for (const uint64_t triangle : m_onPlainTriangles)
        for (auto& chain : GetSlicePolylineOnPlain(triangle, used))
            chains.push_back(std::move(chain));

    // Conversion has to come before the thinning, because RemoveMidPoint decides by the
    // m_bRemovable flags that the conversion sets.
    m_polylines = SplitInfoArrayToSplitPolylineArray(chains);
    for (auto& [points, closed] : m_polylines)
        RemoveMidPoint(closed, points);
}

// Storing the smaller vertex first makes the edge independent of direction: (7, 3) and (3, 7) both
// become {3, 7}, so two triangles that run along a shared edge in opposite directions get equal
// keys.
VyaPolygonSlicer::Edge VyaPolygonSlicer::MakeEdge(uint64_t vertexA, uint64_t vertexB) const
{
    const int32_t a = boost::numeric_cast<int32_t>(vertexA);
    const int32_t b = boost::numeric_cast<int32_t>(vertexB);
    return a < b ? Edge{a, b} : Edge{b, a};
}

// Each vertex is classified once and the result is shared by all its triangles. Neighbours
// therefore agree on which side a common vertex lies, which a separate test per triangle would
// have to guarantee by itself.
void VyaPolygonSlicer::CreatePointSideArray()
{
    m_pointSides.resize(m_pPoints.size());
    for (size_t i = 0; i < m_pPoints.size(); ++i)
        m_pointSides[i] = PtOnPlane(m_pPoints[i], m_pPlane);
}

void VyaPolygonSlicer::CreateTrianglePlainCrossTypeMapAndOnPlainTriangleSet()
{
    // TouchVertex and TriangleOnPlain triangles keep NoCross in m_crossTypes; the latter are
    // recorded through m_onPlainMarks instead. Both lists are filled in ascending triangle order,
    // which fixes the order in which Execute starts its chains.
    m_crossTypes.assign(m_pTriangles.size(), NoCross);
    m_onPlainMarks.assign(m_pTriangles.size(), 0);
    for (size_t t = 0; t < m_pTriangles.size(); ++t)
    {
        const TrianglePlainCrossType type = GetTrianglePlainCrossType(t);
        if (type == CrossTwoEdges || type == EdgeOnPlain || type == CrossVertexEdge)
        {
            m_crossTypes[t] = static_cast<unsigned char>(type);
            m_crossingTriangles.push_back(t);
        }
        else if (type == TriangleOnPlain)
        {
            m_onPlainMarks[t] = 1;
            m_onPlainTriangles.push_back(t);
        }
    }
}

VyaPolygonSlicer::PlainSideType VyaPolygonSlicer::PtOnPlane(const ON_3dPoint& point, const ON_Plane& plane) const
{
    const ON_3dVector& normal = plane.Normal();
    const ON_3dPoint& origin = plane.Origin();
    // A length is never below a tolerance of zero or less.
    if (m_dTolerance > 0.0)
    {
        // The foot of the perpendicular is found without a unit normal, since t is divided by the
        // squared length. For the plane z = 0 with normal (0, 0, 2) and a point at z = 3, t = -6 /
        // 4 = -1.5 and the foot is at 3 - 3 = 0, a distance of 3.
        const double numerator = Dot(origin - point, normal);
        const double denominator = Dot(normal, normal);
        const double t = denominator == 0.0 ? 0.5 : numerator / denominator;
        const ON_3dPoint foot = point + normal * t;
        if ((foot - point).Length() < m_dTolerance)
            return OnPlain;
    }
    const double originSide = normal.x * origin.x + normal.y * origin.y + normal.z * origin.z;
    const double pointSide = normal.x * point.x + normal.y * point.y + normal.z * point.z;
    // A difference of exactly 0 counts as OverPlain. With a tolerance of zero or less no vertex is
    // ever OnPlain, so triangles are then only NoCross or CrossTwoEdges.
    return originSide - pointSide > 0.0 ? UnderPlain : OverPlain;
}

// The parameter t runs from 0 at `start` to 1 at start + direction. An edge from z = -1 to z = 3
// meets z = 0 at t = 1 / 4. The clamp keeps the result on the edge when rounding, or an end just
// outside the tolerance, would push it past. A direction parallel to the plane gives the middle
// and sets `crossed` to false; the pointer may be null.
ON_3dPoint VyaPolygonSlicer::GetEdgeCrossPoint(const ON_3dPoint& start, const ON_3dVector& direction,
                                               const ON_Plane& plane, bool* crossed)
{
    const ON_3dVector& normal = plane.Normal();
    const double numerator = Dot(plane.Origin() - start, normal);
    const double denominator = Dot(direction, normal);
    double t = 0.5;
    const bool ok = denominator != 0.0;
    if (ok)
        t = std::clamp(numerator / denominator, 0.0, 1.0);
    if (crossed)
        *crossed = ok;
    return start + direction * t;
}

VyaPolygonSlicer::TrianglePlainCrossType VyaPolygonSlicer::GetTrianglePlainCrossType(uint64_t triangle) const
{
    int32_t onPlain = 0;
    int32_t under = 0;
    for (int k = 0; k < 3; ++k)
    {
        const PlainSideType side = m_pointSides[VertexAt(triangle, k)];
        if (side == OnPlain)
            ++onPlain;
        else if (side == UnderPlain)
            ++under;
    }
    // With no corner on the plane, 1 or 2 corners under it mean both sides are present, while 0 or
    // 3 mean one side only. With one corner on the plane, exactly one under it puts the other two
    // on opposite sides; otherwise the triangle merely touches. With two on the plane, the side of
    // the third does not matter.
    switch (onPlain)
    {
    case 0:
        return under == 1 || under == 2 ? CrossTwoEdges : NoCross;
    case 1:
        return under == 1 ? CrossVertexEdge : TouchVertex;
    case 2:
        return EdgeOnPlain;
    default:
        return TriangleOnPlain;
    }
}

std::pair<VyaPolygonSlicer::SplitTriangleType, VyaPolygonSlicer::SplitTriangleType>
VyaPolygonSlicer::GetSplitTriangleTypePair(uint64_t triangle) const
{
    auto side = [&](int corner) { return m_pointSides[VertexAt(triangle, corner)]; };
    switch (CrossTypeOf(triangle))
    {
    // For the sides under, over, over the loop stops at i = 1, since corners 1 and 2 agree. The
    // crossed edges are then 2 and 3 % 3 = 0, the two that meet at the lone corner 0. The corner
    // number i + 1 can reach 3, so VertexAt has to wrap it.
    case CrossTwoEdges:
        // Edge i joins two corners on one side, so the other two are crossed.
        for (int i = 0; i < 3; ++i)
            if (side(i) == side(i + 1))
                return {EdgeType(i + 1), EdgeType(i + 2)};
        break;
    case EdgeOnPlain:
        for (int i = 0; i < 3; ++i)
            if (side(i) != OnPlain)
                return {CornerType(i + 1), CornerType(i + 2)};
        break;
    // Edge i + 1 is the one opposite corner i, and it joins the two corners that lie on different
    // sides.
    case CrossVertexEdge:
        for (int i = 0; i < 3; ++i)
            if (side(i) == OnPlain)
                return {CornerType(i), EdgeType(i + 1)};
        break;
    default:
        break;
    }
    return {SplitNone, SplitNone};
}

// Given the split point where a chain enters a triangle, finds the one where it leaves. The entry
// must be one of the two split points of that triangle; this is not checked. SplitNone comes back
// when the entry kind does not fit the triangle's type.
VyaPolygonSlicer::SplitTriangleType VyaPolygonSlicer::GetOtherCrossType(uint64_t triangle,
                                                                        SplitTriangleType entry) const
{
    const TrianglePlainCrossType type = CrossTypeOf(triangle);
    auto side = [&](int corner) { return m_pointSides[VertexAt(triangle, corner)]; };
    if (IsCorner(entry))
    {
        const int k = entry - SplitVertex0;
        if (type == CrossVertexEdge)
            return EdgeType(k + 1);
        if (type == EdgeOnPlain)
            return side(k + 1) != OnPlain ? CornerType(k + 2) : CornerType(k + 1);
    }
    else if (IsEdge(entry))
    {
        const int k = entry - SplitEdge01;
        if (type == CrossVertexEdge)
            return CornerType(k + 2);
        // The entry edge k joins corners on different sides, so the third corner k + 2 matches
        // exactly one of them. If it matches corner k, the edge between those two is uncut and
        // edge k + 1 is the exit. With k = 0 and sides under, over, under the exit is edge 1.
        if (type == CrossTwoEdges)
            return side(k + 2) == side(k) ? EdgeType(k + 1) : EdgeType(k + 2);
    }
    return SplitNone;
}

VyaPolygonSlicer::PointIndexPair VyaPolygonSlicer::GetUsePointIndexPair(uint64_t triangle,
                                                                        SplitTriangleType type) const
{
    if (IsCorner(type))
        return {VertexAt(triangle, type - SplitVertex0), kNoIndex};
    if (IsEdge(type))
    {
        const int k = type - SplitEdge01;
        return {VertexAt(triangle, k), VertexAt(triangle, k + 1)};
    }
    return {kNoIndex, kNoIndex};
}

// A corner gives the mesh vertex itself, not its projection, so it may lie off the plane by less
// than the tolerance. An edge crossing is computed from the triangle's own start corner, so the
// two triangles of a shared edge may differ in the last digits.
ON_3dPoint VyaPolygonSlicer::GetCrossPoint(uint64_t triangle, SplitTriangleType type) const
{
    if (IsCorner(type))
        return m_pPoints[VertexAt(triangle, type - SplitVertex0)];
    if (IsEdge(type))
    {
        const int k = type - SplitEdge01;
        const ON_3dPoint& start = m_pPoints[VertexAt(triangle, k)];
        return GetEdgeCrossPoint(start, m_pPoints[VertexAt(triangle, k + 1)] - start, m_pPlane);
    }
    return ON_3dPoint::UnsetPoint;
}

ON_3dVector VyaPolygonSlicer::GetNormalVector(uint64_t triangle, SplitTriangleType type,
                                              const ON_3dPoint& point) const
{
    ON_3dVector normal;
    if (IsCorner(type))
        normal = m_normals[NormalIndexAt(triangle, type - SplitVertex0)];
    else if (IsEdge(type))
    {
        const int k = type - SplitEdge01;
        const ON_3dPoint& a = m_pPoints[VertexAt(triangle, k)];
        const ON_3dPoint& b = m_pPoints[VertexAt(triangle, k + 1)];
        const double d = (b - a).Length();
        // A zero-length edge has its crossing in the middle (see
        // GetEdgeCrossPoint); its normals are weighted alike.
        const double w = d == 0.0 ? 0.5 : (point - a).Length() / d;
        normal = m_normals[NormalIndexAt(triangle, k)] * (1.0 - w) + m_normals[NormalIndexAt(triangle, k + 1)] * w;
    }
    else
        return ON_3dVector(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);

    if (m_bProjectNormal)
    {
        const ON_3dPoint& origin = m_pPlane.Origin();
        // Moving the normal to the plane's origin, taking the closest point and subtracting the
        // origin leaves its in-plane part: for z = 0, (3, 0, 4) becomes (3, 0, 0) and then (1, 0,
        // 0). A normal perpendicular to the plane becomes zero and skips the division.
        normal = m_pPlane.ClosestPointTo(origin + normal) - origin;
        if (!normal.IsZero())
            normal = normal / normal.Length();
    }
    else
        normal.Unitize();
    return normal;
}

// Compares vertex indices, not coordinates, so rounding cannot separate two equal points. In turn,
// two vertices at the same place with different indices do not match, and a corner never equals an
// edge crossing.
bool VyaPolygonSlicer::IsSameSplitPoint(uint64_t triangleA, SplitTriangleType typeA, uint64_t triangleB,
                                        SplitTriangleType typeB) const
{
    if (triangleA >= m_pTriangles.size() || triangleB >= m_pTriangles.size())
        return false;
    if (IsCorner(typeA) && IsCorner(typeB))
        return VertexAt(triangleA, typeA - SplitVertex0) == VertexAt(triangleB, typeB - SplitVertex0);
    if (IsEdge(typeA) && IsEdge(typeB))
    {
        const int a = typeA - SplitEdge01;
        const int b = typeB - SplitEdge01;
        const Edge edgeA = MakeEdge(VertexAt(triangleA, a), VertexAt(triangleA, a + 1));
        const Edge edgeB = MakeEdge(VertexAt(triangleB, b), VertexAt(triangleB, b + 1));
        return edgeA.m_nVertex0 == edgeB.m_nVertex0 && edgeA.m_nVertex1 == edgeB.m_nVertex1;
    }
    return false;
}

bool VyaPolygonSlicer::HaveSameNormal(const SplitInfo& info) const
{
    if (info.m_nTriangle0 == info.m_nTriangle1)
        return true;
    const uint64_t t0 = info.m_nTriangle0;
    const uint64_t t1 = info.m_nTriangle1;
    if (IsCorner(info.m_type0) && IsCorner(info.m_type1))
        return NormalIndexAt(t0, info.m_type0 - SplitVertex0) == NormalIndexAt(t1, info.m_type1 - SplitVertex0);
    if (IsEdge(info.m_type0) && IsEdge(info.m_type1))
    {
        // Two triangles may run along their common edge in the same or in opposite directions, so
        // the start of one is matched against either end of the other before the normal indices
        // are compared. Equal normals stored under different indices count as different.
        const int a = info.m_type0 - SplitEdge01;
        const int b = info.m_type1 - SplitEdge01;
        if (VertexAt(t0, a) == VertexAt(t1, b))
            return NormalIndexAt(t0, a) == NormalIndexAt(t1, b) && NormalIndexAt(t0, a + 1) == NormalIndexAt(t1, b + 1);
        if (VertexAt(t0, a) == VertexAt(t1, b + 1))
            return NormalIndexAt(t0, a) == NormalIndexAt(t1, b + 1) && NormalIndexAt(t0, a + 1) == NormalIndexAt(t1, b);
    }
    return false;
}

VyaPolygonSlicer::PolylineArray VyaPolygonSlicer::SplitInfoArrayToSplitPolylineArray(const ChainArray& chains) const
{
    PolylineArray polylines;
    for (const auto& [chain, closed] : chains)
    {
        if (chain.size() < 2)
            continue;
        const size_t n = chain.size();
        std::vector<PointInfo> points;
        points.reserve(n);
        for (size_t i = 0; i < n; ++i)
        {
            const SplitInfo& info = chain[i];
            PointInfo point;
            // Only the second triangle is known for this point, so it supplies both the position
            // and the normal.
            if (info.m_type0 == SplitNone)
            {
                point.m_point = GetCrossPoint(info.m_nTriangle1, info.m_type1);
                point.m_normal = GetNormalVector(info.m_nTriangle1, info.m_type1, point.m_point);
            }
            else
            {
                // A point with one triangle may be dropped later unless it is the first or last of
                // an open chain, since that would shorten the polyline.
                if (info.m_type1 == SplitNone)
                    point.m_bRemovable = closed || (0 < i && i < n - 1);
                else
                {
                    // Where the normals of the two triangles differ, the point marks a crease: it
                    // must survive thinning, and it carries both normals. Its position comes from
                    // the first triangle alone, so both normals are evaluated at the same place.
                    point.m_bRemovable = HaveSameNormal(info);
                    point.m_bTwoNormals = !point.m_bRemovable;
                }
                point.m_point = GetCrossPoint(info.m_nTriangle0, info.m_type0);
                point.m_normal = GetNormalVector(info.m_nTriangle0, info.m_type0, point.m_point);
                if (point.m_bTwoNormals)
                    point.m_normal2 = GetNormalVector(info.m_nTriangle1, info.m_type1, point.m_point);
            }
            points.push_back(point);
        }
        polylines.emplace_back(std::move(points), closed);
    }
    return polylines;
}

// Drops removable points that lie on a straight run, stopping as soon as two points are left. In a
// closed list the last point is the neighbour of the first, so the two ends need their own tests
// around the forward pass.
void VyaPolygonSlicer::RemoveMidPoint(bool closed, std::vector<PointInfo>& points)
{
    // An absolute distance in the units of the model, independent of the slicing tolerance.
    constexpr double kStraight = 1e-9;
    // Whether `next` lies on the infinite line through `kept` and `point`.
    auto onLine = [](const ON_3dPoint& kept, const ON_3dPoint& point, const ON_3dPoint& next) {
        return ON_Line(kept, point).DistanceTo(next) < kStraight;
    };
    if (points.size() < 3)
        return;

    if (closed)
    {
        // The first point, seen between the last point and the second.
        size_t skip = 0;
        // The loop goes on only while at least three points remain, which also keeps skip + 1
        // inside the list.
        while (points[skip].m_bRemovable && onLine(points.back().m_point, points[skip].m_point, points[skip + 1].m_point))
        {
            ++skip;
            if (points.size() - skip < 3)
                break;
        }
        points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(skip));
        if (points.size() < 3)
            return;
    }

    // One forward pass, compacting into `kept`; a removal keeps the preceding
    // kept point and makes the following point the candidate.
    std::vector<PointInfo> kept;
    kept.reserve(points.size());
    kept.push_back(points[0]);
    size_t remaining = points.size();
    size_t i = 1;
    bool stopped = false;
    for (; i + 1 < points.size(); ++i)
    {
        if (points[i].m_bRemovable && onLine(kept.back().m_point, points[i].m_point, points[i + 1].m_point))
        {
            // `remaining` counts the kept points plus those still to come. For an open run at x =
            // 0, 1, 2, 3 the points 1 and 2 are dropped, the count falls to 2, and the loop below
            // appends 3, giving 0 and 3. The extra ++i skips the point just dropped, which `break`
            // would otherwise leave to be copied.
            if (--remaining < 3)
            {
                stopped = true;
                ++i;
                break;
            }
        }
        else
            kept.push_back(points[i]);
    }
    // After a normal end of the pass this copies just the last point, which has no successor in
    // the list and was not tested.
    for (; i < points.size(); ++i)
        kept.push_back(points[i]);
    points = std::move(kept);
    if (stopped)
        return;

    if (closed)
    {
        const size_t n = points.size();
        // The last point of a closed list can be judged only now, when its final neighbours are
        // known. At least three points are left here, because the stopped case has returned, so n
        // - 2 is valid.
        if (points[n - 1].m_bRemovable && onLine(points[n - 2].m_point, points[n - 1].m_point, points[0].m_point))
            points.pop_back();
    }
}

} // namespace Vy

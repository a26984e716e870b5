#include "core/geometry/TriangleIntersection.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Corners = std::array<ON_3dPoint, 3>;

// For a mask of the corners strictly on the positive side of the other plane:
// the corner alone on its side, then the other two.
struct LonelyCorner
{
    int m_nLonely;
    int m_nOther1;
    int m_nOther2;
};

constexpr LonelyCorner kLonelyCorners[8] = {
    {0, 1, 2}, // 0: unused (all on one side)
    {0, 1, 2}, // 1
    {1, 0, 2}, // 2
    {2, 0, 1}, // 3
    {2, 0, 1}, // 4
    {1, 0, 2}, // 5
    {0, 1, 2}, // 6
    {0, 1, 2}, // 7: unused
};

ON_3dVector AsVector(const ON_3dPoint& p)
{
    return ON_3dVector(p.x, p.y, p.z);
}

// v.Length() < tol. The length lies between the largest component m and
// 1.74 m (ON_3dVector::Length scales by m, so it is never below it), which
// settles most cases; the rest, and NaN components, ask Length itself.
inline bool LengthBelow(const ON_3dVector& v, double tol)
{
    const double ax = std::fabs(v.x);
    const double ay = std::fabs(v.y);
    const double az = std::fabs(v.z);
    if (!std::isnan(ax + ay + az))
    {
        const double m = std::max(ax, std::max(ay, az));
        if (m >= tol)
            return false;
        if (2.0 * m < tol)
            return true;
    }
    return v.Length() < tol;
}

// The segment and point tests behind the exported ones at the end of the
// file, here for the test of corners in the other plane to inline: a call
// to an exported function goes through the library's procedure linkage
// table (another library could replace it), and a coplanar pair makes up to
// 36 segment tests and 6 point tests.

inline bool IsPointOverSegmentHere(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, double tol)
{
    const ON_3dVector ab = (b - a);
    const double s = (p - a) * ab;
    if (s < -tol)
        return false;
    return s < ab * ab + tol;
}

inline bool SegmentsCross2DHere(const ON_2dPoint& p0, const ON_2dPoint& p1, const ON_2dPoint& q0,
                                const ON_2dPoint& q1, double* t, ON_2dPoint* x, double tol)
{
    const double c = ON_CrossProduct(p0 - q1, p1 - q1);
    if (std::fabs(c) < tol)
        return false;
    const double f = ON_CrossProduct(p0 - q0, p1 - q0);
    if (std::fabs(f) < tol || !(f * c < 0.0))
        return false;
    const double h = ON_CrossProduct(q0 - p0, q1 - p0);
    const double g = h + f - c;
    if (std::fabs(h) < tol || std::fabs(g) < tol || !(g * h < 0.0))
        return false;
    const double s = h / (h - g);
    if (t)
        *t = s;
    if (x)
        *x = p0 + (p1 - p0) * s;
    return true;
}

// The segments compared in the plane of normal n, flattened along n's
// largest component.
inline bool SegmentsCrossInPlaneHere(const ON_3dPoint& p0, const ON_3dPoint& p1, const ON_3dPoint& q0,
                                     const ON_3dPoint& q1, const ON_3dVector& n, double tol)
{
    const double ax = std::fabs(n.x);
    const double ay = std::fabs(n.y);
    const double az = std::fabs(n.z);
    int u, v; // the two axes kept, in increasing order
    if (ax >= ay && ax >= az)
    {
        u = 1;
        v = 2;
    }
    else if (ay >= az)
    {
        u = 0;
        v = 2;
    }
    else
    {
        u = 0;
        v = 1;
    }
    const auto project = [u, v](const ON_3dPoint& p) { return ON_2dPoint(p[u], p[v]); };
    return SegmentsCross2DHere(project(p0), project(p1), project(q0), project(q1), nullptr, nullptr, tol);
}

inline bool CoplanarSegmentsCrossHere(const ON_3dPoint& p0, const ON_3dPoint& p1, const ON_3dPoint& q0,
                                      const ON_3dPoint& q1, double tol)
{
    return SegmentsCrossInPlaneHere(p0, p1, q0, q1, ON_CrossProduct(p1 - p0, q0 - p0), tol);
}

inline int ClassifyPointInTriangleHere(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                       const ON_3dPoint& c, double tol)
{
    // (p.DistanceTo(q) is the length of q - p.)
    if (LengthBelow(a - p, tol) || LengthBelow(b - p, tol) || LengthBelow(c - p, tol))
        return 2;
    const ON_3dVector c1 = ON_CrossProduct(p - a, b - a);
    if (LengthBelow(c1, tol))
        return IsPointOverSegmentHere(p, a, b, tol) ? 2 : 0;
    const ON_3dVector c2 = ON_CrossProduct(p - b, c - b);
    if (LengthBelow(c2, tol))
        return IsPointOverSegmentHere(p, b, c, tol) ? 2 : 0;
    const ON_3dVector c3 = ON_CrossProduct(p - c, a - c);
    if (LengthBelow(c3, tol))
        return IsPointOverSegmentHere(p, c, a, tol) ? 2 : 0;
    if (c1 * c2 < 0.0 || c1 * c3 < 0.0)
        return 0;
    return 1;
}

// Corners of `own` that lie in the other plane (|d| <= tol) against the other
// triangle: segments between two such corners crossing the other triangle's
// edges, and such corners inside it. Returns 1 for a crossing; sets touch for
// a corner on the other triangle's border. The segments are compared in the
// other triangle's plane (its normal `otherNormal`): three of the corners
// may be nearly collinear, and the cross product of such three has no
// reliable direction to flatten along.
int TestCornersInOtherPlane(const Corners& own, const double (&d)[3], const Corners& other,
                            const ON_3dVector& otherNormal, double tol, bool& touch)
{
    for (int l = 0; l < 3; ++l)
    {
        if (!(std::fabs(d[l]) <= tol))
            continue;
        for (int m = 0; m < 3; ++m)
        {
            if (m == l || !(std::fabs(d[m]) <= tol))
                continue;
            for (int t = 0; t < 3; ++t)
                if (SegmentsCrossInPlaneHere(own[l], own[m], other[t], other[(t + 1) % 3], otherNormal, tol))
                    return 1;
        }
        const int r = ClassifyPointInTriangleHere(own[l], other[0], other[1], other[2], tol);
        if (r == 1)
            return 1;
        if (r == 2)
            touch = true;
    }
    return 0;
}

// A triangle's interval [low, high] on the common line (projections p, plane
// distances d, lonely corner c). An end that sits on a corner lying in the
// other plane is pulled inwards by the tolerance, so that mere contact there
// does not count as a crossing; the order of the ends is the one before.
void Interval(const double (&p)[3], const double (&d)[3], const LonelyCorner& c, double tol, double& low,
              double& high)
{
    const int a = c.m_nLonely;
    const int a1 = c.m_nOther1;
    const int a2 = c.m_nOther2;
    const double k = p[a1] + (p[a] - p[a1]) * d[a1] / (d[a1] - d[a]);
    const double j = p[a2] + (p[a] - p[a2]) * d[a2] / (d[a2] - d[a]);
    const bool onPlane1 = std::fabs(d[a1]) < tol;
    const bool onPlane2 = std::fabs(d[a2]) < tol;
    if (j > k)
    {
        low = onPlane1 ? k + tol : k;
        high = onPlane2 ? j - tol : j;
    }
    else
    {
        low = onPlane2 ? j + tol : j;
        high = onPlane1 ? k - tol : k;
    }
}

// The unit normal of the triangle; false when it has none.
bool UnitNormal(const ON_3dPoint& a0, const ON_3dPoint& a1, const ON_3dPoint& a2, ON_3dVector& normal)
{
    normal = ON_CrossProduct(a1 - a0, a2 - a0);
    return normal.Unitize();
}

} // namespace

bool HasNoArea(const ON_3dPoint& a0, const ON_3dPoint& a1, const ON_3dPoint& a2)
{
    ON_3dVector normal;
    return !UnitNormal(a0, a1, a2, normal);
}

PreparedTriangle::PreparedTriangle(const ON_3dPoint& a0, const ON_3dPoint& a1, const ON_3dPoint& a2)
    : m_corners{a0, a1, a2}
{
    m_degenerate = !UnitNormal(a0, a1, a2, m_normal);
    if (!m_degenerate)
        m_offset = m_normal * AsVector(a0);
}

int TestTriangleIntersection(const ON_3dPoint& a0, const ON_3dPoint& a1, const ON_3dPoint& a2,
                             const ON_3dPoint& b0, const ON_3dPoint& b1, const ON_3dPoint& b2, double tol)
{
    return TestTriangleIntersection(PreparedTriangle(a0, a1, a2), b0, b1, b2, tol);
}

int TestTriangleIntersection(const PreparedTriangle& a, const ON_3dPoint& b0, const ON_3dPoint& b1,
                             const ON_3dPoint& b2, double tol)
{
    return TestTriangleIntersection(a, PreparedTriangle(b0, b1, b2), tol);
}

int TestTriangleIntersection(const PreparedTriangle& a, const PreparedTriangle& b, double tol)
{
    if (a.m_degenerate || b.m_degenerate)
        return 0;
    const Corners& A = a.m_corners;
    const Corners& B = b.m_corners;
    const ON_3dVector& nA = a.m_normal;
    const ON_3dVector& nB = b.m_normal;

    double dA[3];
    double dB[3];
    const double offsetB = b.m_offset;
    const double offsetA = a.m_offset;
    int sA = 0;
    int sB = 0;
    int cA = 0;
    int cB = 0;
    for (int k = 0; k < 3; ++k)
    {
        dA[k] = nB * AsVector(A[k]) - offsetB;
        dB[k] = nA * AsVector(B[k]) - offsetA;
        if (dA[k] > 0.0)
            sA |= 1 << k;
        if (dB[k] > 0.0)
            sB |= 1 << k;
        if (std::fabs(dA[k]) < tol)
            ++cA;
        if (std::fabs(dB[k]) < tol)
            ++cB;
    }

    bool touch = false;
    if (cA > 0 || cB > 0)
    {
        if (TestCornersInOtherPlane(A, dA, B, nB, tol, touch) == 1)
            return 1;
        if (TestCornersInOtherPlane(B, dB, A, nA, tol, touch) == 1)
            return 1;
        if (cA >= 2 || cB >= 2)
            return touch ? 2 : 0;
    }

    if (sA == 0 || sA == 7 || sB == 0 || sB == 7)
        return 0;

    const LonelyCorner& ca = kLonelyCorners[sA];
    const LonelyCorner& cb = kLonelyCorners[sB];
    if (std::fabs(dA[ca.m_nLonely]) < tol || std::fabs(dB[cb.m_nLonely]) < tol)
        return touch ? 2 : 0;

    ON_3dVector L = ON_CrossProduct(nA, nB);
    {
        ON_3dVector unit = L;
        if (unit.Unitize())
            L = unit;
    }

    double pA[3];
    double pB[3];
    for (int k = 0; k < 3; ++k)
    {
        pA[k] = L * AsVector(A[k]);
        pB[k] = L * AsVector(B[k]);
    }

    // Both intervals are narrowed where they end on a corner lying in the
    // other plane: narrowing A's alone took a corner of B that lies on an
    // edge of A, its triangle reaching across A's plane, for a crossing when
    // A was tested first and for a touch the other way round.
    double lowA, highA, lowB, highB;
    Interval(pA, dA, ca, tol, lowA, highA);
    Interval(pB, dB, cb, tol, lowB, highB);

    if (lowA <= highB && lowB <= highA)
        return 1;
    return touch ? 2 : 0;
}

bool FlatPairCannotCross(const double (&loA)[3], const double (&hiA)[3], const double (&loB)[3],
                         const double (&hiB)[3])
{
    // The flat axis first: most pairs have none, and then the reach does
    // not matter.
    int flat = -1;
    for (int k = 0; k < 3 && flat < 0; ++k)
        if (loA[k] == hiA[k] && loB[k] == hiB[k] && loA[k] == loB[k])
            flat = k;
    if (flat < 0)
        return false;
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(loA[k]) <= kFlatPairReach && std::fabs(hiA[k]) <= kFlatPairReach &&
              std::fabs(loB[k]) <= kFlatPairReach && std::fabs(hiB[k]) <= kFlatPairReach))
            return false;
    for (int k = 0; k < 3; ++k)
        if (k != flat && (hiA[k] <= loB[k] || hiB[k] <= loA[k]))
            return true;
    return false;
}

bool CoplanarSegmentsCross(const ON_3dPoint& p0, const ON_3dPoint& p1, const ON_3dPoint& q0,
                           const ON_3dPoint& q1, double tol)
{
    return CoplanarSegmentsCrossHere(p0, p1, q0, q1, tol);
}

bool SegmentsCross2D(const ON_2dPoint& p0, const ON_2dPoint& p1, const ON_2dPoint& q0, const ON_2dPoint& q1,
                     double* t, ON_2dPoint* x, double tol)
{
    return SegmentsCross2DHere(p0, p1, q0, q1, t, x, tol);
}

int ClassifyPointInTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c,
                            double tol)
{
    return ClassifyPointInTriangleHere(p, a, b, c, tol);
}

bool IsPointOverSegment(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, double tol)
{
    return IsPointOverSegmentHere(p, a, b, tol);
}

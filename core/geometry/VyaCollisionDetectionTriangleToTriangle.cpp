#include "core/geometry/VyaCollisionDetectionTriangleToTriangle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace Vy {

namespace {

// The two coordinates kept when projecting along the dominant axis of n
// (ties as in Möller's coplanar test).
struct Axes
{
    int i;
    int j;
};

Axes DominantPlane(const ON_3dVector& n)
{
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax > ay && ax > az)
        return {1, 2};
    if (ax > ay || ay < az)
        return {0, 1};
    return {0, 2};
}

// Whether point s lies strictly inside triangle x, in the projection (i, j).
bool PointInTriangle2D(const ON_3dPoint& s, const ON_3dPoint* x, Axes axes)
{
    double d[3];
    for (int k = 0; k < 3; ++k)
    {
        const ON_3dPoint& from = x[k];
        const ON_3dPoint& to = x[(k + 1) % 3];
        const double a = to[axes.j] - from[axes.j];
        const double b = -(to[axes.i] - from[axes.i]);
        const double c = -a * from[axes.i] - b * from[axes.j];
        d[k] = a * s[axes.i] + b * s[axes.j] + c;
    }
    return d[0] * d[1] > 0.0 && d[0] * d[2] > 0.0;
}

// Möller's coplanar triangle test (1997) in the projection (i, j): any pair of
// edges meeting, or one triangle's first corner inside the other.
bool CoplanarTrianglesIntersect(const ON_3dPoint* v, const ON_3dPoint* u, Axes axes)
{
    const int i = axes.i, j = axes.j;
    for (int a = 0; a < 3; ++a)
    {
        const ON_3dPoint& v0 = v[a];
        const ON_3dPoint& v1 = v[(a + 1) % 3];
        const double Ai = v1[i] - v0[i], Aj = v1[j] - v0[j];
        for (int b = 0; b < 3; ++b)
        {
            const ON_3dPoint& u0 = u[b];
            const ON_3dPoint& u1 = u[(b + 1) % 3];
            const double Bi = u0[i] - u1[i], Bj = u0[j] - u1[j];
            const double Ci = v0[i] - u0[i], Cj = v0[j] - u0[j];
            const double f = Aj * Bi - Ai * Bj;
            const double d = Bj * Ci - Bi * Cj;
            if ((f > 0.0 && d >= 0.0 && d <= f) || (f < 0.0 && d <= 0.0 && d >= f))
            {
                const double e = Ai * Cj - Aj * Ci;
                if (f > 0.0 ? (e >= 0.0 && e <= f) : (e <= 0.0 && e >= f))
                    return true;
            }
        }
    }
    return PointInTriangle2D(v[0], u, axes) || PointInTriangle2D(u[0], v, axes);
}

ON_3dVector Abs(const ON_3dVector& n) { return {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)}; }

// Tropp, Tal and Shimshoni (2006) for a first triangle of non-zero area.
// `n2` is the second triangle's normal; the coplanar case projects along the
// dominant axis of |n1| + |n2|, which is the same whichever triangle comes
// first. The two flags allow one restart each with the corners of t1 or t2
// in another order (see below).
bool Tropp(const ON_3dPoint* t1, const ON_3dPoint* t2, const ON_3dVector& n2, bool mayRotateFirst = true,
           bool mayRotateSecond = true)
{
    const ON_3dPoint& P = t1[0];
    const ON_3dVector E1 = t1[1] - P, E2 = t1[2] - P;
    const ON_3dPoint& Q = t2[0];
    const ON_3dVector F1 = t2[1] - Q, F2 = t2[2] - Q;
    const ON_3dVector R = Q - P;

    const double s0 = E1.y * E2.z - E2.y * E1.z;
    const double s1 = E1.x * E2.z - E2.x * E1.z;
    const double s2 = E1.x * E2.y - E2.x * E1.y;

    const double dq1 = F1.x * s0 - F1.y * s1 + F1.z * s2;
    const double dq2 = F2.x * s0 - F2.y * s1 + F2.z * s2;
    const double dr = -R.x * s0 + R.y * s1 - R.z * s2;

    const double beta1 = dr * dq2;
    const double beta2 = dr * dq1;
    const bool f1Crosses = beta2 >= 0.0 && beta2 <= dq1 * dq1 && dq1 != 0.0;
    const bool f2Crosses = beta1 >= 0.0 && beta1 <= dq2 * dq2 && dq2 != 0.0;
    const double dq3 = dq2 - dq1;
    const double dr3 = dr - dq1;

    const ON_3dVector n1(s0, -s1, s2);
    if (dq1 == 0.0 && dq2 == 0.0)
    {
        if (dr != 0.0)
            return false; // parallel planes
        return CoplanarTrianglesIntersect(t1, t2, DominantPlane(Abs(n1) + Abs(n2)));
    }
    if (!f1Crosses && !f2Crosses)
        return false;
    // The cut starts at the second triangle's first corner and runs along
    // its two edges from there; with that corner on the plane and the other
    // two on either side, both edges "cross" at the corner itself and the
    // cut shrinks to it, losing the segment to the opposite edge. Starting
    // from the next corner, which is off the plane, finds it.
    if (mayRotateSecond && dr == 0.0 && ((dq1 > 0.0 && dq2 < 0.0) || (dq1 < 0.0 && dq2 > 0.0)))
    {
        const ON_3dPoint rotated[3] = {t2[1], t2[2], t2[0]};
        return Tropp(t1, rotated, n2, mayRotateFirst, false);
    }

    // The second triangle's segment in the first triangle's plane, scaled by
    // SF: it starts at p (relative to P) and runs along t.
    double SF, b;
    ON_3dVector t, G;
    if (f1Crosses && f2Crosses)
    {
        SF = dq1 * dq2;
        t = beta2 * F2 - beta1 * F1;
        b = beta1;
        G = F1;
    }
    else if (f1Crosses)
    {
        SF = dq1 * dq3;
        b = beta1 - beta2;
        const double beta3 = dr3 * dq1;
        t = (SF - beta3 - b) * F1 + beta3 * F2;
        G = F1;
    }
    else
    {
        SF = dq2 * dq3;
        b = beta1 - beta2;
        const double beta3 = dr3 * dq2;
        t = (SF - beta3) * F1 + (beta3 - b) * F2;
        G = F2;
    }

    // Two dimensions: drop the dominant axis of the first triangle's normal,
    // so that no plane orientation loses the crossing.
    const Axes axes = DominantPlane(n1);
    const ON_3dVector p3 = SF * R + b * G, u3 = SF * E1, v3 = SF * E2;
    const double px = p3[axes.i], py = p3[axes.j];
    const double tx = t[axes.i], ty = t[axes.j];
    const double ux = u3[axes.i], uy = u3[axes.j];
    const double vx = v3[axes.i], vy = v3[axes.j];

    const double det1 = px * ty - tx * py;
    const double det2 = ty * ux - tx * uy;
    const double det3 = ty * vx - tx * vy;
    const double gamma1 = (py * ux - px * uy) * det2;
    const double gamma2 = (vx * py - vy * px) * det3;
    const double det32 = det3 - det2;
    const double gamma3 = ((py - uy) * (vx - ux) - (vy - uy) * (px - ux)) * det32;

    const bool alpha1 = det1 * det2 >= 0.0 && det1 * det2 <= det2 * det2 && det2 != 0.0;
    const bool alpha2 = det1 * det3 >= 0.0 && det1 * det3 <= det3 * det3 && det3 != 0.0;
    const bool k1 = gamma1 <= 0.0 && gamma1 >= -(det2 * det2);
    const bool k2 = gamma2 <= 0.0 && gamma2 >= -(det3 * det3);
    const bool k3 = gamma3 <= 0.0 && gamma3 >= -(det32 * det32);

    // The line of the cut runs through P and across the two edges at P
    // there, while the part of it inside the triangle reaches the opposite
    // edge: the test above would only ask for the segment to hold P. With P
    // at another corner the line crosses two distinct edges.
    if (mayRotateFirst && det1 == 0.0 && det2 != 0.0 && det3 != 0.0)
    {
        const ON_3dPoint rotated[3] = {t1[1], t1[2], t1[0]};
        return Tropp(rotated, t2, n2, false, mayRotateSecond);
    }
    if (alpha1 && alpha2)
        return k1 || k2 || gamma1 * gamma2 < 0.0;
    if (alpha1)
        return k1 || k3 || gamma1 * gamma3 < 0.0;
    if (alpha2)
        return k2 || k3 || gamma2 * gamma3 < 0.0;
    return false;
}

ON_3dVector Normal(const ON_3dPoint* t) { return ON_CrossProduct(t[1] - t[0], t[2] - t[0]); }

// Two zero-area triangles: each is the segment between its two farthest
// corners (or a point). They intersect when both lie on one line and overlap
// over a positive length.
bool DegenerateTrianglesIntersect(const ON_3dPoint* t1, const ON_3dPoint* t2)
{
    const auto segment = [](const ON_3dPoint* t, ON_3dPoint& a, ON_3dPoint& b) {
        a = t[0];
        b = t[1];
        double longest = (t[1] - t[0]).LengthSquared();
        for (int k = 1; k < 3; ++k)
        {
            const double l = (t[(k + 1) % 3] - t[k]).LengthSquared();
            if (l > longest)
            {
                longest = l;
                a = t[k];
                b = t[(k + 1) % 3];
            }
        }
    };
    ON_3dPoint a1, b1, a2, b2;
    segment(t1, a1, b1);
    segment(t2, a2, b2);
    const ON_3dVector d1 = b1 - a1, d2 = b2 - a2;
    if (d1.IsZero() || d2.IsZero())
        return false;
    if (!ON_CrossProduct(d1, d2).IsZero() || !ON_CrossProduct(a2 - a1, d1).IsZero())
        return false;
    const Axes axes = DominantPlane(d1); // keeps two axes; the dropped one is the line's main direction
    const int k = 3 - axes.i - axes.j;
    const double lo1 = std::fmin(a1[k], b1[k]), hi1 = std::fmax(a1[k], b1[k]);
    const double lo2 = std::fmin(a2[k], b2[k]), hi2 = std::fmax(a2[k], b2[k]);
    return std::fmax(lo1, lo2) < std::fmin(hi1, hi2);
}

// The corners in lexicographic order (x, then y, then z).
std::array<ON_3dPoint, 3> Sorted(const ON_3dPoint* t)
{
    std::array<ON_3dPoint, 3> out = {t[0], t[1], t[2]};
    std::sort(out.begin(), out.end(), [](const ON_3dPoint& a, const ON_3dPoint& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    return out;
}

// The places along `line` (measured from `origin`) where triangle t meets
// the plane through p with normal n: false when it does not meet it.
bool CutInterval(const ON_3dPoint* t, const ON_3dVector& n, const ON_3dPoint& p, const ON_3dVector& line,
                 const ON_3dPoint& origin, double& lo, double& hi)
{
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = n * (t[k] - p);
    bool any = false;
    const auto take = [&](const ON_3dPoint& q) {
        const double place = line * (q - origin);
        lo = any ? std::fmin(lo, place) : place;
        hi = any ? std::fmax(hi, place) : place;
        any = true;
    };
    for (int k = 0; k < 3; ++k)
    {
        const int m = (k + 1) % 3;
        if (d[k] == 0.0)
            take(t[k]);
        if ((d[k] > 0.0 && d[m] < 0.0) || (d[k] < 0.0 && d[m] > 0.0))
            take(t[k] + (d[k] / (d[k] - d[m])) * (t[m] - t[k]));
    }
    return any;
}

// Whether the two triangles' cuts by each other's planes share more than a
// point of the planes' common line.
bool CutsOverlap(const ON_3dPoint* t1, const ON_3dPoint* t2, const ON_3dVector& n1, const ON_3dVector& n2,
                 const ON_3dVector& line)
{
    double lo1 = 0.0, hi1 = 0.0, lo2 = 0.0, hi2 = 0.0;
    if (!CutInterval(t1, n2, t2[0], line, t1[0], lo1, hi1) || !CutInterval(t2, n1, t1[0], line, t1[0], lo2, hi2))
        return false;
    return std::fmax(lo1, lo2) < std::fmin(hi1, hi2);
}

} // namespace

bool VyaCollisionDetectionTriangleToTriangle(const ON_3dPoint* c1, const ON_3dPoint* c2)
{
    // Where the triangles only touch, the cuts' arithmetic settles the tie
    // from the corner each triangle lists first; with the corners in one
    // order (lexicographic, which a triangle's meaning does not depend on),
    // the answer is the same for every listing of the same two triangles.
    const std::array<ON_3dPoint, 3> s1 = Sorted(c1), s2 = Sorted(c2);
    const ON_3dPoint* t1 = s1.data();
    const ON_3dPoint* t2 = s2.data();
    const ON_3dVector n1 = Normal(t1), n2 = Normal(t2);
    const bool flat1 = n1.IsZero(), flat2 = n2.IsZero();
    if (flat1 && flat2)
        return DegenerateTrianglesIntersect(t1, t2);
    // A zero-area triangle has no plane to cut the other with: it goes second.
    if (flat1)
        return Tropp(t2, t1, n1);
    if (flat2)
        return Tropp(t1, t2, n2);
    // Cutting with either plane must find the intersection. Where the two
    // triangles only touch, one of the two cuts shrinks to a point and says
    // no; asking both makes the answer independent of the argument order.
    if (!Tropp(t1, t2, n2) || !Tropp(t2, t1, n1))
        return false;
    // Two cuts that are segments can still meet end to end, in one point.
    const ON_3dVector line = ON_CrossProduct(n1, n2);
    return line.IsZero() || CutsOverlap(t1, t2, n1, n2, line);
}

} // namespace Vy

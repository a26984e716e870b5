/*
 * Checks, builds, rescales, reverses and searches knot vectors of order + cv_count - 2 knots.
 * ON_KnotCount returns 0 for impossible sizes, and the other functions use that as their guard
 * before reading a knot. The domain runs from knot[order-2] to knot[cv_count-1].
 */
#include "platform/opennurbs/ON_Knot.h"

#include "platform/opennurbs/ON_Defines.h"

#include <algorithm>
#include <utility>

int ON_KnotCount(int order, int cv_count)
{
    return (order >= 2 && cv_count >= order) ? order + cv_count - 2 : 0;
}

bool ON_IsValidKnotVector(int order, int cv_count, const double* knot)
{
    const int knot_count = ON_KnotCount(order, cv_count);
    if (knot_count == 0 || !knot)
        return false;
    for (int i = 0; i < knot_count; ++i) {
        if (!ON_IsValid(knot[i]))
            return false;
        if (i > 0 && knot[i] < knot[i - 1])
            return false;
    }
    // The first and last spans of the domain must not be empty. For order 3 with 4 points that
    // means knot[1] < knot[2] and knot[2] < knot[3].
    if (!(knot[order - 2] < knot[order - 1]) || !(knot[cv_count - 2] < knot[cv_count - 1]))
        return false;
    // Multiplicity at most order-1: every window of order knots must rise.
    for (int i = 0; i + order - 1 < knot_count; ++i) {
        // With order 3, {0, 0, 1, 1, 1, 2, 2} fails at i = 2, where 1 < 1 is false.
        if (!(knot[i] < knot[i + order - 1]))
            return false;
    }
    return true;
}

bool ON_GetKnotVectorDomain(int order, int cv_count, const double* knot, double* t0, double* t1)
{
    if (ON_KnotCount(order, cv_count) == 0 || !knot)
        return false;
    if (t0)
        *t0 = knot[order - 2];
    if (t1)
        *t1 = knot[cv_count - 1];
    return knot[order - 2] < knot[cv_count - 1];
}

bool ON_SetKnotVectorDomain(int order, int cv_count, double* knot, double t0, double t1)
{
    const int knot_count = ON_KnotCount(order, cv_count);
    if (knot_count == 0 || !knot || !(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1))
        return false;
    const double k0 = knot[order - 2];
    const double k1 = knot[cv_count - 1];
    if (k0 == t0 && k1 == t1)
        return true;
    if (!(k0 < k1))
        return false;
    const double scale = (t1 - t0) / (k1 - k0);
    // Each knot is scaled from the nearer domain end, so the ends land exactly on t0 and t1. Equal
    // knots take the same branch and stay equal.
    const double mid = 0.5 * (k0 + k1);
    for (int i = 0; i < knot_count; ++i)
        knot[i] = (knot[i] <= mid) ? (knot[i] - k0) * scale + t0 : (knot[i] - k1) * scale + t1;
    return true;
}

bool ON_MakeClampedUniformKnotVector(int order, int cv_count, double* knot, double delta)
{
    const int knot_count = ON_KnotCount(order, cv_count);
    if (knot_count == 0 || !knot || !(delta > 0.0) || !ON_IsValid(delta))
        return false;
    for (int i = order - 2; i < cv_count; ++i)
        knot[i] = (i - (order - 2)) * delta;
    // The end knots copy the domain ends, so the loop above must run first. Order 4, 5 points and
    // delta 1 give 0 0 0 1 2 2 2.
    for (int i = 0; i < order - 2; ++i)
        knot[i] = knot[order - 2];
    for (int i = cv_count; i < knot_count; ++i)
        knot[i] = knot[cv_count - 1];
    return true;
}

bool ON_ReverseKnotVector(int order, int cv_count, double* knot)
{
    const int knot_count = ON_KnotCount(order, cv_count);
    if (knot_count == 0 || !knot)
        return false;
    // Reversing alone would leave the knots falling; the negation makes them rise again, {0, 0, 1,
    // 3, 3} becoming {-3, -3, -1, 0, 0}.
    std::reverse(knot, knot + knot_count);
    for (int i = 0; i < knot_count; ++i)
        knot[i] = -knot[i];
    return true;
}

int ON_NurbsSpanIndex(int order, int cv_count, const double* knot, double t, int side, int /*hint*/)
{
    if (ON_KnotCount(order, cv_count) == 0 || !knot)
        return -1;
    // The domain's breakpoints: d[0] .. d[last], span j is [d[j], d[j+1]].
    const double* d = knot + (order - 2);
    const int last = cv_count - order + 1;
    // Largest j with d[j] <= t, kept inside 0 .. last-1.
    int j = static_cast<int>(std::upper_bound(d, d + last + 1, t) - d) - 1;
    if (j < 0)
        return 0;
    // A t at or past the domain's end belongs to the last span, whatever side says.
    if (j >= last)
        return last - 1;
    // With d = {0, 1, 1, 2} and t = 1 the search gives j = 2; stepping back over both equal knots
    // gives 0, the span [0, 1].
    if (side < 0) {
        // From below at a knot: the span that ends at t.
        while (j > 0 && d[j] == t)
            --j;
    }
    return j;
}

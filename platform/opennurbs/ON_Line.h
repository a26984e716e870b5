// ON_Line: the segment from `from` to `to`, parameterised by t with
// PointAt(0) = from and PointAt(1) = to (and beyond, for the infinite line).
//
// A default-constructed line has both ends at the origin. Plain value; no
// member throws.
#pragma once

#include "platform/opennurbs/ON_Point.h"

class ON_Xform;

class ON_Line {
public:
    ON_3dPoint from;
    ON_3dPoint to;

    constexpr ON_Line() = default;
    constexpr ON_Line(const ON_3dPoint& start, const ON_3dPoint& end) : from(start), to(end) {}

    // 0 is from, anything else is to.
    ON_3dPoint& operator[](int i) { return i <= 0 ? from : to; }
    const ON_3dPoint& operator[](int i) const { return i <= 0 ? from : to; }

    bool Create(const ON_3dPoint& start, const ON_3dPoint& end);
    // Both ends valid and distinct.
    bool IsValid() const;
    ON_3dVector Direction() const { return to - from; }
    // Unit direction; zero for a degenerate line.
    ON_3dVector Tangent() const;
    double Length() const { return from.DistanceTo(to); }
    // (1 - t)*from + t*to, exact at the ends and where from and to share a
    // coordinate.
    ON_3dPoint PointAt(double t) const;
    // Parameter of the point of the infinite line nearest to point (0 for a
    // degenerate line).
    bool ClosestPointTo(const ON_3dPoint& point, double* t) const;
    ON_3dPoint ClosestPointTo(const ON_3dPoint& point) const;
    // Distance from point to the infinite line.
    double DistanceTo(const ON_3dPoint& point) const;
    bool Transform(const ON_Xform& xform);
    // Exchanges from and to.
    void Reverse();
};

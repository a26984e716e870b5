// ON_BoundingBox: an axis-aligned box [m_min, m_max], openNURBS's conventions.
//
// A default-constructed box is openNURBS's empty box, m_min = (1,0,0) and
// m_max = (-1,0,0): IsValid() is false until a point is added with Set() or
// another box with Union(). Plain value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Point.h"

class ON_Xform;

class ON_BoundingBox {
public:
    ON_3dPoint m_min{1.0, 0.0, 0.0};
    ON_3dPoint m_max{-1.0, 0.0, 0.0};

    constexpr ON_BoundingBox() = default;
    constexpr ON_BoundingBox(const ON_3dPoint& min_pt, const ON_3dPoint& max_pt) : m_min(min_pt), m_max(max_pt) {}

    static const ON_BoundingBox EmptyBoundingBox;

    // m_min <= m_max in every coordinate and all six values valid doubles.
    bool IsValid() const;
    // Back to the empty box.
    void Destroy() { *this = ON_BoundingBox(); }

    // With bGrowBox nonzero and a valid box, grows the box to contain point;
    // otherwise the box becomes the single point. False for an invalid point
    // (the box is then unchanged).
    bool Set(const ON_3dPoint& point, int bGrowBox);
    // Grows this box to contain other. An invalid other changes nothing; an
    // invalid this becomes other. Returns IsValid().
    bool Union(const ON_BoundingBox& other);

    ON_3dPoint Min() const { return m_min; }
    ON_3dPoint Max() const { return m_max; }
    ON_3dPoint Center() const;
    ON_3dVector Diagonal() const { return m_max - m_min; }
    // Corner of the box; each index picks the min (0) or the max (any other
    // value) of its coordinate.
    ON_3dPoint Corner(int x_index, int y_index, int z_index) const;
    // Inside test, boundary included unless bStrictlyIn is nonzero.
    bool IsPointIn(const ON_3dPoint& point, int bStrictlyIn = false) const;
    // The point of the box nearest to test_point (the point itself when it
    // is inside).
    ON_3dPoint ClosestPoint(const ON_3dPoint& test_point) const;
    // Replaces the box by the axis-aligned box of its eight transformed
    // corners. False (box unchanged) for an invalid box.
    bool Transform(const ON_Xform& xform);
};

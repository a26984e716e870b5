#pragma once
// VyuLimitPlane: a finite rectangle lying in a plane, used by rendering, the
// volume display and tools.
//
// The plane part is a whole ON_Plane (origin, axes, equation); the rectangle
// is centred on the plane's origin and spans Width() along the x axis and
// Height() along the y axis, so its corners are the plane points
// (+-Width()/2, +-Height()/2). Width and height are stored as given, without
// any check (negative and NaN values are kept).
//
// Comparisons let it serve as a key of ordered containers:
//  - == : the planes equal by ON_Plane::operator== (origin and axes), and
//    equal widths and heights (so a NaN width is never equal, not even to a
//    copy); != is its negation;
//  - <  : lexicographic over origin, x axis, y axis, z axis (each by the
//    openNURBS dictionary order, consulted only when the two differ), then
//    width, then height. The plane equation takes no part.
//
// Plain value; no member throws; safe to share between threads while nobody
// writes it.

#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

class VyuLimitPlane : public ON_Plane
{
public:
    // The world XY plane, width 0, height 0.
    VyuLimitPlane();
    // That plane, width 0, height 0.
    explicit VyuLimitPlane(const ON_Plane& plane);
    VyuLimitPlane(const VyuLimitPlane& other);
    VyuLimitPlane& operator=(const VyuLimitPlane& other);
    virtual ~VyuLimitPlane();

    double Width() const { return m_width; }
    void SetWidth(double width) { m_width = width; }
    double Height() const { return m_height; }
    void SetHeight(double height) { m_height = height; }

    bool operator==(const VyuLimitPlane& other) const;
    bool operator!=(const VyuLimitPlane& other) const;
    bool operator<(const VyuLimitPlane& other) const;

private:
    double m_width = 0.0;
    double m_height = 0.0;
};

} // namespace Vy

// ON_Xform: a 4x4 transformation, openNURBS's layout and conventions.
//
// m_xform is row-major and acts on column vectors: p' = M * p, so in
// A * B the transformation B is applied first. Points are transformed
// homogeneously (x, y, z, 1) with a divide by the resulting w; vectors use
// the upper-left 3x3 block only. A default-constructed ON_Xform is openNURBS's
// "zero transformation" (all zeros except m_xform[3][3] = 1), never
// uninitialised memory. Plain value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Point.h"

class ON_Plane;

class ON_Xform {
public:
    double m_xform[4][4];

    // Zero transformation: all zeros except m_xform[3][3] = 1.
    ON_Xform();
    // Diagonal (d, d, d, 1): the identity for d = 1, a uniform scale about
    // the origin otherwise.
    explicit ON_Xform(double d);
    explicit ON_Xform(const double m[4][4]);
    // Frame matrix: columns X, Y, Z, P; maps the world axes onto the frame.
    ON_Xform(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);

    static const ON_Xform IdentityTransformation;
    static const ON_Xform ZeroTransformation;

    // Row i (0..3), or nullptr for an index out of range.
    double* operator[](int i);
    const double* operator[](int i) const;

    ON_Xform operator*(const ON_Xform& rhs) const;
    // Homogeneous product with a divide by w (no divide when w is 0).
    ON_2dPoint operator*(const ON_2dPoint& p) const;
    ON_3dPoint operator*(const ON_3dPoint& p) const;
    // Full 4x4 product, no divide.
    ON_4dPoint operator*(const ON_4dPoint& p) const;
    // Upper-left block only.
    ON_2dVector operator*(const ON_2dVector& v) const;
    ON_3dVector operator*(const ON_3dVector& v) const;

    // Exact comparison of all 16 coefficients.
    bool operator==(const ON_Xform& rhs) const;
    bool operator!=(const ON_Xform& rhs) const { return !(*this == rhs); }

    void Identity();
    // Sets all 16 coefficients to zero (unlike ZeroTransformation, whose
    // m_xform[3][3] is 1), as openNURBS's Zero() does.
    void Zero();
    // True when every coefficient is within zero_tolerance of the identity.
    bool IsIdentity(double zero_tolerance = 0.0) const;
    // True when every coefficient is a valid double (ON_IsValid).
    bool IsValid() const;

    // Inverts in place by Gauss-Jordan elimination with full pivoting.
    // Returns false, and leaves the matrix unchanged, when a pivot is exactly
    // zero (rank below 4). pivot, when given, receives the smallest pivot
    // magnitude met, a measure of how close to singular the matrix is.
    bool Invert(double* pivot = nullptr);
    // The inverse, or the zero transformation when the matrix is singular.
    ON_Xform Inverse(double* pivot = nullptr) const;
    void Transpose();
    // Determinant from the same elimination; 0 for a singular matrix.
    double Determinant(double* pivot = nullptr) const;

    // Diagonal scale about the origin.
    void Scale(double s) { Scale(s, s, s); }
    void Scale(double x, double y, double z);
    void Scale(const ON_3dPoint& fixed_point, double s);
    void Translation(const ON_3dVector& delta);
    void Translation(double dx, double dy, double dz);
    // Right-hand rotation by angle (radians) about axis through center.
    void Rotation(double angle, const ON_3dVector& axis, const ON_3dPoint& center);
    // Same from the angle's sine and cosine. Values that are within
    // ON_SQRT_EPSILON of a quarter turn are snapped to it exactly; a
    // (sin, cos) pair that is not unit length is normalised.
    void Rotation(double sin_angle, double cos_angle, const ON_3dVector& axis, const ON_3dPoint& center);
    // The rotation about center that turns start_dir into end_dir: about
    // start_dir x end_dir by the angle between them. Parallel directions give
    // the identity; opposite ones a half turn about an axis perpendicular to
    // start_dir. False, and the identity, when a direction has no length.
    bool Rotation(const ON_3dVector& start_dir, const ON_3dVector& end_dir, const ON_3dPoint& center);
    // The change from world to camera coordinates: a point goes to its
    // coordinates along camera_x, camera_y and camera_z measured from
    // camera_location (the axes are taken as given, normally orthonormal).
    void WorldToCamera(const ON_3dPoint& camera_location, const ON_3dVector& camera_x, const ON_3dVector& camera_y,
                       const ON_3dVector& camera_z);
    // Reflection in the plane through point_on_mirror_plane with the given
    // normal.
    void Mirror(const ON_3dPoint& point_on_mirror_plane, const ON_3dVector& normal_to_mirror_plane);
    // Rigid map taking plane0's frame onto plane1's frame: plane0.origin goes
    // to plane1.origin and each plane0 axis to the matching plane1 axis.
    void PlaneToPlane(const ON_Plane& plane0, const ON_Plane& plane1);
    // Change of coordinates: if P = plane0.PointAt(a0, b0, c0) then
    // (a1, b1, c1) = ChangeBasis(plane0, plane1) * (a0, b0, c0) satisfies
    // P = plane1.PointAt(a1, b1, c1). The frames need not be orthonormal;
    // false (and the zero transformation) when plane1's axes are dependent.
    bool ChangeBasis(const ON_Plane& plane0, const ON_Plane& plane1);
    bool ChangeBasis(const ON_3dPoint& P0, const ON_3dVector& X0, const ON_3dVector& Y0, const ON_3dVector& Z0,
                     const ON_3dPoint& P1, const ON_3dVector& X1, const ON_3dVector& Y1, const ON_3dVector& Z1);
};

// Builders of the standard 4x4 transforms (projection, viewing, rotation,
// scaling, translation) and the quaternion machinery that splits a rigid
// transform into a translation and a rotation, puts it together again and
// interpolates between two of them. The 3-D view's camera and the scene
// exchange use them.
//
// Two precisions, one mathematical matrix: functions without a suffix take
// doubles and return ON_Xform (rows stored row by row, acting on column
// vectors); functions with the suffix 44 take floats or vector3, compute in
// float and return matrix44 (the same matrix stored column by column, OpenGL
// order). Coordinate systems are right-handed; the camera of the viewing and
// projection builders looks along -z with +y up, as in OpenGL. Angles are in
// radians except the field of view of PerspectiveMatrix (degrees). No builder
// checks for zero denominators. Pure functions: no state, no exceptions; any
// thread may call them.
#pragma once

#include "core/geometry/VectorTypes.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

// A quaternion: vector part (x, y, z), scalar part w. The default is the
// identity rotation (0, 0, 0, 1). Unit length is not required: the rotation
// matrix divides by the squared norm.
struct quaternion {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    quaternion() = default;
    quaternion(double x0, double y0, double z0, double w0) : x(x0), y(y0), z(z0), w(w0) {}
};

// Perspective projection of the frustum with the near rectangle l..r x b..t
// at distance n and the far plane at f (the rule of glFrustum).
ON_Xform FrustumMatrix(double l, double r, double b, double t, double n, double f);
matrix44 FrustumMatrix44(float l, float r, float b, float t, float n, float f);
// Parallel projection of the box l..r x b..t x -n..-f (the rule of glOrtho).
ON_Xform OrthoMatrix(double l, double r, double b, double t, double n, double f);
matrix44 OrthoMatrix44(float l, float r, float b, float t, float n, float f);
// Perspective projection from the vertical field of view fovy in degrees,
// the aspect ratio width/height and the near and far distances (the rule of
// gluPerspective).
ON_Xform PerspectiveMatrix(double fovy, double aspect, double n, double f);
matrix44 PerspectiveMatrix44(float fovy, float aspect, float n, float f);
// Viewing transform from the eye towards the target with the given up
// direction (the rule of gluLookAt); zero vectors stay zero when normalised.
ON_Xform LookAtMatrix(const ON_3dPoint& eye, const ON_3dPoint& target, const ON_3dVector& up);
matrix44 LookAtMatrix44(const vector3& eye, const vector3& target, const vector3& up);
// The linear map whose columns are x, y and z, taken as they are (neither
// normalised nor orthogonalised).
ON_Xform OrthoNormalMatrix(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z);
matrix44 OrthoNormalMatrix44(const vector3& x, const vector3& y, const vector3& z);

// Rotation by angle about the axis through the origin (Rodrigues' formula on
// the normalised axis; a zero axis leaves cos(angle) on the block's
// diagonal). A positive angle turns counter-clockwise seen from the axis tip.
ON_Xform RotateRadMatrix(const ON_3dVector& axis, double angle);
matrix44 RotateRadMatrix44(const vector3& axis, float angle);
// Rotation about the axis through point: Translate(point) * Rotate * Translate(-point).
ON_Xform RotateRadMatrix(const ON_3dVector& point, const ON_3dVector& axis, double angle);
matrix44 RotateRadMatrix44(const vector3& point, const vector3& axis, float angle);
// Rotation about the coordinate axis named 'X'/'x', 'Y'/'y' or 'Z'/'z'; any
// other letter gives a zero 3x3 block (row 3 and column 3 of the identity).
ON_Xform RotateRadMatrix(char axis, double angle);
matrix44 RotateRadMatrix44(char axis, float angle);
// diag(sx, sy, sz, sw).
matrix44 ScaleMatrix44(float sx, float sy, float sz, float sw);
// The identity with (x, y, z) as translation.
ON_Xform TranslateMatrix(double x, double y, double z);
matrix44 TranslateMatrix44(float x, float y, float z);

// out = Translate(t) * R(q): p maps to R(q) p + t.
void ComposeMatrixTranslateAfterRotate(const ON_3dVector& t, const quaternion& q, ON_Xform& out);
// out = R(q) * Translate(t): p maps to R(q) (p + t).
void ComposeMatrixRotateAfterTranslate(const ON_3dVector& t, const quaternion& q, ON_Xform& out);
// Inverses of the two composers for a rigid m; q comes back as q or -q.
void DecomposeMatrixTranslateAfterRotate(const ON_Xform& m, ON_3dVector& t, quaternion& q);
void DecomposeMatrixRotateAfterTranslate(const ON_Xform& m, ON_3dVector& t, quaternion& q);
// The rigid transform between a (s = 0) and b (s = 1): translations blended
// linearly, rotations by spherical interpolation; s is not clamped.
void Interpol(double s, const ON_Xform& a, const ON_Xform& b, ON_Xform& out);
// Spherical linear interpolation along the shorter arc; nearly equal
// quaternions (dot product at least 0.95) are blended linearly and
// normalised.
void Interpol(double s, const quaternion& a, const quaternion& b, quaternion& out);

} // namespace Vy

/*
 * Builds, combines, inverts and applies 4x4 matrices. Invert and Determinant both rest on
 * Eliminate, which works on a copy and returns everything they need in one Elimination; Inverse
 * goes through Invert. The angle and the direction-to-direction rotations work out a sine, a
 * cosine and an axis and leave the matrix to the overload that takes those. The builders replace
 * the former contents instead of composing with them, so combined steps have to be multiplied
 * explicitly, as PlaneToPlane does.
 */
#include "platform/opennurbs/ON_Xform.h"

#include "platform/opennurbs/ON_Plane.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Result of one elimination. The determinant stays 0 unless the rank reaches 4, and inverse is
// meaningful only at rank 4; below that it holds half-finished row operations.
struct Elimination {
    int rank = 0;
    double determinant = 0.0;
    double min_pivot = 0.0;
    double inverse[4][4] = {};
};

// Gauss-Jordan elimination with full pivoting. A pivot is accepted only when
// it is not exactly zero, so "singular" means rank below 4 in exact terms;
// min_pivot tells how close to singular a full-rank matrix is.
Elimination Eliminate(const double src[4][4])
{
    Elimination e;
    double a[4][4];
    std::memcpy(a, src, sizeof(a));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            e.inverse[i][j] = (i == j) ? 1.0 : 0.0;

    int swapped_col[4] = {0, 1, 2, 3};
    int swaps = 0;
    double det = 1.0;
    for (int k = 0; k < 4; ++k) {
        int pr = k;
        int pc = k;
        double big = std::fabs(a[k][k]);
        for (int i = k; i < 4; ++i) {
            for (int j = k; j < 4; ++j) {
                // The strict comparison keeps the first of equal candidates, starting with the
                // diagonal entry, so a matrix such as the identity needs no swaps.
                if (std::fabs(a[i][j]) > big) {
                    big = std::fabs(a[i][j]);
                    pr = i;
                    pc = j;
                }
            }
        }
        // Recorded before the zero test, so that a singular matrix reports a smallest pivot of 0.
        // The first step has to seed the value because the field starts at 0.
        if (k == 0 || big < e.min_pivot)
            e.min_pivot = big;
        // Written as a negation so that NaN leaves the loop too; big <= 0.0 would let it through
        // as a pivot.
        if (!(big > 0.0))
            break; // exact zero (or NaN): rank is k
        if (pr != k) {
            // A row swap is a row operation and must be applied to both matrices to keep them in
            // step.
            for (int j = 0; j < 4; ++j) {
                std::swap(a[k][j], a[pr][j]);
                std::swap(e.inverse[k][j], e.inverse[pr][j]);
            }
            ++swaps;
        }
        if (pc != k) {
            // A column swap changes only the working copy. It reorders the unknowns, so it is
            // noted in swapped_col and undone on the inverse at the end.
            for (int i = 0; i < 4; ++i)
                std::swap(a[i][k], a[i][pc]);
            ++swaps;
        }
        swapped_col[k] = pc;

        // Taken as a copy because the loop below overwrites a[k][k] with 1 while the rest of the
        // row still has to be divided.
        const double pivot = a[k][k];
        det *= pivot;
        for (int j = 0; j < 4; ++j) {
            a[k][j] /= pivot;
            e.inverse[k][j] /= pivot;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int i = 0; i < 4; ++i) {
            if (i == k)
                continue;
            // Also a copy: a[i][k] becomes 0 during the loop, and the remaining columns and the
            // inverse still need the old factor.
            const double f = a[i][k];
            if (f == 0.0)
                continue;
            for (int j = 0; j < 4; ++j) {
                a[i][j] -= f * a[k][j];
                e.inverse[i][j] -= f * e.inverse[k][j];
            }
        }
        ++e.rank;
    }
    if (e.rank == 4) {
        // Each swap of two rows or columns flips the sign. For diag(1, 2, 3, 1) the pivot 3 is
        // brought up by one row swap and one column swap; the pivots are 3, 2, 1, 1, the count is
        // even and the determinant is +6, with min_pivot 1.
        e.determinant = (swaps % 2) ? -det : det;
        // The elimination inverted A*P (P = the column swaps); A^-1 = P * that,
        // so replay the swaps on the rows, last one first.
        for (int k = 3; k >= 0; --k) {
            if (swapped_col[k] != k) {
                for (int j = 0; j < 4; ++j)
                    std::swap(e.inverse[k][j], e.inverse[swapped_col[k]][j]);
            }
        }
    }
    return e;
}

} // namespace

const ON_Xform ON_Xform::IdentityTransformation(1.0);
const ON_Xform ON_Xform::ZeroTransformation(0.0);

ON_Xform::ON_Xform()
{
    std::memset(m_xform, 0, sizeof(m_xform));
    m_xform[3][3] = 1.0;
}

ON_Xform::ON_Xform(double d)
{
    std::memset(m_xform, 0, sizeof(m_xform));
    m_xform[0][0] = m_xform[1][1] = m_xform[2][2] = d;
    m_xform[3][3] = 1.0;
}

ON_Xform::ON_Xform(const double m[4][4])
{
    std::memcpy(m_xform, m, sizeof(m_xform));
}

ON_Xform::ON_Xform(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z)
{
    for (int i = 0; i < 3; ++i) {
        m_xform[i][0] = X[i];
        m_xform[i][1] = Y[i];
        m_xform[i][2] = Z[i];
        m_xform[i][3] = P[i];
    }
    m_xform[3][0] = m_xform[3][1] = m_xform[3][2] = 0.0;
    m_xform[3][3] = 1.0;
}

double* ON_Xform::operator[](int i)
{
    return (i >= 0 && i < 4) ? m_xform[i] : nullptr;
}

const double* ON_Xform::operator[](int i) const
{
    return (i >= 0 && i < 4) ? m_xform[i] : nullptr;
}

ON_Xform ON_Xform::operator*(const ON_Xform& rhs) const
{
    // The product is built in a separate matrix, so assigning it back to either operand is fine.
    ON_Xform r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m_xform[i][j] = m_xform[i][0] * rhs.m_xform[0][j] + m_xform[i][1] * rhs.m_xform[1][j] +
                              m_xform[i][2] * rhs.m_xform[2][j] + m_xform[i][3] * rhs.m_xform[3][j];
    return r;
}

ON_2dPoint ON_Xform::operator*(const ON_2dPoint& p) const
{
    const auto& m = m_xform;
    // A 2D point is taken to have z = 0, so column 2 drops out, and row 2 is not computed.
    double w = m[3][0] * p.x + m[3][1] * p.y + m[3][3];
    w = (w != 0.0) ? 1.0 / w : 1.0;
    return {w * (m[0][0] * p.x + m[0][1] * p.y + m[0][3]), w * (m[1][0] * p.x + m[1][1] * p.y + m[1][3])};
}

ON_3dPoint ON_Xform::operator*(const ON_3dPoint& p) const
{
    const auto& m = m_xform;
    double w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    // w now holds the factor to multiply by. With a bottom row of (0, 0, 0, 2) and an identity
    // block, (4, 6, 8) becomes (2, 3, 4); for w = 0 the factor is 1 and the sums are returned
    // undivided.
    w = (w != 0.0) ? 1.0 / w : 1.0;
    return {w * (m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3]),
            w * (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]),
            w * (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3])};
}

ON_4dPoint ON_Xform::operator*(const ON_4dPoint& h) const
{
    const auto& m = m_xform;
    return {m[0][0] * h.x + m[0][1] * h.y + m[0][2] * h.z + m[0][3] * h.w,
            m[1][0] * h.x + m[1][1] * h.y + m[1][2] * h.z + m[1][3] * h.w,
            m[2][0] * h.x + m[2][1] * h.y + m[2][2] * h.z + m[2][3] * h.w,
            m[3][0] * h.x + m[3][1] * h.y + m[3][2] * h.z + m[3][3] * h.w};
}

ON_2dVector ON_Xform::operator*(const ON_2dVector& v) const
{
    return {m_xform[0][0] * v.x + m_xform[0][1] * v.y, m_xform[1][0] * v.x + m_xform[1][1] * v.y};
}

ON_3dVector ON_Xform::operator*(const ON_3dVector& v) const
{
    const auto& m = m_xform;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

bool ON_Xform::operator==(const ON_Xform& rhs) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(m_xform[i][j] == rhs.m_xform[i][j]))
                return false;
    return true;
}

void ON_Xform::Identity()
{
    *this = IdentityTransformation;
}

void ON_Xform::Zero()
{
    std::memset(m_xform, 0, sizeof(m_xform));
}

bool ON_Xform::IsIdentity(double zero_tolerance) const
{
    // A negative, NaN or unset tolerance gives false instead of a comparison against a meaningless
    // bound.
    if (!(zero_tolerance >= 0.0 && zero_tolerance < ON_UNSET_POSITIVE_VALUE))
        return false;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(m_xform[i][j] - (i == j ? 1.0 : 0.0)) <= zero_tolerance))
                return false;
    return true;
}

bool ON_Xform::IsValid() const
{
    for (const auto& row : m_xform)
        for (double v : row)
            if (!ON_IsValid(v))
                return false;
    return true;
}

bool ON_Xform::Invert(double* pivot)
{
    // Eliminate never touches m_xform, which is what leaves the matrix unchanged on failure. The
    // pivot is reported in both cases.
    const Elimination e = Eliminate(m_xform);
    if (pivot)
        *pivot = e.min_pivot;
    if (e.rank != 4)
        return false;
    std::memcpy(m_xform, e.inverse, sizeof(m_xform));
    return true;
}

ON_Xform ON_Xform::Inverse(double* pivot) const
{
    ON_Xform inv(*this);
    // The zero transformation returned on failure has 1 in its last corner, so a caller that must
    // detect failure should use Invert's result or a pivot of 0.
    if (!inv.Invert(pivot))
        return ZeroTransformation;
    return inv;
}

void ON_Xform::Transpose()
{
    // Starting at i + 1 visits each off-diagonal pair once; starting at 0 would swap every pair
    // back again.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(m_xform[i][j], m_xform[j][i]);
}

double ON_Xform::Determinant(double* pivot) const
{
    const Elimination e = Eliminate(m_xform);
    if (pivot)
        *pivot = e.min_pivot;
    return e.determinant;
}

void ON_Xform::Scale(double x, double y, double z)
{
    *this = ON_Xform(1.0);
    m_xform[0][0] = x;
    m_xform[1][1] = y;
    m_xform[2][2] = z;
}

void ON_Xform::Scale(const ON_3dPoint& fixed_point, double s)
{
    *this = ON_Xform(s);
    // From p' = s * p + (1 - s) * f, which leaves f in place: with s = 3 and f = 2, the point 2
    // goes to 6 - 4 = 2.
    for (int i = 0; i < 3; ++i)
        m_xform[i][3] = (1.0 - s) * fixed_point[i];
}

void ON_Xform::Translation(const ON_3dVector& delta)
{
    Translation(delta.x, delta.y, delta.z);
}

void ON_Xform::Translation(double dx, double dy, double dz)
{
    *this = IdentityTransformation;
    m_xform[0][3] = dx;
    m_xform[1][3] = dy;
    m_xform[2][3] = dz;
}

void ON_Xform::Rotation(double angle, const ON_3dVector& axis, const ON_3dPoint& center)
{
    Rotation(std::sin(angle), std::cos(angle), axis, center);
}

bool ON_Xform::Rotation(const ON_3dVector& start_dir, const ON_3dVector& end_dir, const ON_3dPoint& center)
{
    *this = IdentityTransformation;
    ON_3dVector a = start_dir;
    ON_3dVector b = end_dir;
    // The identity assigned above is the result when either direction cannot be unitized.
    if (!a.Unitize() || !b.Unitize())
        return false;
    // For unit vectors the cross product has the sine as its length and the dot product is the
    // cosine, so no angle is computed. From (1,0,0) to (0,1,0) the axis is (0,0,1) with s = 1 and
    // c = 0.
    ON_3dVector axis = ON_CrossProduct(a, b);
    const double s = axis.Length();
    const double c = a * b;
    // Here the cross product is too short to give a direction; the sign of the cosine tells equal
    // directions from opposite ones.
    if (s <= ON_EPSILON) {
        if (c > 0.0)
            return true;
        // Opposite: half a turn about any axis perpendicular to the start.
        axis.PerpendicularTo(a);
        axis.Unitize();
        Rotation(0.0, -1.0, axis, center);
        return true;
    }
    // Dividing by s gives a unit axis; the test above has ruled out a division by zero.
    Rotation(s, c, axis * (1.0 / s), center);
    return true;
}

void ON_Xform::WorldToCamera(const ON_3dPoint& camera_location, const ON_3dVector& camera_x,
                             const ON_3dVector& camera_y, const ON_3dVector& camera_z)
{
    *this = IdentityTransformation;
    const ON_3dVector* axes[3] = {&camera_x, &camera_y, &camera_z};
    const ON_3dVector location(camera_location.x, camera_location.y, camera_location.z);
    for (int row = 0; row < 3; ++row) {
        const ON_3dVector& axis = *axes[row];
        m_xform[row][0] = axis.x;
        m_xform[row][1] = axis.y;
        m_xform[row][2] = axis.z;
        // Makes camera_location map to the origin. With the camera at (0,0,5) and camera_z =
        // (0,0,1) the term is -5, so a point at z = 7 gets the camera coordinate 2.
        m_xform[row][3] = -(axis * location);
    }
}

void ON_Xform::Rotation(double s, double c, const ON_3dVector& axis, const ON_3dPoint& center)
{
    *this = IdentityTransformation;

    // Clean the noise sin/cos pairs carry, so that quarter and half turns
    // give exact zeros and ones.
    const auto sign = [](double v) { return v < 0.0 ? -1.0 : 1.0; };
    if (std::fabs(s) >= 1.0 - ON_SQRT_EPSILON && std::fabs(c) <= ON_SQRT_EPSILON) {
        c = 0.0;
        s = sign(s);
    } else if (std::fabs(c) >= 1.0 - ON_SQRT_EPSILON && std::fabs(s) <= ON_SQRT_EPSILON) {
        c = sign(c);
        s = 0.0;
    } else {
        // Only the direction of the pair counts: s = 3, c = 4 becomes 0.6 and 0.8. Pairs already
        // close to unit length are left as they are.
        if (std::fabs(c * c + s * s - 1.0) > ON_SQRT_EPSILON) {
            ON_2dVector cs(c, s);
            if (!cs.Unitize())
                return; // no angle at all: identity
            c = cs.x;
            s = cs.y;
        }
        // Snaps again with the tighter tolerance, since normalising can produce an axis-aligned
        // pair the first test did not catch: s = 0.5, c = 0 becomes s = 1, c = 0 only here.
        if (std::fabs(c) > 1.0 - ON_EPSILON || std::fabs(s) < ON_EPSILON) {
            c = sign(c);
            s = 0.0;
        } else if (std::fabs(s) > 1.0 - ON_EPSILON || std::fabs(c) < ON_EPSILON) {
            c = 0.0;
            s = sign(s);
        }
    }
    // An exact comparison is enough after the snapping, and the identity is already stored.
    if (s == 0.0 && c == 1.0)
        return;

    ON_3dVector a = axis;
    // An axis that is already unit length is not divided again, which would only add rounding.
    if (std::fabs(a.LengthSquared() - 1.0) > ON_EPSILON && !a.Unitize())
        return; // zero axis: no rotation is defined

    // Axis-angle (Rodrigues) formula, valid only for a unit axis. A quarter turn about z has t =
    // 1, s = 1, c = 0, so m_xform[0][1] = -1 and m_xform[1][0] = 1, and the x axis turns into the
    // y axis.
    const double t = 1.0 - c;
    m_xform[0][0] = a.x * a.x * t + c;
    m_xform[0][1] = a.x * a.y * t - a.z * s;
    m_xform[0][2] = a.x * a.z * t + a.y * s;
    m_xform[1][0] = a.y * a.x * t + a.z * s;
    m_xform[1][1] = a.y * a.y * t + c;
    m_xform[1][2] = a.y * a.z * t - a.x * s;
    m_xform[2][0] = a.z * a.x * t - a.y * s;
    m_xform[2][1] = a.z * a.y * t + a.x * s;
    m_xform[2][2] = a.z * a.z * t + c;
    if (center.x != 0.0 || center.y != 0.0 || center.z != 0.0) {
        // The center is fixed: translation = center - R * center.
        for (int i = 0; i < 3; ++i)
            m_xform[i][3] = center[i] - (m_xform[i][0] * center.x + m_xform[i][1] * center.y +
                                         m_xform[i][2] * center.z);
    }
}

void ON_Xform::Mirror(const ON_3dPoint& point_on_mirror_plane, const ON_3dVector& normal_to_mirror_plane)
{
    ON_3dVector n = normal_to_mirror_plane;
    n.Unitize();
    // Twice the plane's signed distance from the origin, along n. For the plane z = 3 the shift is
    // 6 and the z coefficient is -1, so z = 5 goes to 1.
    const ON_3dVector shift = (2.0 * (n * ON_3dVector(point_on_mirror_plane))) * n;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m_xform[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
        m_xform[i][3] = shift[i];
    }
    m_xform[3][0] = m_xform[3][1] = m_xform[3][2] = 0.0;
    m_xform[3][3] = 1.0;
}

void ON_Xform::PlaneToPlane(const ON_Plane& plane0, const ON_Plane& plane1)
{
    // Coordinates in plane0's frame (rows = plane0 axes), then out along
    // plane1's axes (columns).
    ON_Xform to_local(1.0);
    ON_Xform from_local(1.0);
    for (int j = 0; j < 3; ++j) {
        // Axes as rows form the transpose, which is the inverse only while plane0's axes are
        // orthonormal. ChangeBasis inverts its matrix and does not depend on that.
        to_local.m_xform[0][j] = plane0.xaxis[j];
        to_local.m_xform[1][j] = plane0.yaxis[j];
        to_local.m_xform[2][j] = plane0.zaxis[j];
        from_local.m_xform[j][0] = plane1.xaxis[j];
        from_local.m_xform[j][1] = plane1.yaxis[j];
        from_local.m_xform[j][2] = plane1.zaxis[j];
    }
    ON_Xform t0;
    // The rightmost factor acts first: t0 brings plane0.origin to the world origin, the two frame
    // matrices turn about it, and t1 moves the result out to plane1.origin.
    t0.Translation(ON_3dPoint::Origin - plane0.origin);
    ON_Xform t1;
    t1.Translation(plane1.origin - ON_3dPoint::Origin);
    *this = t1 * from_local * to_local * t0;
}

bool ON_Xform::ChangeBasis(const ON_Plane& plane0, const ON_Plane& plane1)
{
    return ChangeBasis(plane0.origin, plane0.xaxis, plane0.yaxis, plane0.zaxis, plane1.origin, plane1.xaxis,
                       plane1.yaxis, plane1.zaxis);
}

bool ON_Xform::ChangeBasis(const ON_3dPoint& P0, const ON_3dVector& X0, const ON_3dVector& Y0,
                           const ON_3dVector& Z0, const ON_3dPoint& P1, const ON_3dVector& X1,
                           const ON_3dVector& Y1, const ON_3dVector& Z1)
{
    // (a0,b0,c0) -> world point -> coordinates in frame 1.
    const ON_Xform frame0(P0, X0, Y0, Z0);
    ON_Xform frame1(P1, X1, Y1, Z1);
    // As built, frame1 takes its own coordinates to world points; inverted in place it does the
    // reverse. With equal world axes, P0 at the origin and P1 = (5,0,0), the coordinates (7,0,0)
    // become (2,0,0).
    if (!frame1.Invert()) {
        *this = ZeroTransformation;
        return false;
    }
    *this = frame1 * frame0;
    return true;
}

/*
 * Supplies the larger operations of the point and vector types: transformation, scaling to unit
 * length, choice of perpendicular directions and the test for a right-handed frame. ON_2dVector
 * and ON_3fVector unitise through ON_3dVector, so the treatment of zero, denormal and non-finite
 * lengths lives in one place. The 2d types apply the matrix entries themselves, whereas the 3d, 4d
 * and float types go through the ON_Xform product.
 */
#include "platform/opennurbs/ON_Point.h"

#include "platform/opennurbs/ON_Xform.h"

#include <cmath>

// The constants built from literals through constexpr constructors are initialised before any
// dynamic initialisation, so other static objects can read them at startup.
const ON_2dPoint ON_2dPoint::Origin(0.0, 0.0);
const ON_2dPoint ON_2dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_2dVector ON_2dVector::ZeroVector(0.0, 0.0);
const ON_2dVector ON_2dVector::XAxis(1.0, 0.0);
const ON_2dVector ON_2dVector::YAxis(0.0, 1.0);
const ON_3dPoint ON_3dPoint::Origin(0.0, 0.0, 0.0);
const ON_3dPoint ON_3dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_3dVector ON_3dVector::ZeroVector(0.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::XAxis(1.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::YAxis(0.0, 1.0, 0.0);
const ON_3dVector ON_3dVector::ZAxis(0.0, 0.0, 1.0);

// ---------------------------------------------------------------- ON_2dPoint

void ON_2dPoint::Transform(const ON_Xform& xform)
{
    const auto& m = xform.m_xform;
    // Column 2 of the matrix is left out because z is 0. A zero w leaves the point undivided; with
    // w = 2 and an otherwise identity matrix, (4, 6) becomes (2, 3).
    double w = m[3][0] * x + m[3][1] * y + m[3][3];
    w = (w != 0.0) ? 1.0 / w : 1.0;
    const double xx = w * (m[0][0] * x + m[0][1] * y + m[0][3]);
    const double yy = w * (m[1][0] * x + m[1][1] * y + m[1][3]);
    // Stored only now, since both sums need the old x and y.
    x = xx;
    y = yy;
}

// --------------------------------------------------------------- ON_2dVector

bool ON_2dVector::Unitize()
{
    ON_3dVector v(x, y, 0.0);
    const bool ok = v.Unitize();
    // Copied back on failure too, which is how the vector becomes zero.
    x = v.x;
    y = v.y;
    return ok;
}

ON_2dVector ON_2dVector::UnitVector() const
{
    ON_2dVector u(*this);
    u.Unitize();
    return u;
}

bool ON_2dVector::PerpendicularTo(const ON_2dVector& v)
{
    x = -v.y;
    y = v.x;
    return x != 0.0 || y != 0.0;
}

void ON_2dVector::Transform(const ON_Xform& xform)
{
    const auto& m = xform.m_xform;
    // Column 3, the translation, is skipped because a direction does not move.
    const double xx = m[0][0] * x + m[0][1] * y;
    const double yy = m[1][0] * x + m[1][1] * y;
    x = xx;
    y = yy;
}

// ---------------------------------------------------------------- ON_3dPoint

ON_3dPoint::ON_3dPoint(const ON_4dPoint& p)
{
    // The point (2, 4, 6, 2) becomes (1, 2, 3); w = 0 keeps the coordinates as they are instead of
    // dividing by zero.
    const double s = (p.w != 1.0 && p.w != 0.0) ? 1.0 / p.w : 1.0;
    x = s * p.x;
    y = s * p.y;
    z = s * p.z;
}

void ON_3dPoint::Transform(const ON_Xform& xform)
{
    *this = xform * *this;
}

// --------------------------------------------------------------- ON_3dVector

bool ON_3dVector::Unitize()
{
    double d = Length();
    // An infinite or NaN length skips to the end, where the vector is zeroed.
    if (std::isfinite(d)) {
        if (d > ON_DBL_MIN) {
            x /= d;
            y /= d;
            z /= d;
            return true;
        }
        if (d > 0.0) {
            // Denormal length: scale up by 2^1023 first so that the
            // division does not lose every significant bit.
            constexpr double up = 8.9884656743115795386465259539451e+307;
            // For instance, a length of 2^-1060 becomes 2^-37, which has full precision again.
            const ON_3dVector big(x * up, y * up, z * up);
            // Measured anew because for a denormal vector Length gives only the largest component,
            // not the true length.
            d = big.Length();
            if (std::isfinite(d) && d > ON_DBL_MIN) {
                x = big.x / d;
                y = big.y / d;
                z = big.z / d;
                return true;
            }
        }
    }
    x = y = z = 0.0;
    return false;
}

ON_3dVector ON_3dVector::UnitVector() const
{
    ON_3dVector u(*this);
    // The result of Unitize is dropped, so a caller recognises failure only by a zero vector.
    u.Unitize();
    return u;
}

bool ON_3dVector::PerpendicularTo(const ON_3dVector& v)
{
    const double ax = std::fabs(v.x);
    const double ay = std::fabs(v.y);
    const double az = std::fabs(v.z);
    // Ties are broken exactly as openNURBS breaks them; a different choice
    // would turn planes made from a normal (ON_Plane(point, normal)) about
    // their axis.
    double r[3] = {0.0, 0.0, 0.0};
    double lead = 0.0;
    // Each branch puts the two largest coordinates crosswise with one sign changed, so their
    // products cancel in the dot product with v. (0, 0, 1) gives (1, 0, 0), and the tie (1, 1, 1)
    // falls through to the last branch and gives (-1, 1, 0). The mix of > and >= decides ties and
    // must be kept.
    if (ay > ax) {
        if (az > ay) {
            r[1] = v.z;
            r[2] = -v.y;
            lead = v.z;
        } else if (az >= ax) {
            r[2] = v.y;
            r[1] = -v.z;
            lead = v.y;
        } else {
            r[0] = v.y;
            r[1] = -v.x;
            lead = v.y;
        }
    } else if (az > ax) {
        r[0] = v.z;
        r[2] = -v.x;
        lead = v.z;
    } else if (az > ay) {
        r[2] = v.x;
        r[0] = -v.z;
        lead = v.x;
    } else {
        r[1] = v.x;
        r[0] = -v.y;
        lead = v.x;
    }
    // Written from r only at the end, so v may be this same vector.
    x = r[0];
    y = r[1];
    z = r[2];
    // lead is the coordinate of v with the largest absolute value, so it is zero only when all
    // three are.
    return lead != 0.0;
}

bool ON_3dVector::PerpendicularTo(const ON_3dPoint& P0, const ON_3dPoint& P1, const ON_3dPoint& P2)
{
    // Cleared first so that the early return leaves zero.
    x = y = z = 0.0;
    // The edges run around the triangle and sum to zero, so the three cross products are equal but
    // for rounding. For (0,0,0), (1,0,0), (0,1,0) each unitises to (0, 0, 1).
    const ON_3dVector e0 = P2 - P1;
    const ON_3dVector e1 = P0 - P2;
    const ON_3dVector e2 = P1 - P0;
    ON_3dVector n[3] = {ON_CrossProduct(e1, e2), ON_CrossProduct(e2, e0), ON_CrossProduct(e0, e1)};
    for (ON_3dVector& ni : n) {
        if (!ni.Unitize())
            return false;
    }
    // No division by zero here: an edge of zero length would have made two cross products zero and
    // returned above. Weighting by these reciprocals keeps a long edge from dominating the error
    // sums.
    const double s0 = 1.0 / e0.Length();
    const double s1 = 1.0 / e1.Length();
    const double s2 = 1.0 / e2.Length();
    // Each candidate should be perpendicular to all three edges; keep the one
    // that is, in rounding, the most so.
    double err[3];
    for (int i = 0; i < 3; ++i)
        err[i] = s0 * std::fabs(n[i] * e0) + s1 * std::fabs(n[i] * e1) + s2 * std::fabs(n[i] * e2);
    int best = 0;
    // On equal errors the lower index wins, which makes the choice repeatable.
    if (err[0] <= err[1])
        best = (err[0] <= err[2]) ? 0 : 2;
    else
        best = (err[1] <= err[2]) ? 1 : 2;
    *this = n[best];
    return true;
}

void ON_3dVector::Transform(const ON_Xform& xform)
{
    *this = xform * *this;
}

// ---------------------------------------------------------------- ON_4dPoint

void ON_4dPoint::Transform(const ON_Xform& xform)
{
    *this = xform * *this;
}

// ----------------------------------------------------------- float versions

void ON_3fPoint::Transform(const ON_Xform& xform)
{
    *this = ON_3fPoint(xform * ON_3dPoint(*this));
}

bool ON_3fVector::Unitize()
{
    ON_3dVector v(*this);
    // Float denormals are normal doubles, so the division keeps its precision; rounding back to
    // float comes last.
    const bool ok = v.Unitize();
    *this = ON_3fVector(v);
    return ok;
}

void ON_3fVector::Transform(const ON_Xform& xform)
{
    *this = ON_3fVector(xform * ON_3dVector(*this));
}

// ------------------------------------------------------------ free functions

namespace {

// Tests right angles only: any length above ON_SQRT_EPSILON and either handedness pass, leaving
// both to the caller.
bool IsOrthogonalFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z)
{
    if (!X.IsValid() || !Y.IsValid() || !Z.IsValid())
        return false;
    double lx = X.Length();
    double ly = Y.Length();
    double lz = Z.Length();
    if (lx <= ON_SQRT_EPSILON || ly <= ON_SQRT_EPSILON || lz <= ON_SQRT_EPSILON)
        return false;
    lx = 1.0 / lx;
    ly = 1.0 / ly;
    lz = 1.0 / lz;
    // Dividing by the lengths turns the dot products into cosines, independent of scale.
    const double xy = (X * Y) * lx * ly;
    const double yz = (Y * Z) * ly * lz;
    const double zx = (Z * X) * lz * lx;
    if (std::fabs(xy) <= ON_SQRT_EPSILON && std::fabs(yz) <= ON_SQRT_EPSILON && std::fabs(zx) <= ON_SQRT_EPSILON)
        return true;
    // Between ON_SQRT_EPSILON and 2^-16 the cosines alone are not decisive
    // for long vectors; check that each cross product is (nearly) the third
    // axis instead.
    constexpr double coarse = 0.0000152587890625;
    if (std::fabs(xy) >= coarse || std::fabs(yz) >= coarse || std::fabs(zx) >= coarse)
        return false;
    // The normalised triple product is 1 or -1 for perpendicular axes, hence the inner absolute
    // value. If X and Y have cosine 1e-5 and Z is perpendicular to both, it falls short of 1 by
    // only about 5e-11 and passes.
    if (std::fabs(std::fabs((ON_CrossProduct(X, Y) * (lx * ly)) * Z * lz) - 1.0) > ON_SQRT_EPSILON)
        return false;
    if (std::fabs(std::fabs((ON_CrossProduct(Y, Z) * (ly * lz)) * X * lx) - 1.0) > ON_SQRT_EPSILON)
        return false;
    if (std::fabs(std::fabs((ON_CrossProduct(Z, X) * (lz * lx)) * Y * ly) - 1.0) > ON_SQRT_EPSILON)
        return false;
    return true;
}

} // namespace

bool ON_IsRightHandFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z)
{
    if (!IsOrthogonalFrame(X, Y, Z))
        return false;
    if (std::fabs(X.Length() - 1.0) > ON_SQRT_EPSILON || std::fabs(Y.Length() - 1.0) > ON_SQRT_EPSILON ||
        std::fabs(Z.Length() - 1.0) > ON_SQRT_EPSILON)
        return false;
    // With unit, perpendicular axes the triple product is close to 1 or -1; the sign rejects a
    // left-handed frame such as X, Y, -Z.
    return ON_CrossProduct(X, Y) * Z > ON_SQRT_EPSILON;
}

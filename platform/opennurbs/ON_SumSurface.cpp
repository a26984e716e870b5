/*
 * Evaluates, edits and stores a surface that is the sum of two curves: S(s, t) = m_curve[0](s) +
 * m_curve[1](t) + m_basepoint. The surface owns both curves, and most queries reduce to asking one
 * or both of them and adding the basepoint. The Create functions empty the surface before they set
 * it up, so a failed one leaves it without curves. Methods that edit the surface in place call
 * DestroySurfaceTree before they touch the curves. m_bbox caches the box of the sum and has to
 * match the curves and the basepoint.
 */
#include "platform/opennurbs/ON_SumSurface.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_RecordIO.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// openNURBS's class id of ON_SumSurface.
ON_OBJECT_IMPLEMENT(ON_SumSurface, ON_Surface, "C4CD5359-446D-4690-9FF5-29059732472B")

ON_SumSurface::ON_SumSurface(const ON_SumSurface& src)
    : ON_Surface(src), m_basepoint(src.m_basepoint), m_bbox(src.m_bbox)
{
    // Both duplicates are held by unique_ptr until they exist; if the second duplication throws,
    // the first is freed, which the destructor would not do for an unfinished object.
    std::unique_ptr<ON_Curve> c0(src.m_curve[0] ? src.m_curve[0]->DuplicateCurve() : nullptr);
    std::unique_ptr<ON_Curve> c1(src.m_curve[1] ? src.m_curve[1]->DuplicateCurve() : nullptr);
    m_curve[0] = c0.release();
    m_curve[1] = c1.release();
}

ON_SumSurface& ON_SumSurface::operator=(const ON_SumSurface& src)
{
    if (this != &src) {
        // The duplication, which can throw, happens before this object changes. After the swaps
        // the old curves belong to copy, whose destructor deletes them.
        ON_SumSurface copy(src);
        ON_Surface::operator=(src);
        std::swap(m_curve[0], copy.m_curve[0]);
        std::swap(m_curve[1], copy.m_curve[1]);
        m_basepoint = src.m_basepoint;
        m_bbox = src.m_bbox;
    }
    return *this;
}

ON_SumSurface::~ON_SumSurface()
{
    delete m_curve[0];
    delete m_curve[1];
}

void ON_SumSurface::Destroy()
{
    DestroySurfaceTree();
    for (ON_Curve*& c : m_curve) {
        delete c;
        c = nullptr;
    }
    m_basepoint = ON_3dVector();
    m_bbox.Destroy();
}

bool ON_SumSurface::Create(const ON_Curve& curve, ON_3dVector vector)
{
    DestroySurfaceTree();
    Destroy();
    if (vector.IsZero())
        return false;
    std::unique_ptr<ON_Curve> copy(curve.DuplicateCurve());
    // The pointer overload takes ownership only when it returns true; until then copy still
    // deletes the duplicate.
    if (!Create(copy.get(), vector))
        return false;
    copy.release();
    return true;
}

// Extrudes curve along vector. On success the surface owns curve; on false the caller keeps it.
bool ON_SumSurface::Create(ON_Curve* curve, ON_3dVector vector)
{
    DestroySurfaceTree();
    Destroy();
    if (!curve || vector.IsZero())
        return false;
    // The line starts at the origin and Destroy has zeroed the basepoint, so the surface at t = 0
    // is curve itself.
    auto line = std::make_unique<ON_LineCurve>(ON_Line(ON_3dPoint(0.0, 0.0, 0.0), ON_3dPoint(vector)));
    // Makes t the distance along the vector: (3, 4, 0) gives the domain [0, 5].
    line->SetDomain(0.0, vector.Length());
    m_curve[0] = curve;
    m_curve[1] = line.release();
    ON_BoundingBox box0 = curve->BoundingBox();
    // The extrusion lies between the curve and its copy moved by vector, so the union of the two
    // boxes encloses it.
    ON_BoundingBox box1 = box0;
    box1.m_min += vector;
    box1.m_max += vector;
    m_bbox = box0;
    m_bbox.Union(box1);
    return true;
}

bool ON_SumSurface::Create(const ON_Curve& curve, const ON_Curve& path_curve)
{
    DestroySurfaceTree();
    Destroy();
    std::unique_ptr<ON_Curve> c0(curve.DuplicateCurve());
    std::unique_ptr<ON_Curve> c1(path_curve.DuplicateCurve());
    if (!Create(c0.get(), c1.get()))
        return false;
    c0.release();
    c1.release();
    return true;
}

// On success the surface owns both curves; on false the caller keeps them.
bool ON_SumSurface::Create(ON_Curve* curve, ON_Curve* path_curve)
{
    DestroySurfaceTree();
    Destroy();
    if (!curve || !path_curve)
        return false;
    m_curve[0] = curve;
    m_curve[1] = path_curve;
    // Cancels the path's start point, so the surface at the start of the path is curve itself: a
    // path starting at (1, 0, 0) gives the basepoint (-1, 0, 0). ComputeBoundingBox adds the
    // basepoint, so it has to run after this.
    m_basepoint = ON_3dPoint(0.0, 0.0, 0.0) - path_curve->PointAtStart();
    m_bbox = ComputeBoundingBox();
    return true;
}

bool ON_SumSurface::IsValid() const
{
    for (const ON_Curve* c : m_curve) {
        if (!c || c->Dimension() != 3 || !c->IsValid())
            return false;
    }
    return m_basepoint.IsValid();
}

// 0 stands for a missing curve or for curves of different dimension; Evaluate refuses to work in
// that case.
int ON_SumSurface::Dimension() const
{
    if (!m_curve[0] || !m_curve[1])
        return 0;
    const int dim = m_curve[0]->Dimension();
    return (dim > 0 && dim == m_curve[1]->Dimension()) ? dim : 0;
}

ON_BoundingBox ON_SumSurface::BoundingBox() const
{
    // A freshly computed box is returned without being cached, as this method is const.
    return m_bbox.IsValid() ? m_bbox : ComputeBoundingBox();
}

ON_BoundingBox ON_SumSurface::ComputeBoundingBox() const
{
    ON_BoundingBox box;
    if (!m_curve[0] || !m_curve[1])
        return box;
    const ON_BoundingBox a = m_curve[0]->BoundingBox();
    const ON_BoundingBox b = m_curve[1]->BoundingBox();
    if (a.IsValid() && b.IsValid()) {
        // The two parameters vary independently, so the extremes add per coordinate: [0, 2] and
        // [1, 3] with basepoint -1 give [0, 4].
        box.m_min = a.m_min + b.m_min + m_basepoint;
        box.m_max = a.m_max + b.m_max + m_basepoint;
    }
    return box;
}

bool ON_SumSurface::Transform(const ON_Xform& xform)
{
    DestroySurfaceTree();
    bool ok = m_curve[0] && m_curve[1];
    if (ok) {
        // The start points are taken before the curves are transformed, because the new basepoint
        // needs xform applied to the old positions.
        const ON_3dPoint A0 = m_curve[0]->PointAtStart();
        const ON_3dPoint A1 = m_curve[1]->PointAtStart();
        ok = m_curve[0]->Transform(xform);
        if (!m_curve[1]->Transform(xform))
            ok = false;
        if (ok) {
            // For an affine map T, T(a + b + p) = T(a) + T(b) + (T(a + b + p)
            // - T(a) - T(b)); the last term is the new basepoint.
            const ON_3dPoint sum = A0 + A1 + m_basepoint;
            // A translation by d moves each curve by d, which would shift the sum by 2d; the
            // formula gives the old basepoint minus d, so the surface moves by d.
            m_basepoint = ON_3dVector((xform * sum) - (xform * A0)) - ON_3dVector(xform * A1);
        }
    }
    // Done on failure as well, since one of the curves may already have been transformed.
    m_bbox = ComputeBoundingBox();
    return ok;
}

ON_Interval ON_SumSurface::Domain(int dir) const
{
    if ((dir == 0 || dir == 1) && m_curve[dir])
        return m_curve[dir]->Domain();
    return {};
}

bool ON_SumSurface::SetDomain(int dir, double t0, double t1)
{
    DestroySurfaceTree();
    // The negated comparison also refuses NaN limits.
    if (!(t0 < t1) || (dir != 0 && dir != 1) || !m_curve[dir])
        return false;
    return m_curve[dir]->SetDomain(t0, t1);
}

bool ON_SumSurface::Transpose()
{
    DestroySurfaceTree();
    // Addition is commutative, so the surface keeps its points; basepoint and cached box stay
    // correct.
    std::swap(m_curve[0], m_curve[1]);
    return true;
}

bool ON_SumSurface::Reverse(int dir)
{
    DestroySurfaceTree();
    // A reversed curve runs through the same points, so neither the basepoint nor the box needs an
    // update.
    return (dir == 0 || dir == 1) && m_curve[dir] && m_curve[dir]->Reverse();
}

// Evaluates each curve once with all its derivatives and combines the results. The output holds
// the point and then the partials order by order, v_stride doubles apart: S, Ss, St, Sss, Sst, Stt
// and so on.
bool ON_SumSurface::Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant,
                             int* hint) const
{
    const int dim = Dimension();
    if (!v || der_count < 0 || dim <= 0 || v_stride < dim)
        return false;
    // Side of each curve for the quadrant; the first quadrant by default.
    const int side0 = (quadrant == 2 || quadrant == 3) ? -1 : 1;
    // Quadrant 2 thus uses side -1 in s only, quadrant 3 in both directions and quadrant 4 in t
    // only.
    const int side1 = (quadrant == 3 || quadrant == 4) ? -1 : 1;
    int curve_hint[2] = {0, 0};
    // One int carries the hints of both curves, the first in the low 16 bits and the second in the
    // high 16: hints 3 and 5 are packed as 5 * 65536 + 3 = 327683.
    if (hint) {
        curve_hint[0] = *hint & 0xFFFF;
        curve_hint[1] = (*hint >> 16) & 0xFFFF;
    }
    const std::size_t n = static_cast<std::size_t>(der_count + 1) * static_cast<std::size_t>(dim);
    std::vector<double> a(n, 0.0);
    std::vector<double> b(n, 0.0);
    if (!m_curve[0]->Evaluate(s, der_count, dim, a.data(), side0, &curve_hint[0]) ||
        !m_curve[1]->Evaluate(t, der_count, dim, b.data(), side1, &curve_hint[1]))
        return false;
    for (int i = 0; i <= der_count; ++i) {
        // Partial j of order i goes to slot i(i+1)/2 + j: Sst has i = 2, j = 1 and lands in slot
        // 4. The basepoint is constant and enters slot 0 only.
        for (int j = 0; j <= i; ++j) {
            // j derivatives in t, i - j in s; mixed partials vanish.
            double* out = v + static_cast<std::size_t>(i * (i + 1) / 2 + j) * static_cast<std::size_t>(v_stride);
            for (int c = 0; c < dim; ++c) {
                if (i == 0)
                    out[c] = a[c] + b[c] + m_basepoint[c];
                else if (j == 0)
                    out[c] = a[static_cast<std::size_t>(i) * dim + c];
                else if (j == i)
                    out[c] = b[static_cast<std::size_t>(i) * dim + c];
                else
                    out[c] = 0.0;
            }
        }
    }
    if (hint)
        *hint = (curve_hint[0] & 0xFFFF) | ((curve_hint[1] & 0xFFFF) << 16);
    return true;
}

// Read takes the fields in this same order, so the two have to change together.
bool ON_SumSurface::Write(ON_BinaryArchive& archive) const
{
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteVector(m_basepoint) &&
           archive.WriteBoundingBox(m_bbox) && ON_WriteObjectOrNull(archive, m_curve[0]) &&
           ON_WriteObjectOrNull(archive, m_curve[1]);
}

bool ON_SumSurface::Read(ON_BinaryArchive& archive)
{
    DestroySurfaceTree();
    int major = 0;
    int minor = 0;
    ON_3dVector basepoint;
    ON_BoundingBox bbox;
    std::unique_ptr<ON_Curve> c0;
    std::unique_ptr<ON_Curve> c1;
    // Everything is read into locals first, so a failed read leaves the curves, the basepoint and
    // the box as they were. Any minor version is accepted, but only major version 1.
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadVector(basepoint) ||
        !archive.ReadBoundingBox(bbox) || !ON_ReadCurveObject(archive, c0, true) ||
        !ON_ReadCurveObject(archive, c1, true))
        return false;
    // Deletes the old curves before the new pointers replace them.
    Destroy();
    m_curve[0] = c0.release();
    m_curve[1] = c1.release();
    m_basepoint = basepoint;
    m_bbox = bbox;
    return true;
}

bool ON_SumSurface::IsClosed(int dir) const
{
    // The other curve and the basepoint only shift the iso curve, so closedness depends on
    // m_curve[dir] alone.
    return (dir == 0 || dir == 1) && IsValid() && m_curve[dir]->IsClosed();
}

// With one parameter fixed, the other curve contributes a constant point. The result is therefore
// a duplicate of m_curve[dir] moved by that point plus the basepoint, and the caller owns it.
ON_Curve* ON_SumSurface::IsoCurve(int dir, double c) const
{
    if ((dir != 0 && dir != 1) || !IsValid())
        return nullptr;
    ON_3dPoint other;
    if (!m_curve[1 - dir]->EvPoint(c, other))
        return nullptr;
    std::unique_ptr<ON_Curve> curve(m_curve[dir]->DuplicateCurve());
    ON_Xform move;
    move.Translation(ON_3dVector(other) + m_basepoint);
    if (!curve->Transform(move))
        return nullptr;
    return curve.release();
}

int ON_SumSurface::HasNurbForm() const
{
    if (!IsValid())
        return 0;
    const int a = m_curve[0]->HasNurbForm();
    const int b = m_curve[1]->HasNurbForm();
    // Both curves need a NURBS form; the larger of the two codes describes the pair, as in
    // GetNurbForm.
    return (a == 0 || b == 0) ? 0 : std::max(a, b);
}

// Builds the tensor product: control point (i, j) is the sum of the curves' Euclidean control
// points and the basepoint, and its weight is the product of theirs.
int ON_SumSurface::GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance) const
{
    if (!IsValid())
        return 0;
    ON_NurbsCurve a;
    ON_NurbsCurve b;
    const int ra = m_curve[0]->GetNurbForm(a, tolerance);
    const int rb = m_curve[1]->GetNurbForm(b, tolerance);
    if (!ra || !rb || !a.ChangeDimension(3) || !b.ChangeDimension(3))
        return 0;
    const bool rational = a.IsRational() || b.IsRational();
    ON_NurbsSurface n(3, rational, a.Order(), b.Order(), a.CVCount(), b.CVCount());
    for (int i = 0; i < a.CVCount(); ++i) {
        ON_3dPoint p;
        // A control point that cannot be read in Euclidean form ends the conversion with 0.
        if (!a.GetCV(i, p))
            return 0;
        for (int j = 0; j < b.CVCount(); ++j) {
            ON_3dPoint q;
            if (!b.GetCV(j, q))
                return 0;
            const ON_3dPoint x = p + ON_3dVector(q) + m_basepoint;
            const double w = a.Weight(i) * b.Weight(j);
            // The sum is formed in Euclidean coordinates and then multiplied by the weight for
            // homogeneous storage: x = 1 with weight 2 and x = 3 with weight 0.5, basepoint 0,
            // give x = 4 with weight 1.
            n.SetCV(i, j, ON_4dPoint(x.x * w, x.y * w, x.z * w, w));
        }
    }
    // The knots are taken over unchanged, so each direction keeps the parameters of its curve's
    // NURBS form.
    for (int k = 0; k < a.KnotCount(); ++k)
        n.SetKnot(0, k, a.Knot(k));
    for (int k = 0; k < b.KnotCount(); ++k)
        n.SetKnot(1, k, b.Knot(k));
    // The caller's surface is replaced only here, after every step that can return 0.
    nurbs_surface = std::move(n);
    return std::max(ra, rb);
}

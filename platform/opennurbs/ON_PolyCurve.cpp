/*
 * Runs a chain of owned curves as one curve. The state is two parallel arrays, the segments and
 * their break parameters, with one more parameter than segments or both empty; methods that index
 * one by the other check this first. Evaluation, splitting and NURBS conversion share one route:
 * find the segment under the chain parameter, map that parameter linearly into the segment's own
 * domain, and let the segment do the work. Span vectors and derivatives are mapped the other way,
 * back to chain parameters. Append, Transform, SetDomain, Reverse and the end-point setters drop
 * the curve tree before changing anything.
 */
#include "platform/opennurbs/ON_PolyCurve.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_RecordIO.h"

#include <algorithm>
#include <cmath>
#include <memory>

// openNURBS's class id of ON_PolyCurve.
ON_OBJECT_IMPLEMENT(ON_PolyCurve, ON_Curve, "4ED7D4E0-E947-11d3-BFE5-0010830122F0")

ON_PolyCurve::ON_PolyCurve(const ON_PolyCurve& src) : ON_Curve(src)
{
    *this = src;
}

ON_PolyCurve& ON_PolyCurve::operator=(const ON_PolyCurve& src)
{
    if (this == &src)
        return *this;
    ON_Curve::operator=(src);
    // Duplicates are gathered in a local vector before the old segments are deleted. If one
    // duplication throws, those already made are freed and this polycurve still holds its old
    // segments.
    std::vector<ON_Curve*> copies;
    // Reserving up front keeps push_back from reallocating, which could throw while a fresh
    // duplicate has no owner.
    copies.reserve(src.m_segment.size());
    try {
        for (const ON_Curve* segment : src.m_segment)
            copies.push_back(segment ? segment->DuplicateCurve() : nullptr);
    } catch (...) {
        for (ON_Curve* c : copies)
            delete c;
        throw;
    }
    Destroy();
    m_segment = std::move(copies);
    m_t = src.m_t;
    return *this;
}

ON_PolyCurve::~ON_PolyCurve()
{
    Destroy();
}

// Null entries are harmless to delete. Both arrays are cleared together, so the polycurve returns
// to its empty state and can be appended to again.
void ON_PolyCurve::Destroy()
{
    DestroyCurveTree();
    for (ON_Curve* segment : m_segment)
        delete segment;
    m_segment.clear();
    m_t.clear();
}

bool ON_PolyCurve::Append(ON_Curve* curve)
{
    double s0 = 0.0;
    double s1 = 0.0;
    if (!curve || curve == this || !curve->GetDomain(&s0, &s1))
        return false;
    if (m_segment.size() + 1 != m_t.size() && !(m_segment.empty() && m_t.empty()))
        return false; // parameters out of step with the segments
    DestroyCurveTree();
    // Both reservations come before any push, so a failed allocation leaves the arrays in step and
    // the curve still owned by the caller.
    m_segment.reserve(m_segment.size() + 1);
    m_t.reserve(m_segment.size() + 2);
    if (m_segment.empty()) {
        m_t.push_back(s0);
        m_t.push_back(s1);
    } else {
        const double t0 = m_t.back();
        // The new break is the old end plus the curve's own domain length: a chain ending at 5
        // given a curve on [2, 4] gets 4 - 2 + 5 = 7. When the curve already starts at the chain's
        // end, s1 is taken as it is, which avoids rounding.
        m_t.push_back(s0 == t0 ? s1 : s1 - s0 + t0);
    }
    m_segment.push_back(curve);
    return true;
}

ON_Curve* ON_PolyCurve::SegmentCurve(int segment_index) const
{
    return (segment_index >= 0 && segment_index < Count()) ? m_segment[static_cast<std::size_t>(segment_index)]
                                                           : nullptr;
}

ON_Interval ON_PolyCurve::SegmentDomain(int segment_index) const
{
    if (segment_index < 0 || segment_index >= Count() || m_t.size() != m_segment.size() + 1)
        return {};
    const std::size_t i = static_cast<std::size_t>(segment_index);
    return {m_t[i], m_t[i + 1]};
}

// The caller must make sure that segment i + 1 exists, as the index is not checked. A null segment
// on either side counts as a gap.
bool ON_PolyCurve::HasGapAt(std::size_t i) const
{
    const ON_Curve* c0 = m_segment[i];
    const ON_Curve* c1 = m_segment[i + 1];
    return !c0 || !c1 || !PointsAreCoincident(c0->PointAtEnd(), c1->PointAtStart());
}

bool ON_PolyCurve::IsValid() const
{
    const std::size_t count = m_segment.size();
    const int dim = Dimension();
    if (count == 0 || dim <= 0 || m_t.size() != count + 1)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const ON_Curve* segment = m_segment[i];
        // Writing the test as !(a < b) also rejects NaN parameters, which a plain >= comparison
        // would let through.
        if (!segment || !segment->IsValid() || segment->Dimension() != dim || !(m_t[i] < m_t[i + 1]))
            return false;
        if (count > 1 && segment->IsClosed())
            return false;
        if (i + 1 < count && HasGapAt(i))
            return false;
    }
    return true;
}

int ON_PolyCurve::Dimension() const
{
    const ON_Curve* first = SegmentCurve(0);
    return first ? first->Dimension() : 0;
}

ON_BoundingBox ON_PolyCurve::BoundingBox() const
{
    ON_BoundingBox box;
    for (const ON_Curve* segment : m_segment) {
        if (segment)
            box.Union(segment->BoundingBox());
    }
    return box;
}

// Each segment is tried even after one fails, so false can mean a chain that is only partly
// transformed. An empty chain also gives false.
bool ON_PolyCurve::Transform(const ON_Xform& xform)
{
    DestroyCurveTree();
    bool ok = !m_segment.empty();
    for (ON_Curve* segment : m_segment) {
        if (!segment || !segment->Transform(xform))
            ok = false;
    }
    return ok;
}

// Arrays out of step give the empty interval too; SetDomain and SpanCount rely on that to refuse
// such a chain.
ON_Interval ON_PolyCurve::Domain() const
{
    const std::size_t count = m_segment.size();
    if (count > 0 && m_t.size() == count + 1 && m_t.front() < m_t.back())
        return {m_t.front(), m_t.back()};
    return {};
}

bool ON_PolyCurve::SetDomain(double t0, double t1)
{
    const ON_Interval old_domain = Domain();
    const ON_Interval new_domain(t0, t1);
    if (!old_domain.IsIncreasing() || !new_domain.IsIncreasing())
        return false;
    if (old_domain != new_domain) {
        DestroyCurveTree();
        // Only inner breaks are computed; the two ends are assigned directly so that rounding
        // cannot shift them. Breaks {0, 1, 4} moved to [0, 8] become {0, 2, 8}.
        for (std::size_t i = 1; i + 1 < m_t.size(); ++i)
            m_t[i] = new_domain.ParameterAt(old_domain.NormalizedParameterAt(m_t[i]));
        m_t.front() = t0;
        m_t.back() = t1;
    }
    return true;
}

bool ON_PolyCurve::Reverse()
{
    // Null segments are refused before anything changes, so the loop below can call each segment
    // without checking.
    if (m_segment.empty() || m_t.size() != m_segment.size() + 1 ||
        std::find(m_segment.begin(), m_segment.end(), nullptr) != m_segment.end())
        return false;
    DestroyCurveTree();
    bool ok = true;
    for (ON_Curve* segment : m_segment) {
        if (!segment->Reverse())
            ok = false;
    }
    std::reverse(m_segment.begin(), m_segment.end());
    // Reversing and then negating keeps the parameters increasing and each segment's length with
    // it: {0, 1, 3} becomes {3, 1, 0}, then {-3, -1, 0}.
    std::reverse(m_t.begin(), m_t.end());
    for (double& t : m_t)
        t = -t;
    return ok;
}

bool ON_PolyCurve::IsClosed() const
{
    const std::size_t count = m_segment.size();
    if (count == 1)
        return m_segment.front() && m_segment.front()->IsClosed();
    if (count == 0 || !ON_Curve::IsClosed())
        return false;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (HasGapAt(i))
            return false;
    }
    return true;
}

bool ON_PolyCurve::Evaluate(double t, int der_count, int v_stride, double* v, int side, int*) const
{
    const std::size_t count = m_segment.size();
    const int dim = Dimension();
    if (!v || der_count < 0 || count == 0 || dim <= 0 || v_stride < dim || m_t.size() != count + 1)
        return false;
    // Segment i: the last one starting at or below t (from below: strictly
    // below), clamped to the chain.
    const auto begin = m_t.begin() + 1;
    // The search covers inner breaks only, so the index stays within 0 to count - 1 and a t
    // outside the domain goes to the first or last segment. With breaks {0, 1, 3}, t = 1 picks
    // segment 1, or segment 0 when side < 0.
    const auto end = m_t.begin() + static_cast<std::ptrdiff_t>(count);
    const auto it = (side < 0) ? std::lower_bound(begin, end, t) : std::upper_bound(begin, end, t);
    const std::size_t i = static_cast<std::size_t>(it - begin);
    const ON_Curve* segment = m_segment[i];
    if (!segment || segment->Dimension() != dim)
        return false;
    const ON_Interval sdom = segment->Domain();
    const double s0 = sdom[0];
    const double s1 = sdom[1];
    const double t0 = m_t[i];
    const double t1 = m_t[i + 1];
    if (!(s0 < s1) || !(t0 < t1))
        return false;
    // A segment whose domain equals its piece of the chain receives t unchanged, with no rounding.
    double s = t;
    if (s0 != t0 || s1 != t1) {
        const double a = (t - t0) / (t1 - t0);
        const double b = (t1 - t) / (t1 - t0);
        // The ends of the segment's piece map exactly onto the ends of its
        // domain.
        if (t == t0)
            s = s0;
        else if (t == t1)
            s = s1;
        else
            s = b * s0 + a * s1;
    }
    if (!segment->Evaluate(s, der_count, v_stride, v, side, nullptr))
        return false;
    // Equal lengths mean ds/dt is 1, even if the domains are offset, so nothing needs scaling. A
    // segment on [0, 1] run over [2, 6] has rate 0.25: first derivatives are scaled by 0.25,
    // second by 0.0625.
    if (der_count > 0 && s1 - s0 != t1 - t0) {
        // Chain rule: d^k/dt^k = (ds/dt)^k d^k/ds^k.
        const double rate = (s1 - s0) / (t1 - t0);
        double scale = 1.0;
        for (int k = 1; k <= der_count; ++k) {
            scale *= rate;
            double* row = v + static_cast<std::size_t>(k) * static_cast<std::size_t>(v_stride);
            for (int c = 0; c < dim; ++c)
                row[c] *= scale;
        }
    }
    return true;
}

// A null segment is noticed only after the header and parameters are written, so false can leave a
// partial record in the archive.
bool ON_PolyCurve::Write(ON_BinaryArchive& archive) const
{
    const int count = Count();
    if (!archive.Write3dmChunkVersion(1, 0) || !archive.WriteInt(count) || !archive.WriteInt(0) ||
        !archive.WriteInt(0) || !archive.WriteBoundingBox(ON_BoundingBox()) || !ON_WriteDoubleArray(archive, m_t))
        return false;
    for (const ON_Curve* segment : m_segment) {
        if (!segment || !archive.WriteObject(*segment))
            return false;
    }
    return true;
}

bool ON_PolyCurve::Read(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    int count = 0;
    int reserved = 0;
    ON_BoundingBox unused_box;
    std::vector<double> params;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadInt(&count) || count < 0 ||
        !archive.ReadInt(&reserved) || !archive.ReadInt(&reserved) || !archive.ReadBoundingBox(unused_box) ||
        !ON_ReadDoubleArray(archive, params))
        return false;
    // An empty polycurve has no parameters; otherwise there is one more
    // parameter than segments. The parameters were read, so count is bounded
    // by the record's size. Every segment is read before any is kept.
    if (params.size() != (count == 0 ? 0u : static_cast<std::size_t>(count) + 1))
        return false;
    // This local polycurve owns the segments read so far: an early return deletes them and leaves
    // the target untouched. After the swaps it holds the old segments and frees them on leaving.
    ON_PolyCurve read;
    read.m_segment.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<ON_Curve> segment;
        if (!ON_ReadCurveObject(archive, segment, false))
            return false;
        read.m_segment.push_back(segment.release());
    }
    read.m_t = std::move(params);
    std::swap(m_segment, read.m_segment);
    std::swap(m_t, read.m_t);
    return true;
}

int ON_PolyCurve::SpanCount() const
{
    if (!Domain().IsIncreasing())
        return 0;
    int count = 0;
    for (const ON_Curve* segment : m_segment) {
        const int spans = segment ? segment->SpanCount() : 0;
        if (spans < 1)
            return 0;
        count += spans;
    }
    return count;
}

// The caller provides room for SpanCount() + 1 values. A positive count also proves that no
// segment is null and the arrays are in step, so the loop checks neither. The first segment writes
// all its values and later ones skip their first: segments of 2 and 3 spans write 3 + 3 = 6.
bool ON_PolyCurve::GetSpanVector(double* span_vector) const
{
    const int count = SpanCount();
    if (!span_vector || count < 1)
        return false;
    std::size_t at = 0;
    for (std::size_t i = 0; i < m_segment.size(); ++i) {
        const ON_Curve* segment = m_segment[i];
        std::vector<double> spans(static_cast<std::size_t>(segment->SpanCount()) + 1);
        if (!segment->GetSpanVector(spans.data()))
            return false;
        const ON_Interval sdom = segment->Domain();
        const ON_Interval tdom(m_t[i], m_t[i + 1]);
        // Each segment starts where the one before it ended.
        for (std::size_t k = (i == 0 ? 0 : 1); k < spans.size(); ++k)
            span_vector[at++] = k == 0 ? tdom[0]
                                : k + 1 == spans.size() ? tdom[1]
                                                        : tdom.ParameterAt(sdom.NormalizedParameterAt(spans[k]));
    }
    return true;
}

int ON_PolyCurve::HasNurbForm() const
{
    if (!IsValid())
        return 0;
    int rc = 1;
    for (const ON_Curve* segment : m_segment) {
        const int r = segment->HasNurbForm();
        if (r == 0)
            return 0;
        rc = std::max(rc, r);
    }
    return rc;
}

int ON_PolyCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance, const ON_Interval* subdomain) const
{
    if (!IsValid())
        return 0;
    const int dim = Dimension();
    int rc = 1;
    int order = 2;
    bool rational = false;
    const ON_Interval domain = Domain();
    const ON_Interval wanted = subdomain ? *subdomain : domain;
    if (!wanted.IsIncreasing() || wanted[0] < domain[0] || wanted[1] > domain[1])
        return 0;
    // Each segment gives the NURBS form of the part it runs over inside the
    // wanted domain: cutting the joined form instead would cut an arc's
    // segment at its NURBS parameter, which names other points.
    std::vector<ON_NurbsCurve> parts;
    for (std::size_t i = 0; i < m_segment.size(); ++i) {
        const ON_Interval span(m_t[i], m_t[i + 1]);
        // The overlap of this segment's piece with the wanted interval; segments without one are
        // skipped. With breaks {0, 1, 3} and [0.5, 2] wanted, the parts cover [0.5, 1] and [1, 2].
        const ON_Interval used(std::max(span[0], wanted[0]), std::min(span[1], wanted[1]));
        if (!used.IsIncreasing())
            continue;
        const ON_Interval own = m_segment[i]->Domain();
        const ON_Interval ownUsed(own.ParameterAt(span.NormalizedParameterAt(used[0])),
                                  own.ParameterAt(span.NormalizedParameterAt(used[1])));
        ON_NurbsCurve& part = parts.emplace_back();
        const int r = m_segment[i]->GetNurbForm(part, tolerance, used == span ? nullptr : &ownUsed);
        // Each part is put back on chain parameters, so the knots of successive parts continue one
        // another when joined.
        if (r == 0 || !part.SetDomain(used[0], used[1]) || !part.ChangeDimension(dim))
            return 0;
        rc = std::max(rc, r);
        order = std::max(order, part.Order());
        rational = rational || part.IsRational();
    }
    if (parts.empty())
        return 0;
    // This needs its own pass because the highest order and the need for weights are known only
    // once every part exists. Clamping makes each part begin and end on its outer control points,
    // which the join depends on.
    for (ON_NurbsCurve& part : parts) {
        if ((rational && !part.MakeRational()) || !part.IncreaseDegree(order - 1) || !part.ClampEnd(2))
            return 0;
    }
    ON_NurbsCurve joined = parts.front();
    const int size = joined.CVSize();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        ON_NurbsCurve& part = parts[i];
        // Scale the part's homogeneous coordinates so that its first weight
        // is the joined curve's last: the same curve, and one shared point.
        if (rational) {
            // If the joined curve ends with weight 2 and the part starts with 0.5, all the part's
            // coordinates are multiplied by 4.
            const double s = joined.Weight(joined.CVCount() - 1) / part.Weight(0);
            if (!(s > 0.0) || !std::isfinite(s))
                return 0;
            for (double& x : part.m_cv)
                x *= s;
        }
        // Starts at 1 because the part's first control point is already there as the joined
        // curve's last.
        for (int k = 1; k < part.CVCount(); ++k)
            joined.m_cv.insert(joined.m_cv.end(), part.CV(k), part.CV(k) + size);
        // The part's first order - 1 knots repeat the break value that ends the joined knots, so
        // they are skipped. Two cubic parts of 4 points and 6 knots each join into 7 points and 6
        // + 3 = 9 knots.
        joined.m_knot.insert(joined.m_knot.end(), part.m_knot.begin() + (order - 1),
                             part.m_knot.begin() + part.KnotCount());
        joined.m_cv_count += part.CVCount() - 1;
    }
    joined.DestroyCurveTree();
    // The output is assigned only here, so a failed conversion leaves the caller's curve as it
    // was.
    nurbs_curve = std::move(joined);
    return rc;
}

bool ON_PolyCurve::Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const
{
    if (!IsValid() || !SplitTargetsUsable<ON_PolyCurve>(t, left_side, right_side))
        return false;
    // Both halves own their pieces while being built, so the early return below frees them.
    ON_PolyCurve left;
    ON_PolyCurve right;
    for (std::size_t i = 0; i < m_segment.size(); ++i) {
        const double t0 = m_t[i];
        const double t1 = m_t[i + 1];
        // A t on a break falls under the first two cases, so no segment is cut there. Breaks {0,
        // 1, 3} split at 1 give {0, 1} and {1, 3}; split at 2 they give {0, 1, 2} and {2, 3}.
        if (t1 <= t) {
            left.m_segment.push_back(m_segment[i]->DuplicateCurve());
            left.m_t.push_back(t0);
        } else if (t0 >= t) {
            right.m_segment.push_back(m_segment[i]->DuplicateCurve());
            right.m_t.push_back(t0);
        } else {
            const ON_Interval sdom = m_segment[i]->Domain();
            ON_Curve* a = nullptr;
            ON_Curve* b = nullptr;
            if (!m_segment[i]->Split(sdom.ParameterAt(ON_Interval(t0, t1).NormalizedParameterAt(t)), a, b))
                return false;
            left.m_segment.push_back(a);
            left.m_t.push_back(t0);
            right.m_segment.push_back(b);
            right.m_t.push_back(t);
        }
    }
    // The loop stored only the start of each piece; these closing values bring each half to one
    // parameter more than its segments.
    left.m_t.push_back(t);
    right.m_t.push_back(m_t.back());
    HandOut(std::move(left), std::move(right), left_side, right_side);
    return true;
}

// Only the first segment is altered, and the break parameters stay as they are.
bool ON_PolyCurve::SetStartPoint(ON_3dPoint start_point)
{
    if (m_segment.empty() || !m_segment.front())
        return false;
    DestroyCurveTree();
    return m_segment.front()->SetStartPoint(start_point);
}

bool ON_PolyCurve::SetEndPoint(ON_3dPoint end_point)
{
    if (m_segment.empty() || !m_segment.back())
        return false;
    DestroyCurveTree();
    return m_segment.back()->SetEndPoint(end_point);
}

#include "platform/opennurbs/ON_PolylineCurve.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_RecordIO.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>

// openNURBS's class id of ON_PolylineCurve.
ON_OBJECT_IMPLEMENT(ON_PolylineCurve, ON_Curve, "4ED7D4E6-E947-11d3-BFE5-0010830122F0")

namespace {

// Index i of the segment [t[i], t[i+1]] that evaluates t: the last segment
// whose start is at or below t (the one before when t is an inner break and
// side < 0), clamped to the first and last segments.
std::size_t SegmentIndex(const std::vector<double>& params, double t, int side)
{
    const std::size_t last = params.size() - 2;
    const auto begin = params.begin() + 1;
    const auto end = params.begin() + static_cast<std::ptrdiff_t>(last) + 1;
    // First inner break above t (strictly above from above, at or above from
    // below).
    const auto it = (side < 0) ? std::lower_bound(begin, end, t) : std::upper_bound(begin, end, t);
    return static_cast<std::size_t>(it - begin);
}

} // namespace

ON_PolylineCurve::ON_PolylineCurve(const std::vector<ON_3dPoint>& points)
{
    *this = points;
}

ON_PolylineCurve& ON_PolylineCurve::operator=(const std::vector<ON_3dPoint>& points)
{
    m_pline = points;
    m_t.resize(points.size());
    for (std::size_t i = 0; i < m_t.size(); ++i)
        m_t[i] = static_cast<double>(i);
    m_dim = 3;
    return *this;
}

bool ON_PolylineCurve::IsValid() const
{
    if (m_pline.size() < 2 || m_t.size() != m_pline.size() || (m_dim != 2 && m_dim != 3))
        return false;
    for (std::size_t i = 0; i < m_pline.size(); ++i) {
        if (!m_pline[i].IsValid() || !ON_IsValid(m_t[i]) || (i > 0 && !(m_t[i - 1] < m_t[i])))
            return false;
    }
    return true;
}

ON_BoundingBox ON_PolylineCurve::BoundingBox() const
{
    ON_BoundingBox box;
    for (ON_3dPoint p : m_pline) {
        if (m_dim == 2)
            p.z = 0.0;
        box.Set(p, true);
    }
    return box;
}

bool ON_PolylineCurve::Transform(const ON_Xform& xform)
{
    for (ON_3dPoint& p : m_pline)
        p = xform * p;
    return true;
}

ON_Interval ON_PolylineCurve::Domain() const
{
    const std::size_t count = m_pline.size();
    if (count >= 2 && m_t.size() == count && m_t.front() < m_t.back())
        return {m_t.front(), m_t.back()};
    return {};
}

bool ON_PolylineCurve::SetDomain(double t0, double t1)
{
    const ON_Interval old_domain = Domain();
    if (!old_domain.IsIncreasing() || !(t0 < t1))
        return false;
    if (t0 == m_t.front() && t1 == m_t.back())
        return true;
    const ON_Interval new_domain(t0, t1);
    for (std::size_t i = 1; i + 1 < m_t.size(); ++i)
        m_t[i] = new_domain.ParameterAt(old_domain.NormalizedParameterAt(m_t[i]));
    m_t.front() = t0;
    m_t.back() = t1;
    return true;
}

bool ON_PolylineCurve::Reverse()
{
    if (m_pline.size() < 2 || m_t.size() != m_pline.size())
        return false;
    std::reverse(m_pline.begin(), m_pline.end());
    std::reverse(m_t.begin(), m_t.end());
    for (double& t : m_t)
        t = -t;
    return true;
}

bool ON_PolylineCurve::IsClosed() const
{
    if (m_pline.size() < 4)
        return false;
    const ON_3dPoint& first = m_pline.front();
    const ON_3dPoint& last = m_pline.back();
    if (first != last)
        return false;
    return std::any_of(m_pline.begin() + 1, m_pline.end() - 1,
                       [&](const ON_3dPoint& p) { return p != first && p != last; });
}

bool ON_PolylineCurve::Evaluate(double t, int der_count, int v_stride, double* v, int side, int* hint) const
{
    const int dim = (m_dim == 2) ? 2 : 3;
    if (!v || der_count < 0 || v_stride < dim || m_pline.size() < 2 || m_t.size() != m_pline.size())
        return false;
    const std::size_t i = SegmentIndex(m_t, t, side);
    const double t0 = m_t[i];
    const double t1 = m_t[i + 1];
    const double s = (t == t1) ? 1.0 : (t - t0) / (t1 - t0);
    const ON_3dPoint p = (1.0 - s) * m_pline[i] + s * m_pline[i + 1];
    const ON_3dVector d = (m_pline[i + 1] - m_pline[i]) / (t1 - t0);
    for (int k = 0; k <= der_count; ++k, v += v_stride) {
        for (int c = 0; c < dim; ++c)
            v[c] = (k == 0) ? p[c] : (k == 1 ? d[c] : 0.0);
    }
    if (hint)
        *hint = static_cast<int>(i);
    return true;
}

bool ON_PolylineCurve::Write(ON_BinaryArchive& archive) const
{
    return archive.Write3dmChunkVersion(1, 0) && ON_WritePointArray(archive, m_pline) &&
           ON_WriteDoubleArray(archive, m_t) && archive.WriteInt(m_dim);
}

bool ON_PolylineCurve::Read(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    std::vector<ON_3dPoint> points;
    std::vector<double> params;
    int dim = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !ON_ReadPointArray(archive, points) ||
        !ON_ReadDoubleArray(archive, params) || !archive.ReadInt(&dim) || points.size() != params.size() ||
        (dim != 2 && dim != 3))
        return false;
    m_pline = std::move(points);
    m_t = std::move(params);
    m_dim = dim;
    return true;
}

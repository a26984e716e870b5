#include "app/simulate/LiquidVolumeCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/opennurbs/ON_BoundingBox.h"

namespace {

// Below this many triangles the constructor's loop runs on the calling thread:
// waking a team costs more than the work. Each iteration writes only its own
// term, so the results are the same either way.
constexpr long long kParallelTriangles = 20000;

double Det(const ON_3dVector& u, const ON_3dVector& v, const ON_3dVector& w)
{
    return ON_DotProduct(u, ON_CrossProduct(v, w));
}

// The point of segment a..b at local height z (a and b lie on either side).
ON_3dVector PointAtHeight(const ON_3dVector& a, const ON_3dVector& b, double z)
{
    const double t = (z - a.z) / (b.z - a.z);
    return a * (1.0 - t) + b * t;
}

bool IsFinite(const ON_3dVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether every volume of `triangles` triangles whose corners lie within
// `reach` of the reference point is a finite double. Each point a query
// multiplies (corner, cut point, the level on the axis where it cuts a
// triangle) lies within that reach, so each determinant is at most reach^3,
// each triangle's term at most 3 reach^3 and any sum at most 3 n reach^3.
bool FitsInDoubles(double reach, size_t triangles)
{
    const double bound = std::cbrt(std::numeric_limits<double>::max() / (3.0 * double(std::max<size_t>(triangles, 1))));
    return reach <= bound;
}

} // namespace

LiquidVolumeCalculator::LiquidVolumeCalculator(const VertexArray* vertices, const TriangleArray* triangles)
    : m_pVertices(vertices), m_pTriangles(triangles)
{
    if (!m_pVertices || m_pVertices->empty())
        return;
    ON_BoundingBox box;
    for (const ON_3dPoint& p : *m_pVertices)
        box.Set(p, TRUE);
    if (!box.IsValid()) {
        // No vertex has a position: triangles over them have no volume.
        if (m_pTriangles && !m_pTriangles->empty())
            m_fault = Fault::kVertexNotFinite;
        return;
    }
    m_zRange.Set(box.m_min.z, box.m_max.z);
    m_reference = box.Center();
    if (!m_pTriangles)
        return;
    const size_t vertexCount = m_pVertices->size();
    for (const auto& triangle : *m_pTriangles) {
        for (int corner = 0; corner < 3; ++corner) {
            if (triangle[corner] >= vertexCount)
                throw std::out_of_range("vertex index out of range");
        }
    }
    const long long count = static_cast<long long>(m_pTriangles->size());
    m_terms.resize(m_pTriangles->size());
    bool finite = true;
    double reach = 0.0;
#pragma omp parallel for schedule(static) reduction(&& : finite) reduction(max : reach) if (count >= kParallelTriangles)
    for (long long t = 0; t < count; ++t) {
        const auto& triangle = (*m_pTriangles)[static_cast<size_t>(t)];
        const ON_3dVector p0 = Local(triangle[0]), p1 = Local(triangle[1]), p2 = Local(triangle[2]);
        Term& term = m_terms[static_cast<size_t>(t)];
        term.det = Det(p0, p1, p2);
        term.zMin = std::min({p0.z, p1.z, p2.z});
        term.zMax = std::max({p0.z, p1.z, p2.z});
        finite = finite && IsFinite(p0) && IsFinite(p1) && IsFinite(p2);
        reach = std::max({reach, p0.Length(), p1.Length(), p2.Length()});
    }
    if (!finite)
        m_fault = Fault::kVertexNotFinite;
    else if (!FitsInDoubles(reach, m_terms.size()))
        m_fault = Fault::kTooLarge;
}

ON_3dVector LiquidVolumeCalculator::Local(size_t i) const
{
    return (*m_pVertices)[i] - m_reference;
}

double LiquidVolumeCalculator::CalcTotalVolume() const
{
    double sum = 0.0;
    for (const Term& term : m_terms)
        sum += term.det;
    return sum / 6.0;
}

double LiquidVolumeCalculator::CalcVolumeBelow(double level) const
{
    if (!m_pVertices || m_pVertices->empty() || level <= m_zRange.Min())
        return 0.0;
    if (level >= m_zRange.Max())
        return CalcTotalVolume();
    // One pass on the calling thread: a query is a few operations per
    // triangle, and the graph asks 1001 of them; a thread team woken per query
    // spun between the queries and, on a busy machine, took twenty times as
    // long as one thread. Callers that ask many levels run the levels apart.
    const double localLevel = level - m_reference.z;
    double sum = 0.0;
    for (size_t t = 0; t < m_terms.size(); ++t)
        sum += CalcTermBelow(t, localLevel);
    return sum / 6.0;
}

double LiquidVolumeCalculator::CalcTermBelow(size_t t, double localLevel) const
{
    const Term& term = m_terms[t];
    if (localLevel >= term.zMax)
        return term.det;
    if (localLevel < term.zMin)
        return 0.0;
    // The triangle straddles the level: at least one corner above it and one
    // at or below it. Corners are taken in the triangle's own cyclic order
    // from the one that is alone on its side.
    const auto& triangle = (*m_pTriangles)[t];
    const ON_3dVector p[3] = {Local(triangle[0]), Local(triangle[1]), Local(triangle[2])};
    const bool above[3] = {p[0].z > localLevel, p[1].z > localLevel, p[2].z > localLevel};
    const ON_3dVector x(0.0, 0.0, localLevel);
    const int aboveCount = int(above[0]) + int(above[1]) + int(above[2]);
    int alone = 0;
    if (aboveCount == 1) {
        while (!above[alone])
            ++alone;
    } else {
        while (above[alone])
            ++alone;
    }
    const ON_3dVector& a = p[alone];
    const ON_3dVector& b = p[(alone + 1) % 3];
    const ON_3dVector& c = p[(alone + 2) % 3];
    const ON_3dVector q1 = PointAtHeight(a, b, localLevel);
    const ON_3dVector q2 = PointAtHeight(a, c, localLevel);
    if (aboveCount == 1)
        return Det(x, q1, q2) + term.det - Det(a, q1, q2);   // the triangle without its top, plus the cap
    return Det(a, q1, q2) - Det(x, q1, q2);                    // the corner below, closed by the cap
}

double FindLevelForVolume(const LiquidVolumeCalculator& calculator, const ON_Interval& range, double volume,
                          double tolerance)
{
    double low = range.Min();
    double high = range.Max();
    const double wanted = std::fabs(volume);
    // A mesh less than 10 000 units high is searched to a millionth of its
    // height: a cup modelled in metres (0.1 high) is found to a fraction of a
    // millimetre instead of ending at once on an interval shorter than 0.01.
    tolerance = std::min(tolerance, 1e-6 * (high - low));
    while (high - low > tolerance) {
        const double middle = 0.5 * (low + high);
        if (!(middle > low && middle < high))
            break;   // far from the origin the doubles cannot split it further
        if (wanted > std::fabs(calculator.CalcVolumeBelow(middle)))
            low = middle;
        else
            high = middle;
    }
    return 0.5 * (low + high);
}

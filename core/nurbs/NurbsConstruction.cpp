/*
 * Turns each interpolation problem into a square system with one row per condition and one column
 * per control point, and reads the control points back from the solution. The two pass-point
 * builders choose knots and rows, BasisRow fills the rows that fix a point, and SolveCurve does
 * the solving for both. The surface builder runs one such curve through the i-th control points of
 * all iso-curves, so a surface is a set of independent curve fits sharing one knot vector. Tubes
 * reduce to that: planes become circles, circles become iso-curves. An empty pointer from a lower
 * step is passed straight up.
 */
#include "core/nurbs/NurbsConstruction.h"

#include "core/nurbs/VyaBSplineBaseCalculator.h"
#include "mesh/LinearSolvers.h"
#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"

#include <boost/make_shared.hpp>
#include <boost/numeric/ublas/banded.hpp>
#include <boost/numeric/ublas/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace Vy {

namespace {

using Pairs = std::vector<std::pair<double, ON_4dPoint>>;
namespace ublas = boost::numeric::ublas;

// Includes w, so for two points with equal w the difference has w = 0 and this is the ordinary 3-D
// chord length.
double Length4(const ON_4dPoint& p)
{
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w);
}

// Map keys are unique and sorted, so repeated parameters can only arrive through the vector
// overloads.
Pairs ToPairs(const std::map<double, ON_4dPoint>& points)
{
    return Pairs(points.begin(), points.end());
}

// Parameters that are finite and do not decrease.
bool Ascending(const Pairs& points)
{
    // Equal neighbours pass. They give two identical collocation rows, and it is left to the
    // solver to report the singular system.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!std::isfinite(points[i].first) || (i > 0 && points[i].first < points[i - 1].first))
            return false;
    return true;
}

// Knots of order k through the parameters by averaging: k - 1 copies of the
// first parameter, then the means of k - 1 consecutive inner parameters,
// then k - 1 copies of the last. Every parameter then lies in the support of
// the basis functions of the neighbouring control points, so the
// collocation matrix is banded and regular for increasing parameters.
bool AveragedKnots(int k, const Pairs& points, std::vector<double>& knots)
{
    const int n = static_cast<int>(points.size());
    // The last test rejects a domain of zero length, where all the parameters coincide.
    if (k <= 1 || n < k || !(points.front().first < points.back().first))
        return false;
    const int p = k - 1;
    knots.assign(static_cast<std::size_t>(p), points.front().first);
    // Gives n + k - 2 knots in all, the count openNURBS expects. With k = 4 and parameters 0, 1,
    // 2, 3, 4 the loop runs once, (1 + 2 + 3) / 3 = 2, and the knots are 0 0 0 2 4 4 4.
    for (int j = 1; j <= n - 1 - p; ++j) {
        double sum = 0.0;
        for (int i = j; i < j + p; ++i)
            sum += points[static_cast<std::size_t>(i)].first;
        knots.push_back(sum / p);
    }
    knots.insert(knots.end(), static_cast<std::size_t>(p), points.back().first);
    return true;
}

// One row of the collocation system: column and value of each entry.
using Row = std::vector<std::pair<int, double>>;

// Solves the square system of rows for the right-hand sides (rows x 4) and
// makes the rational curve of order `order` with those control points. The
// band is taken from the entries, so no entry ever falls outside it.
boost::shared_ptr<ON_NurbsCurve> SolveCurve(int order, const std::vector<double>& knots, const std::vector<Row>& rows,
                                            const std::vector<ON_4dPoint>& rhs)
{
    const std::size_t n = rows.size();
    // Both widths start at 0, so the diagonal belongs to the band even where no row has an entry
    // on it.
    int lower = 0;
    int upper = 0;
    for (std::size_t r = 0; r < n; ++r)
        for (const auto& [c, value] : rows[r]) {
            lower = std::max(lower, static_cast<int>(r) - c);
            upper = std::max(upper, c - static_cast<int>(r));
        }
    // Storage given with its fill value: Boost 1.74's default storage
    // constructor needs an allocator member C++20 removed.
    const std::size_t band = static_cast<std::size_t>(lower + upper + 1);
    ublas::banded_matrix<double, ublas::column_major> A(n, n, static_cast<std::size_t>(lower),
                                                         static_cast<std::size_t>(upper),
                                                         ublas::unbounded_array<double>(n * band, 0.0));
    for (std::size_t r = 0; r < n; ++r)
        for (const auto& [c, value] : rows[r])
            A(r, static_cast<std::size_t>(c)) = value;
    ublas::matrix<double, ublas::column_major> B(n, 4, 0.0);
    for (std::size_t r = 0; r < n; ++r)
        for (int c = 0; c < 4; ++c)
            B(r, static_cast<std::size_t>(c)) = rhs[r][c];
    // The solution replaces the right-hand sides in B: row r then holds control point r, its four
    // columns being x, y, z and w.
    if (!UBLAS::Banded::Solve(A, B))
        return {};
    auto curve = boost::make_shared<ON_NurbsCurve>();
    if (!curve->Create(3, true, order, static_cast<int>(n)))
        return {};
    for (std::size_t i = 0; i < knots.size(); ++i)
        curve->SetKnot(static_cast<int>(i), knots[i]);
    for (std::size_t r = 0; r < n; ++r) {
        const ON_4dPoint P(B(r, 0), B(r, 1), B(r, 2), B(r, 3));
        // A nearly singular system may be solved without an error and still overflow, so each
        // control point is checked before it is stored.
        if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z) || !std::isfinite(P.w))
            return {};
        curve->SetCV(static_cast<int>(r), P);
    }
    return curve;
}

// The basis values at t as a row; false when the basis cannot be evaluated
// there.
bool BasisRow(VyaBSplineBaseCalculator& basis, int order, double t, Row& row)
{
    // s is the index of the last control point that acts at t; the buffer holds the values for the
    // order columns ending there. With order 4 and s = 4 these are columns 1 to 4.
    const int s = basis.Calculate(t);
    if (s < 0)
        return false;
    row.clear();
    for (int j = 0; j < order; ++j) {
        const double value = basis.GetBuffer()[static_cast<std::size_t>(j)];
        // Leaving out exact zeros keeps the band narrow, since SolveCurve measures it from the
        // entries present.
        if (value != 0.0)
            row.emplace_back(s - order + 1 + j, value);
    }
    return true;
}

// The unit binormal of curve at s as a homogeneous direction (w = 0), or the
// zero point when the curve cannot be evaluated there.
ON_4dPoint Binormal(const ON_NurbsCurve& curve, double s)
{
    ON_3dPoint p;
    ON_3dVector d1;
    ON_3dVector d2;
    if (!curve.Ev2Der(s, p, d1, d2))
        return ON_4dPoint(0, 0, 0, 0);
    // Where the curve is straight the cross product is zero and stays zero, so the caller gets no
    // direction rather than an arbitrary one.
    ON_3dVector b = ON_CrossProduct(d1, d2);
    b.Unitize();
    return ON_4dPoint(b.x, b.y, b.z, 0.0);
}

} // namespace

boost::shared_ptr<ON_NurbsCurve> CreateNurbsCurveFromPassPoint(const std::map<double, ON_4dPoint>& points)
{
    return CreateNurbsCurveFromPassPoint(ToPairs(points));
}

boost::shared_ptr<ON_NurbsCurve> CreateNurbsCurveFromPassPoint(const Pairs& points)
{
    const int n = static_cast<int>(points.size());
    if (n <= 1 || !Ascending(points))
        return {};
    // Two points give a straight segment, three a quadratic, four or more a cubic. An order above
    // n would have more basis functions per span than control points.
    const int k = n < 5 ? n : 4;
    std::vector<double> knots;
    if (!AveragedKnots(k, points, knots))
        return {};
    VyaBSplineBaseCalculator basis(static_cast<std::size_t>(k), &knots);
    std::vector<Row> rows(static_cast<std::size_t>(n));
    std::vector<ON_4dPoint> rhs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (!BasisRow(basis, k, points[static_cast<std::size_t>(i)].first, rows[static_cast<std::size_t>(i)]))
            return {};
        rhs[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i)].second;
    }
    return SolveCurve(k, knots, rows, rhs);
}

boost::shared_ptr<ON_NurbsCurve> CreateNurbsCurveFromPassPointTangent(const std::map<double, ON_4dPoint>& points,
                                                                      const ON_4dPoint* tangents)
{
    return CreateNurbsCurveFromPassPointTangent(ToPairs(points), tangents);
}

boost::shared_ptr<ON_NurbsCurve> CreateNurbsCurveFromPassPointTangent(const Pairs& points, const ON_4dPoint* tangents)
{
    const int n = static_cast<int>(points.size());
    if (n < 2 || !tangents || !Ascending(points) || !(points.front().first < points.back().first))
        return {};
    // Works on copies, so the caller's tangents stay unchanged. A zero tangent skips the division
    // and stays zero, which makes the two control points at that end coincide.
    ON_4dPoint T[2] = {tangents[0], tangents[1]};
    for (ON_4dPoint& tangent : T) {
        const double length = Length4(tangent);
        if (length != 0.0)
            tangent = tangent * (1.0 / length);
    }
    // For first points (0,0,0,1) and (3,4,0,1) the chord is 5, so a tangent (0,0,2,0) becomes
    // (0,0,5,0) and the second control point lies 5/3 above the first.
    T[0] = T[0] * Length4(points[1].second - points[0].second);
    T[1] = T[1] * Length4(points[static_cast<std::size_t>(n - 1)].second - points[static_cast<std::size_t>(n - 2)].second);

    const int k = 4;
    // Two extra copies plus the end parameter itself make the triple end knots a clamped cubic
    // needs: n + 4 knots for n + 2 control points.
    std::vector<double> knots(2, points.front().first);
    for (const auto& [t, Q] : points)
        knots.push_back(t);
    knots.insert(knots.end(), 2, points.back().first);
    VyaBSplineBaseCalculator basis(k, &knots);
    std::vector<Row> rows(static_cast<std::size_t>(n + 2));
    std::vector<ON_4dPoint> rhs(static_cast<std::size_t>(n + 2));
    // The tangent conditions sit in the first and last rows to keep the entries near the diagonal:
    // at a simple inner knot point i touches columns i to i + 2, centred on its row i + 1. The row
    // of the first point has only column 0, so its diagonal entry is zero and the solver has to
    // exchange rows.
    rows[0] = {{0, -3.0}, {1, 3.0}};
    rhs[0] = T[0];
    for (int i = 0; i < n; ++i) {
        if (!BasisRow(basis, k, points[static_cast<std::size_t>(i)].first, rows[static_cast<std::size_t>(i + 1)]))
            return {};
        rhs[static_cast<std::size_t>(i + 1)] = points[static_cast<std::size_t>(i)].second;
    }
    rows[static_cast<std::size_t>(n + 1)] = {{n, -3.0}, {n + 1, 3.0}};
    rhs[static_cast<std::size_t>(n + 1)] = T[1];
    return SolveCurve(k, knots, rows, rhs);
}

boost::shared_ptr<ON_NurbsSurface>
CreateNurbsSurfaceFromIsoCurve(const std::map<double, boost::shared_ptr<ON_NurbsCurve>>& curves, bool useTangents)
{
    if (curves.size() < 2)
        return {};
    const ON_NurbsCurve* first = curves.begin()->second.get();
    if (!first)
        return {};
    const int m = first->CVCount();
    for (const auto& [v, curve] : curves) {
        if (!curve || curve->Order() != first->Order() || curve->CVCount() != m ||
            curve->KnotCount() != first->KnotCount())
            return {};
        // Compared exactly, because the surface stores a single knot vector along the curves,
        // taken from the first one.
        for (int i = 0; i < first->KnotCount(); ++i)
            if (curve->Knot(i) != first->Knot(i))
                return {};
    }
    const ON_NurbsCurve& last = *curves.rbegin()->second;
    const ON_Interval domain = first->Domain();
    std::vector<boost::shared_ptr<ON_NurbsCurve>> columns;
    for (int i = 0; i < m; ++i) {
        Pairs column;
        for (const auto& [v, curve] : curves) {
            ON_4dPoint cv;
            if (!curve->GetCV(i, cv))
                return {};
            column.emplace_back(v, cv);
        }
        boost::shared_ptr<ON_NurbsCurve> c;
        // Two control points describe a straight segment, which has no binormal, so such rows are
        // fitted without tangents.
        if (useTangents && m > 2) {
            // Spreads the control points evenly over the domain to pick where the binormal is
            // taken: with m = 9, i = 2 uses the point a quarter of the way along.
            const double s = domain[0] + (domain[1] - domain[0]) * i / (m - 1);
            const ON_4dPoint T[2] = {Binormal(*first, s), Binormal(last, s)};
            c = CreateNurbsCurveFromPassPointTangent(column, T);
        } else {
            c = CreateNurbsCurveFromPassPoint(column);
        }
        if (!c)
            return {};
        columns.push_back(c);
    }
    // Knots and order of a column depend only on the keys and their number, which all columns
    // share, so the first column can speak for the rest.
    const ON_NurbsCurve& c0 = *columns.front();
    auto surface = boost::make_shared<ON_NurbsSurface>();
    if (!surface->Create(3, true, c0.Order(), first->Order(), c0.CVCount(), m))
        return {};
    for (int k = 0; k < c0.KnotCount(); ++k)
        surface->SetKnot(0, k, c0.Knot(k));
    for (int k = 0; k < first->KnotCount(); ++k)
        surface->SetKnot(1, k, first->Knot(k));
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < c0.CVCount(); ++i) {
            ON_4dPoint cv;
            columns[static_cast<std::size_t>(j)]->GetCV(i, cv);
            surface->SetCV(i, j, cv);
        }
    return surface;
}

boost::shared_ptr<ON_NurbsSurface> CreateTubeFromCircleArray(const std::vector<ON_Circle>& circles)
{
    if (circles.size() < 2)
        return {};
    std::map<double, boost::shared_ptr<ON_NurbsCurve>> curves;
    double v = 0.0;
    for (std::size_t j = 0; j < circles.size(); ++j) {
        auto curve = boost::make_shared<ON_NurbsCurve>();
        if (!circles[j].GetNurbForm(*curve))
            return {};
        // v grows by the distance from the previous centre, so only a circle directly following
        // one with the same centre repeats a key. Centres at heights 0, 2, 2, 5 give keys 0, 2, 2,
        // 5, and the third circle is dropped. If one key remains, the surface builder returns
        // empty.
        if (j > 0)
            v += circles[j - 1].Center().DistanceTo(circles[j].Center());
        curves.emplace(v, curve); // a key already present keeps its first curve
    }
    // The end tangents come from the circles' own binormals, so the sense in which an end circle
    // runs decides to which side the tube leaves it.
    return CreateNurbsSurfaceFromIsoCurve(curves, true);
}

boost::shared_ptr<ON_NurbsSurface> CreateTubeFromCenterNormalArray(const std::vector<ON_Plane>& planes, double radius)
{
    if (planes.size() < 2)
        return {};
    std::vector<ON_Circle> circles;
    for (const ON_Plane& plane : planes) {
        ON_Circle circle;
        // A plane or radius that Create refuses abandons the whole tube; no circle is skipped.
        if (!circle.Create(plane, radius))
            return {};
        circles.push_back(circle);
    }
    return CreateTubeFromCircleArray(circles);
}

} // namespace Vy

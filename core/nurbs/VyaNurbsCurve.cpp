/*
 * Answers point, closest-point and length queries on a NURBS curve from a cached polyline, its
 * running arc lengths and one Bezier piece per segment. RefinePolyline builds a curve tree and
 * reads the polyline off its leaves; ConvertToLocalParam then turns a normalised parameter into a
 * segment and a fraction. The raw pointers in m_bezier lead to pieces held by the tree or by
 * m_ownedBezier, so a piece must move to that list before its tree goes. The UV curve fills the
 * polyline straight from its points and starts without pieces.
 */
#include "core/nurbs/VyaNurbsCurve.h"

#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_PolylineCurve.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <stdexcept>

namespace Vy {

ON_OBJECT_IMPLEMENT(VyaNurbsCurve, ON_NurbsCurve, "435E78A7-8052-4e9a-90FF-07DA7C87E689")
ON_OBJECT_IMPLEMENT(VyaNurbsUVCurve, VyaNurbsCurve, "0C0080AF-DE07-40bd-BFEC-DBC46267EFB2")

namespace {

// Segments shorter than this have no direction.
constexpr double kTiny = 1e-16;

std::shared_ptr<ON_BezierCurve> Own(ON_BezierCurve* bezier)
{
    return std::shared_ptr<ON_BezierCurve>(bezier, [](ON_BezierCurve* b) { ON_Delete(b); });
}

SmallVector32<ON_4dPoint> ControlPoints(const ON_BezierCurve& bezier)
{
    SmallVector32<ON_4dPoint> cvs(static_cast<std::size_t>(bezier.CVCount()));
    for (int i = 0; i < bezier.CVCount(); ++i)
        bezier.GetCV(i, cvs[static_cast<std::size_t>(i)]);
    return cvs;
}

// The leaf pieces of the tree in parameter order.
void CollectLeaves(const ON_CurveTreeNode* node, std::vector<const ON_BezierCurve*>& out)
{
    if (!node)
        return;
    // A leaf without a piece still adds its null, so that RefinePolyline can see the gap and
    // refuse the tree.
    if (node->IsLeaf()) {
        out.push_back(node->m_bez);
        return;
    }
    CollectLeaves(node->m_down[0], out);
    CollectLeaves(node->m_down[1], out);
}

// Every node of the tree, for taking its pieces over.
void TakeOverPieces(ON_CurveTreeNode* node, std::vector<std::shared_ptr<ON_BezierCurve>>& owned)
{
    if (!node)
        return;
    if (node->m_bez) {
        owned.push_back(Own(node->m_bez));
        // With the pointer cleared the tree has nothing left to delete here, so the piece has one
        // owner.
        node->m_bez = nullptr;
    }
    TakeOverPieces(node->m_down[0], owned);
    TakeOverPieces(node->m_down[1], owned);
}

// Sets the end control point of a piece to p, keeping its weight.
void MoveEnd(const ON_BezierCurve* piece, int index, const ON_3dPoint& p)
{
    // The piece stores homogeneous coordinates: moving an end of weight 2 to (1, 2, 0) writes (2,
    // 4, 0, 2).
    ON_BezierCurve* b = const_cast<ON_BezierCurve*>(piece);
    const double w = b->Weight(index);
    b->SetCV(index, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
}

} // namespace

// ------------------------------------------------------------ construction

VyaNurbsCurve::VyaNurbsCurve() = default;

VyaNurbsCurve::VyaNurbsCurve(double distTole)
    : m_dDistTole(distTole)
{
}

VyaNurbsCurve::VyaNurbsCurve(double distTole, const ON_Curve& curve, double secondTole)
{
    if (const VyaNurbsCurve* cached = VyaNurbsCurve::Cast(&curve)) {
        *this = *cached;
        // Assignment leaves the second tolerance alone, so it is set here. RefinePolyline then
        // does nothing if the copy is fine enough: a cache at 0.01 asked for 0.1 stays at 0.01.
        m_dSecondTole = secondTole;
        RefinePolyline(distTole, secondTole);
        return;
    }
    curve.GetNurbForm(*this);
    // Above every tolerance, so that the refinement always runs (tolerance + 1
    // is the tolerance itself from 2^53 on, which left the curve without
    // polyline); a NaN or infinite tolerance gives none and is refused.
    m_dDistTole = std::numeric_limits<double>::infinity();
    m_dSecondTole = secondTole;
    RefinePolyline(distTole, secondTole);
    if (m_polyline.empty())
        throw std::domain_error("cannot create curve tree");
}

VyaNurbsCurve::VyaNurbsCurve(const VyaNurbsCurve& src)
    : ON_NurbsCurve()
{
    *this = src;
}

VyaNurbsCurve& VyaNurbsCurve::operator=(const VyaNurbsCurve& src)
{
    if (this == &src)
        return *this;
    // The tree belongs to the old NURBS data. Until CopyCaches has run, m_bezier may still point
    // at pieces that went with it, so nothing may read it in between.
    DestroyCurveTree();
    ON_NurbsCurve::operator=(src);
    CopyCaches(src);
    return *this;
}

void VyaNurbsCurve::CopyCaches(const VyaNurbsCurve& src)
{
    std::vector<std::shared_ptr<ON_BezierCurve>> owned;
    std::vector<const ON_BezierCurve*> segments;
    owned.reserve(src.m_bezier.size());
    for (const ON_BezierCurve* piece : src.m_bezier) {
        owned.push_back(Own(new ON_BezierCurve(*piece)));
        segments.push_back(owned.back().get());
    }
    m_dDistTole = src.m_dDistTole;
    m_bPointCurve = src.m_bPointCurve;
    m_polyline = src.m_polyline;
    m_polylineParam = src.m_polylineParam;
    // m_bezier is replaced first, because the next line lets go of the pieces this curve owned
    // before.
    m_bezier = std::move(segments);
    m_ownedBezier = std::move(owned);
}

VyaNurbsCurve::~VyaNurbsCurve()
{
    // The tree (and the pieces still in it) goes with the base; the cached
    // pointers into it must not outlive it, so drop them first.
    m_bezier.clear();
    m_ownedBezier.clear();
}

VyaNurbsCurve* VyaNurbsCurve::Duplicate() const
{
    return new VyaNurbsCurve(*this);
}

// ------------------------------------------------------------------ caches

void VyaNurbsCurve::SetPolyline(std::vector<ON_3dPoint> points)
{
    m_polyline = std::move(points);
    m_polylineParam.assign(1, 0.0);
    // Running chord lengths: points (0, 0, 0), (3, 4, 0) and (3, 6, 0) give 0, 5 and 7, and the
    // last one is L.
    for (std::size_t i = 1; i < m_polyline.size(); ++i)
        m_polylineParam.push_back(m_polylineParam.back() + m_polyline[i].DistanceTo(m_polyline[i - 1]));
    m_bPointCurve = false;
    // With no length there is nothing to divide by, so even a single point becomes one segment
    // with made-up parameters 0 and 1. Length() is then 1, which is why GetLength asks for the
    // flag.
    if (!m_polyline.empty() && m_polylineParam.back() == 0.0) {
        m_bPointCurve = true;
        m_polylineParam = {0.0, 1.0};
        m_polyline = {m_polyline.front(), m_polyline.front()};
    }
}

void VyaNurbsCurve::RefinePolyline(double distTole, double secondTole)
{
    // Written as a negation so that a NaN tolerance is turned away as well.
    if (!(distTole < m_dDistTole))
        return;
    m_dDistTole = distTole;
    m_dSecondTole = secondTole;
    // The pieces may lie in the tree about to be rebuilt, so the pointers go first.
    m_bezier.clear();
    if (!CreateCurveTree(distTole, *this, secondTole))
        throw std::domain_error("cannot create curve tree");
    std::vector<const ON_BezierCurve*> segments;
    CollectLeaves(ExistingCurveTree()->m_root, segments);
    if (segments.empty() || std::find(segments.begin(), segments.end(), nullptr) != segments.end())
        throw std::domain_error("cannot create curve tree");
    // A Bezier piece passes through its end control points, so the first point of each piece and
    // the last point of the final one give n + 1 points for n pieces.
    std::vector<ON_3dPoint> points;
    points.reserve(segments.size() + 1);
    for (const ON_BezierCurve* piece : segments)
        piece->GetCV(0, points.emplace_back());
    segments.back()->GetCV(segments.back()->CVCount() - 1, points.emplace_back());
    SetPolyline(std::move(points));
    // A point curve has been cut to one segment of two equal points, which need not match the list
    // of pieces; without them the queries fall back to the polyline.
    if (!m_bPointCurve)
        m_bezier = std::move(segments);
}

void VyaNurbsCurve::GetPolylineParam(std::vector<double>& out) const
{
    const double L = Length();
    if (m_polyline.empty() || L == 0.0)
        return;
    out.resize(m_polylineParam.size());
    for (std::size_t i = 0; i < m_polylineParam.size(); ++i)
        out[i] = m_polylineParam[i] / L;
}

void VyaNurbsCurve::ConvertToLocalParam(double t, std::size_t& segment, double& local) const
{
    const std::size_t last = m_polyline.size() >= 2 ? m_polyline.size() - 2 : 0;
    if (m_bPointCurve || t <= 0.0) {
        segment = 0;
        local = 0.0;
        return;
    }
    if (t >= 1.0) {
        segment = last;
        local = 1.0;
        return;
    }
    const double L = Length();
    const double a = std::clamp(t * L, 0.0, L);
    const auto it = std::upper_bound(m_polylineParam.begin(), m_polylineParam.end(), a);
    // A t just below 1 can round to the full length, and no parameter is greater than that.
    if (it == m_polylineParam.end()) {
        segment = last;
        local = 1.0;
        return;
    }
    segment = static_cast<std::size_t>(it - m_polylineParam.begin()) - 1;
    const double length = m_polylineParam[segment + 1] - m_polylineParam[segment];
    local = length < kTiny ? 0.0 : (a - m_polylineParam[segment]) / length;
}

ON_3dPoint VyaNurbsCurve::GetPointByPolyline(double t, ON_3dVector* tangent) const
{
    std::size_t i = 0;
    double f = 0.0;
    ConvertToLocalParam(t, i, f);
    const ON_3dPoint& a = m_polyline[i];
    const ON_3dPoint& b = m_polyline[i + 1];
    if (tangent) {
        ON_3dVector d = b - a;
        d.Unitize();
        *tangent = d;
    }
    return (1.0 - f) * a + f * b;
}

// The chord fraction serves directly as the piece's own parameter, so the point agrees with the
// polyline at the joints and may differ from it between them.
ON_3dPoint VyaNurbsCurve::GetPointByBezier(double t) const
{
    if (m_bezier.empty())
        return GetPointByPolyline(t, nullptr);
    std::size_t i = 0;
    double f = 0.0;
    ConvertToLocalParam(t, i, f);
    return EvaluateBezierCurve(ControlPoints(*m_bezier[i]), f);
}

// Projects the point onto one segment at a time. A foot inside the segment ends the walk; one at
// its end moves on to the next segment and one at its start to the previous, until the curve ends
// or the walk is back at the joint it just left. The result is a minimum near t_start, not
// necessarily the nearest point of the whole polyline.
bool VyaNurbsCurve::CalcLocalClosestPointByPolyline(const ON_3dPoint& point, double t_start, double* t) const
{
    if (m_bPointCurve) {
        *t = 0.5;
        return true;
    }
    const double L = Length();
    const std::size_t last = m_polyline.size() - 2;
    std::size_t i = 0;
    double unused = 0.0;
    ConvertToLocalParam(t_start, i, unused);
    double a = std::clamp(t_start * L, 0.0, L);
    double c = a;
    for (bool first = true;; first = false) {
        const ON_3dVector d = m_polyline[i + 1] - m_polyline[i];
        const double dd = d.LengthSquared();
        const double f = dd < kTiny ? 0.0 : std::clamp(((point - m_polyline[i]) * d) / dd, 0.0, 1.0);
        c = (1.0 - f) * m_polylineParam[i] + f * m_polylineParam[i + 1];
        // On the first pass a is only the start. Starting at the joint 5 of parameters 0, 5 and 7
        // takes segment 1, and a foot at its start gives c = 5 too, though segment 0 has not been
        // tried yet.
        if (!first && std::fabs(c - a) < kTiny)
            break;
        if (f > 0.0 && f < 1.0)
            break;
        if (f == 1.0) {
            if (i == last) {
                *t = 1.0;
                return true;
            }
            ++i;
        } else {
            if (i == 0) {
                *t = 0.0;
                return true;
            }
            --i;
        }
        a = c;
    }
    *t = c / L;
    return true;
}

// Starts from the polyline's answer and walks the pieces in the same way, with a numeric
// nearest-point search in place of the projection.
bool VyaNurbsCurve::CalcLocalClosestPointByBezier(double tolerance, const ON_3dPoint& point, double t_start,
                                                  double* t) const
{
    CalcLocalClosestPointByPolyline(point, t_start, t);
    if (m_bezier.empty())
        return true;
    const double L = Length();
    const std::size_t last = m_polyline.size() - 2;
    std::size_t g = 0;
    double h = 0.0;
    ConvertToLocalParam(*t, g, h);
    double a = *t * L;
    for (bool first = true;; first = false) {
        const double Lg = m_polylineParam[g + 1] - m_polylineParam[g];
        // The distance tolerance is scaled to the piece's 0 to 1 parameter: 0.001 on a segment of
        // length 0.1 is 0.01. From 1 on, the segment is no longer than the tolerance and t keeps
        // the polyline's answer.
        if (Lg < kTiny || tolerance / Lg >= 1.0)
            return true;
        ON_3dPoint nearest;
        if (!CalcNearestPointOnLinierBezierCurve(tolerance / Lg, point, ControlPoints(*m_bezier[g]), h, nearest))
            return false;
        const double c = (1.0 - h) * m_polylineParam[g] + h * m_polylineParam[g + 1];
        if ((!first && std::fabs(c - a) < kTiny) || (h > 0.0 && h < 1.0)) {
            *t = c / L;
            return true;
        }
        if (h == 1.0) {
            if (g == last) {
                *t = 1.0;
                return true;
            }
            ++g;
            // The neighbouring piece is entered at the joint just reached, hence 0 going forward
            // and 1 going back.
            h = 0.0;
        } else {
            if (g == 0) {
                *t = 0.0;
                return true;
            }
            --g;
            h = 1.0;
        }
        a = c;
    }
}

bool VyaNurbsCurve::IsSameGeometry(const VyaNurbsCurve& other, double* distance) const
{
    if (m_polyline.size() < 2 || other.m_polyline.size() < 2)
        return false; // a cache never built
    const double tol = std::min(m_dDistTole, other.m_dDistTole);
    double largest = 0.0;
    // Returns whether to go on. Without a distance to fill in, the first value above the tolerance
    // settles the matter; with one, measuring continues so that the largest is complete.
    auto measure = [&](double d) {
        largest = std::max(largest, d);
        return distance || !(d > tol);
    };
    if (distance)
        *distance = 0.0;
    auto finish = [&](bool result) {
        if (distance)
            *distance = largest;
        return result;
    };
    if (!measure(m_polyline.front().DistanceTo(other.m_polyline.front())) ||
        !measure(m_polyline.back().DistanceTo(other.m_polyline.back())))
        return finish(false);
    // Each interior point of one curve against the other, found from its own
    // normalised parameter.
    const VyaNurbsCurve* curves[2] = {this, &other};
    // Both directions are needed: a straight line of two points has no interior point to test,
    // while a curve with the same ends and a bulge shows the gap from its own points.
    for (int k = 0; k < 2; ++k) {
        const VyaNurbsCurve& on = *curves[k];
        const VyaNurbsCurve& from = *curves[1 - k];
        const double L = from.Length();
        for (std::size_t i = 1; i + 1 < from.m_polyline.size(); ++i) {
            double t = 0.0;
            // The walk is local, so it starts at the point's own share of the length, near the
            // match when the curves run together.
            on.CalcLocalClosestPointByPolyline(from.m_polyline[i], L > 0.0 ? from.m_polylineParam[i] / L : 0.0, &t);
            if (!measure(on.GetPointByPolyline(t, nullptr).DistanceTo(from.m_polyline[i])))
                return finish(false);
        }
    }
    return finish(!distance || !(largest > tol));
}

// ----------------------------------------------------------------- overrides

void VyaNurbsCurve::DestroyRuntimeCache(bool bDelete)
{
    // The base call may delete the tree, so the pieces are taken out before it.
    if (ON_CurveTree* tree = ExistingCurveTree())
        TakeOverPieces(tree->m_root, m_ownedBezier);
    ON_NurbsCurve::DestroyRuntimeCache(bDelete);
}

bool VyaNurbsCurve::Transform(const ON_Xform& xform)
{
    if (!ON_NurbsCurve::Transform(xform))
        return false;
    DestroyCurveTree();
    // Above the old tolerance so that the cache is rebuilt at it (old + 1
    // is old itself from 2^53 on and left the cache where the curve was).
    const double old = m_dDistTole;
    m_dDistTole = std::numeric_limits<double>::infinity();
    RefinePolyline(old, m_dSecondTole);
    return true;
}

bool VyaNurbsCurve::IsClosed() const
{
    // A point curve has two equal points and so counts as closed at any positive tolerance.
    return m_polyline.size() >= 2 && m_polyline.front().DistanceTo(m_polyline.back()) < m_dDistTole;
}

bool VyaNurbsCurve::Reverse()
{
    // Read before the loop, which overwrites the last parameter that Length() returns. Parameters
    // 0, 5 and 7 become 7, 2 and 0, and the reversal below puts them in rising order as 0, 2 and
    // 7.
    const double L = Length();
    for (double& p : m_polylineParam)
        p = L - p;
    for (const ON_BezierCurve* piece : m_bezier)
        const_cast<ON_BezierCurve*>(piece)->Reverse();
    std::reverse(m_polyline.begin(), m_polyline.end());
    std::reverse(m_polylineParam.begin(), m_polylineParam.end());
    std::reverse(m_bezier.begin(), m_bezier.end());
    return ON_NurbsCurve::Reverse();
}

bool VyaNurbsCurve::SetStartPoint(ON_3dPoint start_point)
{
    if (!m_polyline.empty())
        m_polyline.front() = start_point;
    if (!m_bezier.empty())
        MoveEnd(m_bezier.front(), 0, start_point);
    return true;
}

bool VyaNurbsCurve::SetEndPoint(ON_3dPoint end_point)
{
    if (!m_polyline.empty())
        m_polyline.back() = end_point;
    if (!m_bezier.empty())
        MoveEnd(m_bezier.back(), m_bezier.back()->CVCount() - 1, end_point);
    return true;
}

bool VyaNurbsCurve::GetLength(double* length, double fractional_tolerance, const ON_Interval* sub_domain) const
{
    if (sub_domain)
        return ON_NurbsCurve::GetLength(length, fractional_tolerance, sub_domain);
    // A point curve's stored length is the placeholder 1, so the flag decides before Length() is
    // used.
    if (!length)
        return false;
    *length = m_bPointCurve ? 0.0 : Length();
    return true;
}

// ---------------------------------------------------------------- UV curve

VyaNurbsUVCurve::VyaNurbsUVCurve(double distTole, const std::vector<ON_2dPoint>& uvPoints,
                                 const std::vector<double>& edgeParams)
    : VyaNurbsCurve(distTole)
{
    if (uvPoints.size() != edgeParams.size())
        throw std::domain_error("point num and parameter num is different.");
    if (uvPoints.empty())
        return;
    std::vector<ON_3dPoint> points;
    points.reserve(uvPoints.size());
    for (const ON_2dPoint& uv : uvPoints)
        points.emplace_back(uv.x, uv.y, 0.0);
    m_edgeParams = edgeParams;
    SetPolyline(std::move(points));
    // SetPolyline has cut the points down to two, so the edge parameters follow: 0.2, 0.5 and 0.8
    // on equal points leave 0.2 and 0.8.
    if (m_bPointCurve)
        m_edgeParams = {edgeParams.front(), edgeParams.back()};
    ON_PolylineCurve(m_polyline).GetNurbForm(*this);
}

VyaNurbsUVCurve::VyaNurbsUVCurve(const VyaNurbsUVCurve& src)
    : VyaNurbsCurve()
{
    *this = src;
}

VyaNurbsUVCurve& VyaNurbsUVCurve::operator=(const VyaNurbsUVCurve& src)
{
    if (this != &src) {
        VyaNurbsCurve::operator=(src);
        m_edgeParams = src.m_edgeParams;
    }
    return *this;
}

VyaNurbsUVCurve::~VyaNurbsUVCurve() = default;

VyaNurbsUVCurve* VyaNurbsUVCurve::Duplicate() const
{
    return new VyaNurbsUVCurve(*this);
}

bool VyaNurbsUVCurve::Reverse()
{
    // Each value must stay with its point, so only the order turns: 0.2, 0.5, 0.8 becomes 0.8,
    // 0.5, 0.2.
    std::reverse(m_edgeParams.begin(), m_edgeParams.end());
    return VyaNurbsCurve::Reverse();
}

} // namespace Vy

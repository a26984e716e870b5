/*
 * Turns a closed loop of 3-D points into surface parameters by walking the loop once and starting
 * each projection from the leaf that held the previous point. The first Execute prepares the
 * shared surface, its poles, seams and UV tolerances; later calls reuse them. Each point then gets
 * its clearance from the poles, which decides where the walk starts, and the walk overwrites that
 * clearance with the projection distance. Pole points keep fixed parameters and restart the search
 * from the root, and they are split in two only after the walk has succeeded.
 */
#include "core/tessellation/VyaUVPolylineLoopCreator.h"

#include <cmath>
#include <stdexcept>

#include "core/nurbs/NearestPoint.h"
#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/nurbs/SurfaceTreeRoot.h"
#include "core/nurbs/PeriodicSurfaceExtension.h"
#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy {

namespace {

// Serves both as the starting distance and as the search limit of a projection, so no candidate is
// cut off for being too far away.
constexpr double kFar = kUnboundedSearch;

const ON_SurfaceTreeNode* RootOf(const ON_NurbsSurface& surface) { return SurfaceTreeRoot(surface); }

} // namespace

VyaUVPolylineLoopCreator::VyaUVPolylineLoopCreator(double tolerance, std::shared_ptr<ON_NurbsSurface> surface)
    : m_dTolerance(tolerance), m_pSurface(std::move(surface))
{
}

VyaUVPolylineLoopCreator::~VyaUVPolylineLoopCreator() = default;

// The order matters: FindStartPoint reads the pole clearances that CreateUVLoop later replaces,
// and the walk relies on one entry per pole point, so the division comes last. When the walk
// fails, the points may already hold partly updated parameters and distances.
bool VyaUVPolylineLoopCreator::Execute(std::vector<Point>& points)
{
    if (!InitializeSurfaceInfo())
        return false;
    if (points.size() < 3)
        return false;
    for (Point& p : points)
        SetDistFromDegenPoint(p);
    if (!CreateUVLoop(points))
        return false;
    DivideLoopAtDegenPoint(points);
    return true;
}

bool VyaUVPolylineLoopCreator::InitializeSurfaceInfo()
{
    // Two valid base intervals double as the mark that the preparation is complete, which is why
    // the failure paths below reset both.
    if (m_baseDomain[0].IsValid() && m_baseDomain[1].IsValid())
        return true;
    if (!m_pSurface)
        return false;
    try
    {
        for (int d = 0; d < 2; ++d)
        {
            // The extension goes first, because the base domain is then read from the extended
            // surface, and a difference between the two domains is what marks the direction as
            // extended.
            ExtendPeriodicSurface(m_dTolerance, d, *m_pSurface);
            m_baseDomain[d] = GetBaseDomain(m_dTolerance, d, *m_pSurface);
            m_bExtended[d] = m_baseDomain[d] != m_pSurface->Domain(d);
        }
    }
    catch (const std::runtime_error&)
    {
        m_baseDomain[0] = m_baseDomain[1] = ON_Interval();
        return false;
    }
    SetSurfaceDegenInfo();
    SetSeemCurve();
    if (!CreateSurfaceTree(m_dTolerance, *m_pSurface, nullptr) || !RootOf(*m_pSurface))
    {
        m_baseDomain[0] = m_baseDomain[1] = ON_Interval();
        return false;
    }
    const ON_SurfaceTreeNode* root = RootOf(*m_pSurface);
    double size[2] = {0.0, 0.0};
    if (m_pSurface->GetSurfaceSize(&size[0], &size[1]))
        for (int d = 0; d < 2; ++d)
            if (size[d] > 0.0)
                m_dUVTolerance[d] = std::max(m_dUVTolerance[d], root->m_domain[d].Length() * m_dTolerance / size[d]);
    return true;
}

// Records a pole for each singular side of the surface, with its 3-D point and normal evaluated at
// the middle of that side of the base domain. The order of the table fixes the state numbers,
// since a state is the table index plus one.
void VyaUVPolylineLoopCreator::SetSurfaceDegenInfo()
{
    m_poles.clear();
    const ON_SurfaceTreeNode* root = RootOf(*m_pSurface);
    if (!root)
        return;
    const ON_Interval& U = m_baseDomain[0];
    const ON_Interval& V = m_baseDomain[1];
    // West, east, south, north (states 1 to 4) and their openNURBS sides.
    const struct
    {
        int side;
        ON_2dPoint uv;
    } sides[4] = {{3, ON_2dPoint(U.Min(), V.Mid())},
                  {1, ON_2dPoint(U.Max(), V.Mid())},
                  {0, ON_2dPoint(U.Mid(), V.Min())},
                  {2, ON_2dPoint(U.Mid(), V.Max())}};
    for (int k = 0; k < 4; ++k)
    {
        if (!m_pSurface->IsSingular(sides[k].side))
            continue;
        const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(sides[k].uv, root);
        if (!leaf || !leaf->m_bez)
            continue;
        // The Bezier patch of a leaf runs from 0 to 1, so the parameters are rescaled to the leaf:
        // 0.5 in a leaf spanning 0.4 to 0.8 becomes 0.25.
        const ON_2dPoint local(leaf->m_domain[0].NormalizedParameterAt(sides[k].uv.x),
                               leaf->m_domain[1].NormalizedParameterAt(sides[k].uv.y));
        Pole pole;
        CalcPointNormal(leaf->m_bez, local, &pole.m_point, nullptr, nullptr, &pole.m_normal);
        pole.m_uv = sides[k].uv;
        pole.m_nState = k + 1;
        m_poles.push_back(pole);
    }
}

void VyaUVPolylineLoopCreator::SetSeemCurve()
{
    m_seams.clear();
    for (int d = 0; d < 2; ++d)
    {
        if (!m_pSurface->IsClosed(d))
            continue;
        // Closed in u: the curve u = u-min, running in v; closed in v: v = v-min.
        const ON_Interval domain = m_pSurface->Domain(d);
        std::unique_ptr<ON_Curve> iso(m_pSurface->IsoCurve(1 - d, domain.Min()));
        if (!iso)
            continue;
        auto curve = std::make_shared<ON_NurbsCurve>();
        if (auto* nurbs = dynamic_cast<ON_NurbsCurve*>(iso.get()))
            *curve = *nurbs;
        else if (!iso->GetNurbForm(*curve))
            continue;
        // A seam is kept only when its curve tree was built, because FindStartPoint measures the
        // distance to a seam through that tree.
        if (CreateCurveTree(m_dTolerance, *curve, 1.0))
            m_seams.push_back(curve);
    }
}

// Splits the offset from the nearest pole into a part along the pole's normal, whose size becomes
// the distance, and a part in the tangent plane, which decides whether the point takes the pole's
// state and parameters. With normal (0, 0, 1), an offset of (3, 4, 12) gives distance 12 and an
// in-plane part of 5. Without poles the distance keeps its incoming value.
void VyaUVPolylineLoopCreator::SetDistFromDegenPoint(Point& p) const
{
    if (m_poles.empty())
        return;
    const Pole* nearest = &m_poles.front();
    for (const Pole& pole : m_poles)
        if (p.m_point.DistanceTo(pole.m_point) < p.m_point.DistanceTo(nearest->m_point))
            nearest = &pole;
    const ON_3dVector offset = p.m_point - nearest->m_point;
    const double d = offset * nearest->m_normal;
    p.m_dDistance = std::fabs(d);
    if ((offset - d * nearest->m_normal).Length() < m_dTolerance)
    {
        p.m_nState = nearest->m_nState;
        p.m_uv = nearest->m_uv;
    }
}

// The first pass ranks points by the smaller of their pole and seam distances. If none clears five
// tolerances, the second pass ignores the seams and sets the flag that makes CreateUVLoop move the
// first point to a border. With a tolerance of 0.01 a point must clear more than 0.05. Among equal
// clearances the earliest index wins, and index 0 is the fallback.
std::pair<size_t, bool> VyaUVPolylineLoopCreator::FindStartPoint(const std::vector<Point>& points) const
{
    if (m_seams.empty() && m_poles.empty())
        return {0, false};
    for (int pass = 0; pass < 2; ++pass)
    {
        size_t best = 0;
        double bestClearance = -1.0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            double clearance = points[i].m_dDistance;
            if (pass == 0)
                for (const auto& seam : m_seams)
                {
                    const ON_CurveTree* tree = seam->CurveTree();
                    double t = 0.0, distance = clearance;
                    // The clearance so far is also the search limit, so a seam can only lower it.
                    if (tree && tree->m_root &&
                        CalcNearestPointOnCurve(m_dTolerance, points[i].m_point, tree->m_root, t, distance, nullptr,
                                                clearance))
                        clearance = std::min(clearance, distance);
                }
            if (clearance > bestClearance)
            {
                bestClearance = clearance;
                best = i;
            }
        }
        if (bestClearance > 5.0 * m_dTolerance)
            return {best, pass == 1};
    }
    return {0, true};
}

bool VyaUVPolylineLoopCreator::CreateUVLoop(std::vector<Point>& points) const
{
    const ON_SurfaceTreeNode* root = RootOf(*m_pSurface);
    if (!root)
        return false;
    const auto [s, nearSeams] = FindStartPoint(points);
    const size_t n = points.size();
    const VyaNeighborSurfaceNodeFinder finder(m_dTolerance, root);
    const ON_SurfaceTreeNode* node = root;
    // Maps walk order to the caller's order, which stays unchanged: with five points and start 3
    // the walk visits 3, 4, 0, 1, 2.
    const auto at = [&](size_t k) -> Point& { return points[(s + k) % n]; };
    const auto project = [&](const ON_3dPoint& point, const ON_SurfaceTreeNode* from, ON_2dPoint& uv,
                             double& distance) {
        distance = kFar;
        return CalcNearestPointOnSurface(m_dTolerance, point, from, uv, distance, &finder, kFar);
    };

    for (size_t k = 0; k < n; ++k)
    {
        Point& p = at(k);
        if (p.m_nState != 0)
        {
            // A pole's free coordinate is arbitrary, so its leaf says nothing about where the loop
            // goes on; the next point is searched over the whole surface.
            node = root;
            continue;
        }
        if (!project(p.m_point, node, p.m_uv, p.m_dDistance))
            return false;
        // A search from the root may land in any period, so the result is moved by one period
        // towards the base domain: with base 0 to 1, a value of 1.3 becomes 0.3.
        if (node == root)
        {
            for (int d = 0; d < 2; ++d)
            {
                if (!m_bExtended[d])
                    continue;
                const ON_Interval& base = m_baseDomain[d];
                const double L = base.Length();
                if (!(L > 0.0))
                    continue;
                if (p.m_uv[d] < base.Min())
                    p.m_uv[d] += L;
                else if (p.m_uv[d] > base.Max())
                    p.m_uv[d] -= L;
                // After a pole, the period is chosen so that the loop runs counter-clockwise along
                // the collapsed side: downwards on u-min, leftwards on v-max, and the opposite way
                // on the other two. With state 4, period 1, 0.4 before the pole and 0.7 after it,
                // the new point moves to -0.3.
                if (k >= 2 && at(k - 1).m_nState != 0)
                {
                    const Point& q = at(k - 2);
                    const int state = at(k - 1).m_nState;
                    // At most a few periods either way.
                    for (int guard = 0; guard < 4; ++guard)
                    {
                        if ((state == 1 || state == 4) && p.m_uv[d] > q.m_uv[d] - m_dUVTolerance[d])
                            p.m_uv[d] -= L;
                        else if ((state == 2 || state == 3) && p.m_uv[d] < q.m_uv[d] + m_dUVTolerance[d])
                            p.m_uv[d] += L;
                        else
                            break;
                    }
                }
            }
        }
        if (k == 0 && nearSeams)
        {
            // The first point lies on a seam or pole: put it on the base
            // domain's border on the side the loop leaves towards.
            const Point& next = at(1);
            // A pole as the next point gives no usable direction in its free coordinate, so the
            // midpoint towards it is projected instead.
            const ON_3dPoint X = next.m_nState != 0 ? 0.5 * (p.m_point + next.m_point) : next.m_point;
            ON_2dPoint uv;
            double distance = kFar;
            if (!project(X, FindLeafNodeInUV(p.m_uv, root), uv, distance))
                return false;
            const ON_2dVector dv = uv - p.m_uv;
            // The larger component of the step picks the border that keeps the loop
            // counter-clockwise: a step of (0.3, 0.1) runs mainly towards larger u and so belongs
            // on v-min.
            if (std::fabs(dv.x) > std::fabs(dv.y))
                p.m_uv.y = dv.x > 0.0 ? m_baseDomain[1].Min() : m_baseDomain[1].Max();
            else
                p.m_uv.x = dv.y > 0.0 ? m_baseDomain[0].Max() : m_baseDomain[0].Min();
        }
        else if (node != root && k > 0)
        {
            // Consecutive points found from a known leaf must stay within half a period. With
            // period 1, going from 0.9 to 1.1 passes, while 0.9 to 0.3 fails the loop. Points
            // searched from the root are exempt, as their predecessor may be a pole.
            const Point& previous = at(k - 1);
            for (int d = 0; d < 2; ++d)
                if (m_bExtended[d] && std::fabs(previous.m_uv[d] - p.m_uv[d]) > 0.5 * m_baseDomain[d].Length())
                    return false;
        }
        const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(p.m_uv, node);
        // Without a leaf the next search falls back to the root, which also brings back the shift
        // into the base period.
        node = leaf ? leaf : root;
    }

    // The loop must come back to where it started.
    const Point& first = points[s];
    if (first.m_nState == 0)
    {
        ON_2dPoint uv;
        double distance = kFar;
        const bool fromRoot = node == root;
        if (!project(first.m_point, node, uv, distance))
            return false;
        // From the root (the loop ended on a pole) the search may land in
        // any period of an extended surface: bring it into the base period
        // as the first projection was.
        for (int d = 0; fromRoot && d < 2; ++d)
        {
            const ON_Interval& base = m_baseDomain[d];
            if (!m_bExtended[d] || !(base.Length() > 0.0))
                continue;
            if (uv[d] < base.Min())
                uv[d] += base.Length();
            else if (uv[d] > base.Max())
                uv[d] -= base.Length();
        }
        // Both the projection distance and the parameters must agree with the first point within
        // two tolerances. A loop that winds once round a closed direction returns one period off,
        // such as 1.25 against 0.25, and is rejected.
        if (std::fabs(distance - first.m_dDistance) > 2.0 * m_dTolerance)
            return false;
        for (int d = 0; d < 2; ++d)
            if (std::fabs(uv[d] - first.m_uv[d]) > 2.0 * m_dUVTolerance[d])
                return false;
    }
    return true;
}

// Replaces each pole point by two copies that differ only in the free coordinate. On v-max, with
// neighbours at u 0.2 and 0.8, the copies lie at u 0.2 and 0.8 on that side. Neighbours are read
// from the undivided list and wrap round at its ends.
void VyaUVPolylineLoopCreator::DivideLoopAtDegenPoint(std::vector<Point>& points) const
{
    if (m_poles.empty())
        return;
    const size_t n = points.size();
    std::vector<Point> divided;
    divided.reserve(n + 4);
    for (size_t i = 0; i < n; ++i)
    {
        const Point& p = points[i];
        if (p.m_nState == 0)
        {
            divided.push_back(p);
            continue;
        }
        // States 1, 2: u is fixed, v free; states 3, 4: v fixed, u free.
        const int free = p.m_nState <= 2 ? 1 : 0;
        Point before = p, after = p;
        before.m_uv[free] = points[(i + n - 1) % n].m_uv[free];
        after.m_uv[free] = points[(i + 1) % n].m_uv[free];
        divided.push_back(before);
        divided.push_back(after);
    }
    points = std::move(divided);
}

} // namespace Vy

#include "core/brep/GeometryChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "core/nurbs/NearestPoint.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymVertex.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/tessellation/VyaMeshFace.h"
#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy {

namespace {

// "Nothing measured".
constexpr double kUnmeasured = -1.0;
// A distance beyond any model: the search bound and the gap of a direction
// that was not measured.
constexpr double kFar = 1e12;

void ResetOut(double* out)
{
    if (out)
        *out = kUnmeasured;
}

void PutOut(double* out, double value)
{
    if (out)
        *out = value;
}

// Whether the face uses one edge twice (the rest of a loop is skipped after
// the first repeat; later loops still count).
bool HasRepeatedEdge(const VymFace& face)
{
    std::set<const VymEdge*> seen;
    bool repeated = false;
    for (const auto& loop : face.GetLoops())
    {
        for (const auto& tedge : loop->GetTEdges())
        {
            const auto edge = tedge->GetEdge();
            if (!edge)
                continue;
            if (!seen.insert(edge.get()).second)
            {
                repeated = true;
                break;
            }
        }
    }
    return repeated;
}

// The greatest distance between the two boundary curves of the surface
// across direction `across` (0: the sides at the ends of the second
// parameter, 1: at the ends of the first), kFar when the surface gives no
// curves there, kUnmeasured when building or comparing them throws.
double BoundaryGap(double tol, const ON_Surface& surface, int across)
{
    // The iso-curve along `across`'s other direction spans the range whose
    // ends hold the two boundaries.
    std::unique_ptr<ON_Curve> iso(surface.IsoCurve(1 - across, 0.5));
    if (!iso)
        return kFar;
    double r0 = 0.0, r1 = 0.0;
    iso->GetDomain(&r0, &r1);
    std::unique_ptr<ON_Curve> a(surface.IsoCurve(across, r0));
    std::unique_ptr<ON_Curve> b(surface.IsoCurve(across, r1));
    if (!a || !b)
        return kFar;
    double gap = kFar;
    try
    {
        const VyaNurbsCurve first(tol, *a, 1.0);
        const VyaNurbsCurve second(tol, *b, 1.0);
        first.IsSameGeometry(second, &gap);
    }
    catch (...)
    {
        gap = kUnmeasured;
    }
    return gap;
}

// The distance from a vertex to its curve's end; not a number when either
// point is not a valid one (a corrupt vertex or curve), so that the edge fails
// instead of passing with a distance of zero.
double EndGap(const ON_3dPoint& vertex, const ON_3dPoint& end)
{
    if (!vertex.IsValid() || !end.IsValid())
        return std::numeric_limits<double>::quiet_NaN();
    return vertex.DistanceTo(end);
}

} // namespace

bool CheckEdgeVertex(double tol, boost::intrusive_ptr<const VymEdge> edge, double* maxDist)
{
    ResetOut(maxDist);
    if (!edge)
        return false;
    const auto curve = edge->GetCurve();
    if (!curve)
        return false;
    const auto primitive = curve->GetPrimitive();
    if (!primitive)
        return false;
    const auto start = edge->GetVertex(0);
    const auto end = edge->GetVertex(1);
    if (!start || !end)
        return false;
    const double a = EndGap(start->GetPoint(), primitive->PointAtStart());
    const double b = EndGap(end->GetPoint(), primitive->PointAtEnd());
    // An end that has no distance counts as the greater one, at either end.
    const double d = (std::isnan(a) || a > b) ? a : b;
    PutOut(maxDist, d);
    return tol > d;
}

bool CheckCurveSurface(double tol, ON_NurbsSurface& surface, VyaNurbsCurve& curve, double* maxDist)
{
    ResetOut(maxDist);
    if (!CreateSurfaceTree(tol, surface, nullptr))
        return false;
    const ON_SurfaceTree* tree = surface.SurfaceTree();
    if (!tree || !tree->m_root)
        return false;
    const ON_SurfaceTreeNode* root = tree->m_root;
    const VyaNeighborSurfaceNodeFinder finder(tol, root);
    curve.RefinePolyline(tol, 1.0);
    double max = 0.0;
    for (const ON_3dPoint& p : curve.GetPolyline())
    {
        ON_2dPoint uv;
        double dist = 0.0;
        if (CalcNearestPointOnSurface(tol, p, root, uv, dist, &finder, kFar) && dist > max)
            max = dist;
    }
    PutOut(maxDist, max);
    return tol > max;
}

bool CheckIntersectLoop(double tol, boost::intrusive_ptr<VymFace> face, std::shared_ptr<ON_NurbsSurface>* surface)
{
    if (!face)
        return false;
    // A temporary tessellation: crease angle 0, circle division 8.
    boost::intrusive_ptr<VyaMeshFace> mesh(new VyaMeshFace(face, tol, 0.0, 8.0));
    return mesh->Tessellate(surface) != VyaMeshFace::eLoopIntersected;
}

bool CheckSeem(double tol, boost::intrusive_ptr<const VymFace> face, double* gap)
{
    ResetOut(gap);
    if (!face)
        return false;
    const auto carrier = face->GetSurface();
    if (!carrier)
        return false;
    const auto surface = carrier->GetPrimitive();
    if (!surface)
        return false;
    if (!HasRepeatedEdge(*face))
        return true;

    const bool west = surface->IsSingular(3);
    const bool east = surface->IsSingular(1);
    const bool south = surface->IsSingular(0);
    const bool north = surface->IsSingular(2);
    double g[2] = {kFar, kFar};
    if (!south && !north)
        g[0] = BoundaryGap(tol, *surface, 0);
    if (!west && !east)
        g[1] = BoundaryGap(tol, *surface, 1);
    const double m = g[1] > g[0] ? g[0] : g[1];
    PutOut(gap, m);
    return tol > m;
}

bool CheckSurfaceWidth(double tol, ON_NurbsSurface& surface, double* width)
{
    ResetOut(width);
    double w = 0.0, h = 0.0;
    if (!surface.GetSurfaceSize(&w, &h))
        return false;
    const double d = h > w ? w : h;
    PutOut(width, d);
    return d > tol;
}

} // namespace Vy

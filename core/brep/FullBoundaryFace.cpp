#include "core/brep/FullBoundaryFace.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <utility>
#include <vector>

#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_Surface.h"

namespace Vy {

namespace {

// Sides shorter than this are poles; corners closer than this are one vertex.
constexpr double kPointTolerance = 1e-12;

// Far from the origin, points are placed only to a few units in the last
// place of their coordinates (1.5e-11 at 1e5): a pole's row of equal points
// with unequal weights measures that much, and so may two evaluations of one
// corner differ. Poles and corners are told within 32 such units there.
double PointToleranceOf(const ON_Surface& surface)
{
    const ON_BoundingBox box = surface.BoundingBox();
    if (!box.IsValid())
        return kPointTolerance;
    const double magnitude = std::max(box.m_min.MaximumCoordinate(), box.m_max.MaximumCoordinate());
    return std::max(kPointTolerance, 32 * DBL_EPSILON * magnitude);
}

struct ParameterRect
{
    double s0 = 0.0, s1 = 0.0, t0 = 0.0, t1 = 0.0;
};

ParameterRect RectOf(const ON_Surface& surface)
{
    ParameterRect d;
    surface.GetDomain(0, &d.s0, &d.s1);
    surface.GetDomain(1, &d.t0, &d.t1);
    return d;
}

// The start and end corner of a side in (s, t).
std::array<ON_2dPoint, 2> CornersOf(const ParameterRect& d, int side)
{
    switch (side)
    {
    case 0:
        return {ON_2dPoint(d.s0, d.t0), ON_2dPoint(d.s1, d.t0)};
    case 1:
        return {ON_2dPoint(d.s1, d.t0), ON_2dPoint(d.s1, d.t1)};
    case 2:
        return {ON_2dPoint(d.s1, d.t1), ON_2dPoint(d.s0, d.t1)};
    default:
        return {ON_2dPoint(d.s0, d.t1), ON_2dPoint(d.s0, d.t0)};
    }
}

bool IsSide(int side)
{
    return side >= 0 && side <= 3;
}

} // namespace

std::shared_ptr<ON_Curve> GetBoundaryIsoCurve(const ON_Surface& surface, int side)
{
    if (!IsSide(side))
        return nullptr;
    const ParameterRect d = RectOf(surface);
    // Sides 0 and 2 run along the first parameter, 1 and 3 along the second.
    const int dir = side % 2;
    const double c = side == 0 ? d.t0 : side == 1 ? d.s1 : side == 2 ? d.t1 : d.s0;
    std::shared_ptr<ON_Curve> curve(surface.IsoCurve(dir, c));
    if (curve && side >= 2)
        curve->Reverse();
    return curve;
}

std::shared_ptr<ON_Curve> CreateBoundaryUVLine(const ON_Surface& surface, int side)
{
    if (!IsSide(side))
        return nullptr;
    const auto corners = CornersOf(RectOf(surface), side);
    auto line = std::make_shared<ON_LineCurve>(corners[0], corners[1]);
    line->SetDomain(0.0, 1.0);
    return line;
}

bool IsBoundaryOnSeam(const ON_Surface& surface, int side)
{
    if (!IsSide(side))
        return false;
    // Sides 0 and 2 lie on the seam of the second parameter (bit 2), sides 1
    // and 3 on that of the first (bit 1).
    const int bit = side % 2 == 0 ? 2 : 1;
    for (const ON_2dPoint& corner : CornersOf(RectOf(surface), side))
    {
        if (!(surface.IsAtSeam(corner.x, corner.y) & bit))
            return false;
    }
    return true;
}

bool CreateFullBoundaryFace(const ON_Surface& surface, boost::intrusive_ptr<VymModel> model,
                            boost::intrusive_ptr<VymFace>& face)
{
    face.reset();
    if (!model)
        return false;

    face = model->Create<VymFace>();
    auto carrier = model->Create<VymSurface>();
    carrier->SetPrimitive(std::shared_ptr<ON_Surface>(surface.DuplicateSurface()));
    face->SetSurface(carrier);
    auto loop = model->Create<VymLoop>();
    face->AddLoop(loop);

    const double pointTolerance = PointToleranceOf(surface);
    std::array<boost::intrusive_ptr<VymTEdge>, 4> tedges;
    // The edges made, in side order; they hold the edges that the seam step
    // below replaces until the end of the call.
    std::vector<boost::intrusive_ptr<VymEdge>> edges;
    for (int side = 0; side < 4; ++side)
    {
        auto tedge = model->Create<VymTEdge>();
        tedges[side] = tedge;
        loop->AddTEdge(tedge);
        auto uv = model->Create<VymUVCurve>();
        uv->SetPrimitive(CreateBoundaryUVLine(surface, side));
        tedge->SetUVCurve(uv);

        std::shared_ptr<ON_Curve> curve3d = GetBoundaryIsoCurve(surface, side);
        if (!curve3d || curve3d->IsShort(pointTolerance))
        {
            tedge->SetDegenerate(true);
            continue;
        }
        auto curve = model->Create<VymCurve>();
        curve->SetPrimitive(curve3d);
        auto edge = model->Create<VymEdge>();
        edge->SetCurve(curve);
        tedge->SetEdge(edge);
        edges.push_back(edge);
        auto start = model->Create<VymVertex>();
        start->SetPoint(curve3d->PointAtStart());
        edge->SetVertex(0, start);
        auto end = model->Create<VymVertex>();
        end->SetPoint(curve3d->PointAtEnd());
        edge->SetVertex(1, end);
    }

    // Consecutive edges share the corner where they meet (a single closed
    // edge ends at its own start vertex).
    const size_t n = edges.size();
    for (size_t j = 0; j < n; ++j)
    {
        const auto& next = edges[(j + 1) % n];
        const auto nextStart = next->GetVertex(0);
        if (edges[j]->GetVertex(1)->GetPoint().DistanceTo(nextStart->GetPoint()) < pointTolerance)
            edges[j]->SetVertex(1, nextStart);
    }

    // A closed direction: the far side's co-edge runs back along the seam
    // edge of the near side.
    for (int k = 0; k < 2; ++k)
    {
        if (!IsBoundaryOnSeam(surface, k) || !IsBoundaryOnSeam(surface, k + 2))
            continue;
        const auto seam = tedges[k]->GetEdge();
        if (!seam)
            continue;
        tedges[k + 2]->SetEdge(seam);
        tedges[k + 2]->SetReverse3D(true);
    }
    return true;
}

} // namespace Vy

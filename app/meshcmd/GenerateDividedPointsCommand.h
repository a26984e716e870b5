#pragma once
// GenerateDividedPointsCommand (33146, "分割頂点生成"): compares the first mesh
// of the view's model with the first raster volume of the other main view's
// model. The volume's value at the mesh's vertex 0 is the level; for every
// edge shared by two triangles whose midpoint m lies off the level by more
// than a threshold, the level is searched again along the averaged unit
// normal d of the two triangles (bisection of value(m + t d) - level over
// t in [-2.5 |v - level|, 2.5 |v - level|], v the value at m, until the
// bracket is below 1e-5), and the point found is kept. The points become a point set
// "DividedPoints" under a new instance "DividedPoints" of the view's model,
// which is marked modified and fitted; the number of failed searches is
// reported ("非収束 : N回").
//
// Messages: kNoOtherViewMessage without the other view (before anything
// else), "ポリゴンが存在しません" without a mesh (or when the first mesh has no
// vertex or triangle: it has no level), "ボクセルが存在しません" without a
// raster volume; these three only when Run has no threshold of the caller's. User-interface thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VymMesh;
class VymRasterImage3D;
class VyvView;
} // namespace Vy

// The search above for every edge that two triangles share (an edge of
// three triangles counts as two pairs), in the edge table's order; the
// points found are appended to `points`, and the number of failed searches
// (no change of sign, an empty interval, opposite triangle normals) is
// returned. Exceptions of the volume sampling for the level pass through.
int CollectDividedPoints(boost::intrusive_ptr<Vy::VymMesh> mesh, boost::intrusive_ptr<Vy::VymRasterImage3D> volume,
                         std::vector<ON_3fPoint>& points, double threshold);

class GenerateDividedPointsCommand : public TarnwickUninterruptCommand
{
public:
    explicit GenerateDividedPointsCommand(Vy::VyvView* view) : m_pView(view) {}

    // True when the point set was made. With a null threshold 0.1 is used and
    // the messages of a missing mesh or volume are shown.
    bool Run(const double* threshold);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

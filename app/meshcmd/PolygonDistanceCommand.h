#pragma once
// CPolygonDistanceCommand (33126, "距離計算"): paints the first of the two
// meshes of the view's model by its signed distance to the second, so that
// one sees where one surface lies inside, on or outside the other.
//
// The colour of a vertex v of the first mesh, with s = -Distance(v) of the
// signed distance tree over the second mesh (positive in front of it, on the
// side its normals point to) held to [-5, 5]: red 255 * -s / 5, green
// 255 * (5 - |s|) / 5, blue 255 * s / 5, each truncated toward zero and
// clamped to 0..255, alpha 255. On the surface a vertex is green, 5 or more
// units behind it red, 5 or more in front blue. The first mesh gets a new
// colour array (one entry per vertex) and per-corner colour indices equal to
// its vertex indices; both meshes count a change, and the document that
// holds them is marked modified.
//
// The meshes are the view model's visible meshes made editable, each
// primitive once (a body under two instances is one mesh); a user's stop of
// the tessellation keeps what was collected. Anything but exactly two meshes
// colours nothing. The colouring runs under a progress dialog ("距離計算")
// whose Stop ends it (Vy::StopRequested, "cancel"; the menu command ends
// without a word). The tree's refusals of the second mesh ("ポリゴンが空です",
// "縮退三角形が存在します", "多重エッジが存在します", "フリーエッジが存在します"),
// a first-mesh vertex that is not finite ("1つ目のメッシュ「name」の頂点 i
// の座標が有限の数ではありません (x, y, z)", name: the shape's, else its
// instance's) and one too far from the second mesh to be measured leave the
// first mesh's colours as they were and pass to the caller as
// std::runtime_error.
//
// User-interface thread only (the distances are measured on OpenMP threads).

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/opennurbs/ON_Color.h"

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymMesh;
class VyvView;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

class CPolygonDistanceCommand : public TarnwickUninterruptCommand
{
public:
    explicit CPolygonDistanceCommand(Vy::VyvView* view) : m_pView(view) {}

    // Collects the meshes, colours the first by its distance to the second
    // when there are exactly two, and returns the largest x (at least 0) of
    // the last collected mesh's vertices; 0 with fewer than two meshes.
    // Used directly by the distance-picture batch.
    double Execute();

protected:
    // Execute, then the view is redrawn at once.
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The view model's meshes as the command takes them (see above).
std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectDistanceMeshes(Vy::VyvView* view);

// Colours meshes[0] by its signed distance to meshes[1]; nothing unless there
// are exactly two. Whether it coloured. With `progress`, one step per vertex
// and a stop request honoured (VyUI::CancelException, nothing coloured).
bool ColorMeshBySignedDistance(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                               VyUI::ProgressStatusBase* progress = nullptr);

// The colour of a signed distance s (positive in front of the surface).
ON_Color DistanceColor(double s);

// The largest x coordinate of the mesh's vertices, starting from 0.
double GetMaxVertexX(const boost::intrusive_ptr<Vy::VymMesh>& mesh);

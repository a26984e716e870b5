// SimplifyMeshWidget: the reduction dialog's preview inside a 3-D view. It
// shows the meshes as they look after any number of the recorded collapses
// (CalcSimplifyInfo), colours every surviving vertex by the summed cost of
// the collapses merged into it, and writes the chosen step into the meshes.
//
// A step change costs one pass over the vertices and triangles: the record
// already holds the order, target, cost and position of every collapse, and
// every state is computed from the record alone (going back restores an
// earlier state exactly). The draw lights each triangle flat from one fixed
// direction in clip space (own shader program: GLSL 1.10 vertex stage, 1.50
// geometry and fragment stages), whatever the view's shading settings.
// Positions are held in single precision measured from each vertex array's
// SimplifyOrigin, as the record holds them; the draw adds the origin to the
// view's matrix in double precision, so a mesh far from the world's origin
// is previewed where it lies.
//
// Lifetime: made with std::make_shared after CalcSimplifyInfo; `infos`,
// `offsets` and `scale` are the caller's and must outlive the widget; the
// meshes are held. The GL program and buffers are made in the view's
// rendering context on the first draw. User-interface thread only; OnDraw
// with the view's context current.
//
// Errors (constructor; no widget is made): std::runtime_error "invalid
// separate info" when `offsets` has not one entry per mesh;
// std::length_error for more than 2^30 reduction vertices or more triangles
// than 32-bit indices can draw; std::out_of_range for a mesh whose vertices,
// triangles or indices do not fit the record, the offsets or the triangle
// count; std::invalid_argument for records whose targets are not later
// collapses or surviving vertices. OnDraw: Vy::VyvGLException
// "SimplifyMeshWidget(271)" after a GL error at the program's link, and the
// errors of the shader, program and buffer objects.
#pragma once

#include "core/view/VyvWidget.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

#include <boost/intrusive_ptr.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Vy {
class VyaMeshPrimitive;
class VyvGLSLProgramObject;
struct VyvVboHolder;
} // namespace Vy

namespace VyDicom {

class CostColorScale;
struct SimplifyVertexInfo;

class SimplifyMeshWidget : public Vy::VyvWidget
{
public:
    // The joined reduction mesh may have at most this many vertices (the
    // flag word keeps 30 bits of vertex index).
    static constexpr size_t kMaxVertices = size_t{1} << 30;

    // meshes: the primitives in the order CalcSimplifyInfo was given them;
    // triangleCount: the total number of their triangles.
    SimplifyMeshWidget(const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& meshes, size_t triangleCount,
                       const std::vector<SimplifyVertexInfo>& infos,
                       const std::vector<std::pair<size_t, size_t>>& offsets, const CostColorScale& scale);
    ~SimplifyMeshWidget() override;

    // The number of recorded collapses to show (0 .. GetMaxStep()); values
    // outside are clamped. Nothing else happens until the next draw or Apply.
    void SetStep(int step);
    int GetStep() const { return m_nStep; }
    // The number of recorded collapses.
    int GetMaxStep() const { return static_cast<int>(m_stepTable.size()); }

    void OnDraw(Vy::VyvRenderingContext* context) override;

    // Writes the state of the set step (computed now when no draw showed it)
    // into the meshes' own arrays (DetachFromOtherMeshes: a mesh outside
    // the list keeps what it shares with them): positions of the vertex arrays (once per shared
    // array), triangles of each mesh (once per mesh, also when it is listed
    // twice); degenerate triangles and normals are dropped, one normal per
    // triangle is made and unused vertices are removed.
    void Apply();

    // The preview's state at the step last computed, for callers that check
    // what is drawn: positions (3 floats per reduction vertex, measured from
    // the SimplifyOrigin of the vertex's array), triangles (3
    // reduction-vertex indices each), colours (R, G, B, A bytes per vertex;
    // meaningful for vertices that stand for themselves).
    const std::vector<float>& GetPositions() const { return m_positions; }
    const std::vector<uint32_t>& GetTriangles() const { return m_triangles; }
    const std::vector<uint32_t>& GetColors() const { return m_colors; }
    // The step the state arrays were last computed for; -1 before any.
    int GetComputedStep() const { return m_nComputedStep; }
    // Brings the state arrays up to the set step (no GL call).
    void UpdateState();

protected:
    // The grown boxes of the meshes and every place a collapse below the
    // step put a vertex at.
    bool OnGet3DBox(ON_BoundingBox& box) const override;

private:
    // The box of the places the collapses below the step put vertices at.
    ON_BoundingBox CollapsePlacesBelowStep() const;
    void UpdateRepresentatives();
    void UpdatePositionsAndCosts();
    void UpdateMeshes();
    void UpdateBuffers(Vy::VyvRenderingContext* context);
    void MakeProgram();

    const std::vector<SimplifyVertexInfo>* m_pInfos;
    const std::vector<std::pair<size_t, size_t>>* m_pOffsets;
    const CostColorScale* m_pScale;
    std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> m_meshes;
    std::vector<bool> m_firstUser;
    std::vector<ON_3dPoint> m_origins;   // per mesh: its vertex array's SimplifyOrigin
    // Triangle ranges of the preview drawn with one origin each.
    struct DrawRun {
        size_t first;
        size_t count;
        ON_3dPoint origin;
    };
    std::vector<DrawRun> m_drawRuns;
    ON_BoundingBox m_box;
    mutable ON_BoundingBox m_stepBox;   // m_box and the places below m_nBoxStep
    mutable int m_nBoxStep = -1;
    int m_nStep = 0;
    int m_nComputedStep = -1;   // the state arrays' step
    int m_nShownStep = -1;      // the GL buffers' step
    std::vector<int32_t> m_stepTable;
    std::vector<float> m_positions;
    std::vector<uint32_t> m_triangles;
    std::vector<float> m_costSums;
    std::vector<uint32_t> m_colors;
    std::vector<uint32_t> m_flags;
    std::unique_ptr<Vy::VyvVboHolder> m_positionBuffer;
    std::unique_ptr<Vy::VyvVboHolder> m_colorBuffer;
    std::unique_ptr<Vy::VyvVboHolder> m_indexBuffer;
    std::shared_ptr<Vy::VyvGLSLProgramObject> m_program;
};

} // namespace VyDicom

// Culling of the rendering context: boxes against the view volume, meshes
// against the device cube, and the crossing points of a box and the volume.
#include "core/render/VyvRenderingContext.h"

#include "core/geometry/LineIntersection.h"
#include "core/geometry/TriangleCorners.h"
#include "core/render/VyvGLException.h"
#include "mesh/VyaMeshPrimitive.h"
#include "core/render/ViewVolumeTests.h"
#include "platform/opennurbs/ON_BoundingBox.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <boost/optional.hpp>

namespace Vy {

namespace {

// Corner numbering of a box and of the view volume: bit 0 picks x, bit 1 y,
// bit 2 z (as ON_BoundingBox::Corner(i, j, k) with i fastest).
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Faces as corner loops, in the order near (z low), far, left (x low), right,
// top (y high), bottom: the order of the culling record's planes.
constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}, {2, 3, 7, 6}, {0, 1, 5, 4}};
// The three corners each plane of the record is made from.
constexpr int kPlaneCorners[6][3] = {{0, 1, 2}, {6, 7, 5}, {2, 6, 4}, {7, 3, 5}, {2, 3, 6}, {1, 0, 4}};

ON_Xform FromGL(const std::array<double, 16>& m)
{
    ON_Xform xf;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            xf.m_xform[row][col] = m[static_cast<std::size_t>(col * 4 + row)];
    return xf;
}

// Planes through three corners each, turned to face the solid's inside.
void MakeInwardPlanes(const std::array<ON_3dPoint, 8>& corners, std::array<ON_Plane, 6>& planes)
{
    ON_3dPoint center(0.0, 0.0, 0.0);
    for (const ON_3dPoint& c : corners)
        center = center + ON_3dVector(c.x, c.y, c.z) * 0.125;
    for (int i = 0; i < 6; ++i) {
        ON_Plane& plane = planes[static_cast<std::size_t>(i)];
        plane = ON_Plane(corners[static_cast<std::size_t>(kPlaneCorners[i][0])],
                         corners[static_cast<std::size_t>(kPlaneCorners[i][1])],
                         corners[static_cast<std::size_t>(kPlaneCorners[i][2])]);
        if (plane.plane_equation.ValueAt(center) < 0.0)
            plane.Flip();
    }
}

// The box's planes facing inwards, in the face order above (axis-aligned, so
// that a flat box has its planes too).
std::array<ON_Plane, 6> BoxPlanes(const ON_BoundingBox& box)
{
    const ON_3dPoint& lo = box.m_min;
    const ON_3dPoint& hi = box.m_max;
    return {ON_Plane(lo, ON_3dVector(0.0, 0.0, 1.0)),  ON_Plane(hi, ON_3dVector(0.0, 0.0, -1.0)),
            ON_Plane(lo, ON_3dVector(1.0, 0.0, 0.0)),  ON_Plane(hi, ON_3dVector(-1.0, 0.0, 0.0)),
            ON_Plane(hi, ON_3dVector(0.0, -1.0, 0.0)), ON_Plane(lo, ON_3dVector(0.0, 1.0, 0.0))};
}

// Whether some edge of solid a crosses a face of solid b (corners and inward
// planes of each).
bool AnyEdgeCrossesAFace(const std::array<ON_3dPoint, 8>& a, const std::array<ON_3dPoint, 8>& b,
                         const std::array<ON_Plane, 6>& bPlanes)
{
    for (const auto& edge : kEdges)
        for (int face = 0; face < 6; ++face) {
            std::array<ON_3dPoint, 4> quad;
            for (int k = 0; k < 4; ++k)
                quad[static_cast<std::size_t>(k)] = b[static_cast<std::size_t>(kFaces[face][k])];
            if (SegmentCrossesQuad(a[static_cast<std::size_t>(edge[0])], a[static_cast<std::size_t>(edge[1])],
                                   bPlanes[static_cast<std::size_t>(face)].plane_equation, quad))
                return true;
        }
    return false;
}

} // namespace

void VyvRenderingContext::UpdateCullInfo(CullInfo* info)
{
    std::array<double, 16> modelView{}, projection{};
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    if (modelView == info->modelView && projection == info->projection)
        return;
    info->modelView = modelView;
    info->projection = projection;
    // GL's device cube spans depth -1 (near) to 1 (far).
    const ON_Xform toWorld = (FromGL(projection) * FromGL(modelView)).Inverse();
    for (int i = 0; i < 8; ++i)
        info->corners[static_cast<std::size_t>(i)] =
            toWorld * ON_3dPoint(i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0);
    MakeInwardPlanes(info->corners, info->planes);
}

VyvRenderingContext::CullState VyvRenderingContext::CullObject(const ON_BoundingBox& box)
{
    UpdateCullInfo(&m_cullInfo);
    // GL keeps its matrices in single precision, so the volume's planes miss
    // the caller's (a near plane at 1 lies 5e-8 off): a point exactly on the
    // boundary would fall just outside. Within a millionth of the volume's
    // size a point counts as inside; keeping a box too many only costs
    // drawing it.
    double size = 0.0;
    for (const ON_3dPoint& c : m_cullInfo.corners)
        size = std::max(size, c.DistanceTo(m_cullInfo.corners[0]));
    const double tolerance = 1e-6 * size;
    std::array<ON_3dPoint, 8> boxCorners;
    unsigned common = 0x3Fu;
    for (int i = 0; i < 8; ++i) {
        boxCorners[static_cast<std::size_t>(i)] = box.Corner(i & 1, (i >> 1) & 1, (i >> 2) & 1);
        unsigned code = 0;
        for (int n = 0; n < 6; ++n)
            if (m_cullInfo.planes[static_cast<std::size_t>(n)].plane_equation.ValueAt(
                    boxCorners[static_cast<std::size_t>(i)]) < -tolerance)
                code |= 1u << n;
        if (code == 0)
            return CULL_VISIBLE;
        common &= code;
    }
    if (common != 0)
        return CULL_OUTSIDE;

    const std::array<ON_Plane, 6> boxPlanes = BoxPlanes(box);
    if (AnyEdgeCrossesAFace(m_cullInfo.corners, boxCorners, boxPlanes) ||
        AnyEdgeCrossesAFace(boxCorners, m_cullInfo.corners, m_cullInfo.planes))
        return CULL_VISIBLE;

    // No crossing: the volume lies wholly inside the box or wholly outside.
    for (const ON_Plane& plane : boxPlanes)
        if (plane.plane_equation.ValueAt(m_cullInfo.corners[0]) < 0.0)
            return CULL_OUTSIDE;
    return CULL_VISIBLE;
}

void VyvRenderingContext::CalcRenderBorderPoints(const ON_BoundingBox& box, std::vector<ON_3dPoint>* out1,
                                                 std::vector<ON_3dPoint>* out2) const
{
    const ON_BoundingBox cube(ON_3dPoint(-1.0, -1.0, -1.0), ON_3dPoint(1.0, 1.0, 1.0));
    VyaCalcIntersectonModelViewBox(box, cube, m_projection * m_modelView, out1, out2);
}

namespace {

// Restores what the sample query changed, on every way out.
class SampleQueryState
{
public:
    explicit SampleQueryState(const VyvRenderingContext& context) : m_context(context)
    {
        glGetBooleanv(GL_DEPTH_WRITEMASK, &m_depthMask);
        m_context.DisableDepthTest();
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glGenQueries(1, &m_query);
    }
    ~SampleQueryState()
    {
        glDeleteQueries(1, &m_query);
        glDepthMask(m_depthMask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_context.EnableDepthTest();
    }
    SampleQueryState(const SampleQueryState&) = delete;
    SampleQueryState& operator=(const SampleQueryState&) = delete;
    GLuint Query() const { return m_query; }

private:
    const VyvRenderingContext& m_context;
    GLboolean m_depthMask = GL_TRUE;
    GLuint m_query = 0;
};

} // namespace

bool VyvRenderingContext::IsOcclusionCulled(const VyaMeshPrimitive& mesh, bool useQuery)
{
    if (useQuery) {
        const SampleQueryState state(*this);
        glBeginQuery(GL_SAMPLES_PASSED, state.Query());
        try {
            DrawMesh(&mesh, boost::none, boost::none, boost::none, boost::none);
        } catch (...) {
            glEndQuery(GL_SAMPLES_PASSED);
            throw;
        }
        glEndQuery(GL_SAMPLES_PASSED);
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            throw VyvGLException(static_cast<int>(error), VYV_GL_LOCATION); // the result would never come
        GLuint available = 0;
        while (!available)
            glGetQueryObjectuiv(state.Query(), GL_QUERY_RESULT_AVAILABLE, &available);
        GLuint samples = 0;
        glGetQueryObjectuiv(state.Query(), GL_QUERY_RESULT, &samples);
        return samples == 0;
    }

    if (!HasView())
        throw std::logic_error("an occlusion test without a query needs the context's view");
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles)
        return true;
    const bool perspective = IsViewPerspective();
    std::vector<ON_3dPoint> corners(3);
    std::vector<ON_3dPoint> device;
    std::vector<ON_4dPoint> clip;
    for (std::size_t t = 0; t < triangles->size(); ++t) {
        const std::array<ON_3dPoint, 3> triangle = Detail::TriangleCorners(&mesh, t);
        corners.assign(triangle.begin(), triangle.end());
        if (perspective) {
            // The part in front of the near plane, as a fan of device
            // triangles (none when the whole triangle is behind it).
            CalcWorldToClippingCoordinate(corners, clip);
            const std::vector<ON_3dPoint> polygon = ClipTriangleAtNearPlane(clip[0], clip[1], clip[2]);
            for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
                if (TriangleMeetsDeviceCube(polygon[0], polygon[k], polygon[k + 1]))
                    return false;
        } else {
            CalcWorldToViewVolume(corners, device);
            if (TriangleMeetsDeviceCube(device[0], device[1], device[2]))
                return false;
        }
    }
    return true;
}

} // namespace Vy

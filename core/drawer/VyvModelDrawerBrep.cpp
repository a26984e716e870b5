// The model drawer's B-rep hooks: faces as the triangles of their body's
// tessellation or as iso-curve nets of their surfaces, edges as tessellated
// polylines or refined curves, vertices as points.
#include "core/drawer/VyvModelDrawerCaches.h"

#include "core/drawer/VycPickFilter.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMesh.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymVertex.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VyaMeshFace.h"
#include "core/drawer/VyvPickOperation.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Surface.h"

#include <GL/glew.h>

#include <vector>

namespace Vy {

using ModelDrawerCaches::MeshDisplayCache;
using ModelDrawerCaches::MeshDisplayCacheCreator;
using ModelDrawerCaches::SurfaceDisplayCache;
using ModelDrawerCaches::SurfaceDisplayCacheCreator;

namespace {

// Line tolerance of exact edge curves and iso-curves, and the number of
// iso-curves in each direction of a surface.
constexpr double kCurveTolerance = 0.001;
constexpr int kIsoCurveCount = 5;

// The line tolerance a curve or surface is drawn with: kCurveTolerance,
// a millionth of its size when that is more, and a thousandth of its size
// when that is less. A model scaled up a billion times would otherwise be
// drawn from millions of segments per curve, and its view would take
// minutes to draw; a millionth is still far below a pixel. A part a
// thousandth of a unit across, zoomed to fill the view, would otherwise
// show its circles as squares; a thousandth of its size is what a part of
// one unit gets from kCurveTolerance.
template <class Geometry> double LineTolerance(const Geometry* geometry)
{
    double lo[3] = {}, hi[3] = {};
    if (!geometry || !geometry->GetBBox(lo, hi))
        return kCurveTolerance;
    const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    if (!std::isfinite(size) || !(size > 0.0))
        return kCurveTolerance;
    return std::max(1e-6 * size, std::min(kCurveTolerance, 1e-3 * size));
}

// The proxy mesh a body's faces are drawn from: the one made at the render
// tolerance when the body has it, else the body's first in key order.
boost::intrusive_ptr<VymMesh> ChooseProxyMesh(const VymBody& body, double renderTolerance)
{
    std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>> found;
    if (body.FindProxyMeshOfSatisfyTolerance(ProxyMeshMapKey(renderTolerance, 8.0), found) &&
        !(found.first.first < renderTolerance))
        return found.second;
    const VymBody::ProxyMeshMap& meshes = body.GetProxyMeshes();
    if (meshes.empty())
        return nullptr;
    return meshes.begin()->second;
}

// The face mesh of `face` in the body tessellation held by `proxy`; null
// when the proxy holds no body tessellation or that has no mesh of the face.
boost::intrusive_ptr<const VyaMeshFace> TessellatedFace(const VymMesh& proxy, const VymFace* face)
{
    const boost::intrusive_ptr<const VyaMesh> primitive = proxy.GetPrimitive();
    if (!primitive || !primitive->IsKindOf(RUNTIME_CLASS(VyaMeshBody)))
        return nullptr;
    return static_cast<const VyaMeshBody*>(primitive.get())->GetTessellatedFace(face);
}

} // namespace

bool VyvModelDrawer::TryToDrawPolygonFace(boost::intrusive_ptr<VymFace> face)
{
    const VymBody* body = face->GetParentBody();
    if (!body)
        return false;
    const boost::intrusive_ptr<VymMesh> proxy = ChooseProxyMesh(*body, m_pStatus->m_dRenderMeshDistTol);
    if (!proxy)
        return false;
    if (!proxy->IsVisible())
        return true;
    const boost::intrusive_ptr<const VyaMeshFace> faceMesh = TessellatedFace(*proxy, face.get());
    if (!faceMesh)
        return false;
    const auto triangles = faceMesh->GetVertexIndexArray();
    const std::size_t T = triangles ? triangles->size() : 0;

    if (m_pPickOperation && !PickFacets(face, T))
        return true;

    const boost::intrusive_ptr<VymSurface> surface = face->GetSurface();
    if (!surface)
        return false;
    DisplayCache* cache = FindLinkedDisplayCache(face.get());
    const auto* meshCache = dynamic_cast<MeshDisplayCache*>(cache);
    if (!meshCache || !meshCache->IsOfFaceMesh(faceMesh.get())) {
        MeshDisplayCacheCreator creator(*this, faceMesh.get());
        cache = LinkDisplayCache(face.get(), &creator);
    }
    OnDrawMeshPrimitiveWithShadingAttr(surface.get(), faceMesh.get(), cache);
    return true;
}

bool VyvModelDrawer::TryToDrawPolylineEdge(boost::intrusive_ptr<VymEdge> edge, VyvVboHolder& holder)
{
    if (holder.HoldsBuffer()) {
        m_pRC->DrawPolyline({}, holder);
        return true;
    }
    for (const VymTEdge* tedge : edge->GetTEdges()) {
        const VymLoop* loop = tedge ? tedge->GetLoop() : nullptr;
        const VymFace* face = loop ? loop->GetFace() : nullptr;
        const VymBody* body = face ? face->GetParentBody() : nullptr;
        if (!body)
            continue;
        const boost::intrusive_ptr<VymMesh> proxy = ChooseProxyMesh(*body, m_pStatus->m_dRenderMeshDistTol);
        if (!proxy)
            continue;
        const boost::intrusive_ptr<const VyaMeshFace> faceMesh = TessellatedFace(*proxy, face);
        if (!faceMesh)
            continue;
        const auto indices = faceMesh->GetTessellatedEdge(edge);
        const auto vertices = faceMesh->GetVertexArray();
        if (!indices || indices->size() < 2 || !vertices)
            continue;
        std::vector<ON_3dPoint> points;
        points.reserve(indices->size());
        for (std::size_t index : *indices)
            points.push_back(vertices->at(index));
        m_pRC->DrawPolyline(points, holder);
        return true;
    }
    return false;
}

void VyvModelDrawer::OnDrawFace(boost::intrusive_ptr<VymFace> face)
{
    if (!StampShape(face.get()))
        return;
    // The edges first (a selected face is drawn without them); an edge of
    // two faces is drawn once per draw id.
    if (!m_pDrawingSelectedElement)
        for (const auto& loop : face->GetLoops())
            for (const auto& tedge : loop->GetTEdges())
                if (const boost::intrusive_ptr<VymEdge> edge = tedge->GetEdge())
                    OnDrawEdge(edge);
    if (m_pPickOperation) {
        const VycPickFilter* f = m_pPickOperation->GetFilter();
        if (!f->m_bFace && !f->m_bBody)
            return;
    }
    if (TryToDrawPolygonFace(face))
        return;
    const boost::intrusive_ptr<VymSurface> surface = face->GetSurface();
    if (!surface)
        return;
    // Iso-curves count for the pick target registered last, as lines.
    if (m_pPickOperation && !m_pPickOperation->PickShape(nullptr, VyvPickOperation::PRIMITIVE_LINE, 0, this, 0))
        return;
    OnDrawSurface(surface);
}

void VyvModelDrawer::OnDrawEdge(boost::intrusive_ptr<VymEdge> edge)
{
    if (!StampShape(edge.get()))
        return;
    if (!m_pDrawingSelectedElement && m_pStatus->m_bShowVertex)
        for (std::size_t end : {0, 1})
            if (const boost::intrusive_ptr<VymVertex> vertex = edge->GetVertex(end))
                OnDrawVertex(vertex);
    if (m_pPickOperation) {
        const VycPickFilter* f = m_pPickOperation->GetFilter();
        if (!f->m_bEdge && !f->m_bBody)
            return;
        if (!m_pPickOperation->PickShape(edge, VyvPickOperation::PRIMITIVE_LINE, 0, this, 0))
            return;
    }
    const boost::intrusive_ptr<VymCurve> curve = edge->GetCurve();
    if (!curve)
        return;
    DisplayCache* cache = FindOrLinkPlainDisplayCache(edge.get());
    SetUnlitShapeColor(edge->GetColor());
    if (!TryToDrawPolylineEdge(edge, cache->m_Vbo))
        m_pRC->DrawCurve(curve->GetPrimitive().get(), LineTolerance(curve->GetPrimitive().get()), cache->m_Vbo);
}

void VyvModelDrawer::OnDrawVertex(boost::intrusive_ptr<VymVertex> vertex)
{
    if (!StampShape(vertex.get()))
        return;
    if (m_pPickOperation) {
        const VycPickFilter* f = m_pPickOperation->GetFilter();
        if (!f->m_bVertex && !f->m_bBody)
            return;
        if (!m_pPickOperation->PickShape(vertex, VyvPickOperation::PRIMITIVE_POINT, 0, this, 0))
            return;
    }
    glPointSize(7.0f);
    SetUnlitShapeColor(vertex->GetColor());
    m_pRC->DrawPoint(vertex->GetPoint());
}

void VyvModelDrawer::OnDrawSurface(boost::intrusive_ptr<VymSurface> surface)
{
    if (!StampShape(surface.get()))
        return;
    auto* cache = dynamic_cast<SurfaceDisplayCache*>(FindLinkedDisplayCache(surface.get()));
    if (!cache) {
        SurfaceDisplayCacheCreator creator;
        cache = static_cast<SurfaceDisplayCache*>(LinkDisplayCache(surface.get(), &creator));
    }
    m_pRC->DisableLighting();
    m_pRC->DisableTexture2D();
    if (m_pDrawingSelectedElement) {
        glColor4fv(m_SelectedElementColor.data());
    } else {
        // Iso-curves are drawn faint: a third of the surface's alpha.
        const ON_Color& color = surface->GetColor();
        glColor4ub(static_cast<GLubyte>(color.Red()), static_cast<GLubyte>(color.Green()),
                   static_cast<GLubyte>(color.Blue()), static_cast<GLubyte>(color.Alpha() / 3));
    }
    m_pRC->DrawIsoSurface(surface->GetPrimitive().get(), LineTolerance(surface->GetPrimitive().get()), kIsoCurveCount,
                          cache->m_Vbos);
}

} // namespace Vy

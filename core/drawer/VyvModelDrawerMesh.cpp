// The model drawer's mesh hooks: ordinary drawing (deferred through the
// display-object queue), pick passes and selected meshes.
#include "core/drawer/VyvModelDrawerCaches.h"
#include "mesh/ParallelLoop.h"

#include "core/drawer/VycPickFilter.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymTexture.h"
#include "core/render/DrawingOrigin.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvVboManager.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Line.h"

#include <GL/glew.h>
#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace Vy {

using ModelDrawerCaches::MeshDisplayCache;
using ModelDrawerCaches::MeshDisplayCacheCreator;

namespace {

// Immediate-mode naming of a primitive's elements for selection-buffer
// picking; false without drawing for a null or empty primitive. Positions
// are measured from the vertices' own origin (DrawingOrigin.h), so that
// elements far from the model origin are named where they are drawn.
bool HasTriangleData(const VyaMeshPrimitive* p)
{
    // The null test comes first because the later calls go through the pointer. The three naming
    // functions below dereference both arrays without further tests once this has returned true.
    return p && !p->IsEmpty() && p->GetVertexArray() && p->GetVertexIndexArray();
}

// Runs every position through a DrawingOrigin and returns the point it settles on. Picking and
// highlighting both take their origin from here, so the same vertex list gives the same offsets in
// both.
ON_3dPoint VertexOrigin(const std::vector<ON_3dPoint>& vertices)
{
    DrawingOrigin origin;
    for (const ON_3dPoint& v : vertices)
        origin.Add(v);
    return origin.Get();
}

// The subtraction is done in double and narrowed afterwards. Near 1000000 a float moves in steps
// of 0.0625, so x = 1000000.1 would lose its fraction, while its offset from an origin at 1000000
// is about 0.1 and survives. The caller must have a transform to the same origin in force.
void Vertex(const ON_3dPoint& p, const ON_3dPoint& origin)
{
    glVertex3f(static_cast<float>(p.x - origin.x), static_cast<float>(p.y - origin.y),
               static_cast<float>(p.z - origin.z));
}

// The name of a hit is the triangle's index, which OnCreateMeshSelectionPortion takes over
// unchanged for a face pick. Names are pushed and popped outside glBegin and glEnd, since GL
// refuses name-stack calls between them.
bool DrawNamedTriangles(const VyvRenderingContext& rc, const VyaMeshPrimitive* p)
{
    if (!HasTriangleData(p))
        return false;
    const auto& v = *p->GetVertexArray();
    const auto triangles = p->GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& t = *triangles;
    const ON_3dPoint origin = VertexOrigin(v);
    // Held in a named local so that the shift to the origin lasts until the function returns; the
    // vertices sent below are offsets from that origin.
    const VyvRenderingContext::TransformScope atOrigin(rc, origin);
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        glPushName(static_cast<GLuint>(i));
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k)
            Vertex(v[t[i][k]], origin);
        glEnd();
        glPopName();
    }
    return true;
}

// Edge k of triangle i runs from corner k to the next one and is named 3 * i + k: name 7 is edge 1
// of triangle 2, between its corners 1 and 2. An edge shared by two triangles is drawn twice under
// two names, and the duplicates are merged when the selection portion is made.
bool DrawNamedEdges(const VyvRenderingContext& rc, const VyaMeshPrimitive* p)
{
    if (!HasTriangleData(p))
        return false;
    const auto& v = *p->GetVertexArray();
    const auto triangles = p->GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& t = *triangles;
    const ON_3dPoint origin = VertexOrigin(v);
    const VyvRenderingContext::TransformScope atOrigin(rc, origin);
    for (std::size_t i = 0; i < t.size(); ++i)
        for (int k = 0; k < 3; ++k)
        {
            glPushName(static_cast<GLuint>(3 * i + k));
            glBegin(GL_LINES);
            Vertex(v[t[i][k]], origin);
            // The remainder closes the triangle: for k = 2 the line ends at corner 0.
            Vertex(v[t[i][(k + 1) % 3]], origin);
            glEnd();
            glPopName();
        }
    return true;
}

// A vertex is drawn once, under the number 3 * i + k of the first corner that uses it. If corner 2
// of triangle 0 and corner 0 of triangle 4 share a vertex, it is named 2 and corner 12 is passed
// over. A vertex that no triangle uses is not drawn and so cannot be picked.
bool DrawNamedVertices(const VyvRenderingContext& rc, const VyaMeshPrimitive* p)
{
    if (!HasTriangleData(p))
        return false;
    const auto& v = *p->GetVertexArray();
    const auto triangles = p->GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& t = *triangles;
    const ON_3dPoint origin = VertexOrigin(v);
    const VyvRenderingContext::TransformScope atOrigin(rc, origin);
    // Indexed by mesh vertex, not by corner, so every vertex index in the triangles must lie below
    // v.size().
    std::vector<bool> seen(v.size(), false);
    for (std::size_t i = 0; i < t.size(); ++i)
        for (int k = 0; k < 3; ++k)
        {
            const std::size_t vertex = t[i][k];
            if (seen[vertex])
                continue;
            seen[vertex] = true;
            glPushName(static_cast<GLuint>(3 * i + k));
            glBegin(GL_POINTS);
            Vertex(v[vertex], origin);
            glEnd();
            glPopName();
        }
    return true;
}

// Whether the normal indexes give each of the first `triangles` triangles a
// normal of the list at every corner.
bool NormalsReachEveryCorner(const VyaMeshPrimitive::IndexArray& indexes, std::size_t normals,
                             std::size_t triangles)
{
    const auto inList = [normals](std::size_t i) { return i < normals; };
    // The length is compared before begin() + triangles is formed, which would otherwise run past
    // a short list. Entries beyond the triangle count are not looked at, and zero triangles pass.
    if (const auto* perCorner = std::get_if<VyaMeshPrimitive::kPerCorner>(&indexes))
        return perCorner->size() >= triangles &&
               std::all_of(perCorner->begin(), perCorner->begin() + triangles,
                           [&](const auto& c) { return inList(c[0]) && inList(c[1]) && inList(c[2]); });
    const auto& perTriangle = std::get<VyaMeshPrimitive::kPerTriangle>(indexes);
    return perTriangle.size() >= triangles && std::all_of(perTriangle.begin(), perTriangle.begin() + triangles, inList);
}

} // namespace

// Normal line and colour of every triangle corner: the colour runs from red
// (normal along +z) over green (horizontal) to blue (along -z). False, and
// no lines, when the normal indexes leave a corner without a normal of the
// list (a list that stops short leaves the drawn triangles without normals
// too).
bool BuildMeshNormalLines(const VyaMeshPrimitive& p, double length, std::vector<ON_Line>& lines,
                          std::vector<ON_Color>& colors)
{
    // The arrays are dereferenced without a test, so the caller must pass a primitive that has
    // vertices, triangles, normals and normal indexes. DrawShadedMesh checks the two normal arrays
    // before coming here.
    const auto& v = *p.GetVertexArray();
    // Index arrays held here: a B-rep body's mesh makes them on each call.
    const auto triangles = p.GetVertexIndexArray();
    const auto& t = *triangles;
    const auto& normals = *p.GetNormalArray();
    const auto normalIndexArray = p.GetNormalIndexArray();
    const auto& normalIndex = *normalIndexArray;
    // Done before the parallel loop so that the loop can index the normals without tests. On
    // failure both output vectors are left as they came in.
    if (!NormalsReachEveryCorner(normalIndex, normals.size(), t.size()))
        return false;
    const bool perVertex = p.IsNormalPerVertex();
    // One of the two pointers is set and the other stays null, following the per-vertex flag.
    // std::get throws if the flag and the stored kind of index disagree, which happens here, ahead
    // of the parallel loop.
    const auto* perCorner = perVertex ? &std::get<std::vector<VyaMeshPrimitive::TriangleIndex>>(normalIndex) : nullptr;
    const auto* perTriangle = perVertex ? nullptr : &std::get<std::vector<size_t>>(normalIndex);
    const long long count = static_cast<long long>(t.size());
    // Sized in advance because iteration i writes just the slots 3 * i to 3 * i + 2. The threads
    // therefore share no element and need no lock, which appending to the vectors would not allow.
    lines.resize(3 * t.size());
    colors.resize(3 * t.size());
    const double pi = std::acos(-1.0);
#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinItems)
    for (long long i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
        {
            const ON_3dPoint& at = v[t[i][k]];
            const ON_3dVector n =
                ModelDrawerCaches::UnitNormal(perVertex ? normals[(*perCorner)[i][k]] : normals[(*perTriangle)[i]]);
            // Clamped because a unit normal can exceed 1 by rounding, and acos of such a value is
            // not a number.
            const double z = std::max(-1.0, std::min(1.0, -n.z));
            ON_Color c;
            // The hue is in radians. For n.z = 1, z is -1, acos gives pi and the hue is 0 degrees;
            // for n.z = 0 it is half of 240, or 120 degrees; for n.z = -1 acos gives 0 and the hue
            // is 240 degrees.
            c.SetHSV((1.0 - std::acos(z) / pi) * 240.0 * pi / 180.0, 1.0, 1.0);
            c.SetAlpha(255);
            colors[3 * i + k] = c;
            lines[3 * i + k] = ON_Line(at, at + n * length);
        }
    return true;
}

// Chooses between drawing at once and queueing. In both cases the work ends up in OnDrawMesh_impl,
// for queued meshes by way of OnDrawDisplayObjects.
void VyvModelDrawer::OnDrawMesh(boost::intrusive_ptr<VymMesh> mesh)
{
    // These two must not be queued. A pick needs the instances that the walk has pushed on the
    // pick operation at this moment, and DrawSelectedElement does not run the queue and clears its
    // element on return.
    if (m_pPickOperation || m_pDrawingSelectedElement)
    {
        OnDrawMesh_impl(mesh.get());
        return;
    }
    DisplayObject object;
    object.m_Texture = mesh->GetTexture();
    object.m_Material = mesh->GetMaterial();
    object.m_dOrder = 0.0;
    // Both matrices are stored with the object because OnDrawInstance puts the previous ones back
    // before the queue is drawn.
    object.m_ModelViewMatrix = m_pRC->CurrentModelViewMatrix();
    object.m_Xform = m_Xform;
    object.m_pObject = mesh.get();
    object.m_pDrawer = this;
    // The lambda captures nothing and works from the drawer and shape handed to it when the queue
    // runs. The downcast holds because the object stored above is a mesh.
    object.m_Function = [](VyvModelDrawer* drawer, const VymShape* shape) {
        drawer->OnDrawMesh_impl(const_cast<VymMesh*>(static_cast<const VymMesh*>(shape)));
    };
    PushDisplayObject(object);
}

// The order matters: the stamp comes first so that a repeated visit costs nothing, then the pick
// operation is told about the shape, and the cache is looked up or built after the pick filter has
// had its chance to reject the mesh.
void VyvModelDrawer::OnDrawMesh_impl(VymMesh* mesh)
{
    // Under one draw id a mesh gets past this point once; a second visit with the same id returns
    // here.
    if (!StampShape(mesh))
        return;
    // The smart pointer holds the primitive until drawing is over, while the functions below work
    // with the bare pointer.
    const boost::intrusive_ptr<const VyaMesh> primitive = mesh->GetPrimitive();
    // A mesh shape without a primitive has nothing to draw or pick.
    if (!primitive)
        return;
    if (m_pPickOperation)
    {
        // A mesh takes part in a pick for meshes as well as for bodies, so it is passed over when
        // neither is wanted.
        const VycPickFilter* f = m_pPickOperation->GetFilter();
        if (!f->m_bMesh && !f->m_bBody)
            return;
        const std::size_t t = primitive && primitive->GetVertexIndexArray() ? primitive->GetVertexIndexArray()->size() : 0;
        // PickFacets announces the shape and the first block's elements. A false result means that
        // nothing of this mesh is to be drawn for the pick.
        if (!PickFacets(mesh, t))
            return;
    }
    DisplayCache* cache = FindLinkedDisplayCache(mesh);
    // The cast gives null both when no cache is linked yet and when the linked one is of another
    // kind; either way a mesh cache is made and linked for later passes.
    if (!dynamic_cast<MeshDisplayCache*>(cache))
    {
        MeshDisplayCacheCreator creator(*this, primitive.get());
        cache = LinkDisplayCache(mesh, &creator);
    }
    OnDrawMeshPrimitiveWithShadingAttr(mesh, primitive.get(), cache);
}

// Announces the shape with the kind and number of elements it can be hit by. For 10 triangles that
// is 30 points, 30 lines or 10 triangles, or 0 elements when no facet flag is set. Vertex goes
// before edge and edge before face, and PickMeshElements and OnCreateMeshSelectionPortion must
// keep the same precedence for the ids to be read back correctly.
bool VyvModelDrawer::PickFacets(boost::intrusive_ptr<VymShape> shape, std::size_t triangles)
{
    const VycPickFilter* f = m_pPickOperation->GetFilter();
    VyvPickOperation::Primitive kind = VyvPickOperation::PRIMITIVE_TRIANGLE;
    std::size_t count = f->m_bFacetFace ? triangles : 0;
    if (f->m_bFacetVertex)
        kind = VyvPickOperation::PRIMITIVE_POINT, count = 3 * triangles;
    else if (f->m_bFacetEdge)
        kind = VyvPickOperation::PRIMITIVE_LINE, count = 3 * triangles;
    // The last argument is the id of the first element, 0 for the first block; PickMeshElements
    // makes the same call for the blocks after it. numeric_cast throws instead of wrapping when
    // the count does not fit an unsigned.
    return m_pPickOperation->PickShape(shape, kind, boost::numeric_cast<unsigned>(count), this, 0);
}

// Draws points or lines that index the mesh's own vertex array. The indices come from the buffer
// when it is filled, otherwise from the list. The caller passes the largest index it will use,
// since the indices inside a filled buffer can no longer be inspected here.
void VyvModelDrawer::DrawOnMeshVertices(const VyaMeshPrimitive& primitive, GLenum mode, const unsigned* indices,
                                        std::size_t count, VyvVboHolder* buffer, unsigned largest, bool empty)
{
    const auto vertices = primitive.GetVertexArray();
    // The flag speaks of the portion and not of the list: a portion whose indices already sit in a
    // buffer may come with no list and still has to be drawn.
    if (empty || !vertices || vertices->empty())
        return;
    // A portion left from before the mesh changed may name vertices it no
    // longer has: those would be read past the client array.
    if (largest >= vertices->size())
        throw std::out_of_range("selected vertex outside the mesh");
    VyvVboManager* manager = m_pRC->GetVboMan();
    // A null pointer with a count of 0 gives an empty list here, which the branches below allow
    // for.
    const std::vector<unsigned> list(indices, indices + count);
    // Filled on first use and written back through the pointer, so later calls with the same
    // holder find it ready.
    if (buffer && !buffer->HoldsBuffer() && !list.empty())
        *buffer = VboUtils::CreateIndexVbo(manager, list);
    m_pRC->DisableTexture2D();
    // GL takes the positions in single precision: vertices far from the
    // model origin go as single-precision offsets from their own origin.
    VyvVboHeader header;
    header.count = vertices->size();
    header.origin = VertexOrigin(*vertices);
    std::vector<float> offsets;
    const void* positions = vertices->data();
    // With the origin at exactly zero the stored doubles are handed over as they are, which spares
    // a copy of the vertex array. The header entry must name the type that positions really points
    // to.
    if (header.origin.x == 0.0 && header.origin.y == 0.0 && header.origin.z == 0.0) {
        header.entries.push_back({GL_VERTEX_ARRAY, GL_DOUBLE, 3});
    } else {
        header.entries.push_back({GL_VERTEX_ARRAY, GL_FLOAT, 3});
        offsets.reserve(3 * vertices->size());
        for (const ON_3dPoint& v : *vertices)
            offsets.insert(offsets.end(), {static_cast<float>(v.x - header.origin.x),
                                           static_cast<float>(v.y - header.origin.y),
                                           static_cast<float>(v.z - header.origin.z)});
        // This points into the offsets vector, which is declared outside the branch so that it is
        // still alive when the draw calls read it.
        positions = offsets.data();
    }
    const VboUtils::Data data{&header, positions};
    const VyvRenderingContext::TransformScope atOrigin(*m_pRC, header.origin);
    // With neither a filled buffer nor a list nothing is drawn.
    if (buffer && buffer->HoldsBuffer())
        VboUtils::Draw(manager, mode, data, *buffer);
    else if (!list.empty())
        VboUtils::Draw(manager, mode, data, list);
}

// What every drawing step of a mesh primitive names: the primitive, its
// cache and block count, its triangle count T, the buffer manager, whether
// colour material was on before and whether the view is screening.
struct VyvModelDrawer::MeshPass {
    // The fields are bare pointers borrowed for one drawing call. Their order is part of the
    // contract: OnDrawMeshPrimitiveWithShadingAttr fills them by position, and three methods
    // unpack them by position into local names, so a new or moved field means changing those
    // places too.
    const VyaMeshPrimitive* primitive;
    MeshDisplayCache* cache;
    std::size_t blocks;
    unsigned T;
    VyvVboManager* vbo;
    // Read before a drawing step touches the switch, so that the steps can put it back.
    bool colorMaterialWasOn;
    bool screening;

    // Culls back faces for the duration while screening.
    template <class Draw>
    void CullWhileScreening(const Draw& draw) const
    {
        // Without screening the GL culling state is left alone and draw simply runs under whatever
        // the pass has set.
        const bool cull = screening;
        const bool cullWasOn = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        GLint mode = GL_BACK;
        if (cull)
        {
            // The face mode is saved along with the enable flag because the caller may have chosen
            // another face than the back one.
            glGetIntegerv(GL_CULL_FACE_MODE, &mode);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        draw();
        if (cull)
        {
            // Culling is switched off again only if it was off before; the pass itself may have
            // turned it on.
            if (!cullWasOn)
                glDisable(GL_CULL_FACE);
            glCullFace(static_cast<GLenum>(mode));
        }
    }

    // Draws the whole primitive block by block. Without an index list or index buffer, DrawMesh
    // takes the complete triangle range of the block, and it also fills a block buffer that is
    // still empty.
    void DrawBlocks(VyvRenderingContext* rc) const
    {
        CullWhileScreening([&] {
            for (std::size_t i = 0; i < blocks; ++i)
                rc->DrawMesh(primitive, boost::none, cache->m_BlockVbos[i], boost::none, cache->BlockRange(i, T));
        });
    }
};

// Collects what the drawing steps share and hands over to one of three: highlight, pick or
// ordinary drawing. A missing primitive, or a cache that is not a mesh cache, draws nothing.
void VyvModelDrawer::OnDrawMeshPrimitiveWithShadingAttr(VymShadingShape* shape, const VyaMeshPrimitive* primitive,
                                                        DisplayCache* displayCache)
{
    auto* cache = dynamic_cast<MeshDisplayCache*>(displayCache);
    if (!cache || !primitive)
        return;
    const auto triangles = primitive->GetVertexIndexArray();
    const MeshPass pass{primitive,
                        cache,
                        cache->m_BlockVbos.size(),
                        triangles ? boost::numeric_cast<unsigned>(triangles->size()) : 0u,
                        m_pRC->GetVboMan(),
                        glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE,
                        m_pStatus->m_bScreening};
    // The selected element is tested before the pick operation, so a highlight wins if both are
    // set.
    if (m_pDrawingSelectedElement)
        DrawSelectedMeshPortion(shape, pass);
    else if (m_pPickOperation)
        PickMeshElements(pass);
    else
        DrawShadedMesh(shape, pass);
}

// The highlight of a selected portion: triangles, edges, vertices or the
// whole primitive.
void VyvModelDrawer::DrawSelectedMeshPortion(VymShadingShape* shape, const MeshPass& pass)
{
    const auto& [primitive, cache, blocks, T, vbo, colorMaterialWasOn, screening] = pass;
    // Lighting, colour material and the colour and normal arrays are taken out of play so that the
    // one colour set below reaches the screen unchanged.
    m_pRC->DisableLighting();
    m_pRC->DisableColorMaterial();
    vbo->SetIgnorePointer(GL_COLOR_ARRAY, 1);
    vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 1);
    glColor4fv(m_SelectedElementColor.data());
    struct Restore {
        VyvModelDrawer* d;
        VyvVboManager* vbo;
        bool colorMaterial;
        // Runs on each way out, including the exception DrawOnMeshVertices may throw; otherwise
        // the ignored arrays would stay ignored for the shapes drawn next.
        ~Restore()
        {
            vbo->SetIgnorePointer(GL_COLOR_ARRAY, 0);
            vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 0);
            if (colorMaterial)
                d->m_pRC->EnableColorMaterial();
            d->m_pRC->DisableTexture2D();
            d->m_pRC->DisableAlphaTest();
            d->m_pRC->BindTexture2D(0);
        }
    } restore{this, vbo, colorMaterialWasOn};
    VyvSelectionPortion* portion = m_pDrawingSelectedElement->m_portion.get();
    const auto vertices = primitive->GetVertexArray();
    // With no vertex array V is 0, so the filters below drop every edge and vertex of a portion.
    const std::size_t V = vertices ? vertices->size() : 0;
    // A null portion fails all three casts and reaches the last branch, which highlights the whole
    // primitive.
    if (auto* stored = dynamic_cast<VyvMeshSelectionTrianglePortion*>(portion))
    {
        // Declared ahead of the call so that a reduced copy of the portion lives as long as the
        // drawing that refers to it. The filter drops triangles numbered T or higher, which a
        // portion can still name after the mesh has shrunk.
        std::shared_ptr<VyvMeshSelectionTrianglePortion> remaining;
        VyvMeshSelectionTrianglePortion* selected =
            &RemainingElements(*stored, [&](unsigned t) { return t < T; }, remaining);
        BlockPortionElements e;
        GetScreenedPortion(0, *selected, e);
        // Index buffers are kept one per block, and their number is not known to the portion until
        // it is first drawn.
        if (e.buffer && e.buffer->empty())
            e.buffer->resize(blocks);
        const bool textured = OnBindTexture(shape);
        OnBeginShader(shape, textured);
        pass.CullWhileScreening([&] {
            for (std::size_t i = 0; i < blocks; ++i)
            {
                VyvVboHolder* indexBuffer = e.buffer && i < e.buffer->size() ? &(*e.buffer)[i] : nullptr;
                // A block with neither a list nor a filled index buffer is skipped, since passing
                // neither to DrawMesh would highlight the complete block, as in DrawBlocks.
                if (!e.list && !(indexBuffer && indexBuffer->HoldsBuffer()))
                    continue;
                m_pRC->DrawMesh(primitive, Optional(e.list), cache->m_BlockVbos[i],
                                Optional(indexBuffer), cache->BlockRange(i, T));
            }
        });
        OnEndShader(shape, textured);
    }
    else if (auto* stored = dynamic_cast<VyvMeshSelectionEdgePortion*>(portion))
    {
        std::shared_ptr<VyvMeshSelectionEdgePortion> remaining;
        // Testing the second vertex alone is enough because the pair is kept sorted and the second
        // is the larger one.
        VyvMeshSelectionEdgePortion* selected = &RemainingElements(
            *stored, [&](const PairSorted<unsigned>& edge) { return edge.second < V; }, remaining);
        PortionElements<PairSorted<unsigned>, VyvVboHolder> e;
        GetScreenedPortion(0, *selected, e);
        unsigned largest = 0;
        for (const PairSorted<unsigned>& edge : selected->m_elements)
            largest = std::max(largest, edge.second);
        // The pairs are read as a flat list of vertex indices.
        static_assert(sizeof(PairSorted<unsigned>) == 2 * sizeof(unsigned));
        // The list may be missing when the indices are already in the buffer, so the pointer is
        // then null and the count 0. Otherwise 4 edges are passed on as 8 indices.
        const unsigned* indices = e.list ? &e.list->data()->first : nullptr;
        DrawOnMeshVertices(*primitive, GL_LINES, indices, e.list ? 2 * e.list->size() : 0, e.buffer, largest,
                           selected->m_elements.empty());
    }
    else if (auto* stored = dynamic_cast<VyvMeshSelectionVertexPortion*>(portion))
    {
        std::shared_ptr<VyvMeshSelectionVertexPortion> remaining;
        VyvMeshSelectionVertexPortion* selected =
            &RemainingElements(*stored, [&](unsigned v) { return v < V; }, remaining);
        PortionElements<unsigned, VyvVboHolder> e;
        GetScreenedPortion(0, *selected, e);
        glPointSize(5.0f);
        // The last element stands for the largest index, which relies on the portion being kept in
        // ascending order, as OnCreateMeshSelectionPortion leaves it.
        DrawOnMeshVertices(*primitive, GL_POINTS, e.list ? e.list->data() : nullptr, e.list ? e.list->size() : 0,
                           e.buffer, selected->m_elements.empty() ? 0u : selected->m_elements.back(),
                           selected->m_elements.empty());
        glPointSize(1.0f);
    }
    else
    {
        const bool textured = OnBindTexture(shape);
        OnBeginShader(shape, textured);
        // DrawScreened may do the drawing itself; the blocks are drawn when it reports that it has
        // not.
        if (!DrawScreened(*cache, 0, T))
            pass.DrawBlocks(m_pRC);
        OnEndShader(shape, textured);
    }
}

// Picking: the blocks' corners, edges or triangles as the filter asks, or
// every element named alone in a select pass.
void VyvModelDrawer::PickMeshElements(const MeshPass& pass)
{
    const auto& [primitive, cache, blocks, T, vbo, colorMaterialWasOn, screening] = pass;
    const VycPickFilter* f = m_pPickOperation->GetFilter();
    // A pick needs positions alone, so lighting and the colour, normal and texture coordinate
    // arrays are left out of it.
    m_pRC->DisableLighting();
    m_pRC->DisableColorMaterial();
    vbo->SetIgnorePointer(GL_COLOR_ARRAY, 1);
    vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 1);
    vbo->SetIgnorePointer(GL_TEXTURE_COORD_ARRAY, 1);
    struct Restore {
        VyvRenderingContext* rc;
        VyvVboManager* vbo;
        bool colorMaterial;
        // A destructor, because the select-mode branches return early. Colour material is put back
        // in whichever state it was found.
        ~Restore()
        {
            vbo->SetIgnorePointer(GL_COLOR_ARRAY, 0);
            vbo->SetIgnorePointer(GL_NORMAL_ARRAY, 0);
            vbo->SetIgnorePointer(GL_TEXTURE_COORD_ARRAY, 0);
            if (colorMaterial)
                rc->EnableColorMaterial();
            else
                rc->DisableColorMaterial();
        }
    } restore{m_pRC, vbo, colorMaterialWasOn};
    const bool glSelect = m_pPickOperation->IsGLSelect();
    // Multiplied as size_t so that the product cannot wrap before the check: up to 1431655765
    // triangles fit, and beyond that numeric_cast throws.
    const unsigned corners = boost::numeric_cast<unsigned>(3 * std::size_t(T));
    // Picking draws from the block buffers (the selection buffer names
    // facets one by one instead); those not filled by drawing yet are filled
    // here. One still empty (skip-drawing was on) has nothing to pick.
    const bool namedOneByOne = glSelect && (f->m_bFacetVertex || f->m_bFacetEdge || f->m_bFacetFace);
    if (!namedOneByOne)
        cache->FillEmptyBlocks([&](std::size_t i) {
            m_pRC->DrawMesh(primitive, boost::none, cache->m_BlockVbos[i], boost::none, cache->BlockRange(i, T));
        });
    const auto hasBlock = [&](std::size_t i) { return cache->m_BlockVbos[i].HoldsBuffer(); };
    if (f->m_bFacetVertex)
    {
        if (glSelect)
        {
            DrawNamedVertices(*m_pRC, primitive);
            return;
        }
        for (std::size_t i = 0; i < blocks; ++i)
        {
            // Block 0 was announced by PickFacets, so announcing starts at block 1. Ids run on
            // across blocks: if block 0 ends at triangle 1000, the points of block 1 start at id
            // 3000. A refusal ends the loop for the remaining blocks too.
            if (i > 0 && !m_pPickOperation->PickShape(nullptr, VyvPickOperation::PRIMITIVE_POINT, corners, this,
                                                      3 * cache->BlockEnd(i - 1, T)))
                break;
            if (hasBlock(i))
                DrawBlockBuffer(*m_pRC, GL_POINTS, cache->m_BlockVbos[i], VboUtils::Range());
        }
    }
    else if (f->m_bFacetEdge)
    {
        if (glSelect)
        {
            DrawNamedEdges(*m_pRC, primitive);
            return;
        }
        for (std::size_t i = 0; i < blocks; ++i)
        {
            // The edge indices are made at the first edge pick and kept in the cache for later
            // ones.
            if (!cache->m_EdgeIndexVbos[i].HoldsBuffer())
            {
                const auto range = cache->BlockRange(i, T);
                // No range means that the block covers the whole mesh, so all T triangles are
                // taken.
                const unsigned n = range ? range->second - range->first : T;
                std::vector<unsigned> indexes;
                indexes.reserve(6 * std::size_t(n));
                for (unsigned j = 0; j < n; ++j)
                    for (unsigned k = 0; k < 3; ++k)
                    {
                        indexes.push_back(3 * j + k);
                        indexes.push_back(3 * j + (k + 1) % 3);
                    }
                cache->m_EdgeIndexVbos[i] = VboUtils::CreateIndexVbo(vbo, indexes);
            }
            if (i > 0 && !m_pPickOperation->PickShape(nullptr, VyvPickOperation::PRIMITIVE_LINE, corners, this,
                                                      3 * cache->BlockEnd(i - 1, T)))
                break;
            if (hasBlock(i))
                DrawBlockBuffer(*m_pRC, GL_LINES, cache->m_BlockVbos[i], cache->m_EdgeIndexVbos[i]);
        }
    }
    else
    {
        if (glSelect && f->m_bFacetFace)
        {
            DrawNamedTriangles(*m_pRC, primitive);
            return;
        }
        // Without the face flag no triangles are counted separately, matching the count PickFacets
        // gave for block 0. Start ids here are triangle numbers, hence no factor of 3 in the call
        // below.
        const unsigned count = f->m_bFacetFace ? T : 0u;
        for (std::size_t i = 0; i < blocks; ++i)
        {
            if (i > 0 && !m_pPickOperation->PickShape(nullptr, VyvPickOperation::PRIMITIVE_TRIANGLE, count, this,
                                                      cache->BlockEnd(i - 1, T)))
                break;
            if (hasBlock(i))
                DrawBlockBuffer(*m_pRC, GL_TRIANGLES, cache->m_BlockVbos[i], VboUtils::Range());
        }
    }
}

// Ordinary drawing: shaded by the shape's colour or the primitive's colours,
// then facet edges and normal lines when they are shown.
void VyvModelDrawer::DrawShadedMesh(VymShadingShape* shape, const MeshPass& pass)
{
    const auto& [primitive, cache, blocks, T, vbo, colorMaterialWasOn, screening] = pass;
    GLint envMode = GL_MODULATE;
    const bool byShapeColor = m_pStatus->m_bDrawMeshByShapeColor;
    if (byShapeColor)
    {
        const ON_Color& color = shape->GetColor();
        const float c[4] = {float(color.FractionRed()), float(color.FractionGreen()), float(color.FractionBlue()),
                            float(color.FractionAlpha())};
        // The present mode is read so that it can be put back after the blocks are drawn.
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        // GL_BLEND weighs the incoming colour against the environment colour by the texel, so both
        // are given the shape's colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
        glColor4fv(c);
        m_pRC->DisableLighting();
    }
    // Colour material lets the primitive's own colours act while lighting is on, so it follows
    // whether there are colour indexes.
    if (primitive->GetColorIndexArray())
        m_pRC->EnableColorMaterial();
    else
        m_pRC->DisableColorMaterial();
    // Lighting without normals would shade everything by whatever normal GL happens to hold, so it
    // is on just for primitives that have normal indexes.
    if (primitive->GetNormalIndexArray())
        m_pRC->EnableLighting();
    else
        m_pRC->DisableLighting();

    // The binding comes first because the shader hooks need to know whether a texture is in use;
    // the closing hook is given the same answer.
    const bool textured = OnBindTexture(shape);
    OnBeginShader(shape, textured);
    if (!DrawScreened(*cache, 0, T))
        pass.DrawBlocks(m_pRC);
    OnEndShader(shape, textured);
    if (byShapeColor)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    if (colorMaterialWasOn)
        m_pRC->EnableColorMaterial();
    else
        m_pRC->DisableColorMaterial();

    // The same blocks are drawn a second time as white outlines. Lighting is turned off for it,
    // since lit lines would not take the colour set here.
    if (m_pStatus->m_bShowFacetEdges && !screening)
    {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        m_pRC->DisableLighting();
        pass.DrawBlocks(m_pRC);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // Both arrays are tested because BuildMeshNormalLines dereferences them.
    if (m_pStatus->m_bShowNormalVectors && !screening && primitive->GetNormalArray() &&
        primitive->GetNormalIndexArray())
    {
        // The length is settled before the lines are built from it.
        cache->RefreshNormalLength(*this);
        std::vector<ON_Line> lines;
        std::vector<ON_Color> colors;
        // The lines are computed when the cache asks for them. Otherwise both vectors stay empty
        // and the normal buffers kept in the cache supply the drawing.
        if (cache->NeedNormalLines(blocks) &&
            !BuildMeshNormalLines(*primitive, cache->m_dNormalLength, lines, colors))
            return;
        // Through the context's switch, so that its cached state stays true.
        m_pRC->DisableLighting();
        for (std::size_t m = 0; m < blocks; ++m)
        {
            VyvRenderingContext::ElementRange range = cache->BlockRange(m, T);
            if (range)
                range = std::make_pair(3 * range->first, 3 * range->second);
            m_pRC->DrawLineSet(lines, colors, cache->m_NormalVbos[m], range);
        }
        // This branch requires normal indexes, for which lighting was switched on above, so it is
        // switched back on here.
        m_pRC->EnableLighting();
    }
}

} // namespace Vy

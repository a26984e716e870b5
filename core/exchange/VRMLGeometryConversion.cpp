#include "core/exchange/VRMLGeometryConversion.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>
#include <variant>

#include "core/exchange/ExchangePaths.h"
#include "core/exchange/VRMLImporter.h"
#include "core/base/StringUtil.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Material.h"

namespace Vy {
namespace VRMLImporterNS {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
constexpr size_t kUnmapped = std::numeric_limits<size_t>::max();

// Calls face(first, count) for every polygon of a VRML index list of three
// or more corners: a run of non-negative values ended by a negative value or
// the end of the list.
template <class Face>
void ForEachFace(const std::vector<int>& indices, Face face)
{
    const size_t n = indices.size();
    for (size_t s = 0; s < n;)
    {
        if (indices[s] < 0)
        {
            ++s;
            continue;
        }
        size_t end = s;
        while (end < n && indices[end] >= 0)
            ++end;
        if (end - s >= 3)
            face(s, end - s);
        s = end;
    }
}

// Runs a read of node fields; false when a field is missing from the node
// type or holds a value of another kind.
template <class Read>
bool TryRead(Read read)
{
    try
    {
        read();
        return true;
    }
    catch (const unknown_node_field&)
    {
        return false;
    }
    catch (const boost::bad_any_cast&)
    {
        return false;
    }
}

// 0..1, NaN as 0.
double ClampFraction(double value)
{
    return value > 0.0 ? std::min(value, 1.0) : 0.0;
}

int FractionToInt(double value)
{
    return static_cast<int>(ClampFraction(value) * 255.0);
}

ON_3dVector ToVector(const SFVec3f& v)
{
    return ON_3dVector(v.x, v.y, v.z);
}

ON_Color ToColor(const SFColor& c)
{
    ON_Color color;
    color.SetFractionalRGBA(c.r, c.g, c.b, 1.0);
    return color;
}

ON_2dPoint ToUV(const SFVec2f& v)
{
    return ON_2dPoint(v.x, v.y);
}

// Numbers source entries in order of first use.
template <class Source, class Target, class Convert>
class Remapper
{
public:
    Remapper(const std::vector<Source>& source, std::vector<Target>& target, Convert convert)
        : m_source(source), m_target(target), m_slot(source.size(), kUnmapped), m_convert(convert)
    {
    }
    // The number of source entry `index`, which must exist.
    size_t Map(size_t index)
    {
        size_t& slot = m_slot[index];
        if (slot == kUnmapped)
        {
            slot = m_target.size();
            m_target.push_back(m_convert(m_source[index]));
        }
        return slot;
    }

private:
    const std::vector<Source>& m_source;
    std::vector<Target>& m_target;
    std::vector<size_t> m_slot;
    Convert m_convert;
};

// Whether a binding of `bound` entries over `triangleCount` triangles, every
// index below `sourceCount`, leaves no triangle without a usable entry: it
// binds no more triangles than there are, and when it binds fewer the rest
// default to entry 0, which must then exist.
bool IsUsableBinding(size_t bound, size_t triangleCount, bool indicesValid)
{
    if (!indicesValid || bound > triangleCount)
        return false;
    return bound == triangleCount || bound > 0;
}

// Per-corner binding: triangles of source indices, one per triangle of the
// mesh (missing ones keep (0, 0, 0)). False (outputs untouched) when the
// binding is not usable.
template <class Source, class Target, class Convert>
bool BindPerCorner(const std::vector<TriangleIndex>& sourceTriangles, size_t triangleCount,
                   const std::vector<Source>& source, std::vector<Target>& values,
                   std::vector<TriangleIndex>& indices, Convert convert)
{
    bool valid = true;
    for (const TriangleIndex& t : sourceTriangles)
        for (size_t j = 0; j < 3; ++j)
            valid = valid && t[j] < source.size();
    if (!IsUsableBinding(sourceTriangles.size(), triangleCount, valid))
        return false;
    std::vector<Target> newValues;
    std::vector<TriangleIndex> newIndices(triangleCount);
    Remapper remap(source, newValues, convert);
    for (size_t i = 0; i < sourceTriangles.size(); ++i)
        for (size_t j = 0; j < 3; ++j)
            newIndices[i][j] = remap.Map(sourceTriangles[i][j]);
    values = std::move(newValues);
    indices = std::move(newIndices);
    return true;
}

// Per-triangle binding: one source index per triangle.
template <class Source, class Target, class Convert>
bool BindPerTriangle(const std::vector<int>& list, size_t triangleCount, const std::vector<Source>& source,
                     std::vector<Target>& values, std::vector<size_t>& indices, Convert convert)
{
    bool valid = true;
    for (const int index : list)
        valid = valid && index >= 0 && static_cast<size_t>(index) < source.size();
    if (!IsUsableBinding(list.size(), triangleCount, valid))
        return false;
    std::vector<Target> newValues;
    std::vector<size_t> newIndices(triangleCount, 0);
    Remapper remap(source, newValues, convert);
    for (size_t i = 0; i < list.size(); ++i)
        newIndices[i] = remap.Map(static_cast<size_t>(list[i]));
    values = std::move(newValues);
    indices = std::move(newIndices);
    return true;
}

// Binds normals or colours per vertex or per triangle into a new value array
// and index array; false when the binding is not usable.
template <class Source, class Target, class Convert>
bool BindValues(bool perVertex, const std::vector<int>& indexList, const std::vector<TriangleIndex>& triangles,
                const FaceCuts* cuts, const std::vector<size_t>& faceTriangles, const std::vector<Source>& source,
                std::shared_ptr<std::vector<Target>>& values, std::shared_ptr<VyaMeshPrimitive::IndexArray>& indices,
                Convert convert)
{
    auto newValues = std::make_shared<std::vector<Target>>();
    if (perVertex)
    {
        std::vector<TriangleIndex> sourceTriangles;
        if (indexList.empty())
            sourceTriangles = triangles;
        else
            TriangulateIndices(indexList, sourceTriangles, cuts);
        std::vector<TriangleIndex> corners;
        if (!BindPerCorner(sourceTriangles, triangles.size(), source, *newValues, corners, convert))
            return false;
        indices = std::make_shared<VyaMeshPrimitive::IndexArray>(std::move(corners));
    }
    else
    {
        // One value per face (the face's index, or its place without an
        // index list), held by every triangle the face is cut into. A list
        // of more entries than faces binds nothing.
        if (indexList.size() > faceTriangles.size())
            return false;
        std::vector<int> list;
        list.reserve(triangles.size());
        const size_t faces = indexList.empty() ? faceTriangles.size() : indexList.size();
        for (size_t f = 0; f < faces; ++f)
        {
            const int value = indexList.empty() ? static_cast<int>(std::min<size_t>(f, std::numeric_limits<int>::max()))
                                                : indexList[f];
            list.insert(list.end(), faceTriangles[f], value);
        }
        std::vector<size_t> perTriangle;
        if (!BindPerTriangle(list, triangles.size(), source, *newValues, perTriangle, convert))
            return false;
        indices = std::make_shared<VyaMeshPrimitive::IndexArray>(std::move(perTriangle));
    }
    values = std::move(newValues);
    return true;
}

} // namespace

bool TriangulateIndices(const std::vector<int>& indices, std::vector<TriangleIndex>& triangles, const FaceCuts* cuts)
{
    triangles.reserve(triangles.size() + indices.size() / 4);
    size_t face = 0, cut = 0;
    ForEachFace(indices, [&](size_t first, size_t m) {
        const auto corner = [&](size_t position) { return static_cast<size_t>(indices[first + position]); };
        // The cut of coordIndex's face in the same place, when this face has
        // as many corners; else the fan.
        const bool known = cuts && face < cuts->corners.size();
        const bool cutHere = known && cuts->corners[face] == m;
        if (cutHere)
            for (size_t k = 0; k < cuts->counts[face]; ++k)
            {
                const FaceTriangle& t = cuts->triangles[cut + k];
                triangles.emplace_back(corner(t[0]), corner(t[1]), corner(t[2]));
            }
        else
            for (size_t k = 0; k + 2 < m; ++k)
                triangles.emplace_back(corner(k + 1), corner(k + 2), corner(0));
        cut += known ? cuts->counts[face] : 0;
        ++face;
    });
    return true;
}

namespace {

// The cuts of the faces of coordIndex: over its own corners where a face of
// four or more corners is not convex, else the fan (c1, c2, c0) ...
FaceCuts CutFaces(const std::vector<int>& coordIndex, const std::vector<SFVec3f>& points)
{
    FaceCuts cuts;
    std::vector<ON_3dPoint> corners;
    std::vector<FaceTriangle> made;
    ForEachFace(coordIndex, [&](size_t first, size_t m) {
        cuts.corners.push_back(m);
        corners.clear();
        for (size_t i = first; i < first + m; ++i)
        {
            const size_t point = static_cast<size_t>(coordIndex[i]);
            if (point >= points.size())
                break;   // the face is dropped; its triangles only hold places
            corners.emplace_back(points[point].x, points[point].y, points[point].z);
        }
        made.clear();
        // A convex face and one whose corners span no plane keep the fan. A
        // face with a repeated corner gets fewer triangles; per-face values
        // follow the count (FaceTriangleCounts).
        if (m == 3 || corners.size() != m || IsConvexFace(corners) || !TriangulateFaceCorners(corners, made) ||
            made.empty())
        {
            made.clear();
            for (size_t k = 1; k + 1 < m; ++k)
                made.push_back({k, k + 1, 0});
        }
        cuts.counts.push_back(made.size());
        cuts.triangles.insert(cuts.triangles.end(), made.begin(), made.end());
    });
    return cuts;
}

// The triangles of each face of coordIndex (every run of corners, also one
// of fewer than three, which makes none), in order: what a value given per
// face is bound over.
std::vector<size_t> FaceTriangleCounts(const std::vector<int>& coordIndex, const FaceCuts* cuts)
{
    std::vector<size_t> counts;
    size_t run = 0, cut = 0;
    for (size_t i = 0; i <= coordIndex.size(); ++i)
    {
        if (i < coordIndex.size() && coordIndex[i] >= 0)
        {
            ++run;
            continue;
        }
        if (run == 0)
            continue;
        size_t count = run >= 3 ? run - 2 : 0;
        if (run >= 3 && cuts && cut < cuts->corners.size())
            count = cuts->counts[cut++];
        counts.push_back(count);
        run = 0;
    }
    return counts;
}

// The triangles of a face set and which of them are dropped: what the
// normal, colour and texture bindings are made over.
struct TriangleBinding {
    const std::vector<TriangleIndex>& triangles;
    const std::vector<bool>& dropped;
    const FaceCuts* cuts;   // null: fans
    const std::vector<size_t>& faceTriangles;   // FaceTriangleCounts
};

// Each run of corners ended by a negative index is a face of (run length - 2)
// fan triangles, in order. Marks the triangles of every face that names a
// point at or above pointCount; `faces` counts those faces.
std::vector<bool> MarkTrianglesOfBadFaces(const std::vector<int>& coordIndex, size_t pointCount, size_t triangleCount,
                                          const std::vector<size_t>& faceTriangles, size_t& faces)
{
    std::vector<bool> dropped(triangleCount, false);
    size_t triangle = 0, run = 0, face = 0;
    faces = 0;
    bool bad = false;
    for (const int index : coordIndex)
    {
        if (index >= 0)
        {
            ++run;
            bad = bad || static_cast<size_t>(index) >= pointCount;
            continue;
        }
        if (run == 0)
            continue;
        const size_t count = face < faceTriangles.size() ? faceTriangles[face] : 0;
        ++face;
        for (size_t k = 0; k < count && triangle < dropped.size(); ++k)
            dropped[triangle++] = bad;
        faces += bad && count > 0 ? 1 : 0;
        run = 0;
        bad = false;
    }
    return dropped;
}

// The points of the kept triangles as vertices in order of first use, and
// the triangles over them; false when a kept triangle names a missing point
// (a face of consistent lists never does).
bool MapVerticesInOrderOfUse(const std::vector<SFVec3f>& points, const std::vector<TriangleIndex>& triangles,
                             const std::vector<bool>& dropped, VyaMeshPrimitive::VertexArray& vertices,
                             VyaMeshPrimitive::TriangleIndexArray& vertexIndices)
{
    vertexIndices.reserve(triangles.size());
    std::vector<size_t> slot(points.size(), kUnmapped);
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        if (dropped[i])
            continue;
        TriangleIndex mapped;
        for (size_t j = 0; j < 3; ++j)
        {
            const size_t p = triangles[i][j];
            if (p >= points.size())
                return false;
            if (slot[p] == kUnmapped)
            {
                slot[p] = vertices.size();
                vertices.emplace_back(points[p].x, points[p].y, points[p].z);
            }
            mapped[j] = slot[p];
        }
        vertexIndices.push_back(mapped);
    }
    return true;
}

// A per-triangle list without the entries of dropped triangles; a list of
// another length is left as it is.
template <class List>
void KeepKept(const std::vector<bool>& dropped, List& perTriangle)
{
    if (perTriangle.size() != dropped.size())
        return;
    size_t out = 0;
    for (size_t i = 0; i < perTriangle.size(); ++i)
        if (!dropped[i])
            perTriangle[out++] = perTriangle[i];
    perTriangle.resize(out);
}

void KeepKeptIndices(const std::vector<bool>& dropped, std::shared_ptr<VyaMeshPrimitive::IndexArray>& indices)
{
    if (indices)
        std::visit([&dropped](auto& perTriangle) { KeepKept(dropped, perTriangle); }, *indices);
}

bool BindNormals(const VRMLImporter* importer, const NodePtr& normal, bool normalPerVertex,
                 const std::vector<int>& normalIndex, double creaseAngle, const TriangleBinding& binding, VyaMesh& mesh,
                 bool& normalsMade);
bool BindColors(const VRMLImporter* importer, const NodePtr& color, bool colorPerVertex,
                const std::vector<int>& colorIndex, const TriangleBinding& binding, VyaMesh& mesh);
bool BindTextureCoordinates(const VRMLImporter* importer, const NodePtr& texCoord,
                            const std::vector<int>& texCoordIndex, const TriangleBinding& binding, VyaMesh& mesh);

} // namespace

boost::intrusive_ptr<VymMesh> ConvertIndexedFaceSet(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                    NodePtr node)
{
    NodePtr coord, normal, color, texCoord;
    bool colorPerVertex = true, normalPerVertex = true, ccw = true, convex = true, solid = true;
    double creaseAngle = 0.0;
    std::vector<int> coordIndex, normalIndex, colorIndex, texCoordIndex;
    if (!TryRead([&] {
            importer->GetFieldValue(node, L"coord", coord);
            importer->GetFieldValue(node, L"normal", normal);
            importer->GetFieldValue(node, L"color", color);
            importer->GetFieldValue(node, L"texCoord", texCoord);
            importer->GetFieldValue(node, L"colorPerVertex", colorPerVertex);
            importer->GetFieldValue(node, L"normalPerVertex", normalPerVertex);
            importer->GetFieldValue(node, L"ccw", ccw);
            importer->GetFieldValue(node, L"convex", convex);
            importer->GetFieldValue(node, L"solid", solid);
            importer->GetFieldValue(node, L"creaseAngle", creaseAngle);
            importer->GetFieldValue(node, L"coordIndex", coordIndex);
            importer->GetFieldValue(node, L"normalIndex", normalIndex);
            importer->GetFieldValue(node, L"colorIndex", colorIndex);
            importer->GetFieldValue(node, L"texCoordIndex", texCoordIndex);
        }))
        return nullptr;

    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetCreaseAngle(creaseAngle);

    std::vector<SFVec3f> points;
    if (!coord || !TryRead([&] { importer->GetFieldValue(coord, L"point", points); }))
        return nullptr;

    if (coordIndex.empty() || coordIndex.back() != -1)
        coordIndex.push_back(-1);
    // Convex faces are fanned; a face that is not convex is cut over its own
    // corners, whatever the convex field says: files of other programs leave
    // VRML's default (TRUE) over concave faces, whose fan would overlap
    // itself. The normal, colour and texture index lists follow the same
    // cut.
    (void)convex;
    const FaceCuts cuts = CutFaces(coordIndex, points);
    const FaceCuts* const faceCuts = &cuts;
    std::vector<TriangleIndex> triangles;
    TriangulateIndices(coordIndex, triangles, faceCuts);
    const std::vector<size_t> faceTriangles = FaceTriangleCounts(coordIndex, faceCuts);

    // Vertices in order of first use. A face that names a point that does
    // not exist is dropped (all its triangles) and counted for the import's
    // warning; the rest of the set stays. The normal, colour and texture
    // bindings are made over all triangles, as their index lists count them,
    // and then lose the dropped triangles too.
    size_t faces = 0;
    const std::vector<bool> dropped = MarkTrianglesOfBadFaces(coordIndex, points.size(), triangles.size(), faceTriangles, faces);
    if (faces > 0)
        importer->AddDroppedFaces(faces);
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto vertexIndices = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    if (!MapVerticesInOrderOfUse(points, triangles, dropped, *vertices, *vertexIndices))
        return nullptr;
    if (vertexIndices->empty() && !triangles.empty())
        return nullptr;   // every face dropped: no mesh, as before
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(vertexIndices);

    const TriangleBinding binding{triangles, dropped, faceCuts, faceTriangles};
    bool normalsMade = false;
    if (!BindNormals(importer, normal, normalPerVertex, normalIndex, creaseAngle, binding, *mesh, normalsMade) ||
        !BindColors(importer, color, colorPerVertex, colorIndex, binding, *mesh) ||
        !BindTextureCoordinates(importer, texCoord, texCoordIndex, binding, *mesh))
        return nullptr;
    // ccw FALSE: the faces run clockwise seen from their front, so each
    // triangle is turned, its normals, colours and texture coordinates with
    // its corners. Normals the file gives point to the front already; those
    // made from the clockwise corners are turned too.
    if (!ccw)
        mesh->ReverseFaces(normalsMade);

    boost::intrusive_ptr<VymMesh> shape = model->Create<VymMesh>();
    shape->SetPrimitive(mesh);
    return shape;
}

namespace {

// The normals of the node bound to the triangles, or, without a usable
// binding, normals made per vertex (with a crease angle) or per triangle
// (normalsMade); false when the normal node cannot be read.
bool BindNormals(const VRMLImporter* importer, const NodePtr& normal, bool normalPerVertex,
                 const std::vector<int>& normalIndex, double creaseAngle, const TriangleBinding& binding, VyaMesh& mesh,
                 bool& normalsMade)
{
    const auto& [triangles, dropped, cuts, faceTriangles] = binding;
    bool normalsBound = false;
    if (normal)
    {
        std::vector<SFVec3f> vectors;
        if (!TryRead([&] { importer->GetFieldValue(normal, L"vector", vectors); }))
            return false;
        std::shared_ptr<VyaMeshPrimitive::NormalArray> normals;
        std::shared_ptr<VyaMeshPrimitive::IndexArray> normalIndices;
        if (BindValues(normalPerVertex, normalIndex, triangles, cuts, faceTriangles, vectors, normals, normalIndices, ToVector))
        {
            KeepKeptIndices(dropped, normalIndices);
            mesh.SetNormalArray(normals);
            mesh.SetNormalIndexArray(normalIndices);
            normalsBound = true;
        }
    }
    normalsMade = !normalsBound;
    if (!normalsBound)
    {
        if (normalPerVertex && creaseAngle != 0.0)
            mesh.CreateNormalPerVertex();
        else
            mesh.CreateNormalPerTriangle();
    }
    return true;
}

// The colours of the node bound to the triangles, when the binding is
// usable; false when the colour node cannot be read.
bool BindColors(const VRMLImporter* importer, const NodePtr& color, bool colorPerVertex,
                const std::vector<int>& colorIndex, const TriangleBinding& binding, VyaMesh& mesh)
{
    const auto& [triangles, dropped, cuts, faceTriangles] = binding;
    if (color)
    {
        std::vector<SFColor> colors;
        if (!TryRead([&] { importer->GetFieldValue(color, L"color", colors); }))
            return false;
        std::shared_ptr<VyaMeshPrimitive::ColorArray> values;
        std::shared_ptr<VyaMeshPrimitive::IndexArray> indices;
        if (BindValues(colorPerVertex, colorIndex, triangles, cuts, faceTriangles, colors, values, indices, ToColor))
        {
            KeepKeptIndices(dropped, indices);
            mesh.SetColorArray(values);
            mesh.SetColorIndexArray(indices);
        }
    }
    return true;
}

// The texture coordinates of the node per corner, through their own index
// list or the point indices, when the binding is usable; false when the
// coordinate node cannot be read.
bool BindTextureCoordinates(const VRMLImporter* importer, const NodePtr& texCoord,
                            const std::vector<int>& texCoordIndex, const TriangleBinding& binding, VyaMesh& mesh)
{
    [[maybe_unused]] const auto& [triangles, dropped, cuts, faceTriangles] = binding;
    if (texCoord)
    {
        std::vector<SFVec2f> uvs;
        if (!TryRead([&] { importer->GetFieldValue(texCoord, L"point", uvs); }))
            return false;
        std::vector<TriangleIndex> sourceTriangles;
        if (texCoordIndex.empty())
            sourceTriangles = triangles;
        else
            TriangulateIndices(texCoordIndex, sourceTriangles, cuts);
        auto values = std::make_shared<VyaMeshPrimitive::UVArray>();
        auto indices = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
        if (BindPerCorner(sourceTriangles, triangles.size(), uvs, *values, *indices, ToUV))
        {
            KeepKept(dropped, *indices);
            mesh.SetTextureUVArray(values);
            mesh.SetTextureUVIndexArray(indices);
        }
    }
    return true;
}

} // namespace

bool ConvertIndexedLineSet(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model, NodePtr node,
                           std::vector<boost::intrusive_ptr<VymShape>>& polylines)
{
    NodePtr coord, color;
    bool colorPerVertex = true;
    std::vector<int> coordIndex, colorIndex;
    std::vector<SFVec3f> points;
    if (!TryRead([&] {
            importer->GetFieldValue(node, L"coord", coord);
            importer->GetFieldValue(node, L"color", color);
            importer->GetFieldValue(node, L"colorPerVertex", colorPerVertex);
            importer->GetFieldValue(node, L"coordIndex", coordIndex);
            importer->GetFieldValue(node, L"colorIndex", colorIndex);
        }))
        return false;
    if (!coord || !TryRead([&] { importer->GetFieldValue(coord, L"point", points); }))
        return false;

    const size_t before = polylines.size();
    std::vector<ON_3dPoint> line;
    // A -1 ends a polyline, and so does the end of the list: the final -1
    // is optional.
    const auto endLine = [&] {
        if (line.size() >= 2)
        {
            boost::intrusive_ptr<VymPolyline> polyline = model->Create<VymPolyline>();
            polyline->SetPoints(line);
            polylines.push_back(polyline);
        }
        line.clear();
    };
    for (const int v : coordIndex)
    {
        if (v == -1)
            endLine();
        else if (v >= 0 && static_cast<size_t>(v) < points.size())
        {
            const SFVec3f& p = points[static_cast<size_t>(v)];
            line.emplace_back(p.x, p.y, p.z);
        }
    }
    endLine();
    return polylines.size() > before;
}

boost::intrusive_ptr<VymPointSet> ConvertPointSet(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                  NodePtr node)
{
    NodePtr coord, color;
    std::vector<SFVec3f> points;
    std::vector<SFColor> colors;
    if (!TryRead([&] {
            importer->GetFieldValue(node, L"coord", coord);
            importer->GetFieldValue(node, L"color", color);
            if (coord)
                importer->GetFieldValue(coord, L"point", points);
            if (color)
                importer->GetFieldValue(color, L"color", colors);
        }))
        return nullptr;
    if (!coord)
        return nullptr;

    std::vector<ON_3fPoint> fpoints;
    fpoints.reserve(points.size());
    for (const SFVec3f& p : points)
        fpoints.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    std::vector<ON_Color> fcolors;
    if (colors.size() == points.size())
    {
        fcolors.reserve(colors.size());
        for (const SFColor& c : colors)
            fcolors.push_back(ToColor(c));
    }
    boost::intrusive_ptr<VymPointSet> pointSet = model->Create<VymPointSet>();
    pointSet->SetPoints(fpoints);
    pointSet->SetColors(fcolors);
    return pointSet;
}

boost::intrusive_ptr<VymMaterial> ConvertMaterial(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                  NodePtr appearance)
{
    NodePtr materialNode;
    if (!TryRead([&] { importer->GetFieldValue(appearance, L"material", materialNode); }) || !materialNode)
        return nullptr;
    SFColor diffuse, emissive, specular;
    double shininess = 0.0, transparency = 0.0, ambientIntensity = 0.0;
    if (!TryRead([&] {
            importer->GetFieldValue(materialNode, L"diffuseColor", diffuse);
            importer->GetFieldValue(materialNode, L"emissiveColor", emissive);
            importer->GetFieldValue(materialNode, L"specularColor", specular);
            importer->GetFieldValue(materialNode, L"shininess", shininess);
            importer->GetFieldValue(materialNode, L"transparency", transparency);
            importer->GetFieldValue(materialNode, L"ambientIntensity", ambientIntensity);
        }))
        return nullptr;

    boost::intrusive_ptr<VymMaterial> material = model->Create<VymMaterial>();
    const std::shared_ptr<ON_Material> front = material->GetModifiablePrimitive(0);
    transparency = ClampFraction(transparency);
    ambientIntensity = ClampFraction(ambientIntensity);
    shininess = ClampFraction(shininess);
    const int alpha = static_cast<int>((1.0 - transparency) * 255.0);
    const auto colorOf = [alpha](const SFColor& c) {
        return ON_Color(FractionToInt(c.r), FractionToInt(c.g), FractionToInt(c.b), alpha);
    };
    const ON_Color diffuseColor = colorOf(diffuse);
    front->SetDiffuse(diffuseColor);
    front->m_ambient = ON_Color(static_cast<int>(diffuseColor.Red() * ambientIntensity),
                                static_cast<int>(diffuseColor.Green() * ambientIntensity),
                                static_cast<int>(diffuseColor.Blue() * ambientIntensity), diffuseColor.Alpha());
    front->m_emission = colorOf(emissive);
    front->m_specular = colorOf(specular);
    front->SetTransparency(transparency);
    if (ON_Material::MaxShine() != 0.0)
        front->SetShine(ShineOfGloss(shininess));
    return material;
}

namespace {

// The scheme of a url, lower case ("http", "file" ...): a letter, then
// letters, digits, '+', '-' or '.', before "://"; empty for a path (a drive
// letter is one letter before ":" alone).
std::wstring UrlScheme(const std::wstring& url)
{
    const size_t end = url.find(L"://");
    if (end == std::wstring::npos || end < 2 || !std::iswalpha(url[0]))
        return std::wstring();
    std::wstring scheme;
    for (size_t i = 0; i < end; ++i)
    {
        const wchar_t c = url[i];
        if (!std::iswalnum(c) && c != L'+' && c != L'-' && c != L'.')
            return std::wstring();
        scheme.push_back(static_cast<wchar_t>(std::towlower(c)));
    }
    return scheme;
}

} // namespace

boost::intrusive_ptr<VymTexture> ConvertTexture(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                NodePtr appearance)
{
    NodePtr texture;
    if (!TryRead([&] { importer->GetFieldValue(appearance, L"texture", texture); }) || !texture)
        return nullptr;
    std::vector<std::wstring> urls;
    if (!TryRead([&] { importer->GetFieldValue(texture, L"url", urls); }) || urls.empty())
        return nullptr;

    std::wstring url = urls.front();
    const size_t first = url.find_first_not_of(L'"');
    if (first == std::wstring::npos)
        url.clear();
    else
        url = url.substr(first, url.find_last_not_of(L'"') - first + 1);
    for (size_t at = url.find(L"\\\\"); at != std::wstring::npos; at = url.find(L"\\\\", at + 1))
        url.replace(at, 2, L"\\");

    // A url naming its scheme is no path beside the file: a file url names
    // its file's path, any other (a web address) stays as written.
    std::wstring path = url;
    const std::wstring scheme = UrlScheme(url);
    if (scheme == L"file")
    {
        path = url.substr(scheme.size() + 3);
        const bool drive = path.size() >= 3 && path[0] == L'/' && path[2] == L':' && std::iswalpha(path[1]);
        if (drive)
            path.erase(0, 1);
    }
    else if (scheme.empty())
    {
        const std::wstring vrmlPath = CreateUnicodeString(importer->GetFilePath());
        path = IsRelativeScenePath(url) ? CombineWithFileFolder(vrmlPath, url) : url;
    }
    boost::intrusive_ptr<VymFileTexture> result = model->Create<VymFileTexture>();
    result->SetTextureFilePath(path);
    return result;
}

bool ConvertShape(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model, NodePtr shape,
                  std::vector<boost::intrusive_ptr<VymObject>>& objects)
{
    const auto geometryField = shape->fields.find(L"geometry");
    if (geometryField == shape->fields.end())
        return false;
    const NodePtr* geometry = boost::any_cast<NodePtr>(&geometryField->second);
    if (!geometry || !*geometry)
        return false;

    // The Appearance node: null when absent or empty; false for another kind.
    NodePtr appearance;
    const auto readAppearance = [&]() {
        const auto field = shape->fields.find(L"appearance");
        if (field == shape->fields.end())
            return true;
        const NodePtr* node = boost::any_cast<NodePtr>(&field->second);
        if (!node)
            return false;
        appearance = *node;
        return true;
    };

    const std::wstring& type = (*geometry)->typeName;
    if (type == L"IndexedFaceSet")
    {
        boost::intrusive_ptr<VymMesh> mesh = ConvertIndexedFaceSet(importer, model, *geometry);
        if (!mesh)
            return false;
        objects.push_back(mesh);
        if (!readAppearance())
            return false;
        if (appearance)
        {
            mesh->SetMaterial(ConvertMaterial(importer, model, appearance));
            mesh->SetTexture(ConvertTexture(importer, model, appearance));
        }
        return true;
    }
    if (type == L"IndexedLineSet")
    {
        std::vector<boost::intrusive_ptr<VymShape>> polylines;
        if (!ConvertIndexedLineSet(importer, model, *geometry, polylines))
            return false;
        objects.insert(objects.end(), polylines.begin(), polylines.end());
        if (!readAppearance())
            return false;
        if (appearance)
        {
            if (boost::intrusive_ptr<VymMaterial> material = ConvertMaterial(importer, model, appearance))
            {
                const ON_Color emission = material->GetPrimitive(0)->m_emission;
                for (const auto& polyline : polylines)
                    polyline->SetColor(emission);
            }
        }
        return true;
    }
    if (type == L"PointSet")
    {
        boost::intrusive_ptr<VymPointSet> pointSet = ConvertPointSet(importer, model, *geometry);
        if (!pointSet)
            return false;
        objects.push_back(pointSet);
        return true;
    }
    importer->AddUnreadNode(type);
    return false;
}

} // namespace VRMLImporterNS
} // namespace Vy

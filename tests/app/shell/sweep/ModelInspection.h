// What the command sweep checks in a document after each run: every model's
// meshes are consistent (every index within the array it addresses, the
// index arrays of one mesh one entry per triangle), whether any value is
// NaN (instance transforms, mesh vertices and normals, points and their
// normals, B-rep face boxes, plane symbols, a volume's origin, axes and
// voxels), how many triangles of each mesh face against or across their
// normals, and a fingerprint of all the models' contents (instance tree,
// names, shapes with their names, colours and materials, and their data) to
// tell whether a run changed anything, and of each shape where the user sees
// it (its box, instance transforms applied). NaN stands for any value that is not finite:
// an infinity is as broken as a NaN.
#pragma once

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"
#include "core/model/VymSurface.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/opennurbs/ON_Surface.h"

#include <boost/any.hpp>
#include <boost/multi_array.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace SweepTest {

// Whether a value is no finite number (NaN or an infinity).
inline bool NotFinite(double value) { return !std::isfinite(value); }
template <class Point>
    requires std::is_class_v<Point>
bool NotFinite(const Point& p)
{
    return NotFinite(p.x) || NotFinite(p.y) || NotFinite(p.z);
}

// A mesh whose triangles close up (every side, by its corners' positions,
// met once in each direction) and its signed volume, positive when its
// triangles face out.
struct Closure
{
    bool closed = false;
    double volume = 0;
};

inline Closure CloseUp(const Vy::VyaMeshPrimitive& mesh)
{
    Closure closure;
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles || triangles->empty())
        return closure;
    // The vertices welded by position.
    std::map<std::array<double, 3>, size_t> welded;
    std::vector<size_t> at(vertices->size());
    for (size_t i = 0; i < vertices->size(); ++i) {
        const ON_3dPoint& p = (*vertices)[i];
        at[i] = welded.emplace(std::array<double, 3>{p.x, p.y, p.z}, welded.size()).first->second;
    }
    std::map<std::pair<size_t, size_t>, int> sides;
    // Volumes of tetrahedra from a corner of the mesh, not from the origin:
    // far from the origin the terms would swamp the sum.
    const ON_3dPoint reference = vertices->empty() ? ON_3dPoint(0, 0, 0) : vertices->front();
    for (const auto& t : *triangles) {
        if (t[0] >= at.size() || t[1] >= at.size() || t[2] >= at.size())
            return closure;
        for (int c = 0; c < 3; ++c)
            ++sides[{at[t[c]], at[t[(c + 1) % 3]]}];
        const ON_3dVector a = (*vertices)[t[0]] - reference, b = (*vertices)[t[1]] - reference,
                          c = (*vertices)[t[2]] - reference;
        closure.volume += ON_DotProduct(a, ON_CrossProduct(b, c)) / 6;
    }
    closure.closed = true;
    for (const auto& [side, count] : sides) {
        const auto back = sides.find({side.second, side.first});
        if (count != 1 || back == sides.end() || back->second != 1) {
            closure.closed = false;
            break;
        }
    }
    return closure;
}

struct Inspection
{
    // A fingerprint of each part: every shape by its path in the tree, and
    // each model's tree itself ("<model>/tree").
    std::map<std::string, uint64_t> parts;
    std::vector<std::string> faults; // broken index arrays, in words
    bool hasNaN = false;             // some coordinate or value is NaN
    size_t shapes = 0;
    // Of each mesh by its path: the triangles whose corners turn against or
    // across their normals (a mirror that kept the corners' order leaves
    // them against, a mesh laid flat with its old normals across).
    std::map<std::string, size_t> facingAgainst;
    // Each shape's box where it is shown (instance transforms applied; the
    // first instance of a body shown more than once), by its path.
    std::map<std::string, ON_BoundingBox> boxes;
    // Each mesh by its path, as it is now.
    std::map<std::string, boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> meshes;
    // What the models hold: triangles of meshes as shown (a body under two
    // instances twice) and each once, B-rep faces, points.
    size_t trianglesShown = 0;
    size_t trianglesOnce = 0;
    size_t meshTriangles = 0; // of the meshes in the tree (tessellations left out), each once
    bool hasBrep = false;
    bool hasPoints = false;
};

// Whether a part is a tessellation of a B-rep body that a command made and
// keeps beside the body (a proxy mesh): derived data, no change of the
// user's model.
inline bool IsTessellation(const std::string& path) { return path.find("/proxy") != std::string::npos; }

// The meshes the run kept (by their path) that have more triangles facing
// against or across their normals than before, in words (tessellations kept beside
// B-rep bodies left out). A mesh a command made anew is not compared.
inline std::vector<std::string> TurnedAgainstNormals(const Inspection& before, const Inspection& after)
{
    std::vector<std::string> faults;
    for (const auto& [path, count] : after.facingAgainst) {
        const auto was = before.facingAgainst.find(path);
        if (was != before.facingAgainst.end() && count > was->second && !IsTessellation(path))
            faults.push_back(path + ": " + std::to_string(count) + " triangles face against or across their normals (" +
                             std::to_string(was->second) + " before)");
    }
    return faults;
}

// The faults of the meshes a run made or changed (tessellations kept beside
// B-rep bodies left out), in words: one with triangles but no normals (the
// view lights a mesh by its normals) that is new or had normals before, and
// a closed one that faces in (a signed volume below zero by more than
// rounding; two shells of opposite sides, as an extrusion of a closed mesh
// makes, sum to nothing) and did not before.
inline std::vector<std::string> NewMeshFaults(const Inspection& before, const Inspection& after)
{
    const auto hasNormals = [](const Vy::VyaMeshPrimitive& mesh) {
        const auto normals = mesh.GetNormalArray();
        return normals && !normals->empty() && mesh.GetNormalIndexArray();
    };
    std::vector<std::string> faults;
    for (const auto& [path, mesh] : after.meshes) {
        if (IsTessellation(path) || !mesh->GetVertexIndexArray() || mesh->GetVertexIndexArray()->empty())
            continue;
        const auto was = before.parts.find(path);
        const auto now = after.parts.find(path);
        if (was != before.parts.end() && now != after.parts.end() && was->second == now->second)
            continue;
        const auto earlier = before.meshes.find(path);
        if (!hasNormals(*mesh) && (earlier == before.meshes.end() || hasNormals(*earlier->second)))
            faults.push_back(path + ": a mesh of the run has no normals");
        const Closure closure = CloseUp(*mesh);
        if (!closure.closed)
            continue;
        ON_BoundingBox box;
        mesh->CalcBoundingBox(box);
        const double size = box.IsValid() ? box.Diagonal().Length() : 0;
        const double rounding = 1e-6 * size * size * size;
        const bool wasInward = earlier != before.meshes.end() && CloseUp(*earlier->second).volume < -rounding;
        if (closure.volume < -rounding && !wasInward)
            faults.push_back(path + ": a closed mesh of the run faces in (signed volume " +
                             std::to_string(closure.volume) + ")");
    }
    return faults;
}

// The parts that differ between two inspections (at most `most`), the
// tessellations kept beside B-rep bodies left out.
inline std::vector<std::string> ChangedParts(const Inspection& before, const Inspection& after, size_t most = 4)
{
    std::vector<std::string> changed;
    for (const auto& [path, hash] : after.parts) {
        if (IsTessellation(path))
            continue;
        const auto was = before.parts.find(path);
        if (was == before.parts.end())
            changed.push_back(path + " (new)");
        else if (was->second != hash)
            changed.push_back(path);
    }
    for (const auto& [path, hash] : before.parts)
        if (!IsTessellation(path) && !after.parts.count(path))
            changed.push_back(path + " (gone)");
    if (changed.size() > most)
        changed.resize(most);
    return changed;
}

class ModelInspector
{
public:
    // Adds a model (the document's three in turn) to the inspection.
    void Inspect(const Vy::VymModel& model, const std::string& name)
    {
        m_name = name;
        m_current = &m_result.parts[name + "/tree"];
        if (const auto root = model.GetRootInstance())
            Instance(*root, name + "/root");
        else
            Add(std::string("no root"));
        // Commands add their results to the work body: every model keeps one
        // in its tree.
        const Vy::VymBody* work = model.GetWorkBody();
        if (!work)
            Fault(name, "no work body");
        else if (!m_bodies.count(work))
            Fault(name, "the work body is not in the model's tree");
    }
    const Inspection& Result() const { return m_result; }

private:
    // FNV-1a over the bytes, into the part being read.
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        uint64_t hash = *m_current;
        for (size_t i = 0; i < size; ++i) {
            hash ^= p[i];
            hash *= 1099511628211ull;
        }
        *m_current = hash;
    }
    template <class T> void Add(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&value, sizeof value);
    }
    void Add(const std::string& text)
    {
        Add(text.size());
        Bytes(text.data(), text.size());
    }
    void Add(const std::wstring& text)
    {
        Add(text.size());
        Bytes(text.data(), text.size() * sizeof(wchar_t));
    }
    template <class T> void AddList(const std::vector<T>& list)
    {
        Add(list.size());
        if (!list.empty())
            Bytes(list.data(), list.size() * sizeof(T));
    }
    void Fault(const std::string& where, const std::string& what) { m_result.faults.push_back(where + ": " + what); }

    void Instance(const Vy::VymInstance& instance, const std::string& where)
    {
        Add(instance.GetName());
        Add(instance.IsVisible());
        const auto& transform = instance.GetTransform();
        Add(transform.has_value());
        if (transform)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    Add((*transform)[r][c]);
                    m_result.hasNaN |= NotFinite((*transform)[r][c]);
                }
        const ON_Xform outer = m_placement;
        if (transform)
            m_placement = m_placement * *transform;
        if (const auto body = instance.GetChildBody()) {
            Add(std::string("body"));
            Body(*body, where + "/body");
        }
        if (const auto assembly = instance.GetChildAssembly()) {
            Add(std::string("assembly"));
            size_t i = 0;
            for (const auto& child : assembly->GetChildInstances())
                if (child)
                    Instance(*child, where + "/" + std::to_string(i++));
        }
        m_placement = outer;
    }

    void Body(const Vy::VymBody& body, const std::string& where)
    {
        Add(body.GetName());
        if (!m_bodies.insert(&body).second) {
            Add(std::string("seen"));
            m_result.trianglesShown += m_bodyTriangles[&body];
            return; // shown once more by another instance
        }
        const size_t shownBefore = m_result.trianglesShown;
        size_t i = 0;
        for (const auto& shape : body.GetShapes())
            if (shape)
                Shape(*shape, where + "/shape" + std::to_string(i++));
        size_t proxy = 0;
        for (const auto& [key, mesh] : body.GetProxyMeshes())
            if (mesh)
                Shape(*mesh, where + "/proxy" + std::to_string(proxy++), false);
        m_bodyTriangles[&body] = m_result.trianglesShown - shownBefore;
    }

    void Shape(const Vy::VymShape& shape, const std::string& where, bool inTree = true)
    {
        ++m_result.shapes;
        uint64_t* tree = m_current;
        if (inTree)
            Add(where);
        m_current = &m_result.parts[where];
        *m_current = kSeed;
        struct Back
        {
            uint64_t*& current;
            uint64_t* tree;
            ~Back() { current = tree; }
        } back{m_current, tree};
        Add(shape.GetShapeName());
        Add(shape.IsVisible());
        Appearance(shape);
        // The down-cast reads the class chain only.
        auto* object = const_cast<Vy::VymShape*>(&shape);
        m_box = ON_BoundingBox();
        struct Boxed
        {
            Inspection& result;
            const std::string& where;
            const ON_BoundingBox& box;
            ~Boxed()
            {
                if (box.IsValid())
                    result.boxes[where] = box;
            }
        } boxed{m_result, where, m_box};
        if (const auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(object))
            Mesh(mesh->GetPrimitive().get(), where, inTree);
        else if (const auto* points = Vy::RuntimeClassDownCast<Vy::VymPointSet>(object))
            PointSet(*points, where);
        else if (const auto* image = Vy::RuntimeClassDownCast<Vy::VymRasterImage3D>(object))
            Raster(*image, where);
        else if (const auto* face = Vy::RuntimeClassDownCast<Vy::VymFace>(object))
            Face(*face);
        else if (const auto* symbol = Vy::RuntimeClassDownCast<Vy::PlaneSymbol>(object))
            Plane(*symbol);
    }

    // What the user sees of a shape besides its data: its name, colour and
    // (of a shading shape) its material's sides.
    void Appearance(const Vy::VymShape& shape)
    {
        Add(shape.GetName());
        Add(shape.GetColor());
        auto* object = const_cast<Vy::VymShape*>(&shape);
        const auto* shading = Vy::RuntimeClassDownCast<Vy::VymShadingShape>(object);
        const auto material = shading ? shading->GetMaterial() : nullptr;
        Add(material != nullptr);
        if (!material)
            return;
        for (int side = 0; side < 2; ++side) {
            const auto primitive = material->GetPrimitive(side);
            Add(primitive != nullptr);
            if (!primitive)
                continue;
            for (const ON_Color& colour : {primitive->m_ambient, primitive->m_diffuse, primitive->m_emission,
                                           primitive->m_specular, primitive->m_reflection, primitive->m_transparent})
                Add(colour);
            for (const double value : {primitive->m_index_of_refraction, primitive->m_reflectivity,
                                       primitive->m_shine, primitive->m_transparency})
                Add(value);
        }
    }

    // A plane symbol by its plane, size and grid.
    void Plane(const Vy::PlaneSymbol& symbol)
    {
        const Vy::VyuLimitPlane& plane = symbol.GetPlane();
        for (const ON_3dVector& v : {ON_3dVector(plane.origin), plane.xaxis, plane.yaxis, plane.zaxis}) {
            Add(v);
            m_result.hasNaN |= IsNaN(ON_3dPoint(v));
        }
        Add(plane.Width());
        Add(plane.Height());
        Add(symbol.GetGridLineCount());
        m_result.hasNaN |= NotFinite(plane.Width()) || NotFinite(plane.Height());
    }

    static bool IsNaN(const ON_3dPoint& p) { return NotFinite(p); }

    // Widens the box of the shape being read by a point of its own
    // coordinates, placed where its instances show it.
    void Shown(const ON_3dPoint& p)
    {
        if (NotFinite(p))
            return;
        ON_3dPoint placed = m_placement * p;
        if (!NotFinite(placed))
            m_box.Set(placed, TRUE);
    }

    // The triangles whose corners' turn, (P1 - P0) x (P2 - P0), does not
    // point along their normal (per triangle, or the sum of the corners'):
    // against it, or across it, more than 85 degrees off (normals left from
    // before a mesh was bent or laid flat lie in its triangles' planes); a
    // triangle without area or with an index out of range counts not.
    // cos 85 degrees: normals averaged over a vertex's triangles lie well
    // within it (a box's corner normal is 55 degrees off each of its faces).
    static constexpr double kAcross = 0.0872;
    static size_t FacingAgainst(const Vy::VyaMeshPrimitive::VertexArray& vertices,
                                const Vy::VyaMeshPrimitive::TriangleIndexArray& triangles,
                                const Vy::VyaMeshPrimitive::NormalArray& normals,
                                const Vy::VyaMeshPrimitive::IndexArray& normalIndices)
    {
        using Vy::VyaMeshPrimitive;
        size_t against = 0;
        for (size_t t = 0; t < triangles.size(); ++t) {
            const auto& corners = triangles[t];
            if (corners[0] >= vertices.size() || corners[1] >= vertices.size() || corners[2] >= vertices.size())
                continue;
            const ON_3dPoint& p0 = vertices[corners[0]];
            const ON_3dVector turn = ON_CrossProduct(vertices[corners[1]] - p0, vertices[corners[2]] - p0);
            ON_3dVector normal(0, 0, 0);
            if (normalIndices.index() == VyaMeshPrimitive::kPerCorner) {
                const auto& perCorner = std::get<VyaMeshPrimitive::kPerCorner>(normalIndices);
                if (t >= perCorner.size())
                    continue;
                for (int c = 0; c < 3; ++c) {
                    if (perCorner[t][c] >= normals.size())
                        continue;
                    normal = normal + normals[perCorner[t][c]];
                }
            } else {
                const auto& perTriangle = std::get<0>(normalIndices);
                if (t >= perTriangle.size() || perTriangle[t] >= normals.size())
                    continue;
                normal = normals[perTriangle[t]];
            }
            // Far below any length the program draws: no area, no side.
            if (turn.Length() <= 1e-300 || !(normal.Length() > 0))
                continue;
            if (ON_DotProduct(turn, normal) < kAcross * turn.Length() * normal.Length())
                ++against;
        }
        return against;
    }

    void Mesh(const Vy::VyaMeshPrimitive* mesh, const std::string& where, bool inTree = true)
    {
        if (mesh) {
            m_result.meshes[where] = mesh;
            const size_t count = mesh->GetVertexIndexArray() ? mesh->GetVertexIndexArray()->size() : 0;
            m_result.trianglesShown += count;
            if (inTree && m_primitives.insert(mesh).second) {
                m_result.trianglesOnce += count;
                m_result.meshTriangles += count;
            }
        }
        if (!mesh) {
            Add(std::string("no primitive"));
            return;
        }
        using Vy::VyaMeshPrimitive;
        const auto vertices = mesh->GetVertexArray();
        const auto triangles = mesh->GetVertexIndexArray();
        const size_t vertexCount = vertices ? vertices->size() : 0;
        const size_t triangleCount = triangles ? triangles->size() : 0;
        Add(vertices != nullptr);
        if (vertices) {
            AddList(*vertices);
            for (const auto& p : *vertices) {
                m_result.hasNaN |= IsNaN(p);
                Shown(p);
            }
        }
        Add(triangles != nullptr);
        if (triangles) {
            AddList(*triangles);
            for (const auto& t : *triangles)
                if (t[0] >= vertexCount || t[1] >= vertexCount || t[2] >= vertexCount) {
                    Fault(where, "vertex index beyond the " + std::to_string(vertexCount) + " vertices");
                    break;
                }
        }
        const auto indexed = [&](const std::shared_ptr<const VyaMeshPrimitive::IndexArray>& indices, size_t count,
                                 const char* what) {
            Add(indices != nullptr);
            if (!indices)
                return;
            Add(indices->index());
            const auto beyond = [&](size_t i) { return i >= count; };
            std::visit(
                [&](const auto& list) {
                    AddList(list);
                    if (list.size() != triangleCount)
                        Fault(where, std::string(what) + " index array has " + std::to_string(list.size()) +
                                         " entries for " + std::to_string(triangleCount) + " triangles");
                    for (const auto& entry : list) {
                        bool out;
                        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, size_t>)
                            out = beyond(entry);
                        else
                            out = beyond(entry[0]) || beyond(entry[1]) || beyond(entry[2]);
                        if (out) {
                            Fault(where, std::string(what) + " index beyond the " + std::to_string(count) + " entries");
                            break;
                        }
                    }
                },
                *indices);
        };
        const auto normals = mesh->GetNormalArray();
        Add(normals != nullptr);
        if (normals) {
            AddList(*normals);
            for (const auto& n : *normals)
                m_result.hasNaN |= NotFinite(n);
        }
        indexed(mesh->GetNormalIndexArray(), normals ? normals->size() : 0, "normal");
        if (vertices && triangles && normals && mesh->GetNormalIndexArray())
            m_result.facingAgainst[where] =
                FacingAgainst(*vertices, *triangles, *normals, *mesh->GetNormalIndexArray());
        const auto colours = mesh->GetColorArray();
        Add(colours != nullptr);
        if (colours)
            AddList(*colours);
        indexed(mesh->GetColorIndexArray(), colours ? colours->size() : 0, "colour");
        const auto uv = mesh->GetUVArray();
        const auto textureUV = mesh->GetTextureUVArray();
        const auto textureIndices = mesh->GetTextureUVIndexArray();
        Add(uv != nullptr);
        if (uv)
            AddList(*uv);
        Add(textureUV != nullptr);
        if (textureUV)
            AddList(*textureUV);
        Add(textureIndices != nullptr);
        if (textureIndices && textureIndices != triangles) {
            AddList(*textureIndices);
            if (textureIndices->size() != triangleCount)
                Fault(where, "texture index array has " + std::to_string(textureIndices->size()) + " entries for " +
                                 std::to_string(triangleCount) + " triangles");
            const size_t count = textureUV ? textureUV->size() : 0;
            for (const auto& t : *textureIndices)
                if (t[0] >= count || t[1] >= count || t[2] >= count) {
                    Fault(where, "texture index beyond the " + std::to_string(count) + " coordinates");
                    break;
                }
        }
    }

    // A face by its loop count and the box of its surface.
    void Face(const Vy::VymFace& face)
    {
        Add(face.GetLoops().size());
        const auto surface = face.GetSurface();
        const auto* primitive = surface ? surface->GetPrimitive().get() : nullptr;
        double box[6] = {};
        m_result.hasBrep = true;
        const bool boxed = primitive && primitive->GetBBox(box, box + 3);
        Add(boxed);
        for (const double v : box) {
            Add(v);
            m_result.hasNaN |= NotFinite(v);
        }
        if (boxed)
            for (int corner = 0; corner < 8; ++corner)
                Shown(ON_3dPoint(box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]));
    }

    void PointSet(const Vy::VymPointSet& points, const std::string& where)
    {
        AddList(points.GetPoints());
        AddList(points.GetNormals());
        AddList(points.GetColors());
        AddList(points.GetSegments());
        m_result.hasPoints |= !points.GetPoints().empty();
        for (const auto& p : points.GetPoints()) {
            m_result.hasNaN |= NotFinite(p);
            Shown(ON_3dPoint(p.x, p.y, p.z));
        }
        for (const auto& n : points.GetNormals())
            m_result.hasNaN |= NotFinite(n);
        const size_t n = points.GetPoints().size();
        const auto parallel = [&](size_t size, const char* what) {
            if (size != 0 && size != n)
                Fault(where, std::to_string(size) + " " + what + " for " + std::to_string(n) + " points");
        };
        parallel(points.GetNormals().size(), "normals");
        parallel(points.GetColors().size(), "colours");
        if (points.GetSegments().size() > 1)
            parallel(points.GetSegments().size(), "segment labels");
    }

    template <class T> bool Volume(const boost::any& any)
    {
        const auto* volume = boost::any_cast<boost::multi_array<T, 3>>(&any);
        if (!volume)
            return false;
        Add(std::string(typeid(T).name()));
        for (size_t d = 0; d < 3; ++d)
            Add(volume->shape()[d]);
        Bytes(volume->data(), volume->num_elements() * sizeof(T));
        if constexpr (std::is_floating_point_v<T>) {
            for (size_t i = 0; i < volume->num_elements(); ++i)
                m_result.hasNaN |= NotFinite(volume->data()[i]);
        } else if constexpr (std::is_class_v<T>) {
            for (size_t i = 0; i < volume->num_elements(); ++i)
                m_result.hasNaN |= NotFinite(volume->data()[i]);
        }
        m_shape = {volume->shape()[0], volume->shape()[1], volume->shape()[2]};
        return true;
    }
    template <class... T> void AnyVolume(const boost::any& any)
    {
        Add(any.empty());
        (Volume<T>(any) || ...);
    }

    void Raster(const Vy::VymRasterImage3D& image, const std::string&)
    {
        Add(image.GetOrigin());
        Add(image.GetVectorX());
        Add(image.GetVectorY());
        Add(image.GetVectorZ());
        for (const ON_3dPoint& p : {image.GetOrigin(), ON_3dPoint(image.GetVectorX()), ON_3dPoint(image.GetVectorY()),
                                    ON_3dPoint(image.GetVectorZ())})
            m_result.hasNaN |= IsNaN(p);
        Add(image.GetOffset());
        m_shape = {0, 0, 0};
        AnyVolume<unsigned char, unsigned short, float, double, ON_3fVector, ON_3dVector, char, short, unsigned>(
            image.GetAnyVolumes());
        // The volume's corners: the origin and its axes, each as long as the
        // volume (a volume without voxels spans nothing).
        if (m_shape[0] * m_shape[1] * m_shape[2] > 0)
            for (int corner = 0; corner < 8; ++corner)
                Shown(image.GetOrigin() + (corner & 1 ? image.GetVectorX() : ON_3dVector(0, 0, 0)) +
                      (corner & 2 ? image.GetVectorY() : ON_3dVector(0, 0, 0)) +
                      (corner & 4 ? image.GetVectorZ() : ON_3dVector(0, 0, 0)));
        AnyVolume<unsigned char, unsigned short, float, double, ON_3fVector, ON_3dVector, char, short, unsigned>(
            image.GetAnySegments());
    }

    static constexpr uint64_t kSeed = 1469598103934665603ull;

    Inspection m_result;
    uint64_t* m_current = nullptr;
    ON_Xform m_placement = ON_Xform::IdentityTransformation;
    ON_BoundingBox m_box;
    std::array<size_t, 3> m_shape{};
    std::map<const Vy::VymBody*, size_t> m_bodyTriangles;
    std::set<const void*> m_primitives;
    std::string m_name;
    std::set<const Vy::VymBody*> m_bodies;
};

} // namespace SweepTest

// Primitive drawing of the rendering context: meshes, point sets, line sets
// and polylines converted into packed single-precision records and drawn
// through the VBO manager, from client memory or from the caller's caches.
// Positions are measured from an origin of each record set's own
// (DrawingOrigin.h), so that parts far from the model origin keep their
// shape.
#include "core/render/DrawingOrigin.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvRenderingContext.h"
#include "core/render/VyvVboManager.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Vy {

namespace {

using ElementRange = VyvRenderingContext::ElementRange;
using IndexArray = VyaMeshPrimitive::IndexArray;
using TriangleIndexArray = VyaMeshPrimitive::TriangleIndexArray;

// Where one attribute of a mesh corner comes from.
enum class Source { None, PerCorner, PerTriangle };

// Byte layout of one packed record: position, then the present attributes in
// the order normal, colour, texture coordinate.
template <bool kNormal, bool kColor, bool kUV>
struct Layout {
    static constexpr std::size_t normalOffset = 12;
    static constexpr std::size_t colorOffset = normalOffset + (kNormal ? 12 : 0);
    static constexpr std::size_t uvOffset = colorOffset + (kColor ? 4 : 0);
    static constexpr std::size_t stride = uvOffset + (kUV ? 8 : 0);

    // The position measured from the origin, the difference taken in double
    // precision.
    template <typename P>
    static void Position(unsigned char* record, const P& p, const ON_3dPoint& origin)
    {
        const float f[3] = {static_cast<float>(static_cast<double>(p.x) - origin.x),
                            static_cast<float>(static_cast<double>(p.y) - origin.y),
                            static_cast<float>(static_cast<double>(p.z) - origin.z)};
        std::memcpy(record, f, sizeof f);
    }
    template <typename V>
    static void Normal(unsigned char* record, const V& v)
    {
        const float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
        std::memcpy(record + normalOffset, f, sizeof f);
    }
    static void Color(unsigned char* record, const ON_Color& c)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(c.Red()), static_cast<unsigned char>(c.Green()),
                                    static_cast<unsigned char>(c.Blue()), static_cast<unsigned char>(c.Alpha())};
        std::memcpy(record + colorOffset, b, sizeof b);
    }
    static void UV(unsigned char* record, const ON_2dPoint& p)
    {
        const float f[2] = {static_cast<float>(p.x), static_cast<float>(p.y)};
        std::memcpy(record + uvOffset, f, sizeof f);
    }
};

// Packed records and the header that describes them.
struct Records {
    VyvVboHeader header;
    std::vector<unsigned char> bytes;

    void Begin(bool normal, bool color, bool uv, std::size_t count, const ON_3dPoint& origin)
    {
        header.origin = origin;
        header.entries.push_back({GL_VERTEX_ARRAY, GL_FLOAT, 3});
        if (normal)
            header.entries.push_back({GL_NORMAL_ARRAY, GL_FLOAT, 3});
        if (color)
            header.entries.push_back({GL_COLOR_ARRAY, GL_UNSIGNED_BYTE, 4});
        if (uv)
            header.entries.push_back({GL_TEXTURE_COORD_ARRAY, GL_FLOAT, 2});
        header.count = count;
        bytes.resize(header.GetStride() * count);
    }
    unsigned char* Data() { return bytes.data(); }
    const ON_3dPoint& Origin() const { return header.origin; }
};

// The elements [first, last) of a list of n elements and of the attribute
// lists given beside it (each of size sizes[i], 0 for an absent attribute).
// Without a range every present list must be as long as the elements; under
// a range each must hold the range, since the same run is taken from each.
// Otherwise "invalid size"; a range beyond the elements is out of range.
std::pair<std::size_t, std::size_t> Run(const ElementRange& range, std::size_t n,
                                        std::initializer_list<std::size_t> sizes)
{
    if (range && (range->first > range->second || range->second > n))
        throw std::out_of_range("drawing range outside the elements");
    for (std::size_t size : sizes)
        if (size != 0 && (range ? size < range->second : size != n))
            throw std::runtime_error("invalid size");
    return range ? std::make_pair<std::size_t, std::size_t>(range->first, range->second)
                 : std::make_pair<std::size_t, std::size_t>(0, std::size_t(n));
}


// Where the records are drawn from: the caller's filled cache, or client
// memory; either is drawn where its origin puts it.
struct VertexSource {
    const VyvRenderingContext* context = nullptr;
    const VyvVboHolder* holder = nullptr;
    const Records* records = nullptr;

    VyvVboManager* Manager() const { return context->GetVboMan(); }
    const VyvVboHeader& Header() const { return holder ? holder->second : records->header; }
    std::size_t Count() const { return Header().count; }
    VboUtils::Data Data() const { return {&records->header, records->bytes.data()}; }

    template <class Indices>
    void DrawWith(GLenum mode, const Indices& indices) const
    {
        const VyvRenderingContext::TransformScope atOrigin(*context, Header().origin);
        if (holder)
            VboUtils::Draw(Manager(), mode, *holder, indices);
        else
            VboUtils::Draw(Manager(), mode, Data(), indices);
    }
    void Draw(GLenum mode) const { DrawWith(mode, VboUtils::Range()); }
    void Draw(GLenum mode, const VyvVboHolder& indices) const { DrawWith(mode, indices); }
    void Draw(GLenum mode, const std::vector<unsigned int>& indices) const { DrawWith(mode, indices); }
};

// Fills an empty vertex cache with the records (the holder keeps the new
// name even when the upload fails) and returns the source to draw from.
VertexSource Store(const VyvRenderingContext& context, const Records& records, boost::optional<VyvVboHolder&> cache)
{
    if (!cache)
        return {&context, nullptr, &records};
    VyvVboManager* manager = context.GetVboMan();
    *cache = manager->CreateVbo();
    cache->second = records.header;
    manager->SetBufferData(*cache->first, GL_ARRAY_BUFFER,
                           static_cast<long long>(records.header.GetStride() * records.header.count),
                           records.bytes.data(), GL_STATIC_DRAW);
    return {&context, &*cache, &records};
}

// Draws all records, the index cache when it holds a buffer, or the listed
// elements (perElement records each; under a range only the entries in
// [first, last), counted from first). An empty list or an empty cut draws
// nothing; an empty index cache is filled with the indices.
void DrawElements(GLenum mode, const VertexSource& source, unsigned perElement,
                  boost::optional<const std::vector<unsigned int>&> list, boost::optional<VyvVboHolder&> indexCache,
                  const ElementRange& range)
{
    if (indexCache && indexCache->HoldsBuffer()) {
        source.Draw(mode, *indexCache);
        return;
    }
    if (!list) {
        source.Draw(mode);
        return;
    }
    auto begin = list->begin();
    auto end = list->end();
    unsigned base = 0;
    if (range) {
        begin = std::lower_bound(list->begin(), list->end(), range->first);
        end = std::lower_bound(begin, list->end(), range->second);
        base = range->first;
    }
    if (begin == end)
        return;
    // The list is ascending: its last entry bounds every index.
    if (static_cast<std::size_t>(*(end - 1) - base) * perElement + perElement > source.Count())
        throw std::out_of_range("element number outside the drawn records");
    std::vector<unsigned int> indices;
    indices.reserve(static_cast<std::size_t>(end - begin) * perElement);
    for (auto it = begin; it != end; ++it)
        for (unsigned k = 0; k < perElement; ++k)
            indices.push_back(perElement * (*it - base) + k);
    if (indexCache) {
        *indexCache = VboUtils::CreateIndexVbo(source.Manager(), indices);
        source.Draw(mode, *indexCache);
    } else {
        source.Draw(mode, indices);
    }
}

// --- Meshes --------------------------------------------------------------

struct MeshInput {
    const std::vector<ON_3dPoint>* vertices = nullptr;
    const TriangleIndexArray* triangles = nullptr;
    const std::vector<ON_3dVector>* normals = nullptr;
    const IndexArray* normalIndices = nullptr;
    const std::vector<ON_Color>* colors = nullptr;
    const IndexArray* colorIndices = nullptr;
    const std::vector<ON_2dPoint>* uvs = nullptr;
    const TriangleIndexArray* uvIndices = nullptr;
};

// How an attribute's index array feeds the corners of [first, last): per
// corner, per triangle, or not at all when it does not cover them.
Source SourceOf(const void* values, const IndexArray* indices, std::size_t last)
{
    if (!values || !indices)
        return Source::None;
    if (indices->index() == VyaMeshPrimitive::kPerCorner)
        return std::get<VyaMeshPrimitive::kPerCorner>(*indices).size() >= last ? Source::PerCorner : Source::None;
    return std::get<VyaMeshPrimitive::kPerTriangle>(*indices).size() >= last ? Source::PerTriangle : Source::None;
}

// Largest index an attribute's index array uses over [first, last).
std::size_t MaxIndex(const IndexArray& indices, Source source, std::size_t first, std::size_t last)
{
    std::size_t largest = 0;
    if (source == Source::PerCorner) {
        const auto& a = std::get<VyaMeshPrimitive::kPerCorner>(indices);
        for (std::size_t t = first; t < last; ++t)
            largest = std::max({largest, a[t][0], a[t][1], a[t][2]});
    } else {
        const auto& a = std::get<VyaMeshPrimitive::kPerTriangle>(indices);
        for (std::size_t t = first; t < last; ++t)
            largest = std::max(largest, a[t]);
    }
    return largest;
}

std::size_t MaxIndex(const TriangleIndexArray& indices, std::size_t first, std::size_t last)
{
    std::size_t largest = 0;
    for (std::size_t t = first; t < last; ++t)
        largest = std::max({largest, indices[t][0], indices[t][1], indices[t][2]});
    return largest;
}

void CheckIndex(std::size_t largest, std::size_t size)
{
    if (largest >= size)
        throw std::out_of_range("mesh index outside its array");
}

template <Source kSource, typename T>
const T& Corner(const std::vector<T>& values, const IndexArray& indices, std::size_t t, int k)
{
    if constexpr (kSource == Source::PerCorner)
        return values[std::get<VyaMeshPrimitive::kPerCorner>(indices)[t][k]];
    else
        return values[std::get<VyaMeshPrimitive::kPerTriangle>(indices)[t]];
}

// The normal GL is given for a stored one. GL scales a normal to unit
// length in single precision, which a normal of length zero (as many STL
// files write their facet normals), one that is not a number, or one whose
// length squared leaves single precision does not survive: GL lights such
// a corner black. Those go as their direction worked out in double
// precision, or where they have none as the triangle's own normal,
// (P1 - P0) x (P2 - P0); the others go as they are stored.
ON_3dVector DrawnNormal(const ON_3dVector& stored, const VyaMeshPrimitive::TriangleIndex& corners,
                        const std::vector<ON_3dPoint>& vertices)
{
    const float x = static_cast<float>(stored.x), y = static_cast<float>(stored.y), z = static_cast<float>(stored.z);
    const float squared = x * x + y * y + z * z;
    if (squared > 0.0f && std::isfinite(squared))
        return stored;
    const double length = std::hypot(stored.x, stored.y, stored.z);
    if (length > 0.0 && std::isfinite(length))
        return stored / length;
    const ON_3dPoint& p0 = vertices[corners[0]];
    const ON_3dVector face = ON_CrossProduct(vertices[corners[1]] - p0, vertices[corners[2]] - p0);
    const double area = std::hypot(face.x, face.y, face.z);
    return area > 0.0 && std::isfinite(area) ? face / area : ON_3dVector(0.0, 0.0, 0.0);
}

// One conversion loop per combination of sources; the loops carry no tests
// but the normal's (DrawnNormal).
template <Source kNormal, Source kColor, bool kUV>
void ConvertMesh(const MeshInput& in, std::size_t first, std::size_t last, const ON_3dPoint& origin,
                 unsigned char* out)
{
    using L = Layout<kNormal != Source::None, kColor != Source::None, kUV>;
    for (std::size_t t = first; t < last; ++t) {
        const auto& corners = (*in.triangles)[t];
        for (int k = 0; k < 3; ++k) {
            unsigned char* record = out + ((t - first) * 3 + k) * L::stride;
            L::Position(record, (*in.vertices)[corners[k]], origin);
            if constexpr (kNormal != Source::None)
                L::Normal(record,
                          DrawnNormal(Corner<kNormal>(*in.normals, *in.normalIndices, t, k), corners, *in.vertices));
            if constexpr (kColor != Source::None)
                L::Color(record, Corner<kColor>(*in.colors, *in.colorIndices, t, k));
            if constexpr (kUV)
                L::UV(record, (*in.uvs)[(*in.uvIndices)[t][k]]);
        }
    }
}

template <Source kNormal, Source kColor>
void ConvertMesh(bool uv, const MeshInput& in, std::size_t first, std::size_t last, const ON_3dPoint& origin,
                 unsigned char* out)
{
    if (uv)
        ConvertMesh<kNormal, kColor, true>(in, first, last, origin, out);
    else
        ConvertMesh<kNormal, kColor, false>(in, first, last, origin, out);
}

template <Source kNormal>
void ConvertMesh(Source color, bool uv, const MeshInput& in, std::size_t first, std::size_t last,
                 const ON_3dPoint& origin, unsigned char* out)
{
    switch (color) {
    case Source::None:
        return ConvertMesh<kNormal, Source::None>(uv, in, first, last, origin, out);
    case Source::PerCorner:
        return ConvertMesh<kNormal, Source::PerCorner>(uv, in, first, last, origin, out);
    case Source::PerTriangle:
        return ConvertMesh<kNormal, Source::PerTriangle>(uv, in, first, last, origin, out);
    }
}

void ConvertMesh(Source normal, Source color, bool uv, const MeshInput& in, std::size_t first, std::size_t last,
                 const ON_3dPoint& origin, unsigned char* out)
{
    switch (normal) {
    case Source::None:
        return ConvertMesh<Source::None>(color, uv, in, first, last, origin, out);
    case Source::PerCorner:
        return ConvertMesh<Source::PerCorner>(color, uv, in, first, last, origin, out);
    case Source::PerTriangle:
        return ConvertMesh<Source::PerTriangle>(color, uv, in, first, last, origin, out);
    }
}

// The origin of the corners of triangles [first, last).
ON_3dPoint CornerOrigin(const std::vector<ON_3dPoint>& vertices, const TriangleIndexArray& triangles,
                        std::size_t first, std::size_t last)
{
    DrawingOrigin origin;
    for (std::size_t t = first; t < last; ++t)
        for (int k = 0; k < 3; ++k)
            origin.Add(vertices[triangles[t][k]]);
    return origin.Get();
}

// The mesh's records over the range; false when the mesh has no vertices or
// no triangles (nothing to draw).
bool BuildMeshRecords(const VyaMeshPrimitive& mesh, const ElementRange& range, Records& records)
{
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || vertices->empty() || !triangles || triangles->empty())
        return false;
    const auto [first, last] = Run(range, triangles->size(), {});
    const auto normals = mesh.GetNormalArray();
    const auto normalIndices = mesh.GetNormalIndexArray();
    const auto colors = mesh.GetColorArray();
    const auto colorIndices = mesh.GetColorIndexArray();
    const auto uvs = mesh.GetTextureUVArray();
    const auto uvIndices = mesh.GetTextureUVIndexArray();

    MeshInput in{vertices.get(), triangles.get(), normals.get(), normalIndices.get(),
                 colors.get(),   colorIndices.get(), uvs.get(), uvIndices.get()};
    const Source normal = SourceOf(normals.get(), normalIndices.get(), last);
    const Source color = SourceOf(colors.get(), colorIndices.get(), last);
    const bool uv = uvs && uvIndices && uvIndices->size() >= last;

    if (first < last) {
        CheckIndex(MaxIndex(*triangles, first, last), vertices->size());
        if (normal != Source::None)
            CheckIndex(MaxIndex(*normalIndices, normal, first, last), normals->size());
        if (color != Source::None)
            CheckIndex(MaxIndex(*colorIndices, color, first, last), colors->size());
        if (uv)
            CheckIndex(MaxIndex(*uvIndices, first, last), uvs->size());
    }
    records.Begin(normal != Source::None, color != Source::None, uv, 3 * (last - first),
                  CornerOrigin(*vertices, *triangles, first, last));
    ConvertMesh(normal, color, uv, in, first, last, records.Origin(), records.Data());
    return true;
}

// --- Point sets ----------------------------------------------------------

template <bool kNormal, bool kColor, typename P, typename V>
void ConvertPoints(const std::vector<P>& points, const std::vector<V>* normals, const std::vector<ON_Color>* colors,
                   std::size_t first, std::size_t last, const ON_3dPoint& origin, unsigned char* out)
{
    using L = Layout<kNormal, kColor, false>;
    for (std::size_t i = first; i < last; ++i) {
        unsigned char* record = out + (i - first) * L::stride;
        L::Position(record, points[i], origin);
        if constexpr (kNormal)
            L::Normal(record, (*normals)[i]);
        if constexpr (kColor)
            L::Color(record, (*colors)[i]);
    }
}

template <typename P, typename V>
void DrawPoints(const VyvRenderingContext& rc, const std::vector<P>& points,
                boost::optional<const std::vector<V>&> normals, boost::optional<const std::vector<ON_Color>&> colors,
                boost::optional<const std::vector<unsigned int>&> indices, boost::optional<VyvVboHolder&> vertexCache,
                boost::optional<VyvVboHolder&> indexCache, const ElementRange& range)
{
    if (rc.IsSkipDrawing())
        return;
    if (vertexCache && vertexCache->HoldsBuffer()) {
        DrawElements(GL_POINTS, {&rc, &*vertexCache, nullptr}, 1, indices, indexCache, range);
        return;
    }
    // A list that is given but empty counts as absent.
    const std::vector<V>* n = normals && !normals->empty() ? &*normals : nullptr;
    const std::vector<ON_Color>* c = colors && !colors->empty() ? &*colors : nullptr;
    const auto [first, last] = Run(range, points.size(), {n ? n->size() : 0, c ? c->size() : 0});
    if (first == last)
        return;
    DrawingOrigin origin;
    for (std::size_t i = first; i < last; ++i)
        origin.Add(points[i]);
    Records records;
    records.Begin(n != nullptr, c != nullptr, false, last - first, origin.Get());
    const ON_3dPoint& o = records.Origin();
    if (n && c)
        ConvertPoints<true, true>(points, n, c, first, last, o, records.Data());
    else if (n)
        ConvertPoints<true, false>(points, n, c, first, last, o, records.Data());
    else if (c)
        ConvertPoints<false, true>(points, n, c, first, last, o, records.Data());
    else
        ConvertPoints<false, false>(points, n, c, first, last, o, records.Data());
    DrawElements(GL_POINTS, Store(rc, records, vertexCache), 1, indices, indexCache, range);
}

} // namespace

void VyvRenderingContext::DrawMesh(const VyaMeshPrimitive* mesh,
                                   boost::optional<const std::vector<unsigned int>&> triangles,
                                   boost::optional<VyvVboHolder&> vertexCache,
                                   boost::optional<VyvVboHolder&> indexCache, const ElementRange& range) const
{
    if (IsSkipDrawing())
        return;
    if (vertexCache && vertexCache->HoldsBuffer()) {
        DrawElements(GL_TRIANGLES, {this, &*vertexCache, nullptr}, 3, triangles, indexCache, range);
        return;
    }
    if (!mesh)
        return;
    Records records;
    if (!BuildMeshRecords(*mesh, range, records))
        return;
    DrawElements(GL_TRIANGLES, Store(*this, records, vertexCache), 3, triangles, indexCache, range);
}

void VyvRenderingContext::DrawPointSet(const std::vector<ON_3dPoint>& points,
                                       boost::optional<const std::vector<ON_3dVector>&> normals,
                                       boost::optional<const std::vector<ON_Color>&> colors,
                                       boost::optional<const std::vector<unsigned int>&> indices,
                                       boost::optional<VyvVboHolder&> vertexCache,
                                       boost::optional<VyvVboHolder&> indexCache, const ElementRange& range) const
{
    DrawPoints(*this, points, normals, colors, indices, vertexCache, indexCache, range);
}

void VyvRenderingContext::DrawPointSet(const std::vector<ON_3fPoint>& points,
                                       boost::optional<const std::vector<ON_3fVector>&> normals,
                                       boost::optional<const std::vector<ON_Color>&> colors,
                                       boost::optional<const std::vector<unsigned int>&> indices,
                                       boost::optional<VyvVboHolder&> vertexCache,
                                       boost::optional<VyvVboHolder&> indexCache, const ElementRange& range) const
{
    DrawPoints(*this, points, normals, colors, indices, vertexCache, indexCache, range);
}

void VyvRenderingContext::DrawLineSet(const std::vector<ON_Line>& lines,
                                      boost::optional<const std::vector<ON_Color>&> colors,
                                      boost::optional<VyvVboHolder&> vertexCache, const ElementRange& range) const
{
    if (IsSkipDrawing())
        return;
    if (vertexCache && vertexCache->HoldsBuffer()) {
        VertexSource{this, &*vertexCache, nullptr}.Draw(GL_LINES);
        return;
    }
    const std::vector<ON_Color>* c = colors && !colors->empty() ? &*colors : nullptr;
    const auto [first, last] = Run(range, lines.size(), {c ? c->size() : 0});
    if (first == last)
        return;
    DrawingOrigin origin;
    for (std::size_t i = first; i < last; ++i) {
        origin.Add(lines[i].from);
        origin.Add(lines[i].to);
    }
    Records records;
    records.Begin(false, c != nullptr, false, 2 * (last - first), origin.Get());
    const ON_3dPoint& o = records.Origin();
    unsigned char* out = records.Data();
    if (c) {
        using L = Layout<false, true, false>;
        for (std::size_t i = first; i < last; ++i) {
            for (int end = 0; end < 2; ++end) {
                unsigned char* record = out + (2 * (i - first) + end) * L::stride;
                L::Position(record, lines[i][end], o);
                L::Color(record, (*c)[i]);
            }
        }
    } else {
        using L = Layout<false, false, false>;
        for (std::size_t i = first; i < last; ++i)
            for (int end = 0; end < 2; ++end)
                L::Position(out + (2 * (i - first) + end) * L::stride, lines[i][end], o);
    }
    Store(*this, records, vertexCache).Draw(GL_LINES);
}

void VyvRenderingContext::DrawPolyline(const std::vector<ON_3dPoint>& points,
                                       boost::optional<VyvVboHolder&> vertexCache) const
{
    if (IsSkipDrawing())
        return;
    if (vertexCache && vertexCache->HoldsBuffer()) {
        VertexSource{this, &*vertexCache, nullptr}.Draw(GL_LINE_STRIP);
        return;
    }
    if (points.size() < 2)
        return;
    DrawingOrigin origin;
    for (const ON_3dPoint& p : points)
        origin.Add(p);
    Records records;
    records.Begin(false, false, false, points.size(), origin.Get());
    using L = Layout<false, false, false>;
    for (std::size_t i = 0; i < points.size(); ++i)
        L::Position(records.Data() + i * L::stride, points[i], records.Origin());
    Store(*this, records, vertexCache).Draw(GL_LINE_STRIP);
}

} // namespace Vy

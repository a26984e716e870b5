// Welding of equal data inside one mesh, and merging of meshes.
#include <bit>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
using IndexArray = VyaMeshPrimitive::IndexArray;

// Strict weak order on coordinates: the usual order, with -0.0 equal to +0.0
// and every NaN equal to every other NaN and after all numbers, so that a NaN
// coordinate cannot corrupt an ordered map.
bool LessCoordinate(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

bool LessPoint(const ON_3dPoint& a, const ON_3dPoint& b)
{
    if (LessCoordinate(a.x, b.x)) return true;
    if (LessCoordinate(b.x, a.x)) return false;
    if (LessCoordinate(a.y, b.y)) return true;
    if (LessCoordinate(b.y, a.y)) return false;
    return LessCoordinate(a.z, b.z);
}

bool Less2dPoint(const ON_2dPoint& a, const ON_2dPoint& b)
{
    if (LessCoordinate(a.x, b.x)) return true;
    if (LessCoordinate(b.x, a.x)) return false;
    return LessCoordinate(a.y, b.y);
}

struct PointKeyLess
{
    bool operator()(const ON_3dPoint& a, const ON_3dPoint& b) const { return LessPoint(a, b); }
};

struct PairedKeyLess
{
    bool operator()(const std::pair<ON_3dPoint, ON_2dPoint>& a,
                    const std::pair<ON_3dPoint, ON_2dPoint>& b) const
    {
        if (LessPoint(a.first, b.first)) return true;
        if (LessPoint(b.first, a.first)) return false;
        return Less2dPoint(a.second, b.second);
    }
};

struct VectorKeyLess
{
    bool operator()(const ON_3dVector& a, const ON_3dVector& b) const
    {
        return LessPoint(ON_3dPoint(a.x, a.y, a.z), ON_3dPoint(b.x, b.y, b.z));
    }
};

struct ColorKeyLess
{
    bool operator()(const ON_Color& a, const ON_Color& b) const
    {
        return static_cast<unsigned int>(a) < static_cast<unsigned int>(b);
    }
};

// The grouping of one same-data merge: for each distinct key (ascending), the
// positions that referred to it; and the remap table from old position to the
// key's number.
template <class Key, class Less>
struct Grouping
{
    std::map<Key, std::vector<size_t>, Less> keys;

    std::vector<size_t> Remap(size_t positionCount) const
    {
        std::vector<size_t> remap(positionCount, 0);
        size_t number = 0;
        for (const auto& [key, positions] : keys)
        {
            for (size_t p : positions)
                remap[p] = number;
            ++number;
        }
        return remap;
    }
};

// Walks the positions an index array refers to, in triangle then corner order.
template <class Visit>
void ForEachPosition(const IndexArray& indices, Visit&& visit)
{
    if (indices.index() == VyaMeshPrimitive::kPerCorner)
    {
        for (const TriangleIndex& t : std::get<VyaMeshPrimitive::kPerCorner>(indices))
            for (int c = 0; c < 3; ++c)
                visit(t[c]);
    }
    else
    {
        for (size_t i : std::get<VyaMeshPrimitive::kPerTriangle>(indices))
            visit(i);
    }
}

void RemapIndexArray(IndexArray& indices, const std::vector<size_t>& remap)
{
    if (indices.index() == VyaMeshPrimitive::kPerCorner)
    {
        for (TriangleIndex& t : std::get<VyaMeshPrimitive::kPerCorner>(indices))
            for (int c = 0; c < 3; ++c)
                t[c] = remap[t[c]];
    }
    else
    {
        for (size_t& i : std::get<VyaMeshPrimitive::kPerTriangle>(indices))
            i = remap[i];
    }
}

// Welds one data array addressed through an index array (normals, colours).
template <class Value, class Less>
void MergeIndexedData(std::vector<Value>& data, IndexArray& indices)
{
    Grouping<Value, Less> grouping;
    ForEachPosition(indices, [&](size_t position) {
        grouping.keys[data.at(position)].push_back(position);
    });
    const std::vector<size_t> remap = grouping.Remap(data.size());
    std::vector<Value> merged;
    merged.reserve(grouping.keys.size());
    for (const auto& entry : grouping.keys)
        merged.push_back(entry.first);
    data = std::move(merged);
    RemapIndexArray(indices, remap);
}

} // namespace

void VyaMeshPrimitive::MergeSameData()
{
    OnMergeSameVertex();
    OnMergeSameNormal();
    OnMergeSameColor();
}

void VyaMeshPrimitive::OnMergeSameVertex()
{
    const auto vertices = GetModifiableVertexArray();
    const auto triangles = GetModifiableVertexIndexArray();
    if (!vertices || !triangles)
        return;
    const auto textureUV = GetModifiableTextureUVArray();
    const auto textureIndices = GetModifiableTextureUVIndexArray();
    const auto uv = GetModifiableUVArray();

    // Texture coordinates run parallel to the vertices (and weld with them)
    // only when the triangles address them through the vertex indices. With a
    // texture index array of its own, the texture array is independent of the
    // vertex order and is left as it is.
    const bool paired = textureUV && !textureUV->empty() &&
                        (!textureIndices || textureIndices == triangles);
    // Parameter coordinates kept one per vertex follow their vertices.
    // (A UV array that is the texture array is handled as texture above.)
    const bool uvFollows = uv && uv->size() == vertices->size() && uv != textureUV;

    std::vector<size_t> remap;
    std::vector<size_t> representative; // first position of each key
    if (paired)
    {
        Grouping<std::pair<ON_3dPoint, ON_2dPoint>, PairedKeyLess> grouping;
        for (const TriangleIndex& t : *triangles)
            for (int c = 0; c < 3; ++c)
                grouping.keys[{vertices->at(t[c]), textureUV->at(t[c])}].push_back(t[c]);
        remap = grouping.Remap(std::min(vertices->size(), textureUV->size()));
        VertexArray newVertices;
        UVArray newTexture;
        newVertices.reserve(grouping.keys.size());
        newTexture.reserve(grouping.keys.size());
        for (const auto& [key, positions] : grouping.keys)
        {
            newVertices.push_back(key.first);
            newTexture.push_back(key.second);
            representative.push_back(positions.front());
        }
        *vertices = std::move(newVertices);
        *textureUV = std::move(newTexture);
    }
    else
    {
        Grouping<ON_3dPoint, PointKeyLess> grouping;
        for (const TriangleIndex& t : *triangles)
            for (int c = 0; c < 3; ++c)
                grouping.keys[vertices->at(t[c])].push_back(t[c]);
        remap = grouping.Remap(vertices->size());
        VertexArray newVertices;
        newVertices.reserve(grouping.keys.size());
        for (const auto& [key, positions] : grouping.keys)
        {
            newVertices.push_back(key);
            representative.push_back(positions.front());
        }
        *vertices = std::move(newVertices);
    }
    if (uvFollows)
    {
        // Each welded vertex keeps the parameter of its first referring corner.
        UVArray newUV;
        newUV.reserve(representative.size());
        for (size_t p : representative)
            newUV.push_back((*uv)[p]);
        *uv = std::move(newUV);
    }

    for (TriangleIndex& t : *triangles)
        for (int c = 0; c < 3; ++c)
            t[c] = remap[t[c]];
}

void VyaMeshPrimitive::OnMergeSameNormal()
{
    const auto normals = GetModifiableNormalArray();
    const auto indices = GetModifiableNormalIndexArray();
    if (normals && indices)
        MergeIndexedData<ON_3dVector, VectorKeyLess>(*normals, *indices);
}

void VyaMeshPrimitive::OnMergeSameColor()
{
    const auto colors = GetModifiableColorArray();
    const auto indices = GetModifiableColorIndexArray();
    if (colors && indices)
        MergeIndexedData<ON_Color, ColorKeyLess>(*colors, *indices);
}

namespace {

// Hash of a point by its exact coordinates; -0.0 and +0.0 hash alike so that
// they weld, as equality says they should.
struct PointHash
{
    size_t operator()(const ON_3dPoint& p) const { return Hash(p.x, p.y, p.z); }
    size_t operator()(const ON_3dVector& v) const { return Hash(v.x, v.y, v.z); }

    static size_t Hash(double x, double y, double z)
    {
        uint64_t seed = 0;
        for (double c : {x, y, z})
        {
            const uint64_t h = (c == 0.0) ? 0 : std::bit_cast<uint64_t>(c);
            seed ^= h + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
        }
        return static_cast<size_t>(seed);
    }
};

struct PointEqual
{
    bool operator()(const ON_3dPoint& a, const ON_3dPoint& b) const { return a == b; }
    bool operator()(const ON_3dVector& a, const ON_3dVector& b) const { return a == b; }
};

using SourceList = std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>;
using IndexMap = std::vector<std::vector<int32_t>>;

// Whether every source with vertices has an index array of one common
// alternative for normals or colours; returns that alternative or -1.
template <class GetIndices>
int CommonAlternative(const SourceList& sources, GetIndices getIndices)
{
    int alternative = -1;
    for (const auto& source : sources)
    {
        const auto indices = getIndices(*source);
        if (!indices)
        {
            if (source->GetVertexArray())
                return -1;
            continue;
        }
        const int held = static_cast<int>(indices->index());
        if (alternative >= 0 && alternative != held)
            return -1;
        alternative = held;
    }
    return alternative;
}

IndexArray EmptyIndexArray(int alternative)
{
    if (alternative == VyaMeshPrimitive::kPerCorner)
        return IndexArray(std::in_place_index<VyaMeshPrimitive::kPerCorner>);
    return IndexArray(std::in_place_index<VyaMeshPrimitive::kPerTriangle>);
}

// Looks a value up in `lookup`, appending it to `values` when new; records the
// new index in the source's map entry when a map is given.
template <class Value, class Lookup>
size_t Weld(const Value& value, size_t oldIndex, Lookup& lookup, std::vector<Value>& values,
            std::vector<int32_t>* map)
{
    const auto [found, inserted] = lookup.try_emplace(value, values.size());
    if (inserted)
        values.push_back(value);
    if (map)
        (*map)[oldIndex] = static_cast<int32_t>(found->second);
    return found->second;
}

// Merging trusts no source: an index beyond its array, or indices without the
// array they address, end the merge with std::out_of_range before the target
// has been touched.
template <class Array>
const Array& Require(const std::shared_ptr<const Array>& array)
{
    if (!array)
        throw std::out_of_range("mesh index array without its data array");
    return *array;
}

template <class Value, class Lookup>
void WeldIndexed(const IndexArray& sourceIndices, const std::shared_ptr<const std::vector<Value>>& source,
                 Lookup& lookup, std::vector<Value>& values, IndexArray& indices,
                 std::vector<int32_t>* map)
{
    if (IndexArraySize(sourceIndices) == 0)
        return;
    const std::vector<Value>& sourceValues = Require(source);
    if (sourceIndices.index() == VyaMeshPrimitive::kPerCorner)
    {
        auto& out = std::get<VyaMeshPrimitive::kPerCorner>(indices);
        for (const TriangleIndex& t : std::get<VyaMeshPrimitive::kPerCorner>(sourceIndices))
        {
            TriangleIndex n;
            for (int c = 0; c < 3; ++c)
                n[c] = Weld(sourceValues.at(t[c]), t[c], lookup, values, map);
            out.push_back(n);
        }
    }
    else
    {
        auto& out = std::get<VyaMeshPrimitive::kPerTriangle>(indices);
        for (size_t i : std::get<VyaMeshPrimitive::kPerTriangle>(sourceIndices))
            out.push_back(Weld(sourceValues.at(i), i, lookup, values, map));
    }
}

std::vector<int32_t>* AppendSourceMap(IndexMap* maps, size_t elementCount)
{
    if (!maps)
        return nullptr;
    maps->emplace_back(elementCount, -1);
    return &maps->back();
}

} // namespace

bool VyaMeshPrimitive::Merge(boost::intrusive_ptr<VyaMeshPrimitive> target, const SourceList& sources,
                             IndexMap* vertexMap, IndexMap* normalMap, IndexMap* colorMap)
{
    if (sources.empty())
        return false;
    for (const auto& source : sources)
        if (source.get() == target.get())
            return false;

    for (IndexMap* map : {vertexMap, normalMap, colorMap})
        if (map)
            map->reserve(map->size() + sources.size());

    const int colorAlternative =
        CommonAlternative(sources, [](const VyaMeshPrimitive& m) { return m.GetColorIndexArray(); });
    const int normalAlternative =
        CommonAlternative(sources, [](const VyaMeshPrimitive& m) { return m.GetNormalIndexArray(); });

    std::shared_ptr<ColorArray> colors;
    std::shared_ptr<IndexArray> colorIndices;
    if (colorAlternative >= 0)
    {
        colors = std::make_shared<ColorArray>();
        colorIndices = std::make_shared<IndexArray>(EmptyIndexArray(colorAlternative));
    }
    std::shared_ptr<NormalArray> normals;
    std::shared_ptr<IndexArray> normalIndices;
    if (normalAlternative >= 0)
    {
        normals = std::make_shared<NormalArray>();
        normalIndices = std::make_shared<IndexArray>(EmptyIndexArray(normalAlternative));
    }
    auto vertices = std::make_shared<VertexArray>();
    auto triangles = std::make_shared<TriangleIndexArray>();
    std::unordered_map<ON_3dPoint, size_t, PointHash, PointEqual> vertexLookup;
    std::unordered_map<ON_3dVector, size_t, PointHash, PointEqual> normalLookup;

    std::map<ON_Color, size_t, ColorKeyLess> colorLookup;

    for (const auto& source : sources)
    {
        const auto sourceVertices = source->GetVertexArray();
        const auto sourceNormals = source->GetNormalArray();
        const auto sourceColors = source->GetColorArray();
        auto* vMap = AppendSourceMap(vertexMap, sourceVertices ? sourceVertices->size() : 0);
        auto* nMap = AppendSourceMap(normalMap, sourceNormals ? sourceNormals->size() : 0);
        auto* cMap = AppendSourceMap(colorMap, sourceColors ? sourceColors->size() : 0);

        const auto sourceTriangles = source->GetVertexIndexArray();
        if (!sourceTriangles)
            continue;

        for (const TriangleIndex& t : *sourceTriangles)
        {
            const VertexArray& points = Require(sourceVertices);
            TriangleIndex n;
            for (int c = 0; c < 3; ++c)
                n[c] = Weld(points.at(t[c]), t[c], vertexLookup, *vertices, vMap);
            triangles->push_back(n);
        }
        // A source without vertices has no index array of the carried kind
        // (and, having passed the loop above, no triangles either).
        if (const auto sourceNormalIndices = source->GetNormalIndexArray(); normals && sourceNormalIndices)
            WeldIndexed(*sourceNormalIndices, sourceNormals, normalLookup, *normals,
                        *normalIndices, nMap);
        if (const auto sourceColorIndices = source->GetColorIndexArray(); colors && sourceColorIndices)
            WeldIndexed(*sourceColorIndices, sourceColors, colorLookup, *colors,
                        *colorIndices, cMap);
    }

    target->SetVertexArray(std::move(vertices));
    target->SetVertexIndexArray(std::move(triangles));
    target->SetNormalArray(std::move(normals));
    target->SetNormalIndexArray(std::move(normalIndices));
    target->SetColorArray(std::move(colors));
    target->SetColorIndexArray(std::move(colorIndices));
    target->SetUVArray(nullptr);
    target->SetTextureUVArray(nullptr);
    return true;
}

} // namespace Vy

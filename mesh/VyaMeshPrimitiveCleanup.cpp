// Removal of degenerate triangles, listed triangles and unused vertices.
#include <algorithm>
#include "mesh/ParallelLoop.h"
#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "mesh/VyaMeshDegenJudge.h"
#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
using IndexArray = VyaMeshPrimitive::IndexArray;

// Gives memory back when an array has shrunk below half its capacity.
template <class T>
void ShrinkStorage(std::vector<T>& list)
{
    if (list.empty())
    {
        std::vector<T>().swap(list);
        return;
    }
    const size_t half = list.capacity() / 2;
    if (list.size() < half && list.size() != half)
        std::vector<T>(list.begin(), list.end()).swap(list);
}

// Keeps the entries for which `removed` answers false, in order, calling it
// exactly once per entry from first to last (the judge is positional).
template <class T, class Removed>
void RemoveInOrder(std::vector<T>& list, Removed&& removed)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (removed(list[i], i))
            continue;
        if (kept != i)
            list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

// Removes the entries of the listed triangles from an array that holds
// `stride` entries per triangle. `sorted` is ascending without repeats.
template <class T>
void RemoveTriangles(std::vector<T>& list, const std::vector<size_t>& sorted, size_t stride)
{
    auto cursor = sorted.begin();
    RemoveInOrder(list, [&](const T&, size_t position) {
        const size_t triangle = position / stride;
        while (cursor != sorted.end() && *cursor < triangle)
            ++cursor;
        return cursor != sorted.end() && *cursor == triangle;
    });
    ShrinkStorage(list);
}

void RemoveTriangles(IndexArray& indices, const std::vector<size_t>& sorted)
{
    std::visit([&](auto& list) { RemoveTriangles(list, sorted, 1); }, indices);
}

} // namespace

bool VyaMeshPrimitive::RemoveDegenerateMesh()
{
    const auto triangles = GetVertexIndexArray();
    VyaMeshDegenJudge judge(triangles ? triangles->size() : 0);
    return OnRemoveDegenerateMesh(judge, true);
}

bool VyaMeshPrimitive::OnRemoveDegenerateMesh(VyaMeshDegenJudge& judge, bool judgeByIndices)
{
    const auto triangles = GetModifiableVertexIndexArray();
    if (!triangles)
        return false;

    judge.SetMode(judgeByIndices ? VyaMeshDegenJudge::eJudgeByIndices : VyaMeshDegenJudge::eUseTable);
    RemoveInOrder(*triangles, [&](const TriangleIndex& t, size_t) { return judge(t); });
    judge.ResetIndex();
    if (!judge.IsExistDegen())
        return true;

    judge.SetMode(VyaMeshDegenJudge::eUseTable);
    const auto compactIndexArray = [&](IndexArray& indices) {
        if (indices.index() == kPerCorner)
            RemoveInOrder(std::get<kPerCorner>(indices), [&](const TriangleIndex& t, size_t) { return judge(t); });
        else
            RemoveInOrder(std::get<kPerTriangle>(indices), [&](size_t, size_t i) { return judge(i); });
        judge.ResetIndex();
    };
    const auto normalIndices = GetModifiableNormalIndexArray();
    if (normalIndices)
        compactIndexArray(*normalIndices);
    const auto colorIndices = GetModifiableColorIndexArray();
    if (colorIndices && colorIndices != normalIndices)
        compactIndexArray(*colorIndices);
    const auto textureIndices = GetModifiableTextureUVIndexArray();
    if (textureIndices && textureIndices != triangles)
    {
        RemoveInOrder(*textureIndices, [&](const TriangleIndex& t, size_t) { return judge(t); });
        judge.ResetIndex();
    }
    return true;
}

size_t VyaMeshPrimitive::DeleteFacetFaces(const std::vector<size_t>& list)
{
    const auto triangles = GetModifiableVertexIndexArray();
    if (!triangles)
        return 0;
    const size_t count = triangles->size();
    if (list.empty())
        return count;

    // Callers may hand the triangles in any order; every listed one goes.
    std::vector<size_t> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    RemoveTriangles(*triangles, sorted, 1);
    const auto normalIndices = GetModifiableNormalIndexArray();
    if (normalIndices)
        RemoveTriangles(*normalIndices, sorted);
    const auto colorIndices = GetModifiableColorIndexArray();
    if (colorIndices && colorIndices != normalIndices)
        RemoveTriangles(*colorIndices, sorted);
    const auto textureIndices = GetModifiableTextureUVIndexArray();
    if (textureIndices && textureIndices != triangles)
    {
        // The texture coordinates are addressed through their own indices; a
        // per-corner UV array that is the very same list gets a copy of its
        // own first, so shortening it below leaves the texture list whole.
        const auto uv = GetModifiableUVArray();
        if (uv && uv == GetModifiableTextureUVArray())
            SetUVArray(std::make_shared<UVArray>(*uv));
        RemoveTriangles(*textureIndices, sorted, 1);
    }
    const auto uv = GetModifiableUVArray();
    if (uv && uv->size() == 3 * count)
        RemoveTriangles(*uv, sorted, 3);
    return triangles->size();
}

namespace {

// Compacts one vertex array and the arrays that run parallel to it, and
// renumbers every vertex index array that addresses it. A vertex survives
// when any of the index arrays uses it.

void CompactVertices(VyaMeshPrimitive::VertexArray& vertices,
                     const std::vector<VyaMeshPrimitive::TriangleIndexArray*>& indexArrays,
                     const std::vector<VyaMeshPrimitive::UVArray*>& parallel)
{
    if (vertices.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("too many vertices to renumber");
    const size_t vertexCount = vertices.size();
    std::vector<uint32_t> flags(vertexCount, 1);

    for (auto* triangles : indexArrays)
    {
        const auto count = static_cast<int64_t>(triangles->size());
        bool outOfRange = false;
#pragma omp parallel for schedule(static) reduction(|| : outOfRange) if (count >= kParallelLoopMinItems)
        for (int64_t t = 0; t < count; ++t)
            for (int c = 0; c < 3; ++c)
            {
                const size_t v = (*triangles)[t][c];
                // Several threads may mark one vertex; all write the same 0.
                if (v < vertexCount)
                    std::atomic_ref<uint32_t>(flags[v]).store(0, std::memory_order_relaxed);
                else
                    outOfRange = true;
            }
        if (outOfRange)
            throw std::out_of_range("vertex index beyond the vertex array");
    }

    const auto keepFlagged = [&flags](auto& list) {
        RemoveInOrder(list, [&flags](const auto&, size_t i) { return flags[i] != 0; });
        ShrinkStorage(list);
    };
    keepFlagged(vertices);
    for (auto* list : parallel)
        keepFlagged(*list);

    uint32_t next = 0;
    for (uint32_t& flag : flags)
        if (flag == 0)
            flag = next++;

    for (auto* triangles : indexArrays)
    {
        const auto count = static_cast<int64_t>(triangles->size());
#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinItems)
        for (int64_t t = 0; t < count; ++t)
            for (int c = 0; c < 3; ++c)
                (*triangles)[t][c] = flags[(*triangles)[t][c]];
    }
}

// The arrays of `mesh` that hold one entry per vertex and must shrink with
// the vertex array: texture coordinates addressed through the vertex indices,
// and parameter coordinates kept one per vertex.
void CollectParallelArrays(VyaMeshPrimitive& mesh, size_t vertexCount,
                           std::vector<VyaMeshPrimitive::UVArray*>& parallel,
                           std::unordered_set<const void*>& seen)
{
    const auto triangles = mesh.GetModifiableVertexIndexArray();
    const auto textureIndices = mesh.GetModifiableTextureUVIndexArray();
    const auto texture = mesh.GetModifiableTextureUVArray();
    const auto uv = mesh.GetModifiableUVArray();
    const bool textureFollows = texture && texture->size() == vertexCount &&
                                (!textureIndices || textureIndices == triangles);
    if (textureFollows && seen.insert(texture.get()).second)
        parallel.push_back(texture.get());
    // A UV array that is the texture list follows only when the texture does.
    if (uv && uv != texture && uv->size() == vertexCount && seen.insert(uv.get()).second)
        parallel.push_back(uv.get());
}

} // namespace

void VyaMeshPrimitive::DeleteUnusedVertices()
{
    const auto vertices = GetModifiableVertexArray();
    const auto triangles = GetModifiableVertexIndexArray();
    if (!vertices || !triangles)
        return;
    std::vector<UVArray*> parallel;
    std::unordered_set<const void*> seen;
    CollectParallelArrays(*this, vertices->size(), parallel, seen);
    CompactVertices(*vertices, {triangles.get()}, parallel);
}

void VyaMeshPrimitive::DeleteUnusedVertices(const std::vector<boost::intrusive_ptr<VyaMeshPrimitive>>& meshes)
{
    struct Group
    {
        VertexArray* vertices = nullptr;
        std::vector<TriangleIndexArray*> indexArrays;
        std::vector<UVArray*> parallel;
    };
    // Groups in order of first appearance, so the work does not depend on
    // addresses; an index array shared by two meshes is renumbered once.
    std::vector<Group> groups;
    std::unordered_map<const void*, size_t> groupOf;
    std::unordered_set<const void*> seenIndexArrays;
    std::unordered_set<const void*> seenParallel;
    for (const auto& mesh : meshes)
    {
        const auto vertices = mesh->GetModifiableVertexArray();
        const auto triangles = mesh->GetModifiableVertexIndexArray();
        if (!vertices || !triangles)
            continue;
        const auto [entry, added] = groupOf.try_emplace(vertices.get(), groups.size());
        if (added)
            groups.push_back(Group{vertices.get(), {}, {}});
        Group& group = groups[entry->second];
        if (seenIndexArrays.insert(triangles.get()).second)
            group.indexArrays.push_back(triangles.get());
        CollectParallelArrays(*mesh, vertices->size(), group.parallel, seenParallel);
    }
    for (Group& group : groups)
        CompactVertices(*group.vertices, group.indexArrays, group.parallel);
}

} // namespace Vy

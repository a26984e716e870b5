/*
 * Reduces the triangles of one mesh or of a list of meshes and writes the result back into them.
 * The reduction works on one combined mesh of float positions measured from an origin, and its
 * offsets say where each mesh's vertices and triangles lie in it. The callback is asked after that
 * run and before the first change to the given meshes. Then they are detached from arrays shared
 * with others, and vertices and triangles are written back. CalcSimplifyInfo runs the same
 * reduction without writing back.
 */
#include "volume/simplify/SimplifyMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "mesh/VyaMesh.h"
#include "mesh/VyuDuplicateMap.h"
#include "volume/simplify/SimplifyReduction.h"

namespace VyDicom {

namespace {

using Simplify::Mesh;

std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> AsConst(
    const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& meshes)
{
    return {meshes.begin(), meshes.end()};
}

// Gives the mesh's triangles [first, first + count) of the reduction back:
// the vanished ones leave every per-triangle array (normal, colour and
// texture indices stay with their triangles), the rest get their new
// corners, less the vertex offset, in their former order.
void WriteBackTriangles(Vy::VyaMeshPrimitive& primitive, const Mesh& mesh, size_t first, size_t count,
                        size_t vertexOffset)
{
    auto indices = primitive.GetModifiableVertexIndexArray();
    if (!indices) {
        return;
    }
    std::vector<size_t> vanished;
    for (size_t t = 0; t < count; ++t) {
        if (!mesh.IsTrianglePresent(first + t)) {
            vanished.push_back(t);
        }
    }
    if (!vanished.empty()) {
        primitive.DeleteFacetFaces(vanished);
    }
    // Fetched again, so that the loop works on the array as the deletion left it. If triangle 1 of
    // 4 vanished, triangles 0, 2 and 3 go to slots 0, 1 and 2.
    indices = primitive.GetModifiableVertexIndexArray();
    size_t written = 0;
    for (size_t t = 0; t < count; ++t) {
        if (!mesh.IsTrianglePresent(first + t)) {
            continue;
        }
        auto& triangle = (*indices)[written++];
        for (size_t corner = 0; corner < 3; ++corner) {
            // Half-edges 3t to 3t + 2 hold the corners of triangle t as vertex numbers of the
            // combined mesh. With an offset of 100, vertex 130 becomes 30; a number below the
            // offset would wrap round.
            triangle[corner] = static_cast<size_t>(mesh.m_arrayHalfEdge[3 * (first + t) + corner].vertex) -
                               vertexOffset;
        }
    }
    indices->resize(written);
    indices->shrink_to_fit();
}

void WriteBackVertices(Vy::VyaMeshPrimitive::VertexArray& vertices, const Mesh& mesh, size_t offset,
                       const ON_3dPoint& origin)
{
    const auto count = static_cast<std::ptrdiff_t>(vertices.size());
#pragma omp parallel for schedule(static) if (count >= 4096)
    for (std::ptrdiff_t j = 0; j < count; ++j) {
        WriteReducedVertex(vertices[j], origin, mesh.m_arrayVertex[offset + static_cast<size_t>(j)]);
    }
}

// The smallest power of two above `extent` (> 0); 0 when there is none.
double GridAbove(double extent)
{
    // An extent of 5 gives 8, and 8 itself gives 16.
    const double grid = std::ldexp(1.0, std::ilogb(extent) + 1);
    return std::isfinite(grid) ? grid : 0.0;
}

} // namespace

// Picks a point near the middle of the bounding box, on a multiple of a power of two, as the zero
// of the float positions, since small distances keep finer detail in a float than large
// coordinates. If the longest side is x from 1000 to 1005, the grid is 8, the centre 1002.5 is
// about 125.3 grid steps, and the origin's x is 1000.
ON_3dPoint SimplifyOrigin(const std::vector<ON_3dPoint>& vertices)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::array<double, 3> lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
    for (const ON_3dPoint& v : vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], v[axis]);
            hi[axis] = std::max(hi[axis], v[axis]);
        }
    }
    // Each counted vertex updates all three axes, so axis 0 alone tells whether there was one.
    if (!(lo[0] <= hi[0])) {
        return ON_3dPoint(0, 0, 0);
    }
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    const double grid = extent > 0.0 ? GridAbove(extent) : 0.0;
    ON_3dPoint origin(0, 0, 0);
    for (int axis = 0; axis < 3; ++axis) {
        const double centre = 0.5 * lo[axis] + 0.5 * hi[axis];
        // One point only: measured from itself.
        origin[axis] = extent == 0.0 ? centre : grid > 0.0 ? grid * std::nearbyint(centre / grid) : 0.0;
    }
    return origin;
}

void WriteReducedVertex(ON_3dPoint& vertex, const ON_3dPoint& origin, const std::array<float, 3>& place)
{
    // A vertex whose float position is unchanged keeps its double coordinates to the last bit;
    // rewriting it would round them. The origin must be the one the reduction used.
    if (ToSimplifyPosition(vertex, origin) == place) {
        return;
    }
    vertex = ON_3dPoint(origin.x + place[0], origin.y + place[1], origin.z + place[2]);
}

// Gives each mesh its own copies of its arrays, so that writing to it does not alter a mesh
// outside the list that shares them. The deep copy goes into a temporary mesh, which then hands
// its arrays back.
void DetachFromOtherMeshes(const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& meshes)
{
    // One map for all: an array two of the meshes share gets one copy.
    Vy::VyuDuplicateMap map;
    std::unordered_set<const Vy::VyaMeshPrimitive*> done;
    for (const auto& mesh : meshes) {
        if (!mesh || !done.insert(mesh.get()).second) {
            continue;
        }
        const boost::intrusive_ptr<Vy::VyaMeshPrimitive> copies(new Vy::VyaMesh);
        mesh->DeepCopy(copies, map);
        copies->Vy::VyaMeshPrimitive::ShallowCopy(mesh);
    }
}

void SimplifyMesh(SimplifyMethod method, const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& meshes,
                  std::optional<double> rate, std::optional<double> thresholdFactor,
                  const SimplifyMeshCallback* callback, VyUI::ProgressStatusBase* status)
{
    if (!rate && !thresholdFactor) {
        return;
    }
    const auto result = Simplify::RunReduction(method, AsConst(meshes), nullptr, rate, thresholdFactor, status);
    if (callback && !callback->OnConfirm()) {
        return;
    }
    DetachFromOtherMeshes(meshes);
    const Mesh& mesh = *result.mesh;
    std::unordered_set<const void*> writtenVertices;
    std::unordered_set<const Vy::VyaMeshPrimitive*> writtenMeshes;
    std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> written;
    for (size_t i = 0; i < meshes.size(); ++i) {
        const auto& primitive = meshes[i];
        if (!primitive || !writtenMeshes.insert(primitive.get()).second) {
            continue;
        }
        const auto [vertexOffset, triangleOffset] = result.offsets[i];
        // Meshes of the list may still share a vertex array after the detaching; it is written
        // once, for the first of them.
        if (auto vertices = primitive->GetModifiableVertexArray();
            vertices && writtenVertices.insert(vertices.get()).second) {
            WriteBackVertices(*vertices, mesh, vertexOffset, result.origins[i]);
        }
        // The normals are rebuilt below: dropped first, they are not carried
        // through the triangle filtering for nothing.
        primitive->SetNormalArray({});
        primitive->SetNormalIndexArray({});
        WriteBackTriangles(*primitive, mesh, triangleOffset, result.triangleCounts[i], vertexOffset);
        // Done before the normals, so that these are made for the remaining triangles only.
        primitive->RemoveDegenerateMesh();
        primitive->CreateNormalPerTriangle();
        written.push_back(primitive);
    }
    // Called once for all meshes, after the last has its final triangles: a vertex of a shared
    // array may be unused in one mesh and used in another.
    Vy::VyaMeshPrimitive::DeleteUnusedVertices(written);
}

// Unlike the list version, this one does not remove degenerate triangles or unused vertices as
// separate steps, and does not rebuild the normals.
void SimplifyMesh(SimplifyMethod method, boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, std::optional<double> rate,
                  std::optional<double> thresholdFactor, const SimplifyMeshCallback* callback,
                  VyUI::ProgressStatusBase* status)
{
    if (!rate && !thresholdFactor) {
        return;
    }
    const auto result = Simplify::RunReduction(method, {mesh}, nullptr, rate, thresholdFactor, status);
    if (!mesh || (callback && !callback->OnConfirm())) {
        return;
    }
    DetachFromOtherMeshes({mesh});
    const Mesh& reduced = *result.mesh;
    if (auto vertices = mesh->GetModifiableVertexArray()) {
        // The reduction holds this mesh alone, so its vertex count is the mesh's and both offsets
        // are 0.
        vertices->resize(reduced.m_arrayVertex.size());
        WriteBackVertices(*vertices, reduced, 0, result.origins[0]);
    }
    WriteBackTriangles(*mesh, reduced, 0, result.triangleCounts[0], 0);
}

// Runs even without a rate and a threshold factor. The offsets are appended, so entries the caller
// already had stay in front.
void CalcSimplifyInfo(SimplifyMethod method, const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>& meshes,
                      std::vector<SimplifyVertexInfo>& infos, std::vector<std::pair<size_t, size_t>>& offsets,
                      std::optional<double> rate, std::optional<double> thresholdFactor,
                      VyUI::ProgressStatusBase* status)
{
    const auto result = Simplify::RunReduction(method, meshes, &infos, rate, thresholdFactor, status);
    offsets.insert(offsets.end(), result.offsets.begin(), result.offsets.end());
}

void CalcSimplifyInfo(SimplifyMethod method, boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                      std::vector<SimplifyVertexInfo>& infos, std::optional<double> rate,
                      std::optional<double> thresholdFactor, VyUI::ProgressStatusBase* status)
{
    Simplify::RunReduction(method, {mesh}, &infos, rate, thresholdFactor, status);
}

} // namespace VyDicom

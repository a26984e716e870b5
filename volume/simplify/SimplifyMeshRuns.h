// The work of the interactive mesh reduction around its dialog: gathering
// the primitives of the meshes (a tessellated B-rep body contributes the mesh
// of each face), the two reduction runs under the progress dialog, and the
// conversion of reduced body tessellations into plain mesh shapes.
//
// Both runs work on the calling (user-interface) thread while the progress
// dialog runs on a thread of its own, with every view locked; a failure
// becomes the status text of the progress record (unless a stop was asked
// for) and the run reports false, changing nothing. User-interface thread
// only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vy {
class VyaMeshPrimitive;
class VymMesh;
} // namespace Vy

namespace VyDicom {

class SimplifyMeshCallback;
struct SimplifyVertexInfo;

using SimplifyMeshList = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;
using SimplifyPrimitiveList = std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>;

// The primitives of the meshes in order; a body tessellation gives the mesh
// of each of its faces, in the body's face order. modifiable: through
// VymMesh::GetModifiablePrimitive. Null meshes and primitives are left out.
SimplifyPrimitiveList CollectMeshPrimitives(const SimplifyMeshList& meshes, bool modifiable);

// The number of triangles of the meshes' primitives.
uint64_t CountTriangles(const SimplifyMeshList& meshes);

// Every mesh showing a B-rep body's tessellation becomes plain mesh shapes
// of that body, one per face (sharing the face mesh's arrays, with the
// face's material and texture), in place of the faces; the body's proxy
// meshes go.
void ReplaceMeshBodiesByMeshes(const SimplifyMeshList& meshes);

// Step 1: reduces the meshes by `rate` (a fraction) at once (lazy greedy)
// under the progress dialog. True when the run succeeded (also when the
// callback declined the write-back).
bool RunStep1Reduction(const SimplifyMeshList& meshes, const SimplifyMeshCallback* callback, double rate);

// Step 2's recording: the whole greedy collapse sequence of the meshes'
// primitives under the progress dialog. True when it succeeded.
bool RecordStep2Reduction(const SimplifyMeshList& meshes, std::vector<SimplifyVertexInfo>& infos,
                          std::vector<std::pair<size_t, size_t>>& offsets);

} // namespace VyDicom

#pragma once
// WritePly: writes points with optional normals, colours, labels and
// triangles as one PLY file, binary little endian or ascii.
//
// Header lines (CR LF): "ply", "format binary_little_endian 1.0" or
// "format ascii 1.0", "comment Kelmora Vyrenne generated", "element vertex N",
// float x y z, float nx ny nz (normals given), uchar red green blue (colours
// given), ushort label (labels given), "element face F" with
// "property list uchar int vertex_indices" (faces given), "end_header".
// Binary records are packed little-endian (positions and normals as floats,
// faces as the byte 3 and three 32-bit indices); ascii lines print positions
// and normals rounded to single precision, each with the digits that float
// needs to read back as itself (NumberText.h), colours,
// labels and indices as unsigned decimals, each line ending in CR LF. One
// label stands for every vertex. Alpha is never written.
//
// Returns false, leaving whatever had the name untouched, when the inputs do
// not fit together (normals or colours not one per point, labels neither 1
// nor one per point, 2^31 points or more, a face index not below the point
// count, or faces with a position that single precision makes NaN or
// infinite: no reader takes such a mesh back; a point set may carry NaN),
// when the file cannot be created, or when a write, the close or the
// rename fails: the file is written under a temporary name beside the
// target and renamed over it once complete (ReplacingFile). Never throws.
//
// The body is encoded in parallel (OpenMP, one block of items per thread);
// the bytes do not depend on the number of threads. Any thread may call.

#include <vector>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

bool WritePly(bool binary, const wchar_t* path, const std::vector<ON_3dPoint>& points,
              const std::vector<ON_3dVector>* normals, const std::vector<ON_Color>* colors,
              const std::vector<unsigned short>* labels, const std::vector<VyaMeshPrimitive::TriangleIndex>* faces);
bool WritePly(bool binary, const wchar_t* path, const std::vector<ON_3fPoint>& points,
              const std::vector<ON_3fVector>* normals, const std::vector<ON_Color>* colors,
              const std::vector<unsigned short>* labels, const std::vector<VyaMeshPrimitive::TriangleIndex>* faces);

// The names the exchange commands use for the two variants.
inline bool WritePLYMeshArrays(bool binary, const wchar_t* path, const std::vector<ON_3dPoint>& points,
                               const std::vector<ON_3dVector>* normals, const std::vector<ON_Color>* colors,
                               const std::vector<unsigned short>* labels,
                               const std::vector<VyaMeshPrimitive::TriangleIndex>* faces)
{
    return WritePly(binary, path, points, normals, colors, labels, faces);
}
inline bool WritePLYPointArrays(bool binary, const wchar_t* path, const std::vector<ON_3fPoint>& points,
                                const std::vector<ON_3fVector>* normals, const std::vector<ON_Color>* colors,
                                const std::vector<unsigned short>* labels)
{
    return WritePly(binary, path, points, normals, colors, labels, nullptr);
}

} // namespace Vy

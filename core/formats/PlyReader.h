#pragma once
// ReadPly: reads one PLY file (ascii, binary little or big endian) into plain
// per-vertex arrays and triangles.
//
// The element "vertex" fills, one entry per vertex, the points (x, y, z: all
// three required), the normals (nx, ny, nz; a missing component is 0), the
// colours (red, green, blue 0 and alpha 255 unless given) and, when asked
// for, the labels; an array is filled only when the element has one of its
// properties. The element "face", when faces are asked for, gives the
// triangles of each item's vertex_index(ices) list in item order: three
// corners one triangle (fewer are filled up with 0), a polygon of more
// several: a fan over a convex polygon, the planar-face triangulation over
// any other, and the fan again where that cannot take the polygon as it is
// (no plane, or crossing sides), so every face is kept. Every index must lie
// in [0, number of points), and a file with faces must have finite
// positions (a point set may carry NaN). Other elements are stepped over.
// Afterwards normals that are all zero are dropped, colours whose alphas are
// all 0 get alpha 255, and labels that all equal the first shrink to one.
//
// The header's line ends may be LF, CR LF, CR or LF CR, as the file's first
// line ends show; a text body may mix them. Binary data starts right behind
// the "end_header" line's terminator, which must be the file's.
//
// The file is hostile until read: an element's count must fit the bytes (or,
// in ascii, the lines) left before anything is sized; element items without
// properties take no room and are passed over; float values going to a
// count or an index must be finite and in range, and those going to a
// colour or a label finite (they are held within 0-255 and 0-65535; integers
// keep their low-order bits); integer counts and indices must not be
// negative. Everything that fails ends in false (the outputs are then of no
// use) and, when `why` is given, the reason there ("invalid face data", "it
// is not a regular file"); nothing is thrown. Ascii lines are decoded in
// parallel (OpenMP); results do not depend on the thread count.
//
// The mesh variant takes double precision, the point-set variant single
// precision; both may run on any thread at once.

#include <string>
#include <vector>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

bool ReadPly(const wchar_t* path, std::vector<ON_3dPoint>& points, std::vector<ON_3dVector>& normals,
             std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
             std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr);
bool ReadPly(const wchar_t* path, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
             std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
             std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr);

// The same reads from bytes in memory (the whole file's content).
bool ReadPlyBytes(std::vector<char> bytes, std::vector<ON_3dPoint>& points, std::vector<ON_3dVector>& normals,
                  std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
                  std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr);
bool ReadPlyBytes(std::vector<char> bytes, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
                  std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
                  std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr);

// The names the exchange commands use for the two variants.
inline bool ReadPLYMeshArrays(const wchar_t* path, std::vector<ON_3dPoint>& points,
                              std::vector<ON_3dVector>& normals, std::vector<ON_Color>& colors,
                              std::vector<unsigned short>* labels,
                              std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr)
{
    return ReadPly(path, points, normals, colors, labels, faces, why);
}
inline bool ReadPLYPointArrays(const wchar_t* path, std::vector<ON_3fPoint>& points,
                               std::vector<ON_3fVector>& normals, std::vector<ON_Color>& colors,
                               std::vector<unsigned short>* labels,
                               std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr)
{
    return ReadPly(path, points, normals, colors, labels, faces, why);
}

} // namespace Vy

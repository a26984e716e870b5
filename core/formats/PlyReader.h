#pragma once
// ReadPly: reads one PLY file (ascii, binary little or big endian) into plain
// per-vertex arrays and triangles.
//
// The element "vertex" fills, one entry per vertex, the points (x, y, z: all
// three required), the normals (nx, ny, nz; a missing component is 0), the
// colours (red, green, blue 0 and alpha 255 unless given) and, when asked
// for, the labels; an array is filled only when the element has one of its
// properties. Other elements than "vertex" and "face" are stepped over.
//
// How a value is read, whatever its type: positions and normals as they
// stand; colours from 0 to 255 when stored as integers and from 0 to 1 when
// stored as floats (float and double, as the writers of float colours have
// them: 0.5 0.25 1.0 is 128 64 255); labels truncated toward zero. A colour
// or label outside its range is held at its ends (0-255, labels 0-65535),
// NaN being 0 and an infinity the end it lies beyond, so a stray value
// neither refuses the file nor wraps round (an ascii uchar 300 is 255, an
// int -5 is 0, a float 1.5 is 255); the colour values held so are counted
// (`coloursOutside`) for the caller to tell. Counts and face indices must be
// whole, finite, not negative and in range (a float index is truncated),
// or the file is refused. An ascii integer beyond 64 bits is taken as the
// real number it is. An ascii value must be a whole number token (spaces and
// tabs separate them, in the header too): a word, a decimal comma or a tail
// ("abc", "1,5", "1.0x") refuses the file, the reason naming the line and
// the token ("line 12: \"abc\" is not a number").
//
// How a face is read: the element "face", when faces are asked for, gives
// the triangles of each item's vertex_index(ices) list in item order. Three
// corners are one triangle as they stand. A face of fewer than three, and
// an ascii face whose line ends before its list's count (a short list, a
// file cut inside its last line), is passed over and counted
// (`skippedFaces`). A polygon of n corners becomes
// n - 2 triangles over its own corners, no point added: a fan over a convex
// one, ear clipping in the plane fitted to all its corners (Newell's normal)
// over any other (TriangulateFaceCorners), so a simple polygon, concave or a
// little off planar, is covered exactly with every triangle running its
// way; a corner repeating the one before adds no triangle. A polygon whose
// sides cross gets its triangles over its corners all the same (they may
// overlap), and one whose corners span no plane keeps the fan over its
// corners: no face with corners is lost. Every index must lie in
// [0, number of points), and a file with faces must have finite positions
// (a point set may carry NaN). Afterwards normals that are all zero are
// dropped, colours whose alphas are all 0 get alpha 255, and labels that all
// equal the first shrink to one.
//
// Line ends: each header line may end in LF, CR LF, CR or LF CR, and a text
// body may mix them. Binary data starts right behind the "end_header" line's
// own terminator. Where that leaves the start open by one byte (CR LF or
// LF CR, or either byte alone with data that begins with the other), the
// start from which the data fills the file to its end decides, else the one
// from which it fits at all, else the line end of the header's first line.
//
// The file is hostile until read: an element's count must fit the bytes (or,
// in ascii, the lines) left before anything is sized; element items without
// properties take no room and are passed over. Everything that fails ends
// in false (the outputs are then of no use) and, when `why` is given, the
// reason there ("invalid face data", "it is not a regular file"); nothing
// is thrown. Ascii lines are decoded in parallel (OpenMP); results do not
// depend on the thread count.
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
             std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr,
             size_t* skippedFaces = nullptr, size_t* coloursOutside = nullptr);
bool ReadPly(const wchar_t* path, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
             std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
             std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr,
             size_t* skippedFaces = nullptr, size_t* coloursOutside = nullptr);

// The same reads from bytes in memory (the whole file's content).
bool ReadPlyBytes(std::vector<char> bytes, std::vector<ON_3dPoint>& points, std::vector<ON_3dVector>& normals,
                  std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
                  std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr,
                  size_t* skippedFaces = nullptr, size_t* coloursOutside = nullptr);
bool ReadPlyBytes(std::vector<char> bytes, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
                  std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
                  std::vector<VyaMeshPrimitive::TriangleIndex>* faces, std::string* why = nullptr,
                  size_t* skippedFaces = nullptr, size_t* coloursOutside = nullptr);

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

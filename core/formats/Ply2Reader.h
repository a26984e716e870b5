#pragma once
// ReadPly2Mesh: reads a PLY2 text mesh (a vertex count line, a face count
// line, one "x y z" line per vertex, one "3 i j k" line per triangle; CR, LF
// or runs of them end lines, so blank lines are skipped; each number of a
// vertex or face line ends at a blank or at the line's end, so "3 1 2 1e1"
// is no face; words after the numbers a line needs are ignored, and so are
// lines after the last face).
//
// Returns a mesh with the vertex array and the vertex index array (no
// normals), or null when the file cannot be opened as a regular file, is
// empty, has fewer than two lines, a count that is not a positive 64-bit
// number, fewer lines than the counts announce (checked before anything is
// allocated), a vertex line without three finite numbers (NaN, infinity
// and overflowing numbers are refused, as the other mesh readers of this
// folder refuse them), a face line without four
// 32-bit integers whose first is 3, or an index outside [0, vertex count);
// the reason then goes to `why` when given. The file is read into one buffer
// one byte longer than the file and cut into lines in place. Vertex and face
// lines are parsed in parallel (OpenMP); never throws.

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy {

boost::intrusive_ptr<VyaMesh> ReadPly2Mesh(const wchar_t* path, std::string* why = nullptr);
// The same from the file's bytes.
boost::intrusive_ptr<VyaMesh> ReadPly2MeshBytes(std::vector<char> bytes, std::string* why = nullptr);

} // namespace Vy

#pragma once
// VyxStlImporter: reads STL files, binary or text, into welded indexed meshes.
//
// Every mesh made here is a new VyaMesh (crease angle 0) with exactly four
// arrays: vertices (one per distinct corner position), one vertex index triple
// per triangle in the file's triangle and corner order, one normal per
// triangle in file order, and a per-triangle normal index list whose entry for
// triangle i is i. Colours and texture data stay absent.
//
// Binary files (exactly 84 + 50 N bytes for the count N in bytes 80..83; the
// header is ignored, also when it begins with "solid") give one mesh. Corners
// weld when their single-precision coordinates are equal (+0 and -0 are one
// value); the vertices come out in ascending order of (x, y, z), each taking
// the coordinates of its first corner in file order. A coordinate that is not
// a number (NaN) never welds: such corners are ordered by IEEE-754 totalOrder
// (negative NaNs before -inf, positive NaNs after +inf, by bit pattern among
// themselves) and each becomes a vertex of its own. The normals are kept as
// stored. The result does not depend on the number of threads.
//
// Text files give one mesh per solid, in file order. Keywords are matched
// without regard to case and may be indented; lines end with LF or CR LF; a
// blank line is not part of the grammar. Normals are unitised; corners weld
// when their coordinates (read as doubles) are equal, and the vertices keep
// the order of their first appearance in the solid. A number that cannot be
// read (no digits, junk glued to it, out of the range of double, "nan",
// "inf") breaks the grammar like a missing keyword does.
//
// Meshes are appended to the caller's list, which is never cleared. A mesh is
// appended only when it is complete: a binary file that fails adds nothing; a
// text file that breaks the grammar keeps the meshes of the solids that ended
// before the break.
//
// All members are static and keep no state; they may run on any thread at
// once. The binary reader uses OpenMP loops, one extra thread (joined before
// it returns, also on an exception) and, above 2048 corners, oneTBB's parallel
// sort.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy {

class VyxStlImporter
{
public:
    // Texts of the exceptions the two readers raise.
    static constexpr const char* kCannotOpenText = "cannot open STL file.";
    static constexpr const char* kReadErrorText = "error while reading STL file.";

    VyxStlImporter() = delete;

    // Reads `path` as binary STL, and when it is not one, as text STL. True
    // when a reader succeeded. Never throws: a file that cannot be opened, a
    // read error or an allocation failure gives false (a file that cannot be
    // opened is not tried as text).
    static bool ImportSTL(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes);

    // False, appending nothing, when the file is shorter than 84 bytes or its
    // length is not 84 + 50 N; otherwise appends one mesh and returns true.
    // Throws std::runtime_error kCannotOpenText when the file cannot be opened
    // and kReadErrorText when it ends before its records do (it changed while
    // being read); CFileException on a read error; std::bad_alloc.
    static bool TryToReadSTLAsBinary(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes);

    // Appends one mesh per solid. True at the end of a file whose solids all
    // followed the grammar (an empty file gives true and no mesh); false at the
    // first break of the grammar. Throws std::runtime_error kCannotOpenText
    // when the file cannot be opened and kReadErrorText on a read error;
    // std::bad_alloc.
    static bool TryToReadSTLAsAscii(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes);
};

} // namespace Vy

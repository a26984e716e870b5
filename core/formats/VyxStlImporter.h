#pragma once
// VyxStlImporter: reads STL files, binary or text, into welded indexed meshes.
//
// Every mesh made here is a new VyaMesh (crease angle 0) with exactly four
// arrays: vertices (one per distinct corner position), one vertex index triple
// per triangle in the file's triangle and corner order, one normal per
// triangle in file order, and a per-triangle normal index list whose entry for
// triangle i is i. Colours and texture data stay absent. A caller that has no
// use for the facet normals (VyxStlFacetNormals::Skip) gets the vertices and
// the triangles alone, the very same arrays.
//
// Binary files (exactly 84 + 50 N bytes for the count N in bytes 80..83; the
// header is ignored, also when it begins with "solid") give one mesh. Corners
// weld when their single-precision coordinates are equal (+0 and -0 are one
// value); the vertices come out in ascending order of (x, y, z), each taking
// the coordinates of its first corner in file order. A corner coordinate that
// is not a finite number (NaN, infinity) refuses the whole file. A normal that
// is not finite is read as the zero vector; other normals are kept as stored.
// The result does not depend on the number of threads.
//
// Text files give one mesh per solid, in file order. Keywords are matched
// without regard to case and may be indented; lines end with LF or CR LF; a
// blank line is not part of the grammar. Normals are unitised; a normal
// written as not a number or infinity ("nan", "-nan", "inf", "1.#QNAN", or a
// number beyond the range of double) is the zero vector. Corners weld when
// their coordinates (read as doubles) are equal, and the vertices keep the
// order of their first appearance in the solid. A vertex coordinate that is
// not a finite number, or lies beyond the range of single precision (every
// STL coordinate is one), ends the read; so does a number that cannot be read
// at all (no digits, junk glued to it) and a line longer than kMaxLineLength.
//
// Only regular files are read: a FIFO, device, socket or folder (also behind
// a symbolic link) is refused before it is opened, so that a read never waits
// for a writer nor reads an endless device.
//
// Meshes are appended to the caller's list, which is never cleared. A mesh is
// appended only when it is complete: a binary file that fails adds nothing; a
// text file that breaks the grammar keeps the meshes of the solids that ended
// before the break. VyxStlReadStatus says why and where a read stopped.
//
// All members are static and keep no state; they may run on any thread at
// once. The binary reader uses OpenMP loops.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy {

// Whether the meshes read keep the facet normals the file holds. A million
// triangles' normals and their index list take 32 MB that a caller who never
// looks at them (the healing job takes its normals from the corners) need not
// hold.
enum class VyxStlFacetNormals
{
    Keep,
    Skip,
};

// Why a read of an STL file stopped, for callers that tell a user.
struct VyxStlReadStatus
{
    enum class Problem
    {
        None,                  // the whole file was read (an empty file holds no solid)
        BlankLinesAtEnd,       // text: every solid was read, blank lines followed the last
        CannotOpen,            // osError says why
        NotRegularFile,        // a FIFO, device, socket or folder: never opened
        ReadError,             // osError says why (or the file shrank while it was read)
        TextGrammar,           // text: the line at `line` breaks the grammar
        TextEndsEarly,         // text: the file ends inside a solid, after line `line`
        LineTooLong,           // text: the line at `line` is longer than kMaxLineLength
        NonFiniteCoordinate,   // a vertex coordinate is NaN or infinite: text `line`, binary `triangle`
        CoordinateOutOfRange,  // text `line`: a vertex coordinate beyond single precision
        BinaryLengthMismatch,  // neither text nor binary: `binaryCount` triangles need 84 + 50 N bytes, not `fileSize`
        OutOfMemory,
    };

    Problem problem = Problem::None;
    bool binary = false;      // the file was read as binary STL
    uint64_t line = 0;        // text: number of the line where reading stopped, from 1
    uint64_t triangle = 0;    // binary: index of the refused triangle, from 0
    uint64_t fileSize = 0;    // bytes, once the file was opened
    uint32_t binaryCount = 0; // the count in bytes 80..83 (files of 84 bytes or more)
    int osError = 0;          // errno of a failed open or read

    // The meshes appended are all the file holds.
    bool IsComplete() const { return problem == Problem::None || problem == Problem::BlankLinesAtEnd; }
};

// Why the read stopped, as a short English text without the file's name,
// as the other readers give their reasons (InputFile.h): "line 12 does not
// follow the STL grammar". Empty for a complete read.
std::string DescribeStlReadProblem(const VyxStlReadStatus& status);

class VyxStlImporter
{
public:
    // Texts of the exceptions the two readers raise.
    static constexpr const char* kCannotOpenText = "cannot open STL file.";
    static constexpr const char* kReadErrorText = "error while reading STL file.";
    static constexpr const char* kNotRegularText = "STL file is not a regular file.";
    static constexpr const char* kNonFiniteText = "STL file has a coordinate that is not a finite number.";
    // The longest text line read (a line of an STL file is short).
    static constexpr size_t kMaxLineLength = 65536;

    VyxStlImporter() = delete;

    // Reads `path` as binary STL, and when it is not one, as text STL. True
    // when a reader succeeded. Never throws: a file that cannot be opened, a
    // read error or an allocation failure gives false (a file that cannot be
    // opened is not tried as text).
    static bool ImportSTL(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes);
    // The same read, telling why and where it stopped. The result is true
    // exactly when status.problem is None; a text file that ends in blank
    // lines gives false with BlankLinesAtEnd, as the grammar has it.
    static bool ImportSTL(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes,
                          VyxStlReadStatus& status, VyxStlFacetNormals facetNormals = VyxStlFacetNormals::Keep);

    // False, appending nothing, when the file is shorter than 84 bytes or its
    // length is not 84 + 50 N; otherwise appends one mesh and returns true.
    // Throws std::runtime_error kCannotOpenText when the file cannot be opened
    // (kNotRegularText when it is not a regular file), kNonFiniteText for a
    // corner that is not finite, and kReadErrorText when it ends before its
    // records do (it changed while being read); CFileException on a read
    // error; std::bad_alloc.
    static bool TryToReadSTLAsBinary(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes);

    // Appends one mesh per solid. True at the end of a file whose solids all
    // followed the grammar (an empty file gives true and no mesh); false at the
    // first break of the grammar. Throws std::runtime_error kCannotOpenText
    // when the file cannot be opened (kNotRegularText when it is not a regular
    // file); CFileException on a read error; std::bad_alloc.
    static bool TryToReadSTLAsAscii(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes);
};

} // namespace Vy

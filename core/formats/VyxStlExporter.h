#pragma once
// VyxStlExporter: writes meshes as one binary STL file or as one text STL
// solid.
//
// Each triangle is written in the meshes' list order and the mesh's triangle
// order, its corners in corner order, every value converted to single
// precision. Its normal is the normal at its per-triangle normal index, or
// with per-corner normal indices the sum of its three corner normals; either
// way unitised (a zero or non-finite vector is written as 0 0 0). A mesh
// that does not name, for each of its triangles, normals it has (no normal
// or normal index array, fewer normal indices than triangles, an index past
// the normals) has every facet normal taken from the triangle's corners, as
// VyxStlNormals::FromTriangles writes it.
//
// Binary: the header "stl binary output" followed by 63 zero bytes, the
// triangle count (unsigned 32-bit, little-endian), one 50-byte record per
// triangle (normal, three corners, attribute bytes 0x20 0x00).
// Text (CR LF line ends, no indentation): "solid <name>", per triangle
// "facet normal nx ny nz", "outer loop " (trailing space), three lines
// "vertex x y z", "endloop", "endfacet"; then "endsolid <name>". Numbers are
// rounded to single precision and written with the digits that float needs
// to read back as itself (C locale: 0.5, -1, 123456.7, 1e-07). The name is
// written in the multibyte code page (UTF-8).
//
// The file is written beside its target under a temporary name and renamed
// over it once complete (ReplacingFile), so the name holds either what it
// held before or the whole new file. A file, symbolic link or FIFO at the
// name is replaced, never written through; a device node or a folder there
// is refused.
//
// A writer returns true only when the whole file was written and put in
// place. It returns false, and the target is left as it was, when:
//  - a mesh does not fit the writer: a null pointer in the list, or a mesh
//    with triangles that lacks a vertex array, whose vertex indices point
//    past it, or whose triangles have a corner that is not finite in single
//    precision (NaN, infinite, beyond 3.4e38) (checked before anything is
//    written);
//  - the binary count would not fit in 32 bits (checked before writing);
//  - the temporary file cannot be made (no such folder, no permission, a
//    device or folder at the target's name);
//  - a write, the close or the rename fails (a full disk): the temporary
//    file is removed.
// The writers never throw.
//
// All members are static and keep no state; they may run on any thread at
// once (the meshes must not change meanwhile).
#include <string>
#include <string_view>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

class ReplacingFile;

namespace Vy {

// Why a binary write failed, for callers that tell a user.
struct VyxStlWriteStatus
{
    enum class Problem
    {
        None,
        MeshDoesNotFit,     // a mesh outside the writer's precondition
        TooManyTriangles,   // more than a binary count holds
        CannotCreate,       // the temporary file beside the target: osError says why (EISDIR: a
                            // folder at the name, EEXIST: a device node there)
        WriteFailed,        // a write, the close or the rename: osError says why
    };
    Problem problem = Problem::None;
    int osError = 0;
};

// Where the facet normals of a binary file come from: the meshes' own
// normals (the corners for a mesh that lacks one for a triangle), or each
// triangle's corners, as VyaMeshPrimitive::CreateNormalPerTriangle would
// store it (the same bytes, without a normal array in memory).
enum class VyxStlNormals
{
    FromMesh,
    FromTriangles,
};

class VyxStlExporter
{
public:
    VyxStlExporter() = delete;

    // The text at the start of every binary file written here (its 80-byte
    // header holds it, then zero bytes).
    static constexpr std::string_view kBinaryHeaderText = "stl binary output";

    static bool ExportSTL_binary(const wchar_t* path,
                                 const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes);
    // The same write, telling why it failed.
    static bool ExportSTL_binary(const wchar_t* path,
                                 const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes,
                                 VyxStlWriteStatus& status);
    // The same, the facet normals taken as said (FromMesh: the overload above).
    static bool ExportSTL_binary(const wchar_t* path,
                                 const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes,
                                 VyxStlWriteStatus& status, VyxStlNormals normals);
    // The same objects, in the same order, through the overload above.
    static bool ExportSTL_binary(const wchar_t* path, const std::vector<boost::intrusive_ptr<const VyaMesh>>& meshes);
    // The same bytes into a file made for the target (open) but not put in
    // place: true when all of them reached the file; the caller commits it,
    // or drops it, which removes it (a file that does not open gives
    // CannotCreate with its error).
    static bool WriteSTL_binary(ReplacingFile& target,
                                const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes,
                                VyxStlWriteStatus& status, VyxStlNormals normals);

    // Whether the writers can write the mesh's triangles: every corner names a
    // vertex the mesh has, finite in single precision (true for a mesh
    // without triangles). A mesh in the list for which this is false makes a
    // writer refuse (MeshDoesNotFit).
    static bool CornersFit(const VyaMeshPrimitive& mesh);

    // All meshes become the facets of one solid called `name`.
    static bool ExportSTL_text(const wchar_t* path,
                               const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes,
                               const std::wstring& name);
    static bool ExportSTL_text(const wchar_t* path, const std::vector<boost::intrusive_ptr<const VyaMesh>>& meshes,
                               const std::wstring& name);
};

} // namespace Vy

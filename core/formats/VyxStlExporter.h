#pragma once
// VyxStlExporter: writes meshes as one binary STL file or as one text STL
// solid.
//
// Each triangle is written in the meshes' list order and the mesh's triangle
// order, its corners in corner order, every value converted to single
// precision. Its normal is the normal at its per-triangle normal index, or
// with per-corner normal indices the sum of its three corner normals; either
// way unitised (a zero or non-finite vector is written as 0 0 0).
//
// Binary: the header "stl binary output" followed by 63 zero bytes, the
// triangle count (unsigned 32-bit, little-endian), one 50-byte record per
// triangle (normal, three corners, attribute bytes 0x20 0x00).
// Text (CR LF line ends, no indentation): "solid <name>", per triangle
// "facet normal nx ny nz", "outer loop " (trailing space), three lines
// "vertex x y z", "endloop", "endfacet"; then "endsolid <name>". Numbers are
// formatted like printf's %g (six significant digits, C locale: 0.5, -1,
// 123457, 1e-07). The name is written in the multibyte code page (UTF-8).
//
// A writer returns true only when the whole file was written and closed. It
// returns false, and leaves no file behind, when:
//  - a mesh does not fit the writer: a null pointer in the list, or a mesh
//    with triangles that lacks a vertex, normal or normal index array, whose
//    normal index array has fewer entries than triangles, or whose vertex or
//    normal indices point past their arrays (checked before the file is
//    opened, so an existing file is left untouched);
//  - the binary count would not fit in 32 bits (checked before opening);
//  - the file cannot be opened (then nothing was touched);
//  - a write or the close fails (a full disk): the partly written file is
//    removed when the path names a regular file (a device such as /dev/full,
//    a symbolic link or a pipe is left in place).
// The writers never throw.
//
// All members are static and keep no state; they may run on any thread at
// once (the meshes must not change meanwhile).
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy {

class VyxStlExporter
{
public:
    VyxStlExporter() = delete;

    static bool ExportSTL_binary(const wchar_t* path,
                                 const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes);
    // The same objects, in the same order, through the overload above.
    static bool ExportSTL_binary(const wchar_t* path, const std::vector<boost::intrusive_ptr<const VyaMesh>>& meshes);

    // All meshes become the facets of one solid called `name`.
    static bool ExportSTL_text(const wchar_t* path,
                               const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes,
                               const std::wstring& name);
    static bool ExportSTL_text(const wchar_t* path, const std::vector<boost::intrusive_ptr<const VyaMesh>>& meshes,
                               const std::wstring& name);
};

} // namespace Vy

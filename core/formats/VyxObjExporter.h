#pragma once
// VyxObjExporter: writes mesh shapes as one Wavefront OBJ file with an MTL
// file beside it, and copies the texture files its materials name into the
// OBJ file's folder.
//
// Positions, texture coordinates and normals are written once per distinct
// value across all meshes (numbered from 1 in order of first use); meshes
// are grouped by shape name, groups in ascending name order ("group0\n",
// "group1\n", ... for nameless meshes, line feed included); every mesh gets a
// "usemtl" line naming its material ("mat.0001", ... in order of first use;
// meshes with the same texture object and equal front materials share one).
// A mesh without a material is written with the default front material.
// Numbers are written in the C format, in the OBJ file as the shortest text
// that reads back as the same double, in the MTL file with 6 significant
// digits; lines end with CR LF.
//
// Every name written is one word, so that every OBJ reader keeps it whole
// (readers split "g", "mtllib" and "map_Kd" lines into words): blanks and
// control characters in shape names, in the material library's name and in
// the names of the texture copies become "_" ("Left arm" is written
// "Left_arm", "my model.obj" names "my_model.mtl"). The library is the OBJ
// file's stem with ".mtl", or, when that is the OBJ file's own name (letter
// case aside), the whole name with ".mtl": "model.mtl" keeps its library in
// "model.mtl.mtl" instead of being written over by it.
//
// Both files are written all or nothing (a temporary file renamed into
// place once every write and the close succeeded). A texture file is copied
// only when no file of its (one-word) name is in the folder yet; a failed
// copy is not reported.
//
// Stateless; any thread may export (distinct files).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

class VymMesh;

class VyxObjExporter
{
public:
    // For every vertex array of the written meshes (shared arrays once), one
    // entry per vertex: its 0-based position number in the file, or -1 when
    // no written triangle uses it.
    using VertexNumberTable =
        std::map<std::shared_ptr<const VyaMeshPrimitive::VertexArray>, std::vector<int>,
                 std::owner_less<std::shared_ptr<const VyaMeshPrimitive::VertexArray>>>;

    // Lets a caller put lines at the top of the file, or cancel the export.
    class HeaderCreator
    {
    public:
        virtual ~HeaderCreator() = default;
        // Fills `lines` (written each followed by a line end); false cancels
        // the export before any file is created.
        virtual bool CreateHeader(const VertexNumberTable& vertexNumbers, std::vector<std::string>& lines) = 0;
    };

    VyxObjExporter() = default;
    VyxObjExporter(const VyxObjExporter&) = default;
    virtual ~VyxObjExporter() = default;

    // `header` may be null. False when the header creator cancels, when the
    // OBJ or the MTL file cannot be written completely, or when the list
    // holds a null entry or a mesh whose index arrays point outside their
    // arrays (checked before anything is written); true otherwise.
    bool Export(const wchar_t* path, const std::vector<boost::intrusive_ptr<VymMesh>>& meshes,
                HeaderCreator* header);
};

} // namespace Vy

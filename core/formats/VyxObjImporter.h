#pragma once
// VyxObjImporter: reads a Wavefront OBJ file, with the MTL file it names, into
// an existing model.
//
// Import creates mesh shapes, materials and file textures through the element
// creator (VyxObjElementCreator; a derived creator may substitute its own
// classes or track what an import makes) and appends the new mesh shapes to
// the caller's list in creation order; the list is never cleared. A new mesh
// starts at every named "g" and every named "usemtl" line, and at the first
// face when there is none yet; it is named after the current group and gets
// the current material entry. Every mesh of one file shares the file's
// position, texture-coordinate and normal lists as its vertex, texture-UV and
// normal arrays; its own index lists hold one entry per triangle.
//
// Lines end at LF, CR LF or a lone CR; in OBJ and MTL lines alike, runs of
// blanks and tabs separate the words; a UTF-8 byte-order mark in front of
// either file is passed over. Each MTL library is read once, however
// many "mtllib" lines name it.
//
// Libraries ("mtllib") and pictures ("map_Kd") are found by the bytes of
// their names beside the file that names them, as the OBJ file itself is,
// whatever the encoding (a Shift_JIS name is the file under those bytes). A
// line whose whole rest names a file there is that one file (a name with
// blanks, as some programs write it); otherwise its words are the names:
// every library of an "mtllib" line is read, a picture is its first word.
// A material's name ("newmtl", "usemtl") is the rest of its line, blanks
// included; "usemtl" finds a material under its first word too.
//
// Faces: corners are "p", "p/t", "p//n" or "p/t/n" with 1-based or negative
// (relative to the end) indices; a corner that does not parse is skipped. A
// face whose position indices do not all lie inside the positions read so far,
// or that names a position that is not finite, is dropped whole (and counted,
// GetDroppedFaceCount). A corner naming the position of the corner before it
// (cyclically) is passed over; a face left with fewer than three corners is
// dropped and counted. Four corners give two triangles around the corner
// farthest from the sides it does not touch; five or more give n - 2
// triangles over their own corners, by ear clipping in the plane fitted to
// all of them (TriangulateFaceCorners in core/geometry/PlanarFaceTriangulation:
// a simple face, concave or a little off planar, is covered exactly; one
// whose sides cross still gets triangles over its corners). No point is
// added, so a side two faces share stays a side of both and the mesh gets no
// free edge the file does not have. A face whose corners span no plane is
// dropped and counted. Texture and normal indices stay in step with the
// triangles only while every triangle supplies valid ones.
//
// When reading ends, every mesh of the list with triangles is finished: one
// whose normal index list is not one per triangle gets smooth normals
// computed; one whose texture index list is not one per triangle loses its
// texture coordinates. That also happens after a line with an unknown
// keyword, which ends the import with false (the meshes made until then stay
// in the list and in the model).
//
// One importer is used by one thread at a time; exceptions of the model, the
// triangulator and allocation pass through.

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

namespace Vy {

class VymFileTexture;
class VymMaterial;
class VymMesh;
class VymModel;

// Makes the objects an OBJ import adds to the model; each default creates a
// new object of that class in the model.
class VyxObjElementCreator
{
public:
    virtual ~VyxObjElementCreator() = default;

    virtual boost::intrusive_ptr<VymFileTexture> OnCreateTexture(boost::intrusive_ptr<VymModel> model);
    virtual boost::intrusive_ptr<VymMesh> OnCreateMesh(boost::intrusive_ptr<VymModel> model);
    virtual boost::intrusive_ptr<VymMaterial> OnCreateMaterial(boost::intrusive_ptr<VymModel> model);
};

class VyxObjImporter
{
public:
    VyxObjImporter();
    VyxObjImporter(const VyxObjImporter& other);
    VyxObjImporter& operator=(const VyxObjImporter& other);
    virtual ~VyxObjImporter();

    // Replaces the creator of later imports; an empty pointer is refused with
    // std::invalid_argument.
    void SetElementCreator(boost::shared_ptr<VyxObjElementCreator> creator);

    // False when the file cannot be opened (nothing is created), a line has a
    // keyword outside the OBJ subset read here, or a coordinate of a v, vt or
    // vn line is not a number token; true otherwise. The reason of a false
    // result goes to `why` when given ("it is not a regular file", "line 7:
    // the keyword "curv" is not one this reader takes", "line 3: "abc" is not
    // a number").
    bool Import(const wchar_t* path, boost::intrusive_ptr<VymModel> model,
                std::vector<boost::intrusive_ptr<VymMesh>>& meshes, std::string* why = nullptr);

    // The lines of the last file read whose first token begins with "#".
    const std::vector<std::string>& GetCommentLines() const { return m_comments; }
    // The faces of the last file read that were dropped: a position index
    // outside the list, a position that is not finite, or five or more
    // corners that span no plane. A caller warns with it: the import itself
    // still succeeds.
    size_t GetDroppedFaceCount() const { return m_droppedFaces; }
    // The material libraries the last file named that could not be opened
    // (missing, a folder, no permission), as paths, in the order named. The
    // import goes on without their materials; a caller warns with them.
    const std::vector<std::wstring>& GetMissingLibraries() const { return m_missingLibraries; }

private:
    boost::shared_ptr<VyxObjElementCreator> m_creator;
    std::vector<std::string> m_comments;
    std::vector<std::wstring> m_missingLibraries;
    size_t m_droppedFaces = 0;
};

} // namespace Vy

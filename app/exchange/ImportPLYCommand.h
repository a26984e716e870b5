// ImportPLYCommand: brings one PLY file into the view's model as a mesh, a
// point set, or a mesh when the file has faces and a point set otherwise
// (PlyImportAs).
//
// The facet import and the point-set import build it and call Import; its
// own body asks for a file ("ImportPLYCommand" / "OldFolder" remembers the
// folder) and imports it into a reset model. A mesh stores each distinct
// position, normal and colour once (SameValueMerger; positions in ascending
// dictionary order) with index arrays per corner; a file without normals
// gets one normal per triangle. A point set takes the file's arrays as they
// are (labels become its segments). Import appends, at the back of the root
// assembly, an instance named after the file holding a body with the shape,
// also named after the file. A file that cannot be read, a mesh asked of a
// file without faces, or a model without a root assembly adds nothing and
// resets nothing; the command's own body then shows the file's name with
// the reason and leaves the document unmodified. User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymInstance;
class VymModel;
class VymShape;
class VyvView;
} // namespace Vy

// What a PLY file becomes in the model.
enum class PlyImportAs {
    PointSet,      // every vertex, labels as segments; faces ignored
    Mesh,          // a file without faces is refused
    MeshWhenFaced, // a mesh when the file has faces, a point set otherwise
};

class ImportPLYCommand : public TarnwickUninterruptCommand
{
public:
    ImportPLYCommand(Vy::VyvView* view, PlyImportAs as);
    ~ImportPLYCommand() override;

    // The new instance, or null when nothing was imported (the model is then
    // untouched; the reason goes to `why` when given). initializeModel resets
    // the model first, once a shape was built. Faces the reader passed over
    // are told in a message (ReportSkippedFaces), and so are colour values it
    // held at the ends of their range (ReportColoursOutside).
    boost::intrusive_ptr<Vy::VymInstance> Import(const wchar_t* path, bool initializeModel,
                                                 std::string* why = nullptr);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
    PlyImportAs m_as;
};

// The builders: a new shape registered in the model but not in its tree, or
// null when the file cannot be read (or, for the mesh, has no faces), with
// the reader's reason in `why` when given.
// `skippedFaces` gets the faces the reader passed over (fewer than three
// corners, a list cut short), `coloursOutside` the colour values it held at
// the ends of their range.
boost::intrusive_ptr<Vy::VymShape> CreatePLYMesh(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                 std::string* why = nullptr, size_t* skippedFaces = nullptr,
                                                 size_t* coloursOutside = nullptr);
boost::intrusive_ptr<Vy::VymShape> CreatePLYShape(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                  std::string* why = nullptr, size_t* skippedFaces = nullptr,
                                                  size_t* coloursOutside = nullptr);
boost::intrusive_ptr<Vy::VymShape> CreatePLYPointSet(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                     std::string* why = nullptr, size_t* coloursOutside = nullptr);

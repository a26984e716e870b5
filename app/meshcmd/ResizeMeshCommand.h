#pragma once
// CResizeMeshCommand (33135 "メッシュリサイズ", and 33140): turns every OBJ
// file of a chosen folder into 121 scaled binary STL files: the file's one
// mesh scaled about the origin along x by sx and along y and z by syz, both
// running 0.90, 0.92, ..., 1.10, written to the folder's "scaling"
// subfolder as "<stem>_x_<sx %.2f>_yz_<syz %.2f>.stl". Normals are
// recomputed after scaling (one per triangle), so each file's facet normals
// belong to its scaled triangles.
//
// The files are those whose name ends in ".obj" in any letter case, taken
// in sorted order. Each is imported into the view's model (reset first);
// after each pair the view's model holds only the scaled copy, under an
// instance named after the model, so afterwards it shows the last file's
// copy scaled by 1.10 and 1.10. A file that cannot be read is skipped (and
// named in one message at the end); a model that then holds no mesh or
// several ends the batch; a file that cannot be written ends it with
// "STLファイル保存に失敗しました" and the path.
//
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <optional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMesh;
class VymMesh;
class VymModel;
class VyvView;
} // namespace Vy

class CResizeMeshCommand : public TarnwickUninterruptCommand
{
public:
    explicit CResizeMeshCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The folder chosen in the folder dialog, ending in '/', or nothing when the
// user cancelled; `objFiles` gets the OBJ files in it, sorted.
std::optional<std::wstring> SelectObjFolder(std::vector<std::wstring>& objFiles);

// The OBJ files of a folder (full paths, sorted; ".obj" in any case).
std::vector<std::wstring> FindObjFiles(const std::wstring& folder);

// The view model's mesh (made editable) when it holds exactly one.
bool GetSingleEditableMesh(boost::intrusive_ptr<Vy::VymMesh>& mesh, Vy::VyvView* view);

// Resets the model and gives it one instance (named after the model) with
// one body holding one mesh shape of `primitive`.
void ReplaceModelWithMesh(boost::intrusive_ptr<Vy::VymModel> model, boost::intrusive_ptr<Vy::VyaMesh> primitive);

// The output file name of a pair: "/<stem>_x_0.90_yz_1.02.stl".
std::wstring ScaledFileName(const std::wstring& stem, double sx, double syz);

// Writes the 121 files of `mesh` into `outputFolder`, leaving the view's
// model holding the last copy. 0 when all were written; -1 when the mesh
// could not be copied; otherwise 1 and `failedPath` names the file that
// could not be written (the rest are not tried).
int ResizeMeshBatch(const std::wstring& outputFolder, const std::wstring& stem, boost::intrusive_ptr<Vy::VymMesh> mesh,
                    Vy::VyvView* view, std::wstring* failedPath = nullptr);

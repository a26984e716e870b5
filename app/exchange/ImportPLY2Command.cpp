/*
 * Turns one mesh file into a model shape and has the shared ImportShapeFromFile place it.
 * LoadPly2MeshShape does the reading and is handed over inside a lambda, so the shared code
 * controls when it runs. Reading and placement write their reason to the same `why`, which
 * OnCommand shows when no instance comes back.
 */
#include "app/exchange/ImportPLY2Command.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/RememberedFolder.h"
#include "core/formats/Ply2Reader.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CWaitCursor.h"

namespace {

constexpr const wchar_t* kFilter = L"PLY2 Files (*.PLY2)|*.PLY2|All Files (*.*)|*.*||";

} // namespace

boost::intrusive_ptr<Vy::VymMesh> LoadPly2MeshShape(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                    std::string* why)
{
    // A null model skips the read and takes the same null return, with `why` left untouched.
    const boost::intrusive_ptr<Vy::VyaMesh> mesh = model ? Vy::ReadPly2Mesh(path, why) : nullptr;
    if (!mesh)
        return nullptr;
    // The normals are made first, so the shape receives a mesh that already has them.
    mesh->CreateNormalPerTriangle();
    const boost::intrusive_ptr<Vy::VymMesh> shape = Vy::CreateModelObject<Vy::VymMesh>(model.get());
    shape->SetPrimitive(mesh);
    return shape;
}

ImportPLY2Command::ImportPLY2Command(Vy::VyvView* view) : m_pView(view) {}

ImportPLY2Command::~ImportPLY2Command() = default;

boost::intrusive_ptr<Vy::VymInstance> ImportPLY2Command::Import(const wchar_t* path, bool initializeModel,
                                                                std::string* why)
{
    return ImportShapeFromFile(
        m_pView, path, initializeModel,
        [&](const boost::intrusive_ptr<Vy::VymModel>& model) {
            // `path` and `why` are captured by reference, so the lambda must not be kept beyond
            // this call. The result is converted to the base shape type, which leaves the
            // placement code independent of meshes.
            return boost::intrusive_ptr<Vy::VymShape>(LoadPly2MeshShape(model, path, why));
        },
        why);
}

void ImportPLY2Command::OnCommand()
{
    CFileDialog dialog(TRUE, L"PLY2", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ImportPLY2Command", L"Choose PLY2 file", path))
        return;
    CWaitCursor wait;
    std::string why;
    if (Import(path.c_str(), true, &why))
        FinishImportInView(m_pView);
    else
        ReportFailedImport(path, why);
}

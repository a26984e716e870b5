/*
 * Carries one export from the settings to the finished file. Both dialogs come before the wait
 * cursor and the tessellation, so a cancel costs no work. The steps are joined by the
 * tessellations left on the model's bodies, not by a list handed on.
 */
#include "app/exchange/ExportVRMLCommand.h"

#include "app/exchange/ExportTessellation.h"
#include "app/frame/RememberedFolder.h"
#include "app/exchange/VrmlWriter.h"
#include "app/frame/MeshCommandUtil.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CWaitCursor.h"

namespace {

constexpr const wchar_t* kFilter = L"VRML2.0 Files (*.wrl,;*.wrz)|*.wrl;*.wrz|All Files (*.*)|*.*||";

} // namespace

ExportVRMLCommand::ExportVRMLCommand(Vy::VyvView* view) : m_pView(view) {}

ExportVRMLCommand::~ExportVRMLCommand() = default;

void ExportVRMLCommand::OnCommand()
{
    ExportTessellation settings;
    if (!AskExportTessellation(m_pView, settings))
        return;

    CFileDialog dialog(FALSE, L"cad", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ExportVRMLCommand", L"Specify VRML file name", path))
        return;
    CWaitCursor wait;
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    if (!model)
        return;
    // The list is not used: the step leaves a tessellation for these settings
    // on every visible B-rep body, which the writer finds.
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    if (!TessellateForExport(model, settings, meshes))
        return;
    // Takes the same distTol and circleDivTol as the tessellation step, by which the writer finds
    // the matching meshes.
    WriteVrml(model, settings.distTol, settings.circleDivTol, path);
    // Must follow the writing, since the writer still needs these tessellations.
    EraseUnusedProxyMeshesOfModel(model);
}

/*
 * Replaces the view's model with the contents of a 3dm file and tessellates the result. OnCommand
 * gathers the path and the tolerances, writes the tolerances to the application settings and calls
 * Import. Import reads, resets and converts in that order, then TessellateWithSettings takes the
 * tolerances back out of the settings, so they must hold the wanted values before Import runs.
 */
#include "app/exchange/ImportRhinoCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/StringUtil.h"
#include "core/document/VywDocument.h"
#include "core/exchange/VyxRhinoIO.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/render/VyvAllViewLocker.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/view/VyvView.h"
#include "platform/opennurbs/ONX_Model.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "ui/CFileDialogXP.h"

#include <exception>
#include <stdexcept>
#include <vector>

namespace {

constexpr const wchar_t* kSection = L"ImportRhinoCommand";
constexpr const wchar_t* kFilter = L"Rhino Files (*.3dm)|*.3dm|All Files (*.*)|*.*||";

// Hands out a reference, so what OnCommand writes through it is what TessellateWithSettings reads
// later. A missing application object throws instead of giving default tolerances.
AppSetting& Settings()
{
    CTarnwickApp* app = GetTarnwickApp();
    if (!app)
        throw std::logic_error("ImportRhinoCommand: the application object is missing");
    return app->m_appSetting;
}

// The tessellation of the model's visible B-rep bodies with the settings'
// tolerances (and first their UV curves when asked); false when the user
// stopped it.
bool TessellateWithSettings(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    const AppSetting& settings = Settings();
    const double d = settings.m_dDistTol;
    const double a = settings.m_dCreaseAngle;
    const double c = settings.m_dCircleDivTol;
    try {
        if (settings.m_bReCreateUV && !CreateModelUVCurves(model, d, c, true, true))
            return false;
        // The list is dropped on return: the call is made for the tessellation it causes. The one
        // distance tolerance d fills both of the first two parameters.
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
        CollectEditableMeshes(d, d, a, c, model, meshes, false);
    } catch (const Vy::VymTessellationAbortException&) {
        return false;
    }
    return true;
}

} // namespace

ImportRhinoCommand::ImportRhinoCommand(Vy::VyvView* view) : m_pView(view) {}

ImportRhinoCommand::~ImportRhinoCommand() = default;

bool ImportRhinoCommand::ChooseFile(CString& path, const std::wstring& title)
{
    VyUI::CFileDialogXP dialog(TRUE, L"3dm", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring chosen;
    if (!AskPathInRememberedFolder(dialog, kSection, title.c_str(), chosen))
        return false;
    path = chosen.c_str();
    return true;
}

bool ImportRhinoCommand::Import(const wchar_t* path)
{
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    // The null tests stand first, so the user is asked about unsaved work only when there is a
    // model and a path to go on with.
    if (!model || !path || !MayReplaceViewModel(m_pView))
        return false;
    CWaitCursor wait;
    Vy::VyvAllViewLocker locker;
    std::wstring notice;
    try {
        // The file is read before the model is reset: a file that cannot be
        // read leaves the user's model as it was.
        ONX_Model file;
        Vy::VyxRhinoIO::Read(path, file);
        model->Initialize();
        Vy::VyxRhinoIO importer(0.01, false);
        importer.ConvertModel(path, file, model, nullptr);
        // Built inside the block because the importer ends with it, but shown only after the
        // tessellation has gone through.
        notice = Vy::UnreadObjectsNotice(path, importer.GetUnreadObjects());
    } catch (const std::exception& e) {
        ReportFailedImport(path, e.what());
        return false;
    }
    if (!TessellateWithSettings(model)) {
        if (Vy::VywDocument* document = m_pView->GetVywDocument())
            document->Initialize();
        return false;
    }
    // The views are unlocked before the import is finished in them, and the notice comes last,
    // over the finished view.
    locker.UnlockAll();
    FinishImportInView(m_pView);
    if (!notice.empty())
        AfxMessageBox(notice.c_str());
    return true;
}

void ImportRhinoCommand::OnCommand()
{
    CString path;
    if (!ChooseFile(path, L"Rhinoインポート"))
        return;
    // Cancelling here returns before the settings or the model are touched.
    CTessellateOptionDialog options;
    if (options.DoModal() != IDOK)
        return;
    AppSetting& settings = Settings();
    // Import has no tolerance parameters, so the values travel through the settings; a later
    // Import that skips this dialog uses the same ones.
    options.GetValues(settings.m_dDistTol, settings.m_dCreaseAngle, settings.m_dCircleDivTol,
                      settings.m_bReCreateUV);
    CWaitCursor wait;
    Import(path.GetString());
    if (m_pView)
        m_pView->SetCurrentTool(nullptr);
}

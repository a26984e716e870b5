/*
 * Writes the view's model to a 3dm file and tells the user what went wrong or what was left out.
 * Export does this for any caller: it stops early when only hidden content is there, runs the
 * exporter inside the reporting wrapper, then names the number of point sets not written.
 * OnCommand only gathers a path and a version for it.
 */
#include "app/exchange/ExportRhinoCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/exchange/NothingToExport.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/FileWriteFailure.h"
#include "core/exchange/UnreadContentNotice.h"
#include "core/exchange/VyxRhinoExporter.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <exception>

namespace {

constexpr const wchar_t* kFilter = L"Rhino Files (*.3dm)|*.3dm|All Files (*.*)|*.*||";
constexpr const wchar_t* kExportFailed = L"Exportに失敗しました";

} // namespace

ExportRhinoCommand::ExportRhinoCommand(Vy::VyvView* view) : m_pView(view) {}

ExportRhinoCommand::~ExportRhinoCommand() = default;

bool ExportRhinoCommand::Export(const std::wstring& path, int version)
{
    CWaitCursor wait;
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    // The file holds the faces and meshes shown.
    if (model && OnlyHiddenToExport(model.get(), ExportedKinds::Meshes))
        return ReportNothingToExport(kExportFailed, path, model.get(), ExportedKinds::Meshes);
    // Lives outside the lambda because the exporter is gone when the lambda returns. It stays zero
    // if the export throws.
    std::size_t pointSetsLeft = 0;
    const bool written = Vy::WriteOrReport(kExportFailed, path, [&] {
        try {
            Vy::VyxRhinoExporter exporter;
            // A missing model makes this false without calling the exporter, so it is handled like
            // a failed write.
            const bool done = model && exporter.Export(model, path, version);
            pointSetsLeft = exporter.GetUnwrittenPointSets();
            return done;
        } catch (const std::exception&) {
            return false;   // memory ran out on the way: nothing was written
        }
    });
    // The file passes for the model's: what it could not hold is named.
    if (written && pointSetsLeft > 0)
        AfxMessageBox((std::wstring(Vy::kUnwrittenContentText) + L"\n\n" + ImportedFileName(path) + L":\n点群 " +
                       std::to_wstring(pointSetsLeft))
                          .c_str());
    return written;
}

void ExportRhinoCommand::OnCommand()
{
    CFileDialog dialog(FALSE, L"3dm", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ExportRhinoCommand", L"Rhinoエクスポート", path))
        return;
    ExportRhinoOptionDialog options;
    options.m_strCaption = L"Rhinoエクスポートオプション";
    if (options.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    // The first choice in the dialog (0) gives version 4, any other gives 3.
    Export(path, options.m_nVersion == 0 ? 4 : 3);
}

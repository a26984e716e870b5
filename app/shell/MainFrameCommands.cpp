// The main frame's command items: the table that binds the frame's menu
// identifiers to its handlers, and the handlers that build commands of the
// rooms above the frame (imports, tessellation, camera sync) or open a
// dropped file. The frame's own handlers (showing, arranging and maximising
// the views' child frames) stay with the frame.
#include "app/frame/CMainFrame.h"

#include "app/exchange/ImportAbaqusCommand.h"
#include "app/exchange/ImportFTFCommand.h"
#include "app/exchange/ImportPointSetCommand.h"
#include "app/exchange/ImportRhinoCommand.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/meshcmd/TessellateCommand.h"
#include "app/shell/SyncCameraCommand.h"
#include "core/base/StringUtil.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"

namespace {

// Each row holds a menu identifier, the handler that runs it and the one that updates its item, or
// nullptr for no update handler. Tiling and cascading share one update handler, so the same
// condition governs both.
const CommandMapEntry<CMainFrame> kFrameCommands[] = {
    {32779, &CMainFrame::OnToggleView1, &CMainFrame::OnUpdateToggleView1},
    {32780, &CMainFrame::OnToggleView2, &CMainFrame::OnUpdateToggleView2},
    {32979, &CMainFrame::OnActivateSubView, &CMainFrame::OnUpdateActivateSubView},
    {32781, &CMainFrame::OnTileViews, &CMainFrame::OnUpdateArrangeViews},
    {32782, &CMainFrame::OnCascadeViews, &CMainFrame::OnUpdateArrangeViews},
    {32980, &CMainFrame::OnImportAbaqus, &CMainFrame::OnUpdateImportAbaqus},
    {32914, &CMainFrame::OnMaximizeView1, nullptr},
    {32915, &CMainFrame::OnMaximizeView2, nullptr},
    {32988, &CMainFrame::OnTessellate, &CMainFrame::OnUpdateTessellate},
    {33000, &CMainFrame::OnImportFTF, nullptr},
    {33003, &CMainFrame::OnSyncCamera, nullptr},
    {32932, &CMainFrame::OnImportPointSet, &CMainFrame::OnUpdateImportPointSet},
};

std::wstring LowerAsciiExtension(const std::wstring& path)
{
    // The last dot in the whole path counts: "a.b.qmv" gives "qmv". If only a folder has a dot, as
    // in "c.d/file", the result "d/file" matches no known extension.
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return {};
    return Vy::CreateCIString(path.substr(dot + 1), false);
}

} // namespace

// The span refers to the constant table above, which lives until the program ends, so it stays
// valid after the call.
std::span<const CommandMapEntry<CMainFrame>> CMainFrame::CommandTable() { return kFrameCommands; }

void CMainFrame::OnDropFiles(const std::vector<std::wstring>& files)
{
    if (files.size() >= 2) {
        AfxMessageBox(L"複数ファイルのドロップには対応していません");
        return;
    }
    // An empty drop ends here, because front() below needs an element.
    if (files.empty())
        return;
    const std::wstring extension = LowerAsciiExtension(files.front());
    // Without an application object, "developer" mode or view 2, a "3dm" file is passed over with
    // no message.
    if (extension == L"3dm") {
        const CTarnwickApp* app = GetTarnwickApp();
        if (app && app->m_appSetting.m_program_mode == L"developer")
            if (Tarnwick_BREPView* view = GetFirstView<Tarnwick_BREPView>())
                ImportRhinoCommand(view).Import(files.front().c_str());
    } else if (extension == L"qmv") {
        // With a document active, the file is loaded into it. If that document is modified the
        // user is asked about saving first, and Cancel keeps it as it is.
        if (CTarnwickApp* app = GetTarnwickApp())
            app->OpenDocumentFile(files.front().c_str());
    }
}

void CMainFrame::OnImportAbaqus()
{
    if (CTarnwickView* view = GetFirstView<CTarnwickView>()) {
        ImportAbaqusCommand command(view);
        command.DoCommand();
    }
}

void CMainFrame::OnUpdateImportAbaqus(CCmdUI* item)
{
    // The view is handed over even when it is null, unlike in OnImportAbaqus, so the command's
    // constructor and update must cope with a missing view.
    ImportAbaqusCommand command(GetFirstView<CTarnwickView>());
    command.DoUpdateCommand(item);
}

void CMainFrame::OnTessellate()
{
    // Both views are looked up anew at each call, and either may be null when it reaches the
    // command.
    TessellateCommand(GetFirstView<CTarnwickView>(), GetFirstView<Tarnwick_BREPView>()).DoCommand();
}
void CMainFrame::OnUpdateTessellate(CCmdUI* item)
{
    TessellateCommand(GetFirstView<CTarnwickView>(), GetFirstView<Tarnwick_BREPView>()).DoUpdateCommand(item);
}
void CMainFrame::OnImportFTF()
{
    // The table gives this item no update handler, so this check is what keeps a null view 2 from
    // the command.
    if (Tarnwick_BREPView* view = GetFirstView<Tarnwick_BREPView>()) {
        ImportFTFCommand command(view);
        command.DoCommand();
    }
}

void CMainFrame::OnSyncCamera()
{
    SyncCameraCommand command;
    command.DoCommand();
}

void CMainFrame::OnImportPointSet()
{
    // The target is whichever 3-D view is active at the time of the call, not a fixed view 1 or 2.
    // With none active, nothing runs.
    if (Vy::VyvView* view = GetActiveView3D())
        ImportPointSetCommand(view).DoCommand();
}

void CMainFrame::OnUpdateImportPointSet(CCmdUI* item)
{
    // Without an active 3-D view the item is not touched here and keeps the state its caller gave
    // it.
    if (Vy::VyvView* view = GetActiveView3D())
        ImportPointSetCommand(view).DoUpdateCommand(item);
}

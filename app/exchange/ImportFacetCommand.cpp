/*
 * Sends each chosen file to the import for its extension and collects whether anything was read.
 * OnCommand takes the paths and the new-or-append choice from the dialog, and ImportFiles loops
 * over them. ImportOneOfSeveral turns a reader's user, memory and standard exceptions into a plain
 * result, so the loop can go on. The reset flag passes down this chain and is cleared after the
 * first file read. The view is finished once, after the loop.
 */
#include "app/exchange/ImportFacetCommand.h"

#include "app/frame/CustomFileDialog.h"
#include "app/exchange/ImportAbaqusCommand.h"
#include "app/exchange/ImportOBJCommand.h"
#include "app/exchange/ImportPLYCommand.h"
#include "app/exchange/ImportPlacement.h"
#include "app/exchange/ImportSTLCommand.h"
#include "app/exchange/ImportVRMLCommand.h"
#include "app/frame/RememberedFolder.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr const wchar_t* kSection = L"ImportFacetCommand";
constexpr const wchar_t* kFilter =
    L"Drumlin Support Files (*.wrl; *.wrz; *.stl; *.obj; *.inp; *.ply)|*.wrl;*.wrz;*.stl;*.obj;*.inp;*.ply|"
    L"STL Files (*.stl)|*.stl|"
    L"VRML Files (*.wrl; *.wrz)|*.wrl;*.wrz|"
    L"OBJ Files (*.obj)|*.obj|"
    L"ABAQUS Files (*.inp)|*.inp|"
    L"PLY Files (*.ply)|*.ply|"
    L"All Files (*.*)|*.*|"
    L"|";

// "新規" and "追加"; the check box has no use here.
class Listener : public CustomFileDialog::Listener
{
public:
    void OnInitDialog(CustomFileDialog* dialog) override
    {
        // OnCommand takes m_nRadio 0 as the choice to reset the model, so the two captions must
        // keep this order.
        dialog->GetRadio0()->SetWindowText(L"新規");
        dialog->GetRadio1()->SetWindowText(L"追加");
        dialog->GetOptionCheck()->ShowWindow(SW_HIDE);
    }
};

// kUnsupported is kept apart from kNotRead because ImportFiles shows a message for the first and
// stays silent for the second.
enum class FileImport { kUnsupported, kRead, kNotRead };

// Reads one file by the import of its extension. The STL, OBJ and PLY
// imports say nothing themselves: their reason is shown here with the
// file's name.
FileImport ImportByExtension(Vy::VyvView* view, const std::wstring& path, bool initModel)
{
    const std::wstring extension = LowerCaseExtension(path);
    bool read = false;
    std::string why;
    if (extension == L"stl")
        read = ImportSTLCommand(view).Import(path.c_str(), initModel, &why);
    else if (extension == L"vrml" || extension == L"wrl" || extension == L"wrz")
        read = ImportVRMLCommand(view).Import(path.c_str(), 1.0, initModel);
    else if (extension == L"obj")
        read = ImportOBJCommand(view).Import(path.c_str(), initModel, &why);
    else if (extension == L"inp")
        read = ImportAbaqusCommand(view).Import(path.c_str(), initModel);
    else if (extension == L"ply")
        read = ImportPLYCommand(view, PlyImportAs::Mesh).Import(path.c_str(), initModel, &why) != nullptr;
    else
        return FileImport::kUnsupported;
    // The VRML and Abaqus calls are not given `why`, so it stays empty for them and their failures
    // are not reported a second time here.
    if (!read && !why.empty())
        ReportFailedImport(path, why);
    return read ? FileImport::kRead : FileImport::kNotRead;
}

// ImportByExtension, where a reader that throws ends only this file's
// import: the file is named with the reason and the next one is read.
FileImport ImportOneOfSeveral(Vy::VyvView* view, const std::wstring& path, bool initModel)
{
    try {
        return ImportByExtension(view, path, initModel);
    } catch (const CUserException&) {
        return FileImport::kNotRead;   // the user was told already
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler must stand before the general
        // one to give its own text.
        ReportFailedImport(path, "not enough memory to read it");
    } catch (const std::exception& e) {
        ReportFailedImport(path, e.what());
    }
    return FileImport::kNotRead;
}

} // namespace

const wchar_t* const ImportFacetCommand::kUnsupportedText = L"対応していない拡張子のファイルです";

ImportFacetCommand::ImportFacetCommand(Vy::VyvView* view) : m_pView(view) {}

ImportFacetCommand::~ImportFacetCommand() = default;

bool ImportFacetCommand::ImportFiles(const std::vector<std::wstring>& paths, bool initModel)
{
    bool anyRead = false;
    for (const std::wstring& path : paths) {
        switch (ImportOneOfSeveral(m_pView, path, initModel)) {
        case FileImport::kUnsupported:
            AfxMessageBox(kUnsupportedText);
            break;
        case FileImport::kRead:
            anyRead = true;
            // Without this the next file would reset the model again and discard what was just
            // imported. With the flag set and the files a.txt, b.stl and c.obj, a.txt is
            // unsupported and leaves the flag alone, b.stl is read into a reset model, and c.obj
            // is appended to it.
            initModel = false;
            break;
        case FileImport::kNotRead:
            break;
        }
    }
    return anyRead;
}

void ImportFacetCommand::OnCommand()
{
    CustomFileDialog dialog(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT,
                            kFilter);
    dialog.m_listener = std::make_shared<Listener>();
    std::vector<std::wstring> paths;
    if (!AskPathsInRememberedFolder(dialog, kSection, L"ファセットインポート", paths))
        return;
    CWaitCursor wait;
    const bool read = ImportFiles(paths, dialog.m_nRadio == 0);
    // The tool is cleared even when no file was read; the refresh below depends on `read`.
    if (m_pView)
        m_pView->SetCurrentTool(nullptr);
    if (read)
        FinishImportInView(m_pView);
}

void ImportFacetCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(TRUE);
}

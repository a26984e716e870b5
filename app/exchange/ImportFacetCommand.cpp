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
        dialog->GetRadio0()->SetWindowText(L"新規");
        dialog->GetRadio1()->SetWindowText(L"追加");
        dialog->GetOptionCheck()->ShowWindow(SW_HIDE);
    }
};

// Reads one file by its extension; false when the extension is not one of
// a mesh format.
bool ImportByExtension(Vy::VyvView* view, const std::wstring& path, bool initModel)
{
    const std::wstring extension = LowerCaseExtension(path);
    if (extension == L"stl")
        ImportSTLCommand(view).Import(path.c_str(), initModel);
    else if (extension == L"vrml" || extension == L"wrl" || extension == L"wrz")
        ImportVRMLCommand(view).Import(path.c_str(), 1.0, initModel);
    else if (extension == L"obj")
        ImportOBJCommand(view).Import(path.c_str(), initModel);
    else if (extension == L"inp")
        ImportAbaqusCommand(view).Import(path.c_str(), initModel);
    else if (extension == L"ply")
        ImportPLYCommand(view, 1).Import(path.c_str(), initModel);
    else
        return false;
    return true;
}

} // namespace

const wchar_t* const ImportFacetCommand::kUnsupportedText = L"対応していない拡張子のファイルです";

ImportFacetCommand::ImportFacetCommand(Vy::VyvView* view) : m_pView(view) {}

ImportFacetCommand::~ImportFacetCommand() = default;

void ImportFacetCommand::ImportFiles(const std::vector<std::wstring>& paths, bool initModel)
{
    for (const std::wstring& path : paths) {
        if (ImportByExtension(m_pView, path, initModel))
            initModel = false;
        else
            AfxMessageBox(kUnsupportedText);
    }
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
    ImportFiles(paths, dialog.m_nRadio == 0);
    if (m_pView)
        m_pView->SetCurrentTool(nullptr);
    FinishImportInView(m_pView);
}

void ImportFacetCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(TRUE);
}

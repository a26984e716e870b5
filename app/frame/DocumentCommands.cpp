/*
 * Carries out New, Open, Save and Save As, on top of shared helpers that ask for a path, remember
 * a folder per command in the registry and refuse a document that cannot be stored. The save
 * commands report through m_bNotSaved, which starts true, so each early return counts as not
 * saved. Save hands a document without a path to Save As and takes over its result;
 * AskToSaveModified runs Save in a loop and reads the same result.
 */
#include "app/frame/DocumentCommands.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymIVoxel.h"
#include "core/model/VymModel.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <stdexcept>

namespace {

constexpr const wchar_t* kFolderKey = L"OldFolder";
constexpr const wchar_t* kOpenSection = L"FileOpenCommand";
constexpr const wchar_t* kSaveAsSection = L"FileSaveAsCommand";
constexpr DWORD kDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

std::wstring LoadFolder(const wchar_t* section)
{
    std::wstring folder;
    Vy::RegistryUtil::Load(section, kFolderKey, folder);
    return folder;
}

void SaveFolderOf(const wchar_t* section, const std::wstring& path)
{
    std::wstring folder, name;
    Vy::SplitFileName(path, folder, name);
    Vy::RegistryUtil::Save(section, kFolderKey, folder);
}

// Asks for a path; empty when cancelled.
std::wstring AskPath(BOOL open, const wchar_t* proposed, const wchar_t* section)
{
    CFileDialog dialog(open, DocumentFileText::kExtension, proposed, kDialogFlags, DocumentFileText::kFilter);
    // A named local, because the dialog structure keeps only the pointer: the string has to live
    // until DoModal has returned.
    const std::wstring folder = LoadFolder(section);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.GetPathName().GetString();
}

// Whether the document can be stored: a voxel volume in any of its models
// cannot (its record is not written), and the user is told so.
bool CanBeStored(const CTarnwickDoc& document)
{
    for (const auto& model : {document.GetVymModel(), document.GetSecondModel(), document.GetEdgeMarkedMeshModel()}) {
        if (!model)
            continue;
        Vy::VyaElementCollectVisitor<Vy::VymIVoxel> volumes;
        model->Traverse(volumes);
        // The first model with a volume ends the search, so the user sees one message however many
        // models hold one.
        if (!volumes.GetElements().empty()) {
            AfxMessageBox(DocumentFileText::kVolumeNotStored, MB_OK);
            return false;
        }
    }
    return true;
}

} // namespace

bool IsDocumentFileName(const std::wstring& path)
{
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.find_last_of(L"/\\");
    // A dot before the last separator belongs to a folder name: in "D:\data.qmv\scan" the dot is
    // at 7 and the separator at 11, so the file has no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    const std::wstring extension = Vy::CreateCIString(path.substr(dot + 1), false);
    return extension == L"qmv" || extension == L"q7t";
}

bool AskToSaveModified(CTarnwickDoc* document)
{
    if (!document || !document->IsModified())
        return true;
    while (true) {
        const int answer = AfxMessageBox(L"編集中のドキュメントを保存しますか？", MB_YESNOCANCEL | MB_DEFBUTTON3);
        if (answer == IDCANCEL)
            return false;
        if (answer == IDNO)
            return true;
        // A new command for each round, so its result starts as not saved again. A cancelled or
        // failed save leads back to the question, where No or Cancel still gets the user out.
        FileSaveCommand save(document);
        save.DoCommand();
        if (!save.IsNotSaved())
            return true;
    }
}

void FileNewCommand::OnCommand()
{
    if (CTarnwickDoc* document = GetActiveDocument()) {
        if (AskToSaveModified(document))
            document->OnNewDocument();
    }
    else if (m_pApp)
        m_pApp->OnFileNew();
    // Asked again rather than kept from above, because OnFileNew may have made the first document
    // in the meantime.
    if (GetActiveDocument())
        InvalidatePalettes(true);
}

void FileOpenCommand::OnCommand()
{
    CDocument* active = GetActiveDocument();
    // The title is read inside the same expression as the call, so a temporary string from it
    // stays valid while the dialog is open.
    const std::wstring path = AskPath(TRUE, active ? active->GetTitle().GetString() : L"", kOpenSection);
    if (path.empty())
        return;
    // Remembered as soon as a path is chosen, so the next dialog starts there even if the opening
    // fails.
    SaveFolderOf(kOpenSection, path);
    if (!m_pApp)
        throw std::invalid_argument("FileOpenCommand: no application");
    m_pApp->OpenDocumentFile(path.c_str());
}

void FileSaveAsCommand::OnCommand()
{
    if (!m_pDocument)
        throw std::invalid_argument("FileSaveAsCommand: no document");
    if (!CanBeStored(*m_pDocument))
        return;
    const std::wstring current = m_pDocument->GetPathName().GetString();
    const std::wstring proposed = current.empty() ? m_pDocument->GetTitle().GetString() : current;
    const std::wstring path = AskPath(FALSE, proposed.c_str(), kSaveAsSection);
    if (path.empty())
        return;   // cancelled: nothing saved
    SaveFolderOf(kSaveAsSection, path);
    // Made after the dialog has closed, so the wait cursor covers the writing alone; its
    // destructor restores the cursor on either return.
    CWaitCursor wait;
    // A failed save has told the user why and left any previous file whole.
    if (!m_pDocument->OnSaveDocument(path.c_str()))
        return;
    // Only a successful save gets here, so a failed Save As leaves the document tied to its former
    // path. TRUE also asks for an entry in the recent file list.
    m_pDocument->SetPathName(path.c_str(), TRUE);
    m_bNotSaved = false;
}

void FileSaveCommand::OnCommand()
{
    if (!m_pDocument)
        throw std::invalid_argument("FileSaveCommand: no document");
    if (m_pDocument->GetPathName().IsEmpty()) {
        FileSaveAsCommand saveAs(m_pDocument);
        saveAs.DoCommand();
        // Save As is a separate command object, so its outcome has to be copied for this command's
        // caller to see it.
        m_bNotSaved = saveAs.IsNotSaved();
        return;
    }
    if (!CanBeStored(*m_pDocument))
        return;
    CWaitCursor wait;
    m_bNotSaved = !m_pDocument->OnSaveDocument(m_pDocument->GetPathName());
}

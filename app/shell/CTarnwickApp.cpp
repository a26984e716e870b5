#include "app/shell/CTarnwickApp.h"

#include "app/heal/OrvathDragAndDropCommand.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CTarnwickDoc.h"
#include "app/shell/DocumentCommands.h"
#include "platform/win32/MessageBox.h"
#include "core/framework/RegistryUtil.h"
#include "core/framework/VywCrushDumper.h"
#include "core/framework/VywCrushFileDumper.h"
#include "core/model/VymMaterial.h"

#include <clocale>
#include <locale>

namespace {

// Standard-library streams read and write numbers with a decimal point
// whatever the user's locale; C formatting keeps the "C" numbers too, so that
// every text file the program writes reads back anywhere.
void SetUpLocales()
{
    std::locale user = std::locale::classic();
    try {
        user = std::locale("");
    } catch (const std::runtime_error&) {
        // an unknown locale in the environment: the classic one serves
    }
    std::locale::global(std::locale(user, std::locale::classic(), std::locale::numeric));
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

constexpr const wchar_t* kRecentSection = L"Recent File List";

std::wstring RecentKey(size_t i)
{
    return L"File" + std::to_wstring(i + 1);
}

} // namespace

void CTarnwickApp::LoadRecentFiles()
{
    std::vector<std::wstring> files;
    for (size_t i = 0; i < 8; ++i) {
        std::wstring path;
        if (Vy::RegistryUtil::Load(kRecentSection, RecentKey(i).c_str(), path) && !path.empty())
            files.push_back(path);
    }
    SetRecentFileList(std::move(files));
    m_loadedRecentFiles = GetRecentFileList();
}

void CTarnwickApp::SaveRecentFiles() const
{
    const std::vector<std::wstring>& files = GetRecentFileList();
    if (files == m_loadedRecentFiles)
        return;   // nothing opened or saved: the profile stays untouched
    for (size_t i = 0; i < 8; ++i) {
        if (i < files.size())
            Vy::RegistryUtil::Save(kRecentSection, RecentKey(i).c_str(), files[i]);
        else
            Vy::RegistryUtil::Clear(kRecentSection, RecentKey(i).c_str());
    }
}

CTarnwickApp::CTarnwickApp() : CWinApp(L"オルヴァス") {}

CTarnwickApp::~CTarnwickApp()
{
    if (m_pFrame && m_pFrame->GetSafeHwnd())
        m_pFrame->DestroyWindow();
}

CTarnwickApp* GetTarnwickApp()
{
    return dynamic_cast<CTarnwickApp*>(AfxGetApp());
}

BOOL CTarnwickApp::InitInstance()
{
    SetUpLocales();
    CWinApp::InitInstance();

    const std::wstring dumpPath = GetAppSettingFolder() + L"dump.txt";
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(dumpPath.c_str()));

    LoadStdProfileSettings(8);
    LoadRecentFiles();
    m_appSetting.Load();   // a missing or damaged file leaves the defaults

    m_pFrame = std::make_unique<CMainFrame>();
    if (!m_pFrame->LoadFrame(128))
        return FALSE;
    m_pMainWnd = m_pFrame.get();   // never shown

    Vy::VymMaterial::EnableDefaultBackFaceMaterial(true);

    {
        OrvathDragAndDropCommand job(m_strJobPath);
        job.DoCommand();
        m_pMainWnd->PostMessage(WM_CLOSE);
        job.WaitForWriter();   // the healed file is complete before the loop ends
        m_bHealedFileWritten = job.WasResultWritten();
    }
    return TRUE;
}

int CTarnwickApp::ExitInstance()
{
    m_appSetting.Save();   // a failed write changes nothing for the user
    SaveRecentFiles();
    m_pMainWnd = nullptr;
    return CWinApp::ExitInstance();
}

int CTarnwickApp::RunProgram()
{
    if (!InitInstance()) {
        ExitInstance();
        return 1;
    }
    Run();   // ends when the closed frame posts the quit message
    return m_bHealedFileWritten ? 0 : 1;
}

CDocument* CTarnwickApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (auto* active = dynamic_cast<CTarnwickDoc*>(GetActiveDocument()))
        return OpenDocumentFileInto(active, lpszFileName);
    throw std::logic_error("CTarnwickApp::OpenDocumentFile: opening a document without an active one needs the "
                           "document's frame and the program's 3-D views, which are not built yet");
}

CDocument* CTarnwickApp::OpenDocumentFileInto(CTarnwickDoc* document, LPCTSTR lpszFileName)
{
    if (!document)
        return nullptr;
    if (document->IsModified()) {
        while (true) {
            // Cancel is the default: a user who cannot answer keeps the document.
            const int answer = AfxMessageBox(L"編集中のドキュメントを保存しますか？", MB_YESNOCANCEL | MB_DEFBUTTON3);
            if (answer == IDCANCEL)
                return document;
            if (answer == IDNO)
                break;
            FileSaveCommand save(document);
            save.DoCommand();
            if (!save.IsNotSaved())
                break;
        }
    }
    if (!lpszFileName || !IsDocumentFileName(lpszFileName))
        return document;
    if (document->LoadNativeFile(lpszFileName))
        document->SetPathName(lpszFileName, TRUE);
    return document;
}

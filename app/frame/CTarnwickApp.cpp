#include "app/frame/CTarnwickApp.h"

#include "app/frame/CChildFrame.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/DocumentCommands.h"
#include "app/frame/StartUpJob.h"
#include "platform/win32/MessageBox.h"
#include "core/base/RegistryUtil.h"
#include "core/base/VywCrushDumper.h"
#include "core/base/VywCrushFileDumper.h"
#include "core/model/VymMaterial.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CMultiDocTemplate.h"
#include "ui/AboutDlg.h"

#include <algorithm>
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

AppSetting GetAppSetting(const CTarnwickApp* app) { return app ? app->m_appSetting : AppSetting(); }

BOOL CTarnwickApp::InitInstance()
{
    SetUpLocales();
    CWinApp::InitInstance();

    const std::wstring dumpPath = GetAppSettingFolder() + L"dump.txt";
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(dumpPath.c_str()));

    LoadStdProfileSettings(8);
    LoadRecentFiles();
    m_appSetting.Load();   // a missing or damaged file leaves the defaults
    m_loadedAppSetting = m_appSetting;

    // The one template; its first document has neither frame nor view.
    auto* docTemplate = new CMultiDocTemplate(128, RUNTIME_CLASS(CTarnwickDoc), RUNTIME_CLASS(CChildFrame),
                                              RUNTIME_CLASS(CTarnwickView));
    AddDocTemplate(docTemplate);
    if (!docTemplate->CreateNewDocument())
        return FALSE;

    m_pFrame = std::make_unique<CMainFrame>();
    if (!m_pFrame->LoadFrame(128))
        return FALSE;
    m_pMainWnd = m_pFrame.get();   // never shown

    Vy::VymMaterial::EnableDefaultBackFaceMaterial(true);

    m_nJobStatus = RunStartUpJob(m_strJobPath, *m_pMainWnd);
    return TRUE;
}

int CTarnwickApp::ExitInstance()
{
    // Settings are written only when something changed them: a run that
    // changed nothing leaves the settings folder as it was.
    if (!(m_appSetting == m_loadedAppSetting))
        m_appSetting.Save();   // a failed write changes nothing for the user
    SaveRecentFiles();
    // The crash journal of a run that did not crash goes with it.
    Vy::VywCrushDumper::SetCrushDumpHandler(nullptr);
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
    return m_nJobStatus;
}

CDocument* CTarnwickApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (CTarnwickDoc* active = GetActiveDocument())
        return OpenDocumentFileInto(active, lpszFileName);
    return CWinApp::OpenDocumentFile(lpszFileName);
}

namespace {

constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_MRU_FIRST = CTarnwickApp::kFirstRecentFileItem;
constexpr UINT ID_FILE_MRU_LAST = CTarnwickApp::kLastRecentFileItem;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;

const CommandMapEntry<CTarnwickApp> kAppCommands[] = {
    {ID_APP_ABOUT, &CTarnwickApp::OnAppAbout, nullptr},
    {ID_FILE_NEW, &CTarnwickApp::OnFileNewCommand, &CTarnwickApp::OnUpdateFileNewCommand},
    {ID_FILE_OPEN, &CTarnwickApp::OnFileOpenCommand, &CTarnwickApp::OnUpdateFileOpenCommand},
    {ID_APP_EXIT, &CTarnwickApp::OnAppExit, &CTarnwickApp::OnUpdateAppExit},
};

bool IsCommandRunning()
{
    const CMainFrame* frame = GetMainFrame();
    return frame && frame->IsCommandRunning();
}

} // namespace

std::span<const CommandMapEntry<CTarnwickApp>> CTarnwickApp::CommandTable() { return kAppCommands; }

BOOL CTarnwickApp::OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (DispatchCommandMap<CTarnwickApp>(*this, CommandTable(), nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (nID < ID_FILE_MRU_FIRST || nID > ID_FILE_MRU_LAST)
        return CWinApp::OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
    const UINT index = nID - ID_FILE_MRU_FIRST;
    if (nCode == CN_COMMAND) {
        if (!pHandlerInfo)
            OnOpenRecentFile(index);
        return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
        if (!pHandlerInfo)
            static_cast<CCmdUI*>(pExtra)->Enable(!IsCommandRunning() && index < GetRecentFileList().size());
        return TRUE;
    }
    return FALSE;
}

void CTarnwickApp::OnFileNewCommand()
{
    FileNewCommand command(this);
    command.DoCommand();
}

void CTarnwickApp::OnUpdateFileNewCommand(CCmdUI* item)
{
    FileNewCommand command(this);
    command.DoUpdateCommand(item);
}

void CTarnwickApp::OnFileOpenCommand()
{
    FileOpenCommand command(this);
    command.DoCommand();
}

void CTarnwickApp::OnUpdateFileOpenCommand(CCmdUI* item)
{
    FileOpenCommand command(this);
    command.DoUpdateCommand(item);
}

namespace {

// The program's documents, each once: those its views show, then those of
// its templates.
std::vector<CTarnwickDoc*> ProgramDocuments(const CWinApp& app)
{
    std::vector<CTarnwickDoc*> documents;
    const auto add = [&documents](CDocument* document) {
        if (document && document->IsKindOf(RUNTIME_CLASS(CTarnwickDoc)) &&
            std::find(documents.begin(), documents.end(), document) == documents.end())
            documents.push_back(static_cast<CTarnwickDoc*>(document));
    };
    std::vector<Vy::VyvView*> views;
    CollectViews(views);
    for (Vy::VyvView* view : views)
        add(view->GetDocument());
    for (int i = 0; i < app.GetDocTemplateCount(); ++i)
        if (const CDocTemplate* docTemplate = app.GetDocTemplate(i))
            for (CDocument* document : docTemplate->GetDocuments())
                add(document);
    return documents;
}

} // namespace

void CTarnwickApp::OnAppExit()
{
    // No edit is dropped unasked: each modified document is offered for
    // saving first (as the framework's close does), and Cancel keeps the
    // program open.
    for (CTarnwickDoc* document : ProgramDocuments(*this))
        if (!AskToSaveModified(document))
            return;
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CTarnwickApp::OnUpdateAppExit(CCmdUI* item)
{
    if (IsCommandRunning())
        item->Enable(FALSE);
}

void CTarnwickApp::OnAppAbout()
{
    // The program icon and the Japanese version block.
    VyUI::CExtAboutDlg about(128, 1041);
    about.DoModal();
}

void CTarnwickApp::OnOpenRecentFile(UINT index)
{
    const std::vector<std::wstring>& files = GetRecentFileList();
    if (index >= files.size())
        return;
    const std::wstring path = files[index];   // the open reorders the list
    OpenDocumentFile(path.c_str());
}

CDocument* CTarnwickApp::OpenDocumentFileInto(CTarnwickDoc* document, LPCTSTR lpszFileName)
{
    if (!document)
        return nullptr;
    if (!AskToSaveModified(document))
        return document;
    if (!lpszFileName || !IsDocumentFileName(lpszFileName))
        return document;
    if (document->LoadNativeFile(lpszFileName))
        document->SetPathName(lpszFileName, TRUE);
    else
        // The load emptied the document first: it is no longer the file it
        // was read from, and a Save must not write the empty model over that
        // file. It starts again as a new document without a name.
        document->OnNewDocument();
    return document;
}

#include "app/shell/CTarnwickApp.h"

#include "app/heal/OrvathDragAndDropCommand.h"
#include "app/shell/CMainFrame.h"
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

} // namespace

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

#include "platform/mfc/CWinApp.h"

#include <atomic>
#include <stdexcept>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName)
{
    CWinApp* expected = nullptr;
    if (!g_app.compare_exchange_strong(expected, this))
        throw std::logic_error("CWinApp: an application object exists already");
    m_nThreadID = GetCurrentThreadId();
    Current() = this;
}

CWinApp::~CWinApp()
{
    if (Current() == this)
        Current() = nullptr;
    CWinApp* expected = this;
    g_app.compare_exchange_strong(expected, nullptr);
}

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

CWinApp* AfxGetApp() { return g_app.load(); }

LPCTSTR AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName.GetString() : L"";
}

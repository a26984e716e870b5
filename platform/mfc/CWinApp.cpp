/*
 * Registers the single application object and holds its recent-file list and document templates.
 * The constructor claims both the process-wide pointer and the creating thread's Current() slot,
 * and the destructor gives them up only after the templates are gone. Opening a file and File New
 * share one path, through the first CMultiDocTemplate in the order added.
 */
#include "platform/mfc/CWinApp.h"

#include "platform/mfc/CMultiDocTemplate.h"

#include <atomic>
#include <stdexcept>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName)
{
    CWinApp* expected = nullptr;
    // The exchange succeeds only while the pointer is null, so a second object throws here without
    // displacing the first or touching the thread's slot.
    if (!g_app.compare_exchange_strong(expected, this))
        throw std::logic_error("CWinApp: an application object exists already");
    m_nThreadID = GetCurrentThreadId();
    Current() = this;
}

CWinApp::~CWinApp()
{
    // Templates go first: their views and frames may still ask for the
    // application.
    while (!m_templates.empty())
        m_templates.pop_back();
    // A destructor running on another thread leaves that thread's own slot alone.
    if (Current() == this)
        Current() = nullptr;
    CWinApp* expected = this;
    g_app.compare_exchange_strong(expected, nullptr);
}

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    m_nMaxMRU = nMaxMRU;
    if (m_recentFiles.size() > m_nMaxMRU)
        m_recentFiles.resize(m_nMaxMRU);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName || m_nMaxMRU == 0)
        return;
    // Copied first because the argument may point into m_recentFiles itself, whose strings the
    // erase below can destroy.
    const std::wstring path = lpszPathName;
    std::erase_if(m_recentFiles, [&](const std::wstring& file) { return SamePath(file, path); });
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > m_nMaxMRU)
        m_recentFiles.resize(m_nMaxMRU);
}

void CWinApp::SetRecentFileList(std::vector<std::wstring> files)
{
    m_recentFiles.clear();
    // Each add goes to the front, so the list is fed from its end: with a limit of 2, a, b, c
    // gives c, then b c, then a b.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        AddToRecentFileList(it->c_str());
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate)
        m_templates.emplace_back(pTemplate);
}

CDocTemplate* CWinApp::GetDocTemplate(int index) const
{
    return index >= 0 && index < GetDocTemplateCount() ? m_templates[static_cast<size_t>(index)].get() : nullptr;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    for (const auto& docTemplate : m_templates)
        if (docTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate)))
            return static_cast<CMultiDocTemplate*>(docTemplate.get())->OpenDocumentFile(lpszFileName);
    return nullptr;
}

void CWinApp::OnFileNew() { OpenDocumentFile(nullptr); }

CWinApp* AfxGetApp() { return g_app.load(); }

LPCTSTR AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName.GetString() : L"";
}

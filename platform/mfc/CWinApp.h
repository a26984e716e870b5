// CWinApp: the application object, the thread object of the user-interface
// thread.
//
// At most one exists at a time; it becomes the thread object of the thread
// that constructs it (AfxGetThread there, AfxGetApp everywhere) until it is
// destroyed. Its main window (m_pMainWnd) is what AfxGetMainWnd gives on that
// thread. The constructor throws std::logic_error when another application
// object exists.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"

#include <memory>
#include <string>
#include <vector>

class CDocTemplate;
class CDocument;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // The name message boxes show as their caption.
    CString m_pszAppName;

    // Idle work of the application; nothing here: FALSE.
    BOOL OnIdle(LONG lCount) override;

    // The recent-file list: most recent first, at most the number given to
    // LoadStdProfileSettings (4 before), a path that is there already moves
    // to the front (compared without regard to ASCII case). The application
    // stores and restores it.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    const std::vector<std::wstring>& GetRecentFileList() const { return m_recentFiles; }
    void SetRecentFileList(std::vector<std::wstring> files);

    // Document templates: the application owns those added (null ignored).
    void AddDocTemplate(CDocTemplate* pTemplate);
    int GetDocTemplateCount() const { return static_cast<int>(m_templates.size()); }
    CDocTemplate* GetDocTemplate(int index) const;
    // The framework's open by name: the first template that makes documents
    // with frames (a CMultiDocTemplate) opens the file into a new document;
    // null when there is none or the open failed.
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    // The framework's File New: a new empty document with its frame and view
    // through the first such template (nothing without one).
    void OnFileNew();

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    UINT m_nMaxMRU = 4;
    std::vector<std::wstring> m_recentFiles;
};

CWinApp* AfxGetApp();
// The application's name, or an empty text without an application.
LPCTSTR AfxGetAppName();

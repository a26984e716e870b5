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

#include <string>
#include <vector>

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

private:
    UINT m_nMaxMRU = 4;
    std::vector<std::wstring> m_recentFiles;
};

CWinApp* AfxGetApp();
// The application's name, or an empty text without an application.
LPCTSTR AfxGetAppName();

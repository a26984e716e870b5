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

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // The name message boxes show as their caption.
    CString m_pszAppName;

    // Idle work of the application; nothing here: FALSE.
    BOOL OnIdle(LONG lCount) override;
};

CWinApp* AfxGetApp();
// The application's name, or an empty text without an application.
LPCTSTR AfxGetAppName();

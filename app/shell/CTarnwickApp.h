// CTarnwickApp: the program's application object.
//
// Start-up prepares the process (locales with the "C" number format, the
// crash report in the settings folder, the settings file), creates the main
// frame without showing it, runs the healing job on the path named on the
// command line and posts a close message to the frame, so that the message
// loop ends at once. Exit writes the settings file.
//
// One instance per process, on the user-interface thread.
#pragma once

#include "app/shell/AppSetting.h"
#include "platform/mfc/CWinApp.h"

#include <memory>
#include <string>

class CMainFrame;

class CTarnwickApp : public CWinApp
{
public:
    CTarnwickApp();
    ~CTarnwickApp() override;

    // The path the healing job works on (empty: none was given).
    void SetJobPath(const std::wstring& path) { m_strJobPath = path; }

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Start-up, the message loop and exit: the process's exit code, 0 when the
    // healing job wrote its file.
    int RunProgram();

    // Whether the healing job of this run wrote its output file.
    bool WasHealedFileWritten() const { return m_bHealedFileWritten; }

    AppSetting m_appSetting;

private:
    std::wstring m_strJobPath;
    std::unique_ptr<CMainFrame> m_pFrame;
    bool m_bHealedFileWritten = false;
};

// The application object (null when none exists).
CTarnwickApp* GetTarnwickApp();

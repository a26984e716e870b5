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

#include "app/frame/AppSetting.h"
#include "app/frame/StartUpJob.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CWinApp.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class CMainFrame;
class CTarnwickDoc;
class CDocument;
class CCmdUI;

class CTarnwickApp : public CWinApp
{
public:
    CTarnwickApp();
    ~CTarnwickApp() override;

    // The path the healing job works on (empty: none was given).
    void SetJobPath(const std::wstring& path) { m_strJobPath = path; }

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Start-up, the message loop and exit: the process's exit code, the
    // healing job's status (StartUpJobStatus: 0 written and closed, 1 not
    // written, 3 written but not closed); 1 when start-up failed.
    int RunProgram();

    // Opens a document file by name into the active document (asking first
    // whether to save its changes); see OpenDocumentFileInto. Without an
    // active document the framework's open makes a new document with its
    // child frame and view through the document template.
    CDocument* OpenDocumentFile(LPCTSTR lpszFileName) override;
    // Into `document`: when it is modified, asks "編集中のドキュメントを保存しますか？"
    // (Yes saves and asks again while nothing was saved; No goes on; Cancel
    // opens nothing; its default is Cancel). Then only a document file name
    // (IsDocumentFileName) is loaded, and its path recorded in the recent
    // files; a load that fails (its reason shown) leaves a new, empty
    // document without a name. Returns the document.
    CDocument* OpenDocumentFileInto(CTarnwickDoc* document, LPCTSTR lpszFileName);

    // The application's menu items: new (57600) and open (57601) through
    // their commands (update too), exit (57665) and the recent files
    // (57616-57631), both disabled while a command runs; the about box
    // (57664) shows the version box of the program icon 128 with the
    // Japanese version texts.
    void OnFileNewCommand();
    void OnUpdateFileNewCommand(CCmdUI* item);
    void OnFileOpenCommand();
    void OnUpdateFileOpenCommand(CCmdUI* item);
    void OnAppExit();
    void OnUpdateAppExit(CCmdUI* item);
    void OnAppAbout();
    // The recent file of the index (0: the most recent); nothing without it.
    void OnOpenRecentFile(UINT index);

    // The application's menu identifiers and their handlers (new, open, exit,
    // about), and the range of the recent files' items.
    static std::span<const CommandMapEntry<CTarnwickApp>> CommandTable();
    static constexpr UINT kFirstRecentFileItem = 57616;
    static constexpr UINT kLastRecentFileItem = 57631;

    // Whether the healing job of this run wrote its output file.
    bool WasHealedFileWritten() const { return m_nJobStatus != kJobFailed; }

    AppSetting m_appSetting;

    // The recent-file list in the profile ("Recent File List", "File1" ...
    // "File8").
    void LoadRecentFiles();
    void SaveRecentFiles() const;

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

private:
    std::wstring m_strJobPath;
    std::vector<std::wstring> m_loadedRecentFiles;
    AppSetting m_loadedAppSetting;
    std::unique_ptr<CMainFrame> m_pFrame;
    StartUpJobStatus m_nJobStatus = kJobFailed;
};

// The application object (null when none exists).
CTarnwickApp* GetTarnwickApp();
// The settings of `app`; AppSetting's defaults without one (a tool or test run
// without the application object).
AppSetting GetAppSetting(const CTarnwickApp* app);

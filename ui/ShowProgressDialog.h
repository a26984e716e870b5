// ShowProgressDialog: the progress dialog with its bar, status text and Stop
// button.
//
// ExecThreadAndWait drives it; callers that keep their own waiting loop
// (document loading, the outside converters) drive it directly: build it with
// their main window as parent, `owned` true and `snake`, `log` false, Create
// it, set the first text, then per period call SetProgressParam, read
// IsStopButtonPushed, call PumpOwnMessage and sleep; at the end destroy the
// window and the object.
//
// The dialog keeps the state of its controls (bar position, status text,
// Stop enabled) and presents it through the user-interface back end as a
// progress display, opened when the dialog is first painted (after its
// caption and Stop state were set) and closed when its window goes. The back
// end's Stop (Ctrl-C on a terminal, a scripted press in tests) is the click
// on the Stop button, taken by PumpOwnMessage while the button is enabled.
// Once Stop was pressed the text shows string IDS_NOW_ABORTING and no later
// status text is shown.
//
// Every member is called on the thread that created the dialog.
#pragma once

#include "platform/mfc/CDialog.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CProgressCtrlX;
class UiProgressDisplay;

namespace VyUI {

class ShowProgressDialog : public CDialog
{
    DECLARE_DYNAMIC(ShowProgressDialog)

public:
    // Template IDD_PROGRESS_LOG_DIALOG when `log`, else IDD_PROGRESS_DIALOG.
    // owned false: the dialog stands alone (system menu with a greyed Close,
    // minimise box, a taskbar button of its own).
    ShowProgressDialog(CWnd* pParent, bool owned, bool snake, bool log);
    ~ShowProgressDialog() override;

    // Creates the modeless dialog window on the parent from the library's
    // templates (MFC's resource handle is switched to the library for the
    // call). FALSE when the window could not be created.
    BOOL Create();

    // Shows cur / total as a whole percentage (nothing happens when total is
    // 0); the bar is moved only when the percentage changed.
    void SetProgressParam(uint64_t cur, uint64_t total);
    // Advances the bar by one step (the snake of an indeterminate bar).
    void StepIt();
    // Sets the status text unless Stop was pressed.
    void SetStatusText(const wchar_t* text);
    // Disables the Stop button.
    void DisableStop();
    bool IsStopButtonPushed() const { return m_bStopButtonPushed; }
    // The click on the Stop button.
    void OnBnClickedStopButton();

    // One period of the dialog's own message handling: takes a Stop press of
    // the back end while Stop is enabled, presents the dialog's state to the
    // back end when it changed, then dispatches at most one pending message
    // addressed to the dialog. TRUE when a message was dispatched.
    BOOL PumpOwnMessage();
    // Takes a Stop press of the back end and presents the dialog's state
    // (the first half of PumpOwnMessage).
    void PollBackEnd();

    // State of the controls, for the drivers and tests.
    CProgressCtrlX* GetProgressCtrl() const { return m_pProgressCtrl.get(); }
    const std::wstring& GetStatusText() const { return m_strStatus; }
    bool IsStopEnabled() const { return m_bStopEnabled; }
    bool IsSnake() const { return m_bSnake; }
    bool IsOwned() const { return m_bOwned; }
    // Stand-alone dialogs: a system menu (Close greyed) and a minimise box,
    // and a taskbar button of their own.
    bool HasSystemMenu() const { return m_bSystemMenu; }
    bool HasMinimizeBox() const { return m_bMinimizeBox; }
    bool HasTaskbarButton() const { return m_bTaskbarButton; }

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    // The user cannot close the dialog: its driver destroys it.
    void OnClose() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter and Esc do not end a progress dialog.
    void OnOK() override;
    void OnCancel() override;

private:
    void Present(bool force);
    int CurrentPercentForDisplay() const;

    std::unique_ptr<CProgressCtrlX> m_pProgressCtrl;
    CWnd m_staticStatus;
    CWnd* m_pParent;
    bool m_bStopButtonPushed = false;
    bool m_bSnake;
    bool m_bOwned;

    CWnd m_stopButton;
    std::wstring m_strStatus;
    bool m_bStopEnabled = true;
    bool m_bSystemMenu = false;
    bool m_bMinimizeBox = false;
    bool m_bTaskbarButton = false;

    // The back end's view of the dialog.
    std::unique_ptr<UiProgressDisplay> m_pDisplay;
    bool m_bDisplayHasStop = false;
    std::chrono::steady_clock::time_point m_created;
    std::chrono::steady_clock::time_point m_lastPresented;
    std::wstring m_presentedStatus;
    int m_nPresentedPercent = -2;
};

} // namespace VyUI

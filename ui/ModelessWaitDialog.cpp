#include "ui/ModelessWaitDialog.h"

#include "platform/mfc/CButton.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"

#include <stdexcept>
#include <utility>

namespace VyUI {

IMPLEMENT_DYNAMIC(ModelessWaitDialog, CDialog)

namespace {

// Posted to the dialog once its wait runs: present the controls to the user.
constexpr UINT kAskUserMessage = WM_USER + 0x3A51;
// Answers the dialog may refuse before the wait is given up as cancelled.
constexpr int kMaxAttempts = 100;

} // namespace

ModelessWaitDialog::ModelessWaitDialog(UINT templateID, CWnd* parent)
    : CDialog(templateID, parent), m_nTemplateID(templateID)
{
}

ModelessWaitDialog::~ModelessWaitDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

int ModelessWaitDialog::DoModelessWait()
{
    CString title;
    GetWindowText(title);
    // A top-level window owned by the parent, as a modal dialog is: from the
    // template with its controls when the current resource module has one.
    if (FindDialogResource(AfxGetResourceHandle(), m_nTemplateID)) {
        if (!CDialog::Create(m_nTemplateID, nullptr))
            throw std::runtime_error("cannot create dialog!");
        ShowWindow(SW_SHOW);
    } else {
        if (!CWnd::Create(nullptr, title, WS_VISIBLE, CRect(0, 0, 0, 0), nullptr, m_nTemplateID))
            throw std::runtime_error("cannot create dialog!");
        OnInitDialog();
    }
    m_nAttempt = 0;
    m_bWaitEnded = false;
    m_failure = nullptr;
    PostMessage(kAskUserMessage);
    const Vy::VywModalMessagePump::MESSAGE_PUMP_END_STATUS status = m_pump.DoModal();
    if (status == Vy::VywModalMessagePump::MESSAGE_PUMP_END_ABORT)
        return IDABORT;
    // A wait ended by a failure (here or in another window's handler) did
    // not end the dialog: it leaves the screen all the same.
    if (IsWindowVisible())
        ShowWindow(SW_HIDE);
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return status == Vy::VywModalMessagePump::MESSAGE_PUMP_END_NORMAL ? IDOK : IDCANCEL;
}

LRESULT ModelessWaitDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_pump.IsRunning())
        return message == kAskUserMessage ? 0 : CDialog::WindowProc(message, wParam, lParam);
    try {
        return message == kAskUserMessage ? AskUser() : CDialog::WindowProc(message, wParam, lParam);
    } catch (...) {
        // A handler of the dialog failed: the wait ends and DoModelessWait
        // hands the error to the caller (the pump would take it for a Cancel).
        if (!m_failure)
            m_failure = std::current_exception();
        m_pump.EndByCancel();
        m_bWaitEnded = true;
        return 0;
    }
}

LRESULT ModelessWaitDialog::AskUser()
{
    // A program that is closing asks nothing: the quit message ends the wait.
    MSG pending;
    if (::PeekMessage(&pending, nullptr, 0, 0, PM_NOREMOVE) && pending.message == WM_QUIT)
        return 0;
    const INT_PTR answer = AskBackEnd(m_nAttempt);
    // A change made while asking may have ended the wait from code
    // (EndModalLoop): that end stands, the button of the answer comes after it.
    if (m_bWaitEnded)
        return 0;
    CButton* button = answer != IDOK && answer != IDCANCEL && answer > 0
                          ? dynamic_cast<CButton*>(GetDlgItem(static_cast<int>(answer)))
                          : nullptr;
    if (answer == IDOK)
        OnOK();
    else if (button)
        button->Click();   // another button of the template: its handler decides
    else
        OnCancel();
    if (!m_bWaitEnded) {
        // The values were refused: ask again with the values kept.
        if (++m_nAttempt >= kMaxAttempts)
            OnCancel();
        else
            PostMessage(kAskUserMessage);
    }
    return 0;
}

void ModelessWaitDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_pump.IsRunning())
        m_pump.EndNormaly();
    m_bWaitEnded = true;
    EndDialog(IDOK);
}

void ModelessWaitDialog::OnCancel()
{
    if (m_pump.IsRunning())
        m_pump.EndByCancel();
    m_bWaitEnded = true;
    EndDialog(IDCANCEL);
}

void ModelessWaitDialog::EndModalLoop(int result)
{
    if (m_pump.IsRunning()) {
        if (result == IDOK)
            m_pump.EndNormaly();
        else
            m_pump.EndByCancel();
        m_bWaitEnded = true;
    }
    EndDialog(result);
}

} // namespace VyUI

#include "ui/ShowProgressDialog.h"

#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CProgressCtrlX.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/UiBackEnd.h"
#include "ui/UILibrary.h"
#include "ui/UIResource.h"

#include <algorithm>

namespace VyUI {

IMPLEMENT_DYNAMIC(ShowProgressDialog, CDialog)

namespace {

// A click on a push button arrives as this command message (Windows
// numbering), the control's identifier in the low word of wParam and the
// notification (0, a click) in the high word.
constexpr UINT kCommandMessage = 0x0111;
constexpr WORD kButtonClicked = 0;

// Pixels of a dialog unit for the templates' font ("MS Shell Dlg", 8 points,
// whose average character cell is 6 x 13 pixels at 96 dots per inch).
CSize DialogUnitsToPixels(int width, int height)
{
    return CSize(width * 6 / 4, height * 13 / 8);
}

CRect ControlRect(const ControlPlace& place)
{
    const CSize origin = DialogUnitsToPixels(place.x, place.y);
    const CSize size = DialogUnitsToPixels(place.width, place.height);
    return CRect(origin.cx, origin.cy, origin.cx + size.cx, origin.cy + size.cy);
}

// The back end's presentation is refreshed at least this often while the
// time runs, so that the elapsed time and the snake move.
constexpr auto kPresentationPeriod = std::chrono::milliseconds(100);

CRect WindowRect(const CWnd& window)
{
    CRect rect;
    window.GetClientRect(&rect);
    POINT origin{0, 0};
    window.ClientToScreen(&origin);
    rect.left += origin.x;
    rect.right += origin.x;
    rect.top += origin.y;
    rect.bottom += origin.y;
    return rect;
}

} // namespace

ShowProgressDialog::ShowProgressDialog(CWnd* pParent, bool owned, bool snake, bool log)
    : CDialog(log ? IDD_PROGRESS_LOG_DIALOG : IDD_PROGRESS_DIALOG, pParent),
      m_pProgressCtrl(std::make_unique<CProgressCtrlX>()),
      m_pParent(pParent),
      m_bSnake(snake),
      m_bOwned(owned)
{
}

ShowProgressDialog::~ShowProgressDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL ShowProgressDialog::Create()
{
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    const DialogTemplate* dialogTemplate = FindDialogTemplate(GetTemplateID());
    if (!dialogTemplate)
        return FALSE;
    const CSize size = DialogUnitsToPixels(dialogTemplate->width, dialogTemplate->height);
    // A top-level window: the parent is the owner and centring reference,
    // not a window that contains the dialog.
    if (!CWnd::Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, size.cx, size.cy), nullptr, GetTemplateID()))
        return FALSE;
    if (!m_pProgressCtrl->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, ControlRect(dialogTemplate->bar), this,
                                 IDC_PROGRESS_BAR) ||
        !m_staticStatus.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, ControlRect(dialogTemplate->status), this,
                               IDC_PROGRESS_STATUS) ||
        !m_stopButton.Create(nullptr, GetStopButtonText(*dialogTemplate).c_str(), WS_CHILD | WS_VISIBLE,
                             ControlRect(dialogTemplate->stopButton), this, IDC_PROGRESS_STOP)) {
        CWnd::DestroyWindow();
        return FALSE;
    }
    m_created = std::chrono::steady_clock::now();
    m_lastPresented = m_created;
    OnInitDialog();
    return TRUE;
}

void ShowProgressDialog::DoDataExchange(CDataExchange* pDX)
{
    // The bar (IDC_PROGRESS_BAR) and the status (IDC_PROGRESS_STATUS) are
    // the member windows made with the dialog; nothing to exchange.
    CDialog::DoDataExchange(pDX);
}

BOOL ShowProgressDialog::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (!m_bOwned) {
        // Stand-alone: it can be minimised but not closed.
        m_bSystemMenu = true;
        m_bMinimizeBox = true;
        m_bTaskbarButton = true;
        if (CMenu* systemMenu = GetSystemMenu(FALSE))
            systemMenu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }

    if (m_pParent && m_pParent->GetSafeHwnd()) {
        const CRect parent = WindowRect(*m_pParent);
        const CRect self = WindowRect(*this);
        const int x = (parent.left + parent.right) / 2 - self.Width() / 2;
        const int y = (parent.top + parent.bottom) / 2 - self.Height() / 2;
        MoveWindow(x, y, self.Width(), self.Height(), FALSE);
    }

    m_pProgressCtrl->SetRange32(0, 100);
    if (m_bSnake) {
        m_pProgressCtrl->SetStep(1);
        m_pProgressCtrl->SetSnakeTail(50);
        m_pProgressCtrl->SetBorders(CRect(1, 1, 1, 1));
        m_pProgressCtrl->SetBkColor(RGB(192, 192, 192));
        m_pProgressCtrl->SetSnake(TRUE);
        m_pProgressCtrl->SetRubberBar(TRUE);
    } else {
        m_pProgressCtrl->SetTextFormat(L"%d%%", PBS_SHOW_PERCENT);
        m_pProgressCtrl->SetSnake(FALSE);
        m_pProgressCtrl->SetRubberBar(FALSE);
    }
    m_pProgressCtrl->SetGradientColors(RGB(166, 210, 255), RGB(0, 128, 255));
    return TRUE;
}

void ShowProgressDialog::SetProgressParam(uint64_t cur, uint64_t total)
{
    if (total == 0)
        return;
    // The whole percentage, truncated, in exact integers: in doubles 29 of
    // 100 came to 28.999999999999996 and showed 28 %. 128 bits hold every
    // current step times 100; a step beyond the total shows a full bar.
    const unsigned __int128 percent = static_cast<unsigned __int128>(cur) * 100u / total;
    const int position = percent > 100u ? 100 : static_cast<int>(percent);
    if (m_pProgressCtrl->GetPos() != position)
        m_pProgressCtrl->SetPos(position);
}

void ShowProgressDialog::StepIt()
{
    m_pProgressCtrl->StepIt();
}

void ShowProgressDialog::SetStatusText(const wchar_t* text)
{
    if (m_bStopButtonPushed)
        return;
    m_strStatus = text ? text : L"";
    m_staticStatus.SetWindowText(m_strStatus.c_str());
}

void ShowProgressDialog::DisableStop()
{
    m_bStopEnabled = false;
}

void ShowProgressDialog::OnBnClickedStopButton()
{
    m_bStopButtonPushed = true;
    m_strStatus = Vy::LoadResourceString(IDS_NOW_ABORTING);
    m_staticStatus.SetWindowText(m_strStatus.c_str());
    DisableStop();
}

void ShowProgressDialog::PollBackEnd()
{
    if (!GetSafeHwnd())
        return;
    if (m_pDisplay && m_bStopEnabled && !m_bStopButtonPushed && m_pDisplay->IsStopRequested())
        OnBnClickedStopButton();
    Present(false);
}

BOOL ShowProgressDialog::PumpOwnMessage()
{
    PollBackEnd();
    if (!GetSafeHwnd())
        return FALSE;
    MSG msg;
    if (!::PeekMessage(&msg, m_hWnd, 0, 0, PM_REMOVE))
        return FALSE;
    if (msg.message == WM_QUIT) {
        // Not the dialog's: left for the loop that owns the thread.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return FALSE;
    }
    if (!AfxPreTranslateMessage(&msg))
        ::DispatchMessage(&msg);
    return TRUE;
}

LRESULT ShowProgressDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kCommandMessage && LOWORD(wParam) == IDC_PROGRESS_STOP && HIWORD(wParam) == kButtonClicked) {
        // A disabled button sends no clicks.
        if (m_bStopEnabled)
            OnBnClickedStopButton();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void ShowProgressDialog::OnPaint()
{
    Present(false);
    CDialog::OnPaint();
}

void ShowProgressDialog::OnClose() {}

void ShowProgressDialog::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Close is greyed (stand-alone) or absent (owned).
    if (nID == SC_CLOSE)
        return;
    CDialog::OnSysCommand(nID, lParam);
}

void ShowProgressDialog::OnOK() {}

void ShowProgressDialog::OnCancel() {}

BOOL ShowProgressDialog::DestroyWindow()
{
    m_pDisplay.reset();
    return CDialog::DestroyWindow();
}

int ShowProgressDialog::CurrentPercentForDisplay() const
{
    return m_bSnake ? -1 : m_pProgressCtrl->GetPercent();
}

void ShowProgressDialog::Present(bool force)
{
    if (!GetSafeHwnd())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!m_pDisplay) {
        CString title;
        GetWindowText(title);
        m_bDisplayHasStop = m_bStopEnabled && !m_bStopButtonPushed;
        m_pDisplay = GetUiBackEnd()->OpenProgress(title.GetString(), m_bDisplayHasStop);
        force = true;
    }
    if (m_bDisplayHasStop && !m_bStopEnabled) {
        m_pDisplay->DisableStop();
        m_bDisplayHasStop = false;
    }
    const int percent = CurrentPercentForDisplay();
    if (!force && percent == m_nPresentedPercent && m_strStatus == m_presentedStatus &&
        now - m_lastPresented < kPresentationPeriod)
        return;
    m_pDisplay->Update(m_strStatus, percent, std::chrono::duration<double>(now - m_created).count());
    m_nPresentedPercent = percent;
    m_presentedStatus = m_strStatus;
    m_lastPresented = now;
}

} // namespace VyUI

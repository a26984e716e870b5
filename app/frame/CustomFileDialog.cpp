/*
 * Extends the standard file dialog with two radio buttons and a check box, and reports its start
 * and filter changes to an optional listener. The template is registered at program start under a
 * private module handle; DoModal makes that handle current so that the template named in the
 * constructor is found.
 */
#include "app/frame/CustomFileDialog.h"

#include "core/geometry/ResourceHandleSwapper.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/DialogTemplate.h"

namespace {

// The program's own resource module: its templates are found while the
// handle names it.
const char g_programResources = 0;

// Only the address matters: it is unique within the process and serves as the key for registration
// and lookup alike.
HINSTANCE ProgramResourceModule()
{
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(&g_programResources));
}

DialogResource MakeTemplate()
{
    DialogResource r;
    r.id = CustomFileDialog::IDD;
    r.language = LANG_JAPANESE_JP;
    // A child style is required, because the Explorer-style dialog embeds the template as a child
    // window.
    r.style = WS_CHILD | WS_SYSMENU;
    r.cx = 394;
    r.cy = 20;
    r.controls = {
        {L"Button", CustomFileDialog::IDC_RADIO0, L"ラジオ0", 81, 0, 41, 12, BS_AUTORADIOBUTTON | WS_GROUP, 0, false, {}},
        {L"Button", CustomFileDialog::IDC_RADIO1, L"ラジオ1", 126, 0, 50, 12, BS_AUTORADIOBUTTON, 0, false, {}},
        {L"Button", CustomFileDialog::IDC_OPTION, L"オプション", 191, 2, 202, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0,
         false, {}},
    };
    return r;
}

// The initialiser runs during static initialisation; the flag exists only to trigger the
// registration.
[[maybe_unused]] const bool g_templateRegistered = [] {
    RegisterDialogTemplate(ProgramResourceModule(), MakeTemplate());
    return true;
}();

} // namespace

IMPLEMENT_DYNAMIC(CustomFileDialog, CFileDialog)

CustomFileDialog::Listener::~Listener() = default;
void CustomFileDialog::Listener::OnInitDialog(CustomFileDialog*) {}
void CustomFileDialog::Listener::OnTypeChange(CustomFileDialog*, DWORD) {}

// The last argument is ignored and the base receives FALSE, since the Vista-style dialog cannot
// take a custom template.
CustomFileDialog::CustomFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                                   LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD dwSize, BOOL)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd, dwSize, FALSE)
{
    m_ofn.Flags |= dwFlags | OFN_EXPLORER | OFN_ENABLETEMPLATE;
    SetTemplate(0, IDD);
}

CustomFileDialog::~CustomFileDialog() = default;

INT_PTR CustomFileDialog::DoModal()
{
    // Must outlive the base call, which looks the template up while the dialog is created.
    Vy::ResourceHandleSwapper swapper(ProgramResourceModule());
    return CFileDialog::DoModal();
}

BOOL CustomFileDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    if (m_listener)
        m_listener->OnInitDialog(this);
    return TRUE;
}

void CustomFileDialog::DoDataExchange(CDataExchange* pDX)
{
    CFileDialog::DoDataExchange(pDX);
    // IDC_RADIO0 opens the group through WS_GROUP, so m_nRadio becomes 0 for it, 1 for IDC_RADIO1
    // and -1 when neither is chosen.
    DDX_Radio(pDX, IDC_RADIO0, m_nRadio);
    DDX_Check(pDX, IDC_OPTION, m_nOption);
}

BOOL CustomFileDialog::OnFileNameOK()
{
    // A nonzero result keeps the dialog open, so a failed transfer of the controls stops the
    // close.
    if (!UpdateData(TRUE))
        return TRUE;
    return CFileDialog::OnFileNameOK();
}

void CustomFileDialog::OnTypeChange()
{
    if (m_listener)
        m_listener->OnTypeChange(this, m_ofn.nFilterIndex);
    CFileDialog::OnTypeChange();
}

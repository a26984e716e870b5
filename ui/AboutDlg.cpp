/*
 * Registers the version box's template in English and Japanese and runs it in two variants that
 * differ in their base dialog and control classes. Both put the library's resource handle in place
 * while the dialog is made, so that the registered template is found. In OnInitDialog the base
 * class first runs DoDataExchange, which attaches the members to the controls; only then can the
 * icon and the version texts be written into them. The texts come from GetAboutBoxTexts, which
 * works on the dialog's own language and code page pair.
 */
#include "ui/AboutDlg.h"

#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"
#include "ui/UILibrary.h"
#include "ui/UIResource.h"

namespace VyUI {

namespace {

DialogResource MakeTemplate(WORD language, const wchar_t* caption)
{
    DialogResource r;
    r.id = IDD_ABOUTBOX;
    r.language = language;
    r.caption = caption;
    r.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    r.cx = 235;
    r.cy = 55;
    r.fontName = L"MS UI Gothic";
    r.fontSize = 9;
    // DoDataExchange finds these controls by id, so the ids must agree on both sides. In dialog
    // units the button ends at 178 + 50 = 228 of 235, and the version text at 40 + 126 = 166, 12
    // units before the button starts.
    r.controls = {
        {L"Static", IDC_ABOUT_ICON, L"", 12, 16, 20, 20, SS_ICON, 0, false, {}},
        {L"Static", IDC_ABOUT_VERSION, L"AppName Version x.x.x.x", 40, 17, 126, 8, 0, 0, false, {}},
        {L"Static", IDC_ABOUT_COPYRIGHT, L"Copyright (C)", 40, 32, 119, 8, 0, 0, false, {}},
        {L"Button", IDOK, L"OK", 178, 20, 50, 16, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, false, {}},
    };
    return r;
}

// Nothing reads the flag: its initializer exists to register both templates during static
// initialization, under one id and told apart by language.
[[maybe_unused]] const bool g_templateRegistered = [] {
    RegisterDialogTemplate(GetVyrenneUIInstanceHandle(),
                           MakeTemplate(LANG_ENGLISH_US, L"Version information AppName"));
    RegisterDialogTemplate(GetVyrenneUIInstanceHandle(),
                           MakeTemplate(LANG_JAPANESE_JP, L"\u30D0\u30FC\u30B8\u30E7\u30F3\u60C5\u5831 AppName"));
    return true;
}();

// The icon from the module that holds an icon of that id (the current
// resource module first); none when no module has it.
HICON FindIcon(UINT iconId) { return ::LoadIcon(FindIconModule(iconId, AfxGetResourceHandle()), iconId); }

// The running program's version texts into the two lines and the caption.
void ShowVersionTexts(CWnd& dialog, CWnd& version, CWnd& copyright, Vy::LANGANDCODEPAGE& languageAndCodePage)
{
    const std::optional<AboutBoxTexts> texts = GetAboutBoxTexts(languageAndCodePage);
    if (!texts) {
        return;   // the placeholders stay
    }
    version.SetWindowText(texts->version.c_str());
    copyright.SetWindowText(texts->copyright.c_str());
    dialog.SetWindowText(texts->caption.c_str());
}

} // namespace

std::optional<AboutBoxTexts> GetAboutBoxTexts(Vy::LANGANDCODEPAGE& languageAndCodePage)
{
    std::vector<BYTE> data;
    if (!Vy::GetProgramVersionInfoData(data)) {
        return std::nullopt;
    }
    const CString description = Vy::GetVersionInfo(data, L"FileDescription", languageAndCodePage);
    const CString product = Vy::GetVersionInfo(data, L"ProductVersion", languageAndCodePage);
    const CString legal = Vy::GetVersionInfo(data, L"LegalCopyright", languageAndCodePage);
    AboutBoxTexts texts;
    texts.caption = Vy::LoadResourceString(IDS_VERSION_INFORMATION) + L" " + description.GetString();
    texts.version = std::wstring(description.GetString()) + L" Version " + product.GetString();
    texts.copyright = legal.GetString();
    return texts;
}

// The code page starts as kCodePageToLookUp; the pair is later passed by reference, so what the
// lookup finds can be kept in the member.
CAboutDlg::CAboutDlg(UINT iconID, WORD language)
    : CDialog(IDD_ABOUTBOX, nullptr), m_nIconID(iconID), m_langCodePage{language, Vy::kCodePageToLookUp}
{
}

INT_PTR CAboutDlg::DoModal()
{
    // The swapper stays in scope for the whole modal run, so OnInitDialog runs within it too.
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    return CDialog::DoModal();
}

BOOL CAboutDlg::CreateFromLibrary()
{
    // Create sends WM_INITDIALOG before it returns, so OnInitDialog has run by the time the
    // swapper goes. The dialog object must outlive the modeless window.
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    return Create(IDD_ABOUTBOX, nullptr);
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ABOUT_ICON, m_staticIcon);
    DDX_Control(pDX, IDC_ABOUT_VERSION, m_staticText[0]);
    DDX_Control(pDX, IDC_ABOUT_COPYRIGHT, m_staticText[1]);
}

BOOL CAboutDlg::OnInitDialog()
{
    if (!CDialog::OnInitDialog()) {
        return FALSE;
    }
    m_staticIcon.SetIcon(FindIcon(m_nIconID));
    ShowVersionTexts(*this, m_staticText[0], m_staticText[1], m_langCodePage);
    return TRUE;
}

CExtAboutDlg::CExtAboutDlg(UINT iconID, WORD language)
    : CExtResizableDialog(IDD_ABOUTBOX, nullptr), m_nIconID(iconID), m_langCodePage{language, Vy::kCodePageToLookUp}
{
}

INT_PTR CExtAboutDlg::DoModal()
{
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    return CExtResizableDialog::DoModal();
}

BOOL CExtAboutDlg::CreateFromLibrary()
{
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    return Create(IDD_ABOUTBOX, nullptr);
}

void CExtAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CExtResizableDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ABOUT_ICON, m_labelIcon);
    DDX_Control(pDX, IDOK, m_buttonOK);
    DDX_Control(pDX, IDC_ABOUT_VERSION, m_labelText[0]);
    DDX_Control(pDX, IDC_ABOUT_COPYRIGHT, m_labelText[1]);
}

BOOL CExtAboutDlg::OnInitDialog()
{
    CExtResizableDialog::OnInitDialog();
    // The template has no sizing border, so a grip would have nothing to resize.
    ShowSizeGrip(FALSE);
    m_labelIcon.SetIcon(FindIcon(m_nIconID));
    ShowVersionTexts(*this, m_labelText[0], m_labelText[1], m_langCodePage);
    return TRUE;
}

} // namespace VyUI

// CAboutDlg and CExtAboutDlg: the version-information box (template 100 of
// the user-interface library), plain and on the resizable dialog. When it
// opens it shows the running program's "FileDescription" + " Version " +
// "ProductVersion", its "LegalCopyright", and the caption string 2089 + " " +
// the description, read from the program file's version block in the given
// language (the code page is looked up on first use). A program without a
// version block or without a translation for the language shows empty texts.
// The icon control shows icon m_nIconID of the module that holds one (the
// current resource module first), or nothing when no module has it.
//
// DoModal makes the dialog from the library's template whatever module is
// the current resource module. User-interface thread only.
#pragma once

#include "core/base/VersionInfo.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CExtResizableDialog.h"

#include <array>
#include <optional>
#include <string>

namespace VyUI {

// What the box shows for the running program: its caption, version line and
// copyright line, in the version block's language (the code page is looked
// up on first use, as the box does); none when the program has no version
// block (the box then keeps its placeholders).
struct AboutBoxTexts
{
    std::wstring caption;
    std::wstring version;
    std::wstring copyright;
};
std::optional<AboutBoxTexts> GetAboutBoxTexts(Vy::LANGANDCODEPAGE& languageAndCodePage);

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr int IDC_ABOUT_ICON = 2023;
inline constexpr int IDC_ABOUT_VERSION = 2080;
inline constexpr int IDC_ABOUT_COPYRIGHT = 2081;

class CAboutDlg : public CDialog
{
public:
    CAboutDlg(UINT iconID, WORD language);
    INT_PTR DoModal() override;
    // Creates the dialog modeless from the library's template.
    BOOL CreateFromLibrary();
    UINT GetIconID() const { return m_nIconID; }
    const Vy::LANGANDCODEPAGE& GetLangCodePage() const { return m_langCodePage; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    UINT m_nIconID;
    CStatic m_staticIcon;
    std::array<CStatic, 2> m_staticText;
    Vy::LANGANDCODEPAGE m_langCodePage;
};

class CExtAboutDlg : public CExtResizableDialog
{
public:
    CExtAboutDlg(UINT iconID, WORD language);
    INT_PTR DoModal() override;
    BOOL CreateFromLibrary();
    UINT GetIconID() const { return m_nIconID; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    UINT m_nIconID;
    CExtLabel m_labelIcon;
    CExtButton m_buttonOK;
    std::array<CExtLabel, 2> m_labelText;
    Vy::LANGANDCODEPAGE m_langCodePage;
};

} // namespace VyUI

// CustomFileDialog: the program's open and save dialog with three extra
// controls below the standard ones: two radio buttons (1207, 1208) and a
// check box (1162), from child template 210 of the program's resources.
//
// The dialog knows nothing of what the controls mean: the command gives it
// a Listener that renames, enables, shows or hides them when the dialog
// opens (OnInitDialog) and when the user picks another file type
// (OnTypeChange, with the 1-based filter index). After DoModal returns IDOK,
// m_nRadio (0 for 1207, 1 for 1208, -1 for neither) and m_nOption (0 clear,
// 1 ticked) hold the controls' states at confirmation. The template's texts
// ("ラジオ0", "ラジオ1", "オプション") are placeholders for the listener.
//
// Built on the stack by one command on the user-interface thread.
#pragma once

#include "platform/mfc/CFileDialog.h"

#include <memory>

class CustomFileDialog : public CFileDialog
{
    DECLARE_DYNAMIC(CustomFileDialog)

public:
    static constexpr int IDD = 210;
    static constexpr int IDC_RADIO0 = 1207;
    static constexpr int IDC_RADIO1 = 1208;
    static constexpr int IDC_OPTION = 1162;

    class Listener
    {
    public:
        virtual ~Listener() = 0;
        virtual void OnInitDialog(CustomFileDialog* dialog);
        virtual void OnTypeChange(CustomFileDialog* dialog, DWORD filterIndex);
    };

    // As CFileDialog; the dialog is always the Explorer style that takes a
    // child template, whatever bVistaStyle says.
    explicit CustomFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                              CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    ~CustomFileDialog() override;

    INT_PTR DoModal() override;

    // The controls, while the dialog is open (inside the listener's calls).
    CWnd* GetRadio0() const { return GetDlgItem(IDC_RADIO0); }
    CWnd* GetRadio1() const { return GetDlgItem(IDC_RADIO1); }
    CWnd* GetOptionCheck() const { return GetDlgItem(IDC_OPTION); }

    std::shared_ptr<Listener> m_listener;
    int m_nRadio = 0;
    int m_nOption = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnFileNameOK() override;
    // Tells the listener the new 1-based type (m_ofn.nFilterIndex).
    void OnTypeChange() override;
};

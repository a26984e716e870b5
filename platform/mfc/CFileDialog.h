// CFileDialog: the system's file dialog for choosing a file to open or a
// file name to save to, presented through the user-interface back end.
//
// The caller builds it as on Windows (open or save, default extension,
// initial file name, OFN_ flags, the filter text "Label (*.x)|*.x|...||"),
// may set m_ofn.lpstrInitialDir and m_ofn.lpstrTitle (the pointed-to texts
// must live until DoModal returns), calls DoModal and reads GetPathName.
//
// DoModal asks the back end until the answer is accepted or cancelled:
//  - a relative answer is taken relative to the initial folder (the current
//    folder when there is none) and made absolute;
//  - a file name without an extension gets the default extension (".raw"
//    after "out" with the default extension "raw");
//  - open: the file must exist as a regular file, otherwise the user is told
//    "File not found." and asked again;
//  - save: the folder must exist ("Path does not exist."); with
//    OFN_OVERWRITEPROMPT an existing file is replaced only after a Yes to
//    "... already exists. Do you want to replace it?".
// A dialog derived from this one may add controls of its own (AddControl, as
// a child template adds them on Windows), or name a registered child
// template (SetTemplate): its controls are made when the dialog opens. OnInitDialog runs before the first
// question (by default it copies the data members into the controls). Once a
// file answer is accepted, the added controls are asked for as a second page
// with the same title (Cancel there cancels the dialog), then OnFileNameOK
// decides: nonzero refuses the name and the file is asked for again.
// IDOK with the chosen path, IDCANCEL; std::runtime_error after 100 answers
// that were not accepted. Paths are Linux paths ('/' separates folders).
//
// With OFN_ALLOWMULTISELECT an open dialog takes several files of one folder
// (each checked as above; "選択するファイルはすべて同じフォルダーに置いてください。" asks
// again); GetStartPosition and GetNextPathName walk them in the order chosen,
// and GetPathName gives the first. When the caller gave a file-name buffer,
// a selection that does not fit into it is refused with "The selection is
// too long for the file name buffer." and asked again.
//
// One dialog object per thread at a time; the dialog draws nothing itself.
#pragma once

#include "platform/mfc/CDialog.h"
#include "platform/mfc/Position.h"

#include <string>
#include <vector>


// OPENFILENAME flags (Windows numbering).
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

// The parts of the system's dialog record that callers set or read.
struct OPENFILENAME {
    DWORD lStructSize = 0;
    LPCWSTR lpstrFilter = nullptr;      // points into the dialog's own copy
    LPCWSTR lpstrInitialDir = nullptr;  // set by the caller
    LPCWSTR lpstrTitle = nullptr;       // set by the caller; null: "Open" or "Save As"
    DWORD Flags = 0;
    LPCWSTR lpstrDefExt = nullptr;      // points into the dialog's own copy
    DWORD nFilterIndex = 1;             // 1-based: the file type in use
    // The caller's file-name buffer of nMaxFile characters, or null. In: the
    // proposed name when it is not empty. Out: the selection in the system's
    // form: one file as its path; several as their folder, then each name,
    // each ending with a 0, and one more 0.
    LPWSTR lpstrFile = nullptr;
    DWORD nMaxFile = 0;
};

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)

public:
    OPENFILENAME m_ofn;

    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    ~CFileDialog() override;

    INT_PTR DoModal() override;

    // The chosen file: full path, name with extension, extension without the
    // dot, name without extension, and its folder (without a trailing '/').
    CString GetPathName() const { return CString(m_strPath); }
    // The walk over the chosen files: null when none was chosen; each call
    // of GetNextPathName gives one path and moves on (null after the last).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;
    OPENFILENAME& GetOFN() { return m_ofn; }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    BOOL IsOpenDialog() const { return m_bOpenFileDialog; }

    // The child template of the Explorer-style dialog (nWin4Template, looked
    // up in MFC's resource module when the dialog opens); the old-style one
    // is not used. 0 takes none.
    void SetTemplate(UINT nWin3Template, UINT nWin4Template);
    const std::wstring& GetDefaultExtension() const { return m_strDefExt; }

protected:
    // The user confirmed the file GetPathName names (and the added controls,
    // if any): nonzero refuses it and asks again; 0 accepts. The base accepts.
    virtual BOOL OnFileNameOK();
    // The file type changed to m_ofn.nFilterIndex: the back end has no type
    // list, so the type is the first filter whose patterns match the chosen
    // name (ASCII case ignored; none keeps the type), learned before the
    // added controls are asked for. The base does nothing.
    virtual void OnTypeChange();

private:
    std::wstring AcceptedPath(const std::wstring& name, const std::wstring& folder) const;
    std::vector<std::wstring> AcceptedSelection(const UiFileRequest& request) const;
    bool WriteSelectionToBuffer() const;
    void ClearSelection();

    BOOL m_bOpenFileDialog;
    std::wstring m_strDefExt;
    std::wstring m_strFileName;
    std::wstring m_strFilter;
    std::wstring m_strPath;
    std::vector<std::wstring> m_selection;   // every chosen path, m_strPath first
};

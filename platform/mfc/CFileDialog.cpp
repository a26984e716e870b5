/*
 * Runs a file dialog by asking the user-interface back end for names and checking the answers.
 * DoModal creates the window, fills a request and loops: AcceptedSelection passes the names
 * through AcceptedPath, WriteSelectionToBuffer copies the result to the caller's buffer, added
 * controls get their page, and OnFileNameOK has the last word. m_selection holds the accepted
 * paths and m_strPath the first of them; ClearSelection empties both when a round is given up, so
 * that a cancelled dialog leaves no path behind.
 */
#include "platform/mfc/CFileDialog.h"

#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace fs = std::filesystem;

namespace {

// Ends DoModal when a back end goes on giving answers that are refused.
constexpr int kMaxAnswers = 100;

// Names are carried byte for byte, those that are not UTF-8 too (CString::
// FromNativePath), as the program's other paths carry them.
fs::path ToPath(const std::wstring& text) { return fs::path(CString(text).ToNativePath()); }

std::wstring FromPath(const fs::path& path) { return CString::FromNativePath(path.string()).GetString(); }

// "Label (*.x)|*.x|All (*.*)|*.*||" as (label, pattern) pairs.
std::vector<std::pair<std::wstring, std::wstring>> ParseFilter(const std::wstring& filter)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t bar = filter.find(L'|', start);
        const size_t end = bar == std::wstring::npos ? filter.size() : bar;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
        // Only an even count of parts ends the list, so in "Label||" the text after the first bar
        // is still read as an empty pattern for Label. In "A|*.a|B|*.b||" the loop stops here with
        // four parts.
        if (bar != std::wstring::npos && bar + 1 < filter.size() && filter[bar + 1] == L'|' && parts.size() % 2 == 0)
            break;   // "||" ends the list
    }
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    // A last label without a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].empty())
            pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// Whether the name matches one ';'-separated pattern ("*.ply", "*.*", "*"),
// ASCII case ignored.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern)
{
    const auto lower = [](std::wstring text) {
        for (wchar_t& c : text)
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
        return text;
    };
    const std::wstring n = lower(name);
    const std::wstring p = lower(pattern);
    if (p == L"*" || p == L"*.*")
        return true;
    // A single leading star makes this a test of the name's end: for "*.ply" the last 4 characters
    // must be ".ply". Patterns with further stars are compared as plain text below.
    if (p.size() >= 2 && p[0] == L'*' && p.find(L'*', 1) == std::wstring::npos)
        return n.size() >= p.size() - 1 && n.compare(n.size() - (p.size() - 1), p.size() - 1, p, 1) == 0;
    return n == p;
}

// The 1-based index of the first filter matching the name; 0 for none.
DWORD FilterIndexOf(const std::vector<std::pair<std::wstring, std::wstring>>& filters, const std::wstring& name)
{
    for (size_t i = 0; i < filters.size(); ++i) {
        const std::wstring& patterns = filters[i].second;
        for (size_t start = 0; start <= patterns.size();) {
            // Without another ';' find gives npos, which min turns into the end of the text. For
            // "*.jpg;*.png" the name "b.png" fails the first piece and matches the second.
            const size_t end = std::min(patterns.find(L';', start), patterns.size());
            if (end > start && MatchesPattern(name, patterns.substr(start, end - start)))
                return static_cast<DWORD>(i + 1);
            start = end + 1;
        }
    }
    return 0;
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD dwSize, BOOL)
    : CDialog(0, pParentWnd), m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt ? lpszDefExt : L""),
      m_strFileName(lpszFileName ? lpszFileName : L""), m_strFilter(lpszFilter ? lpszFilter : L"")
{
    m_ofn.lStructSize = dwSize;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    // These pointers lead into the dialog's own strings, so they hold only as long as the object
    // lives and those strings stay unchanged.
    m_ofn.lpstrFilter = m_strFilter.c_str();
    m_ofn.lpstrDefExt = m_strDefExt.c_str();
}

CFileDialog::~CFileDialog() = default;

// The answer `name` as an absolute path with the default extension, or an
// empty text when the dialog refuses it (the user was told why).
std::wstring CFileDialog::AcceptedPath(const std::wstring& name, const std::wstring& folder) const
{
    if (name.empty())
        return {};
    std::error_code ec;
    fs::path path = ToPath(name);
    // With the folder "/data", the answer "sub/../out" becomes "/data/out". After normalising, an
    // answer ending in "/" or ".." has no file name and is refused.
    if (path.is_relative())
        path = (folder.empty() ? fs::current_path(ec) : ToPath(folder)) / path;
    path = path.lexically_normal();
    if (!path.has_filename())
        return {};
    // Appended in two steps: g++ 12 at -O3 takes the concatenated temporary
    // for an overlapping copy and stops the build (-Werror=restrict).
    if (!path.filename().has_extension() && !m_strDefExt.empty()) {
        path += ".";
        path += CString(m_strDefExt).ToUtf8();
    }
    const std::wstring shown = FromPath(path);
    if (m_bOpenFileDialog) {
        if (!fs::is_regular_file(path, ec)) {
            AfxMessageBox((shown + L"\nファイルが見つかりません。\nファイル名を確かめて、もう一度やり直してください。").c_str(),
                          MB_OK | MB_ICONWARNING);
            return {};
        }
    } else {
        if (!fs::is_directory(path.parent_path(), ec)) {
            AfxMessageBox((shown + L"\nパスがありません。\nパスを確かめて、もう一度やり直してください。").c_str(),
                          MB_OK | MB_ICONWARNING);
            return {};
        }
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing and brings the question.
        if ((m_ofn.Flags & OFN_OVERWRITEPROMPT) && fs::exists(fs::symlink_status(path, ec)) &&
            AfxMessageBox((FromPath(path.filename()) + L" は既にあります。\n置き換えますか?").c_str(),
                          MB_YESNO | MB_ICONWARNING) != IDYES)
            return {};
    }
    return shown;
}

// Every answer of the request accepted, in order; empty when one is refused
// or the files lie in more than one folder.
std::vector<std::wstring> CFileDialog::AcceptedSelection(const UiFileRequest& request) const
{
    std::vector<std::wstring> names{request.fileName};
    if (request.multipleSelection)
        names.insert(names.end(), request.moreFileNames.begin(), request.moreFileNames.end());
    std::vector<std::wstring> paths;
    // The first refused name voids the whole answer, so the names after it are not checked and
    // bring no messages.
    for (const std::wstring& name : names) {
        std::wstring path = AcceptedPath(name, request.folder);
        if (path.empty())
            return {};
        // Each further path is compared with the folder of the first, since the buffer form has
        // room for one folder only.
        if (!paths.empty() && ToPath(path).parent_path() != ToPath(paths.front()).parent_path()) {
            AfxMessageBox(L"選択するファイルはすべて同じフォルダーに置いてください。", MB_OK | MB_ICONWARNING);
            return {};
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// The selection in the system's form in the caller's buffer; false, writing
// nothing, when it does not fit.
bool CFileDialog::WriteSelectionToBuffer() const
{
    if (!m_ofn.lpstrFile)
        return true;
    std::wstring text;
    if (m_selection.size() == 1) {
        text = m_selection.front() + L'\0';
    } else {
        text = FromPath(ToPath(m_selection.front()).parent_path()) + L'\0';
        for (const std::wstring& path : m_selection)
            text += FromPath(ToPath(path).filename()) + L'\0';
    }
    text += L'\0';
    // The size includes the closing zeros. "/d/a.x" alone needs 6 + 2 = 8 characters; together
    // with "/d/b.x" the text is "/d", "a.x" and "b.x", each with a zero, and one more: 3 + 4 + 4 +
    // 1 = 12.
    if (text.size() > m_ofn.nMaxFile)
        return false;
    std::copy(text.begin(), text.end(), m_ofn.lpstrFile);
    return true;
}

void CFileDialog::ClearSelection()
{
    m_strPath.clear();
    m_selection.clear();
}

INT_PTR CFileDialog::DoModal()
{
    ClearSelection();
    CString title;
    GetWindowText(title);
    if (!Create(nullptr, title, 0, RECT{0, 0, 0, 0}, nullptr, GetTemplateID()))
        return IDCANCEL;
    // Destroys the window on each way out from here, also when something below throws.
    struct Destroyer {
        CFileDialog& dialog;
        ~Destroyer() { dialog.DestroyWindow(); }
    } destroyer{*this};
    if (GetTemplateID() != 0 && CreateTemplateControls())
        ShowWindow(SW_SHOW);
    // The window and its template controls are made before this call, so an override can reach
    // them.
    OnInitDialog();

    UiFileRequest request;
    request.open = m_bOpenFileDialog != FALSE;
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (request.open ? L"Open" : L"Save As");
    request.folder = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : L"";
    request.filters = ParseFilter(m_strFilter);
    request.defaultExtension = m_strDefExt;
    request.multipleSelection = request.open && (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    // The proposal is copied before the loop because WriteSelectionToBuffer overwrites the same
    // buffer. The search stops at nMaxFile, so a buffer without a closing zero is not read past
    // its end.
    const std::wstring proposed =
        m_ofn.lpstrFile && m_ofn.nMaxFile > 0 && m_ofn.lpstrFile[0] != L'\0'
            ? std::wstring(m_ofn.lpstrFile, std::find(m_ofn.lpstrFile, m_ofn.lpstrFile + m_ofn.nMaxFile, L'\0'))
            : m_strFileName;
    for (int attempt = 0; attempt < kMaxAnswers; ++attempt) {
        request.attempt = attempt;
        // The back end returns its answer in this same request, so the names are set back before
        // each question.
        request.fileName = proposed;
        request.moreFileNames.clear();
        if (GetUiBackEnd()->ChooseFile(request) != IDOK)
            return IDCANCEL;
        std::vector<std::wstring> paths = AcceptedSelection(request);
        if (paths.empty())
            continue;
        m_selection = std::move(paths);
        m_strPath = m_selection.front();
        if (!WriteSelectionToBuffer()) {
            ClearSelection();
            AfxMessageBox(L"The selection is too long for the file name buffer.", MB_OK | MB_ICONWARNING);
            continue;
        }
        const DWORD type = FilterIndexOf(request.filters, FromPath(ToPath(m_strPath).filename()));
        if (type != 0 && type != m_ofn.nFilterIndex) {
            m_ofn.nFilterIndex = type;
            OnTypeChange();
        }
        if (HasControls() || HasTemplateControls()) {
            SetWindowText(request.title.c_str());
            if (AskBackEnd(attempt) != IDOK) {
                ClearSelection();
                return IDCANCEL;
            }
        }
        // The paths stay set during this call so that an override can read them through
        // GetPathName; they are cleared only after it refuses.
        if (OnFileNameOK()) {
            ClearSelection();
            continue;
        }
        return IDOK;
    }
    throw std::runtime_error("CFileDialog::DoModal: no answer was accepted after " + std::to_string(kMaxAnswers) +
                             " answers");
}

// A position is the index plus one, since null has to mean the end: three files give 1, 2, 3 and
// then null.
POSITION CFileDialog::GetStartPosition() const
{
    return m_selection.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    // For a null position the subtraction wraps round; the test below throws before the result is
    // used as an index.
    const size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
    if (!pos || index >= m_selection.size())
        throw std::out_of_range("CFileDialog::GetNextPathName: no file at this position");
    pos = index + 1 < m_selection.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 2)) : nullptr;
    return CString(m_selection[index]);
}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }

void CFileDialog::OnTypeChange() {}

void CFileDialog::SetTemplate(UINT, UINT nWin4Template) { SetTemplateID(nWin4Template); }

CString CFileDialog::GetFileName() const { return CString(FromPath(ToPath(m_strPath).filename())); }

CString CFileDialog::GetFileExt() const
{
    // The extension comes with its dot: "a.tar.gz" gives ".gz" and so "gz". An empty one is passed
    // on as it is, because substr(1) on it would throw.
    const std::string ext = ToPath(m_strPath).extension().string();
    return CString::FromNativePath(ext.empty() ? ext : ext.substr(1));
}

// Only the last extension is dropped: "a.tar.gz" gives "a.tar".
CString CFileDialog::GetFileTitle() const { return CString(FromPath(ToPath(m_strPath).stem())); }

CString CFileDialog::GetFolderPath() const { return CString(FromPath(ToPath(m_strPath).parent_path())); }

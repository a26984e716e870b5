#include "platform/mfc/CFileDialog.h"

#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace fs = std::filesystem;

namespace {

constexpr int kMaxAnswers = 100;

fs::path ToPath(const std::wstring& text) { return fs::path(CString(text).ToUtf8()); }

std::wstring FromPath(const fs::path& path) { return CString::FromUtf8(path.string()).GetString(); }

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
        if (bar != std::wstring::npos && bar + 1 < filter.size() && filter[bar + 1] == L'|' && parts.size() % 2 == 0)
            break;   // "||" ends the list
    }
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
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
    m_ofn.lpstrFilter = m_strFilter.c_str();
    m_ofn.lpstrDefExt = m_strDefExt.c_str();
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal()
{
    m_strPath.clear();
    CString title;
    GetWindowText(title);
    if (!Create(nullptr, title, 0, RECT{0, 0, 0, 0}, nullptr, GetTemplateID()))
        return IDCANCEL;
    struct Destroyer {
        CFileDialog& dialog;
        ~Destroyer() { dialog.DestroyWindow(); }
    } destroyer{*this};
    if (GetTemplateID() != 0 && CreateTemplateControls())
        ShowWindow(SW_SHOW);
    OnInitDialog();

    UiFileRequest request;
    request.open = m_bOpenFileDialog != FALSE;
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (request.open ? L"Open" : L"Save As");
    request.folder = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : L"";
    request.filters = ParseFilter(m_strFilter);
    request.defaultExtension = m_strDefExt;
    const std::wstring proposed = m_strFileName;
    for (int attempt = 0; attempt < kMaxAnswers; ++attempt) {
        request.attempt = attempt;
        request.fileName = proposed;
        if (GetUiBackEnd()->ChooseFile(request) != IDOK)
            return IDCANCEL;
        if (request.fileName.empty())
            continue;
        std::error_code ec;
        fs::path path = ToPath(request.fileName);
        if (path.is_relative())
            path = (request.folder.empty() ? fs::current_path(ec) : ToPath(request.folder)) / path;
        path = path.lexically_normal();
        if (path.has_filename() && !path.filename().has_extension() && !m_strDefExt.empty())
            path += "." + CString(m_strDefExt).ToUtf8();
        const std::wstring shown = FromPath(path);
        if (!path.has_filename())
            continue;
        if (request.open) {
            if (!fs::is_regular_file(path, ec)) {
                AfxMessageBox((shown + L"\nFile not found.\nCheck the file name and try again.").c_str(),
                              MB_OK | MB_ICONWARNING);
                continue;
            }
        } else {
            if (!fs::is_directory(path.parent_path(), ec)) {
                AfxMessageBox((shown + L"\nPath does not exist.\nCheck the path and try again.").c_str(),
                              MB_OK | MB_ICONWARNING);
                continue;
            }
            if ((m_ofn.Flags & OFN_OVERWRITEPROMPT) && fs::exists(fs::symlink_status(path, ec)) &&
                AfxMessageBox((FromPath(path.filename()) + L" already exists.\nDo you want to replace it?").c_str(),
                              MB_YESNO | MB_ICONWARNING) != IDYES)
                continue;
        }
        m_strPath = shown;
        const DWORD type = FilterIndexOf(request.filters, FromPath(path.filename()));
        if (type != 0 && type != m_ofn.nFilterIndex) {
            m_ofn.nFilterIndex = type;
            OnTypeChange();
        }
        if (HasControls() || HasTemplateControls()) {
            SetWindowText(request.title.c_str());
            if (AskBackEnd(attempt) != IDOK) {
                m_strPath.clear();
                return IDCANCEL;
            }
        }
        if (OnFileNameOK()) {
            m_strPath.clear();
            continue;
        }
        return IDOK;
    }
    throw std::runtime_error("CFileDialog::DoModal: no answer was accepted after " + std::to_string(kMaxAnswers) +
                             " answers");
}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }

void CFileDialog::OnTypeChange() {}

void CFileDialog::SetTemplate(UINT, UINT nWin4Template) { SetTemplateID(nWin4Template); }

CString CFileDialog::GetFileName() const { return CString(FromPath(ToPath(m_strPath).filename())); }

CString CFileDialog::GetFileExt() const
{
    const std::string ext = ToPath(m_strPath).extension().string();
    return CString::FromUtf8(ext.empty() ? ext : ext.substr(1));
}

CString CFileDialog::GetFileTitle() const { return CString(FromPath(ToPath(m_strPath).stem())); }

CString CFileDialog::GetFolderPath() const { return CString(FromPath(ToPath(m_strPath).parent_path())); }

/*
 * Lets the user choose what a DICOM import takes from the converter's text tables and how a mesh
 * is made from it. In the two list dialogs the header and rows given to the constructor go through
 * FillList into a list control, and OnOK turns the selection back into a group number or image
 * numbers for the getters. The first data exchange binds the list member to its control, so
 * filling, sorting and reading the list come after it. The options dialog exchanges public members
 * with edit boxes instead, so its caller sets them before DoModal and reads them through GetValue
 * afterwards.
 */
#include "volume/import/DicomDialogs.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "volume/import/DicomImporter.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/DicomText.h"
#include "volume/import/SdxWrapper.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cwchar>

namespace VyDicom {

namespace {

// The text of the language of the string look-ups.
const wchar_t* ByLanguage(const wchar_t* english, const wchar_t* japanese)
{
    return Vy::GetResourceLanguage() == Vy::ResourceLanguage::Japanese ? japanese : english;
}

// One column per header entry, one item per row, the first item selected.
void FillList(CListCtrl& list, const CsvRow& header, const std::vector<CsvRow>& rows,
              const std::vector<bool>& decodeColumn)
{
    // Without this style a click selects a row only when it hits the first column.
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The columns come before the rows, because SetItemText can only fill a column that exists.
    for (size_t c = 0; c < header.size(); ++c)
        list.InsertColumn(static_cast<int>(c), header[c].empty() ? L"unknown" : header[c].c_str(), LVCFMT_LEFT, 100);
    for (size_t r = 0; r < rows.size(); ++r) {
        // Columns past the end of decodeColumn are shown as they are, so an empty vector decodes
        // nothing. Decoding goes from text to bytes, then through the hex pieces, and only then to
        // characters, since the character set can be judged only on the finished bytes.
        const auto field = [&](size_t c) {
            if (c < decodeColumn.size() && decodeColumn[c])
                return DecodeUndeclaredText(DecodePercentHex(ConvertToMultiByte(rows[r][c])));
            return rows[r][c];
        };
        // Every row gets an item, even an empty one, so that list position r stays the index of
        // rows[r]; the group dialog's OnOK relies on this.
        const int item = list.InsertItem(static_cast<int>(r), rows[r].empty() ? L"" : field(0).c_str());
        for (size_t c = 1; c < rows[r].size(); ++c)
            list.SetItemText(item, static_cast<int>(c), field(c).c_str());
    }
    if (list.GetItemCount() > 0)
        list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// The leading whole number of a text (leading blanks and a sign allowed), 0
// when there is none; clamped to int.
int ReadLeadingIntOrZero(const std::wstring& text)
{
    // wcstoll stops at the first character that is no digit and saturates at its own limits; the
    // clamp then brings the value into int. "12abc" gives 12, "99999999999" gives 2147483647.
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// UTF-16 code-unit order of two texts.
int CompareUtf16(const std::wstring& a, const std::wstring& b)
{
    const auto units = [](const std::wstring& text) {
        std::u16string out;
        for (wchar_t c : text) {
            const auto cp = static_cast<char32_t>(c);
            // Where wchar_t has 32 bits, a character above U+FFFF is split into its surrogate
            // pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00. It therefore sorts before
            // U+FF21, which an order by code points would put first.
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(cp));
            }
        }
        return out;
    };
    const std::u16string x = units(a), y = units(b);
    // The result is limited to -1, 0 and 1, which CompareData can negate without overflow. A text
    // that is the beginning of the other comes first.
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Numbers by value, not-a-number after every number and equal to itself: a
// total preorder, so the sort stays sound with such texts in the list.
int CompareNumbers(double a, double b)
{
    // With plain comparisons a not-a-number would be equal to both 1 and 2 while 1 is less than 2,
    // and a sort cannot work with such an order.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// "%59%61" is cut into an empty piece, "59" and "61" and gives "Ya". Plain text mostly comes back
// as it was: "Yamada" has no leading hex digit, and "12345" passes the limit at 0x123.
std::string DecodePercentHex(const std::string& text)
{
    std::string decoded;
    size_t start = 0;
    // start may equal the size, where substr still returns an empty piece. After the last piece
    // start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('%', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        size_t i = 0;
        while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t' || piece[i] == '\n' || piece[i] == '\r' ||
                                    piece[i] == '\v' || piece[i] == '\f'))
            ++i;
        // The prefix is skipped only when a hex digit follows it. A bare "0x" is read as the digit
        // 0 and gives a zero byte.
        if (i + 1 < piece.size() && piece[i] == '0' && (piece[i + 1] == 'x' || piece[i + 1] == 'X') &&
            i + 2 < piece.size() && std::isxdigit(static_cast<unsigned char>(piece[i + 2])))
            i += 2;
        unsigned value = 0;
        size_t digits = 0;
        for (; i < piece.size() && std::isxdigit(static_cast<unsigned char>(piece[i])); ++i, ++digits) {
            const char c = piece[i];
            // Setting bit 0x20 turns capitals into small letters, so 'B' and 'b' both give 11.
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            // The test runs after each digit, so value never exceeds 0xFE * 16 + 15 = 4079 and a
            // long run of digits cannot overflow it.
            if (value > 0xFE)
                return text;
        }
        // Bytes already decoded are dropped here: the text is decoded as a whole or not at all.
        if (digits == 0)
            return text;
        decoded.push_back(static_cast<char>(value));
    }
    return decoded;
}

// ---- group dialog

SelectDicomGroupDialog::SelectDicomGroupDialog(const CsvRow& header, const std::vector<CsvRow>& rows, CWnd* parent)
    : CDialog(IDD, parent), m_header(header), m_rows(rows)
{
    SetWindowText(ByLanguage(L"Options for selecting a group of DICOM files",
                             L"DICOM\u30D5\u30A1\u30A4\u30EB\u30B0\u30EB\u30FC\u30D7\u9078\u629E\u30AA\u30D7\u30B7\u30E7\u30F3"));
    AddListControl(IDC_GROUP_LIST,
                   ByLanguage(L"Select a group of DICOM files for extraction",
                              L"\u62BD\u51FA\u3059\u308BDICOM\u30D5\u30A1\u30A4\u30EB\u30B0\u30EB\u30FC\u30D7\u3092\u9078\u629E"
                              L"\u3057\u3066\u4E0B\u3055\u3044"));
    m_list.SetSingleSelection(true);
}

SelectDicomGroupDialog::~SelectDicomGroupDialog() = default;

void SelectDicomGroupDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GROUP_LIST, m_list);
}

BOOL SelectDicomGroupDialog::OnInitDialog()
{
    // The base class runs the first data exchange, which attaches m_list to its control. FillList
    // needs that, so this call stays first.
    CDialog::OnInitDialog();
    std::vector<bool> decode(m_header.size());
    // The columns are found by their header text, so their order in the converter's table does not
    // matter.
    for (size_t c = 0; c < m_header.size(); ++c)
        decode[c] = m_header[c] == L"PatientID" || m_header[c] == L"PatientName";
    FillList(m_list, m_header, m_rows, decode);
    UpdateData(FALSE);
    return TRUE;
}

void SelectDicomGroupDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    POSITION position = m_list.GetFirstSelectedItemPosition();
    if (!position) {
        AfxMessageBox(Vy::LoadResourceString(IDS_GROUP_NOT_SELECTED).c_str(), MB_OK);
        return;
    }
    // The list is never sorted in this dialog, so the item's position is also its index in m_rows.
    const int item = m_list.GetNextSelectedItem(position);
    const int column = FindValueColumn(m_header, L"GroupNumber");
    // The tests below run from left to right: each index is checked before it is used, and the
    // field is parsed only when the column and the row exist.
    int group = -1;
    // A field that is no whole number names no group either.
    if (column < 0 || item < 0 || static_cast<size_t>(item) >= m_rows.size() ||
        static_cast<size_t>(column) >= m_rows[static_cast<size_t>(item)].size() ||
        !ParseTagInt(m_rows[static_cast<size_t>(item)][static_cast<size_t>(column)], group)) {
        AfxMessageBox(Vy::LoadResourceString(IDS_GROUP_NOT_FOUND).c_str(), MB_OK);
        return;
    }
    m_nSelectedGroup = group;
    EndDialog(IDOK);
}

// ---- acquisition-time dialog

SelectDICOMAcquisitionTimeDialog::SelectDICOMAcquisitionTimeDialog(const CsvRow& header,
                                                                   const std::vector<CsvRow>& rows, CWnd* parent)
    : CDialog(IDD, parent), m_header(header), m_rows(rows)
{
    SetWindowText(ByLanguage(L"Options for selecting Acquisition Times of DICOM files", L"\u6642\u523B\u6307\u5B9A"));
    AddListControl(IDC_TIME_LIST, ByLanguage(L"Acquisition times", L"\u6642\u523B"), true);
}

SelectDICOMAcquisitionTimeDialog::~SelectDICOMAcquisitionTimeDialog() = default;

void SelectDICOMAcquisitionTimeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TIME_LIST, m_list);
}

BOOL SelectDICOMAcquisitionTimeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // FillList selects one row, which is fewer than the two that OK needs, so the button starts
    // disabled.
    EnableDlgItem(IDOK, FALSE);
    FillList(m_list, m_header, m_rows, {});
    UpdateData(FALSE);
    return TRUE;
}

// Passes a change of the list on to the notification handler as a list-view notice. The handler
// looks at the list itself and not at the notice, so only the identifying fields are filled.
void SelectDICOMAcquisitionTimeDialog::OnControlChange(int nIDC)
{
    if (nIDC != IDC_TIME_LIST)
        return;
    NMLISTVIEW notice;
    notice.hdr.idFrom = static_cast<UINT_PTR>(nIDC);
    notice.hdr.code = LVN_ITEMCHANGED;
    notice.uChanged = LVIF_STATE;
    LRESULT result = 0;
    OnLvnItemchangedList(&notice.hdr, &result);
}

// Works like OnControlChange for header clicks; here iSubItem matters, as the handler takes the
// sort column from it.
void SelectDICOMAcquisitionTimeDialog::OnListColumnClick(int nIDC, int column)
{
    if (nIDC != IDC_TIME_LIST)
        return;
    NMLISTVIEW notice;
    notice.hdr.idFrom = static_cast<UINT_PTR>(nIDC);
    notice.hdr.code = LVN_COLUMNCLICK;
    notice.iSubItem = column;
    LRESULT result = 0;
    OnLvnColumnclickList(&notice.hdr, &result);
}

void SelectDICOMAcquisitionTimeDialog::OnLvnItemchangedList(NMHDR*, LRESULT* pResult)
{
    EnableDlgItem(IDOK, m_list.GetSelectedCount() >= 2);
    *pResult = 0;
}

void SelectDICOMAcquisitionTimeDialog::OnLvnColumnclickList(NMHDR* pNMHDR, LRESULT* pResult)
{
    const int column = reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem;
    // m_nSortColumn starts at -1, so the first click on any column sorts ascending. Clicks on
    // columns 2, 2 and 0 give ascending, descending, then ascending by column 0.
    if (column == m_nSortColumn) {
        m_bSortAscending = !m_bSortAscending;
    } else {
        m_nSortColumn = column;
        m_bSortAscending = true;
    }
    // CompareData uses the item data as row positions. An earlier sort has moved the items, so the
    // keys are numbered afresh before each sort.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetItemData(i, static_cast<DWORD_PTR>(i));
    // The callback is static, so the dialog reaches it as the third argument.
    m_list.SortItems(&SelectDICOMAcquisitionTimeDialog::CompareData, reinterpret_cast<DWORD_PTR>(this));
    *pResult = 0;
}

int SelectDICOMAcquisitionTimeDialog::CompareData(LPARAM item1, LPARAM item2, LPARAM dialog)
{
    const auto* self = reinterpret_cast<const SelectDICOMAcquisitionTimeDialog*>(dialog);
    const int column = self->m_nSortColumn;
    const std::wstring a = self->m_list.GetItemText(static_cast<int>(item1), column).GetString();
    const std::wstring b = self->m_list.GetItemText(static_cast<int>(item2), column).GetString();
    int order = 0;
    if (column == 1) {
        order = CompareUtf16(a, b);
    } else {
        // By value "9" comes before "10", which a comparison of the texts would reverse.
        order = CompareNumbers(std::wcstod(a.c_str(), nullptr), std::wcstod(b.c_str(), nullptr));
    }
    return self->m_bSortAscending ? order : -order;
}

void SelectDICOMAcquisitionTimeDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Cleared first, so that a second run of the same dialog does not add to the earlier choice.
    m_imageNumbers.clear();
    // The numbers are read from the list and not from m_rows, because sorting moves the items
    // while m_rows keeps its first order.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemState(i, LVIS_SELECTED))
            m_imageNumbers.push_back(ReadLeadingIntOrZero(m_list.GetItemText(i, 0).GetString()));
    EndDialog(IDOK);
}

// ---- facet options

GenerateFacetOptionDialog::GenerateFacetOptionDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(ByLanguage(L"Options for Mesh Generation",
                             L"\u30E1\u30C3\u30B7\u30E5\u751F\u6210\u30AA\u30D7\u30B7\u30E7\u30F3"));
    AddControl(IDC_XY_RESOLUTION, ByLanguage(L"Pixel Size of interpolated slice image",
                                             L"\u88DC\u9593\u5F8C\u306E\u30B9\u30E9\u30A4\u30B9\u753B\u50CF\u30D4\u30C3\u30C1"));
    AddControl(IDC_Z_RESOLUTION,
               ByLanguage(L"Slice gap of slice interploation",
                          L"\u88DC\u9593\u5F8C\u306E\u30B9\u30E9\u30A4\u30B9\u9593\u9694\u30D4\u30C3\u30C1"));
    AddControl(IDC_THRESHOLD, ByLanguage(L"Threshold value", L"\u95BE\u5024"));
    AddControl(IDC_GAUSSIAN_SIGMA, ByLanguage(L"Size (sigma) of Gaussian filter",
                                              L"\u30AC\u30A6\u30B9\u30D5\u30A3\u30EB\u30BF\u306E\u5206\u6563"));
}

GenerateFacetOptionDialog::~GenerateFacetOptionDialog() = default;

void GenerateFacetOptionDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_XY_RESOLUTION, m_dXYResolution);
    DDX_Text(pDX, IDC_Z_RESOLUTION, m_dZResolution);
    DDX_Text(pDX, IDC_THRESHOLD, m_nThreshold);
    // A range check belongs directly after the exchange of its own field, because MFC puts the
    // focus on the control exchanged last when the check fails.
    DDV_MinMaxInt(pDX, m_nThreshold, -2000, 10000);
    DDX_Text(pDX, IDC_GAUSSIAN_SIGMA, m_dGaussianSigma);
    DDV_MinMaxDouble(pDX, m_dGaussianSigma, 0.0, 100.0);
}

BOOL GenerateFacetOptionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Replaces the constructor's title, so the caller has to set m_strTitle before DoModal; an
    // empty one leaves the caption empty.
    SetWindowText(m_strTitle.c_str());
    return TRUE;
}

void GenerateFacetOptionDialog::GetValue(double& xy, double& z, int& threshold, double& sigma) const
{
    xy = m_dXYResolution;
    z = m_dZResolution;
    threshold = m_nThreshold;
    sigma = m_dGaussianSigma;
}

// UpdateData(FALSE) copies the members to the controls. Without it the old numbers would stay
// visible, and OK would read them back over the defaults.
void GenerateFacetOptionDialog::OnBnClickedSetDefaultValueButton()
{
    m_dXYResolution = 0.0;
    m_dZResolution = 0.0;
    m_nThreshold = 1000;
    m_dGaussianSigma = 0.0;
    UpdateData(FALSE);
}

} // namespace VyDicom

// The dialogs of the DICOM import: choosing the series group, choosing
// slices by acquisition time, and the options of the mesh conversion.
//
// SelectDicomGroupDialog (template 23359) shows the converter's group list
// in a single-selection list (control 1178), one column per header entry
// ("unknown" for an empty one), one row per group; the "PatientID" and
// "PatientName" columns are shown decoded (DecodePercentHex), their bytes
// read as UTF-8 or else as the Japanese code page, which Japanese equipment
// writes where a file declares no character set (DecodeUndeclaredText of
// DicomText.h; the converter gives declared text as UTF-8). OK needs a
// selected row (IDS_GROUP_NOT_SELECTED otherwise) and a "GroupNumber" column
// that is not the last one and whose field in the selected row is a whole
// number (IDS_GROUP_NOT_FOUND otherwise); the dialog stays open after either
// message. GetSelectedGroup: -1 until OK.
//
// SelectDICOMAcquisitionTimeDialog (template 1024) shows the acquisition-time
// list in a multiple-selection list (control 1002); OK is enabled while at
// least two rows are selected. Clicking a column header sorts by that column
// (again: the other direction): column 1 by text (UTF-16 code units), the
// others by the number each text begins with (0 for none; not-a-number after
// every number when ascending). OK takes the first column of the selected
// rows, in the order shown, as image numbers (the leading whole number, 0 for
// none).
//
// GenerateFacetOptionDialog (template 181): xy resolution (1117), z
// resolution (1118), threshold (1119, -2000 to 10000) and Gaussian sigma
// (1120, 0 to 100); defaults 0, 0, 1000, 0 (also the reset button's values).
//
// User-interface thread only; the lists given must outlive the dialogs.
#pragma once

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"

#include <string>
#include <vector>

namespace VyDicom {

using CsvRow = std::vector<std::wstring>;

// The patient fields of the group list: the text cut at every '%' into
// pieces (empty ones dropped), each piece read as a hexadecimal number
// (leading blanks and "0x" allowed, up to the first other character) and
// turned into one byte. A piece without a number, or a number above 0xFE,
// gives the input unchanged.
std::string DecodePercentHex(const std::string& text);

class SelectDicomGroupDialog : public CDialog
{
public:
    static constexpr UINT IDD = 23359;
    static constexpr int IDC_GROUP_LIST = 1178;

    SelectDicomGroupDialog(const CsvRow& header, const std::vector<CsvRow>& rows, CWnd* parent = nullptr);
    ~SelectDicomGroupDialog() override;

    int GetSelectedGroup() const { return m_nSelectedGroup; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    const CsvRow& m_header;
    const std::vector<CsvRow>& m_rows;
    CListCtrl m_list;
    int m_nSelectedGroup = -1;
};

class SelectDICOMAcquisitionTimeDialog : public CDialog
{
public:
    static constexpr UINT IDD = 1024;
    static constexpr int IDC_TIME_LIST = 1002;

    SelectDICOMAcquisitionTimeDialog(const CsvRow& header, const std::vector<CsvRow>& rows, CWnd* parent = nullptr);
    ~SelectDICOMAcquisitionTimeDialog() override;

    std::vector<int> GetSelectedImageNumbers() const { return m_imageNumbers; }

    // The sort callback of the list: items by their keys (positions before
    // the sort), in the dialog's sort column and direction.
    static int CompareData(LPARAM item1, LPARAM item2, LPARAM dialog);

    void OnLvnItemchangedList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnLvnColumnclickList(NMHDR* pNMHDR, LRESULT* pResult);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnControlChange(int nIDC) override;
    void OnListColumnClick(int nIDC, int column) override;

private:
    const CsvRow& m_header;
    const std::vector<CsvRow>& m_rows;
    CListCtrl m_list;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    std::vector<int> m_imageNumbers;
};

class GenerateFacetOptionDialog : public CDialog
{
public:
    static constexpr UINT IDD = 181;
    static constexpr int IDC_XY_RESOLUTION = 1117;
    static constexpr int IDC_Z_RESOLUTION = 1118;
    static constexpr int IDC_THRESHOLD = 1119;
    static constexpr int IDC_GAUSSIAN_SIGMA = 1120;
    static constexpr int IDC_SET_DEFAULT_VALUE = 3;

    explicit GenerateFacetOptionDialog(CWnd* parent = nullptr);
    ~GenerateFacetOptionDialog() override;

    void GetValue(double& xy, double& z, int& threshold, double& sigma) const;
    // Puts the defaults back and shows them.
    void OnBnClickedSetDefaultValueButton();

    double m_dXYResolution = 0.0;
    double m_dZResolution = 0.0;
    int m_nThreshold = 1000;
    double m_dGaussianSigma = 0.0;
    std::wstring m_strTitle;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace VyDicom

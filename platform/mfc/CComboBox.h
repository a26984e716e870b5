// CComboBox: a list of strings with one selected entry and, for the
// drop-down style, an edit field of its own.
//
// CBS_SORT keeps the strings of AddString in ascending order compared
// without regard to letter case (InsertString places a string where it is
// asked). The edit field of CBS_DROPDOWN (and CBS_SIMPLE) holds any text; the
// selection writes the selected string into it. For CBS_DROPDOWNLIST the
// window text is the selected string.
//
// The user's actions: SelectFromList picks an entry (CBN_SELCHANGE, then
// CBN_SELENDOK to the parent); TypeText replaces the edit field's text,
// which leaves no entry selected, then CBN_EDITCHANGE. Programmatic calls
// (SetCurSel, AddString ...) send nothing, as on Windows.
//
// One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CWnd.h"

#include <vector>

inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)

public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Index of the new string (its sorted place with CBS_SORT).
    int AddString(LPCTSTR lpszString);
    // Before nIndex (-1: at the end); CB_ERR past the end.
    int InsertString(int nIndex, LPCTSTR lpszString);
    // The number of strings left, CB_ERR for a bad index.
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCurSel() const { return m_nCurSel; }
    // -1 clears the selection (and the edit field); CB_ERR for a bad index,
    // which also clears it.
    int SetCurSel(int nSelect);
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    // First string after nStartAfter (-1: from the start, wrapping) that
    // begins with (FindString) or equals (FindStringExact) the text, letter
    // case ignored; CB_ERR when none.
    int FindString(int nStartAfter, LPCTSTR lpszString) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    // With CBS_DROPDOWNLIST: the first string starting with the text is
    // selected; otherwise the text goes into the edit field as well.
    int SelectString(int nStartAfter, LPCTSTR lpszString);

    // The user's actions (see above).
    void SelectFromList(int nIndex);
    void TypeText(LPCTSTR lpszText);

    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;

private:
    struct Item {
        CString text;
        DWORD_PTR data = 0;
    };
    bool HasEditField() const;
    int Find(int start, LPCTSTR text, bool exact) const;

    std::vector<Item> m_items;
    int m_nCurSel = CB_ERR;
};

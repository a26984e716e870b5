/*
 * Keeps the strings and their item data in one vector, with the selection as an index into it and
 * the shown text as the window text. Insertions and deletions adjust the index so that it stays on
 * the same entry. Searches compare lower-cased copies and feed SelectString, which selects through
 * SetCurSel. The user's actions change the state first and then notify the parent, while the
 * programmatic calls send no notification themselves.
 */
#include "platform/mfc/CComboBox.h"

#include "platform/mfc/DialogTemplate.h"

#include <algorithm>
#include <cwctype>

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace {

[[maybe_unused]] const bool g_registered = [] {
    RegisterControlClass(L"ComboBox", [] { return std::make_unique<CComboBox>(); });
    return true;
}();

std::wstring Folded(const CString& s)
{
    std::wstring t = s.GetString();
    for (wchar_t& c : t)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return t;
}

} // namespace

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"ComboBox", L"", dwStyle, rect, pParentWnd, nID);
}

bool CComboBox::HasEditField() const
{
    // The styles 1, 2 and 3 share these two bits, so they are compared as a number; testing the
    // bits of 3 alone would also match CBS_DROPDOWN.
    return (GetStyle() & 0x3u) != CBS_DROPDOWNLIST;
}

int CComboBox::AddString(LPCTSTR lpszString)
{
    Item item{CString(lpszString ? lpszString : L""), 0};
    int index = GetCount();
    if (GetStyle() & CBS_SORT) {
        const std::wstring key = Folded(item.text);
        // The binary search needs a list that is already in folded order. Equal strings go after
        // the existing ones: adding "b" to "a", "B", "c" gives index 2.
        index = static_cast<int>(std::upper_bound(m_items.begin(), m_items.end(), key,
                                                  [](const std::wstring& k, const Item& i) { return k < Folded(i.text); }) -
                                 m_items.begin());
    }
    m_items.insert(m_items.begin() + index, std::move(item));
    // An entry inserted at or before the selection pushes it one place down. With no selection the
    // index is -1, which is below any insertion place and stays as it is.
    if (m_nCurSel >= index)
        ++m_nCurSel;
    return index;
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString)
{
    if (nIndex < -1 || nIndex > GetCount())
        return CB_ERR;
    const int index = nIndex == -1 ? GetCount() : nIndex;
    m_items.insert(m_items.begin() + index, Item{CString(lpszString ? lpszString : L""), 0});
    if (m_nCurSel >= index)
        ++m_nCurSel;
    return index;
}

int CComboBox::DeleteString(UINT nIndex)
{
    if (nIndex >= m_items.size())
        return CB_ERR;
    m_items.erase(m_items.begin() + nIndex);
    const int index = static_cast<int>(nIndex);
    if (m_nCurSel == index)
        m_nCurSel = CB_ERR;
    else if (m_nCurSel > index)
        --m_nCurSel;
    return GetCount();
}

void CComboBox::ResetContent()
{
    m_items.clear();
    m_nCurSel = CB_ERR;
    SetWindowText(L"");
}

int CComboBox::SetCurSel(int nSelect)
{
    if (nSelect < 0 || nSelect >= GetCount()) {
        m_nCurSel = CB_ERR;
        SetWindowText(L"");
        return CB_ERR;
    }
    m_nCurSel = nSelect;
    SetWindowText(m_items[static_cast<size_t>(nSelect)].text);
    return nSelect;
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    rString = nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)].text : CString();
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)].text.GetLength() : CB_ERR;
}

int CComboBox::Find(int start, LPCTSTR text, bool exact) const
{
    const int n = GetCount();
    if (n == 0 || !text)
        return CB_ERR;
    const std::wstring key = Folded(CString(text));
    // The search starts after the given entry and wraps, so that entry is tried last. With three
    // strings and start 1 the order is 2, 0, 1; a start out of range begins at 0.
    const int first = start < 0 || start >= n ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const std::wstring s = Folded(m_items[static_cast<size_t>(i)].text);
        // An empty text is a prefix of every string, so FindString then returns the first entry
        // tried.
        if (exact ? s == key : s.compare(0, key.size(), key) == 0)
            return i;
    }
    return CB_ERR;
}

int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const { return Find(nStartAfter, lpszString, false); }

int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const { return Find(nIndexStart, lpszFind, true); }

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CB_ERR;
    m_items[static_cast<size_t>(nIndex)].data = dwItemData;
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const
{
    // A bad index gives CB_ERR converted to unsigned, all bits set; item data of that value looks
    // the same to the caller.
    return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)].data
                                              : static_cast<DWORD_PTR>(CB_ERR);
}

int CComboBox::SelectString(int nStartAfter, LPCTSTR lpszString)
{
    const int index = FindString(nStartAfter, lpszString);
    if (index == CB_ERR)
        return CB_ERR;
    return SetCurSel(index);
}

void CComboBox::SelectFromList(int nIndex)
{
    if (!IsWindowEnabled() || nIndex < 0 || nIndex >= GetCount())
        return;
    // The selection and text are set before the notifications, so a handler of the parent reads
    // the new values.
    SetCurSel(nIndex);
    NotifyParentCommand(CBN_SELCHANGE);
    NotifyParentCommand(CBN_SELENDOK);
}

void CComboBox::TypeText(LPCTSTR lpszText)
{
    if (!IsWindowEnabled() || !HasEditField())
        return;
    m_nCurSel = CB_ERR;
    SetWindowText(lpszText ? lpszText : L"");
    NotifyParentCommand(CBN_EDITCHANGE);
}

void CComboBox::OnSetFocus(CWnd*) { NotifyParentCommand(CBN_SETFOCUS); }

void CComboBox::OnKillFocus(CWnd*) { NotifyParentCommand(CBN_KILLFOCUS); }

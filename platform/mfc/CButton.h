// CButton, CStatic and CEdit: the simple controls of dialog templates.
//
// CButton is a push button, check box, radio button, group box or
// owner-drawn button by its style (BS_...). A click (the mouse pressed and
// released over it, the space key, or Click()) changes the state of an
// automatic check box or radio button (an automatic radio button clears the
// other automatic radio buttons of its group: the siblings from the last one
// with WS_GROUP up to the next one with it) and then sends BN_CLICKED to the
// parent. A disabled button ignores clicks. An owner-drawn button paints by
// sending WM_DRAWITEM to its parent, which reflects it back to DrawItem.
//
// CStatic shows its text. CEdit holds a text that the user types (OnChar;
// ES_NUMBER takes digits only, ES_READONLY nothing); it tells its parent
// EN_SETFOCUS and EN_KILLFOCUS when it takes and loses the focus, and
// EN_CHANGE after typing. SetWindowText changes the text without a
// notification.
//
// One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CWnd.h"

#include <string>
#include <utility>

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
// Check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;
// Edit styles.
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;

// Owner drawing.
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem{};
    DWORD_PTR itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)

public:
    CButton();
    ~CButton() override;

    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCheck() const { return m_nCheck; }
    void SetCheck(int nCheck);
    UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    // Whether the button is shown pressed (BST_PUSHED, 0x0004) and its check.
    UINT GetState() const;
    void SetState(BOOL bHighlight);
    // The user's click (see above).
    void Click();

    // Owner drawing: nothing here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnPrintClient(CDC* pDC) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void PaintInto(CDC* pDC);

    int m_nCheck = BST_UNCHECKED;
    bool m_bPushed = false;
};

// A static control shows its text, or with SS_ICON the icon it was given
// (drawn at its top-left corner).
inline constexpr DWORD SS_ICON = 0x0003;

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)

public:
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The icon shown (SS_ICON); returns the previous one. The control does
    // not own it.
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const { return m_hIcon; }

    void OnPrintClient(CDC* pDC) override;

private:
    HICON m_hIcon = nullptr;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)

public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Selection of characters (kept; typing replaces the whole selection).
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    // Replaces the selection with the text, then EN_CHANGE; bCanUndo makes
    // it the change Undo takes back, else nothing can be undone after it.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    void SetReadOnly(BOOL bReadOnly = TRUE);
    // Limit of the text length (0: none).
    void SetLimitText(UINT nMax) { m_nLimit = nMax; }

    // The clipboard (platform/win32/Clipboard.h): Copy puts a non-empty
    // selection there, Cut also removes it, Paste replaces the selection with
    // the clipboard's text, Clear removes the selection; Cut, Paste and Clear
    // change nothing in a read-only edit.
    void Copy();
    void Cut();
    void Paste();
    void Clear();
    // One level of undo, as the system's edit keeps it: the last change
    // (a run of typed characters and backspaces counts as one, as do a cut,
    // a paste, a clear and an undoable ReplaceSel) can be taken back, and
    // undoing again redoes it. A text set from outside (SetWindowText) ends
    // what can be undone. Undo: FALSE when there is nothing to undo or the
    // edit is read-only.
    BOOL CanUndo() const;
    BOOL Undo();
    void EmptyUndoBuffer() { m_bCanUndo = false; }

    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;

private:
    // Replaces the selection (false, nothing changed, beyond the limit),
    // keeping what Undo needs when undoable; a change that joins the typing
    // run keeps the run's start as what Undo goes back to.
    bool Change(const std::wstring& inserted, bool undoable, bool typing, bool joinsRun);
    // Whether typing now continues the last typing run (nothing else changed
    // the text or moved the caret since).
    bool ContinuesTyping() const;
    std::wstring Text() const;
    // The selection as positions in `text`, start <= end <= its length (a
    // text set from outside may be shorter than the selection kept).
    std::pair<size_t, size_t> SelectionIn(const std::wstring& text) const;

    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    UINT m_nLimit = 0;
    bool m_bCanUndo = false;
    bool m_bTyping = false;   // the last change was typing: more typing joins it
    std::wstring m_strUndoText;
    int m_nUndoStart = 0;
    int m_nUndoEnd = 0;
    std::wstring m_strChangedText;   // what the change left
    int m_nChangedSel = 0;
};

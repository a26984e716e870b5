// CWnd: a window, headless.
//
// A window here is a C++ object with an optional handle (m_hWnd). Create gives
// it a handle owned by the calling thread, a place (relative to its parent's
// client area, or on the screen for a top-level window) and a size, and sends
// WM_CREATE; DestroyWindow sends WM_DESTROY, destroys the child windows and
// releases the handle. Destroying a window never deletes its C++ object: the
// code that made the object owns it (MFC frames and views delete themselves;
// these do not). A window whose object goes first releases its handle without
// any message. Nothing is ever shown on a screen.
//
// Messages: WindowProc is the message map. It calls the virtual handler that
// the message names (OnCreate, OnClose, OnSysCommand, the mouse and key
// handlers ...); a class handles a message by overriding that handler, and
// the base handlers do what the system's default handling does (WM_CLOSE
// destroys the window, SC_CLOSE sends WM_CLOSE, painting validates). The
// handlers are public so that input can also be driven by direct calls.
//
// Painting: InvalidateRect collects one update rectangle (the union of the
// rectangles given; the whole client area for null) and whether the
// background must be erased; UpdateWindow takes it (the window is valid
// afterwards), erases through OnEraseBkgnd when asked and calls OnPaint.
//
// The device contexts of GetDC draw on the client area; the window owns those
// not given back with ReleaseDC and frees them when it goes.
//
// Child windows and controls: a window's children are kept in creation
// order (GetWindow walks them); GetDlgItem finds one by identifier. A child
// control tells its parent what happened with WM_COMMAND (notification code
// in the high word of wParam, identifier in the low word, the control's
// handle in lParam) or WM_NOTIFY (an NMHDR record); the parent first offers
// the message back to the control (OnChildNotify, the reflection of MFC's
// ON_..._REFLECT entries): a control that answers TRUE keeps it from the
// parent, one that answers FALSE lets the parent see it as well. The same
// holds for WM_DRAWITEM and the scroll messages of controls. The parent's
// message map is OnCommand/OnCmdMsg and OnNotify.
//
// A window may own windows it made (AdoptWindow): the controls of a dialog
// template, the edit box of a label edit. SubclassDlgItem lets a control
// object take the place of such a window: it is created with the same
// identifier, style, text and place, at the same position among the
// children, and the window it replaces goes.
//
// Focus and capture are per thread (SetFocus/GetFocus, SetCapture): the
// window losing the focus gets WM_KILLFOCUS, the one taking it WM_SETFOCUS.
// The message pumps give every message to PreTranslateMessage of its window
// and of that window's parents, innermost first (WalkPreTranslateTree,
// AfxPreTranslateMessage) before dispatching it.
//
// A window is used by the thread that created it; handles are looked up in a
// process-wide table (safe from any thread). Members do not throw except
// std::bad_alloc.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CString.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WinUser.h"

#include <memory>
#include <vector>

class CDC;
class CMenu;

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    LPCWSTR lpszName = nullptr;
    LPCWSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Window styles (Windows numbering).
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;

// WM_SIZE types.
inline constexpr UINT SIZE_RESTORED = 0;

struct DRAWITEMSTRUCT;
class CFont;

// More ShowWindow commands (Windows numbering; SW_HIDE and SW_SHOW are in
// WinUser.h).
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    HWND m_hWnd = nullptr;

    CWnd();
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window object of a live handle; null for null or a released handle.
    static CWnd* FromHandle(HWND hWnd);

    // FALSE when the window already exists or OnCreate returned -1 (the
    // window is then destroyed again). rect: position and size.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID);
    // FALSE when there is no window. A thread's main window that is destroyed
    // stops being its main window; when it was the application's, the quit
    // message is posted (PostQuitMessage(0)).
    virtual BOOL DestroyWindow();

    CWnd* GetParent() const { return m_pParent; }
    // The first child window (the first made that lives), or null: the same
    // as GetWindow(GW_CHILD).
    CWnd* GetTopWindow() const { return GetWindow(GW_CHILD); }
    UINT GetDlgCtrlID() const { return m_nID; }
    void SetDlgCtrlID(UINT nID) { m_nID = nID; }

    // ---- Children and state ------------------------------------------------------
    // The first child with the identifier; null when none.
    CWnd* GetDlgItem(int nID) const;
    // GW_CHILD: the first child; GW_HWNDNEXT, GW_HWNDPREV: the next or
    // previous sibling in creation order; null when there is none.
    CWnd* GetWindow(UINT nCmd) const;
    // Whether pWnd is a descendant of this window.
    BOOL IsChild(const CWnd* pWnd) const;
    // Enables or disables input (WS_DISABLED); returns TRUE when the window
    // was disabled before, as Windows does. Sends WM_ENABLE on a change.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const { return (m_dwStyle & WS_DISABLED) == 0; }
    // SW_HIDE clears WS_VISIBLE, anything else sets it; returns whether the
    // window was visible before (FALSE without a window). Hiding the focus
    // window takes the focus away.
    BOOL ShowWindow(int nCmdShow);
    // WS_VISIBLE on the window and on each of its parents.
    BOOL IsWindowVisible() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    // The font is named, not owned.
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const { return m_pFont; }

    // The thread's focus window (null: none or not one of ours).
    static CWnd* GetFocus();
    // Gives this window the focus; the previous focus window.
    CWnd* SetFocus();
    static CWnd* GetCapture();

    // Takes the place of the child nID of pParent (see above). FALSE when
    // the parent has no such child or this window already exists (unless it
    // is that child).
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // The window's text as a control keeps it; same as GetWindowText.
    int GetWindowTextLength() const { return m_strText.GetLength(); }

    // ---- Message routing -----------------------------------------------------------
    // TRUE: the message was handled and is not dispatched. FALSE here.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // From the message's window up to hWndStop (excluded; null: the top),
    // innermost first, until one PreTranslateMessage answers TRUE.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
    // WM_COMMAND: reflection to the control, then OnCmdMsg.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // The message map's command entries: TRUE when (nID, nCode) was handled.
    // Here: the command routing of the full form (frames pass commands on to
    // their view, views to their document, frames to the application).
    virtual BOOL OnCmdMsg(UINT nID, int nCode);
    using CCmdTarget::OnCmdMsg;
    // WM_NOTIFY: reflection to the control, then FALSE (nothing handled);
    // *pResult is the message's result.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A notification this control sent to its parent, offered back to it
    // (message: WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_HSCROLL, WM_VSCROLL).
    // TRUE keeps it from the parent. FALSE here.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Sends WM_COMMAND (nCode, this control) to the parent; 0 without one.
    LRESULT NotifyParentCommand(UINT nCode);
    // Fills hdr's sender fields and sends WM_NOTIFY to the parent; its
    // answer, 0 without a parent.
    LRESULT NotifyParent(NMHDR& hdr);
    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;
    DWORD GetStyle() const { return m_dwStyle; }
    DWORD GetExStyle() const { return m_dwExStyle; }
    // Sets or clears WS_EX_ACCEPTFILES.
    void DragAcceptFiles(BOOL bAccept = TRUE);

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The message map (see above); 0 for messages without a handler.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Negative sizes are taken as 0. (x, y): relative to the parent's client
    // area, or on the screen for a top-level window.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void GetClientRect(LPRECT rect) const;
    // The window's place on the screen (its client area: no frames here).
    void GetWindowRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ScreenToClient(LPPOINT point) const;

    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void Invalidate(BOOL bErase = TRUE) { InvalidateRect(nullptr, bErase); }
    // Ends the pending update when the rectangle (null: everything) covers
    // it; a rectangle that covers only part of it changes nothing.
    void ValidateRect(LPCRECT lpRect);
    // Whether an update is pending; its rectangle when asked.
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE) const;
    void UpdateWindow();
    // RDW_INVALIDATE (with RDW_ERASE), RDW_VALIDATE and RDW_UPDATENOW; the
    // region argument is not supported and must be null.
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, void* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

    // The window menu, holding one item: SC_CLOSE ("Close"). bRevert TRUE
    // restores the default menu and returns null.
    CMenu* GetSystemMenu(BOOL bRevert);

    // A message box through the user-interface back end; a null caption is
    // the application's name.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = 0);

    // Timers of this window (see SetTimer in WinUser.h): WM_TIMER reaches
    // OnTimer through the message loop. 0 when the window does not exist.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);
    // Makes this window the thread's mouse capture; the previous one or null.
    CWnd* SetCapture();

    // A new DC of the client area.
    CDC* GetDC();
    // Returns a DC handed out by GetDC: 1 when released, 0 when it was not
    // one of this window's.
    int ReleaseDC(CDC* pDC);

    // ---- Handlers (the message map's content) -------------------------------
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);   // 0
    virtual void OnDestroy();                              // nothing
    virtual void OnClose();                                // DestroyWindow()
    virtual void OnSysCommand(UINT nID, LPARAM lParam);    // SC_CLOSE: WM_CLOSE
    virtual void OnPaint();                                // OnPrintClient on a window DC
    virtual BOOL OnEraseBkgnd(CDC* pDC);                   // TRUE
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);   // FALSE
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMButtonDown(UINT nFlags, CPoint point);
    virtual void OnMButtonUp(UINT nFlags, CPoint point);
    virtual void OnTimer(UINT_PTR nIDEvent);                            // nothing
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);  // FALSE
    virtual void OnSetFocus(CWnd* pOldWnd);                             // nothing
    virtual void OnKillFocus(CWnd* pNewWnd);                            // nothing
    virtual void OnSize(UINT nType, int cx, int cy);                    // nothing
    // pScrollBar: the control that scrolled (a slider, a spin button), null
    // for the window's own bars.
    virtual void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);  // nothing
    virtual void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);  // nothing
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);         // nothing
    virtual void OnContextMenu(CWnd* pWnd, CPoint pos);                 // nothing
    virtual void OnCaptureChanged(CWnd* pWnd);                          // nothing
    virtual void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct);   // nothing
    // WM_PRINTCLIENT: paint the client area into the given DC as OnPaint
    // paints it on the window. Nothing here.
    virtual void OnPrintClient(CDC* pDC);
    // Sends WM_PRINTCLIENT with the DC (how tests look at what a control draws).
    void PrintClient(CDC* pDC);

protected:
    // Called last by DestroyWindow, when the handle is gone.
    virtual void PostNcDestroy();
    // Keeps a window this one made; it is destroyed and deleted with this
    // window (or when a control subclasses it away). Returns it.
    CWnd* AdoptWindow(std::unique_ptr<CWnd> pWnd);
    // Deletes an adopted window now (destroying it first).
    void ReleaseAdoptedWindow(CWnd* pWnd);

private:
    void ReleaseHandle();
    // The child that sent a control notification, offered it back
    // (reflection); TRUE when it kept it.
    BOOL ReflectToChild(CWnd* pChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    CWnd* m_pParent = nullptr;
    std::vector<CWnd*> m_children;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    CString m_strText;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_bUpdatePending = false;
    bool m_bErasePending = false;
    CRect m_updateRect;
    std::unique_ptr<CMenu> m_pSystemMenu;
    std::vector<std::unique_ptr<CDC>> m_dcs;
    CFont* m_pFont = nullptr;
    std::vector<std::unique_ptr<CWnd>> m_adopted;
};

// The pumps' hook: WalkPreTranslateTree up to the top.
BOOL AfxPreTranslateMessage(MSG* pMsg);

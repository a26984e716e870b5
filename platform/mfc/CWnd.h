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
// A window is used by the thread that created it; handles are looked up in a
// process-wide table (safe from any thread). Members do not throw except
// std::bad_alloc.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/mfc/CObject.h"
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
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;

class CWnd : public CObject {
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
    UINT GetDlgCtrlID() const { return m_nID; }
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
    virtual void OnPaint();                                // nothing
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

protected:
    // Called last by DestroyWindow, when the handle is gone.
    virtual void PostNcDestroy();

private:
    void ReleaseHandle();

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
};

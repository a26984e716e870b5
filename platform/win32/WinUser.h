// Window messages, per-thread message queues and the input state, in the
// shape of the Windows user interface API.
//
// Every thread has its own queue, made when the thread first uses one.
// PostMessage puts a message in the queue of the thread that created the
// window; PostThreadMessage in the queue of a thread by id; both may be called
// from any thread. GetMessage waits until a message arrives; PeekMessage does
// not wait. PostQuitMessage does not queue a message: it sets the thread's quit
// flag, and WM_QUIT (wParam = the exit code) is returned once no posted
// message remains, whatever the filter. DispatchMessage hands a window message
// to the window's WindowProc on the calling thread; a message for a window
// that no longer exists is dropped (result 0). Thread messages (no window) are
// not dispatched. Messages are never translated into character messages.
//
// Input is what tests and the (headless) views feed in: the keyboard state is
// per thread, as on Windows (SetKeyboardState/GetKeyState); the cursor
// position is one screen-wide value (SetCursorPos/GetCursorPos).
//
// Thread ids are numbers of our own, 1, 2, 3 ... in the order threads first
// ask; they are never reused within a process. Nothing here throws except
// std::bad_alloc.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <vector>

struct HWND__;
using HWND = HWND__*;

using WPARAM = UINT_PTR;
using LPARAM = INT_PTR;
using LRESULT = INT_PTR;
using SHORT = std::int16_t;
using LPPOINT = POINT*;
using LPDWORD = DWORD*;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
using LPMSG = MSG*;

// Window messages (Windows numbering).
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_USER = 0x0400;

// System commands (WM_SYSCOMMAND wParam).
inline constexpr UINT SC_CLOSE = 0xF060;

// PeekMessage removal flags.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Mouse message key flags (wParam of the mouse messages).
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;

// Virtual-key codes used by the system.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_F2 = 0x71;

// Scroll-bar codes of WM_HSCROLL and WM_VSCROLL (low word of wParam) and the
// bars of GetScrollPos.
inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_ENDSCROLL = 8;
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// GetWindow relations.
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_CHILD = 5;

// Notification codes of WM_COMMAND (high word of wParam) sent by buttons,
// edit controls and combo boxes to their parent.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DBLCLK = 2;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_SELENDOK = 9;

// The header of every WM_NOTIFY notification (lParam points at it or at a
// larger record that starts with it).
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
using LPNMHDR = NMHDR*;

// Common control notification codes (Windows numbering).
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_RDBLCLK = static_cast<UINT>(-6);
inline constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
inline constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);

// Custom drawing (NM_CUSTOMDRAW): stages and answers.
inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr DWORD CDDS_POSTPAINT = 0x00000002;
inline constexpr DWORD CDDS_ITEM = 0x00010000;
inline constexpr DWORD CDDS_SUBITEM = 0x00020000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
inline constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
inline constexpr LRESULT CDRF_NEWFONT = 0x00000002;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;
inline constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x00000020;

struct HDC__;
using HDC = HDC__*;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    HDC hdc = nullptr;
    RECT rc{};
    DWORD_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;

// System metrics (GetSystemMetrics): fixed values here, as a display at 96
// dots per inch reports them, so that hit tests are reproducible.
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
int GetSystemMetrics(int nIndex);

// A message number of its own for each name (0xC000 and up); the same number
// for the same name (compared exactly) for the life of the process.
UINT RegisterWindowMessage(LPCWSTR lpString);

// The keyboard focus of the calling thread: SetFocus sends WM_KILLFOCUS to
// the window losing it and WM_SETFOCUS to the one taking it, and returns the
// previous one (null for a window that does not exist: nothing changes).
HWND SetFocus(HWND hWnd);
HWND GetFocus();

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_UPDATENOW = 0x0100;

constexpr WORD LOWORD(UINT_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(UINT_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int low, int high)
{
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(low)) |
                               (static_cast<DWORD>(static_cast<WORD>(high)) << 16));
}
// Signed client coordinates packed in a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<UINT_PTR>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<UINT_PTR>(lp))); }

DWORD GetCurrentThreadId();
// The thread that created the window (0 for a window that does not exist).
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

// FALSE when the window does not exist.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// FALSE for a thread id that was never handed out or whose thread ended.
BOOL PostThreadMessage(DWORD idThread, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);

// The first posted message for hWnd (any window and thread messages when
// null) whose number lies in [min, max] (both 0: any), or WM_QUIT as above.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Waits for such a message and removes it; FALSE for WM_QUIT, TRUE otherwise.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Always FALSE: no character messages are made here.
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessage(const MSG* lpMsg);
// Calls the window's WindowProc at once on the calling thread; 0 for a window
// that does not exist.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// High bit set (negative) while the key is down; low bit: toggled.
SHORT GetKeyState(int nVirtKey);
// The calling thread's 256 key states (bit 0x80 down, bit 0x01 toggled).
BOOL GetKeyboardState(BYTE* lpKeyState);
BOOL SetKeyboardState(const BYTE* lpKeyState);

BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int x, int y);

// ---- Timers ------------------------------------------------------------------
// A timer belongs to the calling thread and to a window. While the thread's
// queue holds no posted message that matches and no quit request, a due timer
// is returned as WM_TIMER (wParam = its id, hwnd = its window) by PeekMessage
// and GetMessage, which wait for the next due timer; a timer that came due
// several times yields one message, as on Windows. SetTimer with an id the
// window already uses restarts that timer. Periods below 10 ms count as 10 ms
// (USER_TIMER_MINIMUM). Timers of a window end with KillTimer or when the
// window's handle goes. The timer procedure argument is not supported (null).
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void* lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent);
// Ends every timer of the window (any thread's).
void KillAllTimers(HWND hWnd);

// ---- Mouse capture -------------------------------------------------------------
// One capture window per thread. SetCapture returns the previous one; the
// window that loses the capture (to another window or by ReleaseCapture) is
// sent WM_CAPTURECHANGED (lParam: the new capture window's handle).
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- Cursors ---------------------------------------------------------------------
// No pointer is shown here: a cursor is the record of the resource it was
// loaded from (module and integer id), so that the cursor a window chose can
// be checked. Each thread has its current cursor (null at first).
struct HICON__;
using HCURSOR = HICON__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
// The system cursors (module null).
inline constexpr UINT IDC_ARROW = 32512;
// The same handle for the same module and id; never null.
HCURSOR LoadCursor(HINSTANCE hInstance, UINT nCursorId);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
// The resource id and module a cursor was loaded from (0 and null for null).
UINT GetCursorResourceId(HCURSOR hCursor);
HINSTANCE GetCursorModule(HCURSOR hCursor);

// ---- Icons -----------------------------------------------------------------------
// Icon resources are compiled in: a module registers each picture under its
// id. An icon handle names one registered picture (the same handle for the
// same module and id while the picture stays registered).
using HICON = HICON__*;
// Width by height pixels, rows top first; pixels of the transparent colour
// are the icon's mask (not drawn).
struct IconResource {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF transparent = RGB(0, 0, 0);
};
// Registers icon nID of a module (a second registration replaces the
// picture). Safe from any thread, like the look-ups below.
void RegisterIconResource(HINSTANCE module, UINT nID, IconResource icon);
// The module's icon; null when the module has no icon of that id.
HICON LoadIcon(HINSTANCE hInstance, UINT nIconId);
// The module that holds icon nID: `first` when it has one, else the first
// module that registered one; null when none has.
HINSTANCE FindIconModule(UINT nIconId, HINSTANCE first);
// The picture of an icon handle; false (picture untouched) for a handle
// that LoadIcon did not give.
bool GetIconPicture(HICON hIcon, IconResource& picture);

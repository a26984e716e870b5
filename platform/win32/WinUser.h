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
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SETCURSOR = 0x0020;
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
// One capture window per thread. SetCapture returns the previous one.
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

/*
 * Implements windows as plain C++ objects that run a message protocol without any display. Create
 * takes a number from a process-wide, mutex-guarded table, links the object into its parent's
 * child list and sends the first messages; DestroyWindow undoes this but leaves the object and its
 * list entry in place. SendMessage calls WindowProc directly, and WindowProc unpacks the
 * parameters and calls a virtual handler. Notifications from a control travel to the parent, which
 * offers them back to the control before handling them itself. Invalidation gathers one pending
 * rectangle until UpdateWindow consumes it and paints.
 */
#include "platform/mfc/CWnd.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CSpinButtonCtrl.h"
#include "platform/mfc/CWinApp.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {

// The live handles. A handle is a number that is never handed out twice, so
// a message posted to a window that has gone finds nothing.
struct HandleTable {
    struct Entry {
        CWnd* window;
        DWORD thread;
    };
    // Guards both the map and the counter below; windows may be created and looked up on different
    // threads.
    std::mutex mutex;
    std::unordered_map<HWND, Entry> entries;
    // Counts up in steps of 0x10 and is not wound back when a handle is freed: the first window
    // gets 0x10000, the second 0x10010. Starting above zero keeps null free to mean "no window".
    std::uintptr_t next = 0x10000;
};

HandleTable& Handles()
{
    // Built on the first call, so a window made during static initialisation of another source
    // file still finds a working table.
    static HandleTable table;
    return table;
}

HWND AllocateHandle(CWnd* window)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    HWND handle = reinterpret_cast<HWND>(table.next);
    table.next += 0x10;
    // Records the calling thread as the owner; GetWindowThreadProcessId reports it later.
    table.entries.emplace(handle, HandleTable::Entry{window, GetCurrentThreadId()});
    return handle;
}

void FreeHandle(HWND handle)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    table.entries.erase(handle);
}

// The smallest rectangle holding both, which can include area that neither covers: (0,0,10,10)
// with (20,5,30,8) gives (0,0,30,10). Empty input is not treated specially, so InvalidateRect
// filters it out beforehand.
CRect UnionRect(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// A window DC: owns its handle record, which names the window.
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* window)
    {
        m_record.window = window;
        Attach(&m_record);
    }
    // Detaches here because m_record is destroyed before the CDC base destructor runs; the base
    // must not be left holding a pointer to it.
    ~CWindowDC() override { Detach(); }

private:
    HDC__ m_record;
};

} // namespace

// Reports process 1 whatever the handle, and 0 as the thread when the handle is not in the table.
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    if (lpdwProcessId)
        *lpdwProcessId = 1;
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(hWnd);
    return it == table.entries.end() ? 0 : it->second.thread;
}

CWnd::CWnd() = default;

// Sends no message. Children are not destroyed, just cut loose: their parent pointer is cleared
// because ClientToScreen, IsWindowVisible and similar walks would otherwise follow it into a dead
// object. Adopted windows are deleted after this body, when the members go.
CWnd::~CWnd()
{
    ReleaseHandle();
    for (CWnd* child : m_children)
        child->m_pParent = nullptr;
    if (m_pParent)
        std::erase(m_pParent->m_children, this);
}

// The lock covers the lookup alone. It does not keep the returned object alive.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(hWnd);
    return it == table.entries.end() ? nullptr : it->second.window;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID)
{
    if (m_hWnd)
        return FALSE;
    // The handle exists before WM_CREATE is sent, so OnCreate can already set timers, create
    // children or post messages.
    m_hWnd = AllocateHandle(this);
    m_dwStyle = dwStyle;
    m_nID = nID;
    m_strText = lpszWindowName;
    // A destroyed window stays in its old parent's list, so creating it again must remove that
    // entry first or it would be listed twice.
    if (m_pParent)
        std::erase(m_pParent->m_children, this);
    m_pParent = pParentWnd;
    if (m_pParent)
        m_pParent->m_children.push_back(this);
    m_x = rect.left;
    m_y = rect.top;
    m_width = std::max(rect.right - rect.left, 0);
    m_height = std::max(rect.bottom - rect.top, 0);

    CREATESTRUCT cs;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.x = m_x;
    cs.y = m_y;
    cs.cx = m_width;
    cs.cy = m_height;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = m_dwExStyle;
    // OnCreate's result comes back through WindowProc. On -1 the window goes through the full
    // DestroyWindow sequence, WM_DESTROY and PostNcDestroy included.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // OnCreate may have destroyed the window and still returned 0, so the handle is tested again
    // here, and once more for the result because OnSize could do the same. The size is packed as
    // two words: 800 by 600 becomes 0x02580320.
    if (m_hWnd)
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_width, m_height));
    return m_hWnd != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    // Sent while the handle and the children still exist, so OnDestroy can use both.
    SendMessage(WM_DESTROY);
    // Children go after their parent has heard WM_DESTROY, as on Windows.
    const std::vector<CWnd*> children = m_children;
    // Looping over a copy keeps the iteration valid if a child leaves m_children meanwhile, as it
    // does when its object is deleted.
    for (CWnd* child : children)
        child->DestroyWindow();
    // Adopted objects are deleted after the loop above, since their destructors send no message;
    // those that are children have had their WM_DESTROY by then. Each destructor also takes its
    // window out of m_children.
    ReleaseHandle();
    m_adopted.clear();

    if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == this) {
        thread->m_pMainWnd = nullptr;
        if (thread == AfxGetApp())
            PostQuitMessage(0);
    }
    // Has to stay last: an override may delete the object, and no member is touched after this
    // call.
    PostNcDestroy();
    return TRUE;
}

// Called by both DestroyWindow and the destructor; the second call finds no handle and does
// nothing. Timers go first because they are found by the handle.
void CWnd::ReleaseHandle()
{
    if (!m_hWnd)
        return;
    KillAllTimers(m_hWnd);
    FreeHandle(m_hWnd);
    m_hWnd = nullptr;
}

void CWnd::PostNcDestroy() {}

void CWnd::SetWindowText(LPCTSTR lpszString) { m_strText = lpszString; }

void CWnd::GetWindowText(CString& rString) const { rString = m_strText; }

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    if (bAccept)
        m_dwExStyle |= WS_EX_ACCEPTFILES;
    else
        m_dwExStyle &= ~WS_EX_ACCEPTFILES;
}

// Queues by handle, unlike SendMessage, which runs the handler before it returns.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Runs on the caller's thread and does not test m_hWnd, so handlers also run on a window without a
// handle. Callers that need a live window check for it first.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The coordinates are signed words, so points left of or above the origin survive: a low word
    // of 0xFFFB is x = -5.
    const auto point = [lParam] { return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); };
    // Holds the button and modifier flags for mouse messages, but the key or character code for
    // WM_KEYDOWN, WM_KEYUP and WM_CHAR.
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        return 0;
    // Goes through UpdateWindow, so WM_PAINT without a pending update paints nothing.
    case WM_PAINT:
        UpdateWindow();
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, point());
        return 0;
    case WM_MOUSEWHEEL:
        // The high word is a signed distance: 0xFF88 arrives as -120.
        return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point());
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, point());
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, point());
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, point());
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, point());
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, point());
        return 0;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(flags, point());
        return 0;
    case WM_MBUTTONDOWN:
        OnMButtonDown(flags, point());
        return 0;
    case WM_MBUTTONUP:
        OnMButtonUp(flags, point());
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_KEYDOWN:
        // The spin control gets the first chance at the key; when it takes it, OnKeyDown is not
        // called.
        if (CSpinButtonCtrl::TakeBuddyKey(m_hWnd, flags))
            return 0;   // the up-down control's step
        OnKeyDown(flags, LOWORD(static_cast<UINT_PTR>(lParam)), HIWORD(static_cast<UINT_PTR>(lParam)));
        return 0;
    case WM_KEYUP:
        OnKeyUp(flags, LOWORD(static_cast<UINT_PTR>(lParam)), HIWORD(static_cast<UINT_PTR>(lParam)));
        return 0;
    case WM_SETCURSOR:
        return OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(static_cast<UINT_PTR>(lParam)),
                           HIWORD(static_cast<UINT_PTR>(lParam)));
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_CHAR:
        OnChar(flags, LOWORD(static_cast<UINT_PTR>(lParam)), HIWORD(static_cast<UINT_PTR>(lParam)));
        return 0;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point());
        return 0;
    case WM_CAPTURECHANGED:
        // The other window's handle is in lParam here, whereas the focus messages carry it in
        // wParam.
        OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_PRINTCLIENT:
        OnPrintClient(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        // The handler's return value is dropped; the sender receives what was written to result,
        // or 0.
        OnNotify(wParam, lParam, &result);
        return result;
    }
    case WM_DRAWITEM: {
        LRESULT result = 0;
        // WM_DRAWITEM names its control by identifier in wParam, so the child is found with
        // GetDlgItem instead of by handle.
        if (ReflectToChild(GetDlgItem(static_cast<int>(wParam)), message, wParam, lParam, &result))
            return result;
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // A zero lParam means the window's own bar: FromHandle gives null, the reflection is
        // skipped and the handler receives a null bar.
        CWnd* bar = FromHandle(reinterpret_cast<HWND>(lParam));
        LRESULT result = 0;
        if (ReflectToChild(bar, message, wParam, lParam, &result))
            return result;
        const UINT code = LOWORD(wParam);
        const UINT pos = HIWORD(wParam);
        if (message == WM_HSCROLL)
            OnHScroll(code, pos, bar);
        else
            OnVScroll(code, pos, bar);
        return 0;
    }
    default:
        // WM_ENABLE from EnableWindow ends here too; a class that wants it has to override
        // WindowProc.
        return 0;
    }
}

BOOL CWnd::ReflectToChild(CWnd* pChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Just direct children are offered their message back. A null or foreign sender yields FALSE,
    // so the parent handles the message itself.
    if (!pChild || pChild == this || pChild->m_pParent != this)
        return FALSE;
    return pChild->OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    // The code passes through short to keep its sign: 0xFFFF becomes -1, not 65535.
    const int nCode = static_cast<int>(static_cast<short>(HIWORD(wParam)));
    // Menu and accelerator commands carry no control handle and go straight to OnCmdMsg.
    if (lParam) {
        LRESULT result = 0;
        if (ReflectToChild(FromHandle(reinterpret_cast<HWND>(lParam)), WM_COMMAND, wParam, lParam, &result))
            return TRUE;
    }
    return OnCmdMsg(nID, nCode);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode) { return OnCmdMsg(nID, nCode, nullptr, nullptr); }

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    // The sender is identified by hwndFrom. The control receives 0 for wParam, so it must read its
    // identifier from the NMHDR.
    return ReflectToChild(FromHandle(hdr->hwndFrom), WM_NOTIFY, 0, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

LRESULT CWnd::NotifyParentCommand(UINT nCode)
{
    // Without a handle lParam would be zero and OnCommand would take the message for a menu
    // command.
    if (!m_pParent || !m_hWnd)
        return 0;
    // Identifier 101 with code 0x300 packs to 0x03000065, which OnCommand splits again. Both parts
    // are cut to 16 bits.
    const WPARAM wParam = static_cast<WPARAM>(static_cast<DWORD>(m_nID & 0xFFFF) | (static_cast<DWORD>(nCode & 0xFFFF) << 16));
    return m_pParent->SendMessage(WM_COMMAND, wParam, reinterpret_cast<LPARAM>(m_hWnd));
}

// The caller sets hdr.code; the sender fields are filled in even without a parent. The send is
// synchronous, so hdr may live on the caller's stack.
LRESULT CWnd::NotifyParent(NMHDR& hdr)
{
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = m_nID;
    if (!m_pParent)
        return 0;
    return m_pParent->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&hdr));
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    for (CWnd* w = FromHandle(pMsg->hwnd); w && w->m_hWnd != hWndStop; w = w->m_pParent) {
        // A handler may destroy windows; look the parent up before asking.
        CWnd* parent = w->m_pParent;
        const HWND parentHandle = parent ? parent->m_hWnd : nullptr;
        if (w->PreTranslateMessage(pMsg))
            return TRUE;
        // The parent pointer is compared, not dereferenced, since the handler may have deleted it.
        // Handles are not reused, so a match proves that the same window still lives; otherwise
        // the walk ends with the message unhandled.
        if (parent && FromHandle(parentHandle) != parent)
            return FALSE;
    }
    return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* pMsg) { return CWnd::WalkPreTranslateTree(nullptr, pMsg); }

CWnd* CWnd::GetDlgItem(int nID) const
{
    // Destroyed children remain in the list until their object goes or is created again, hence the
    // handle test. Grandchildren are not searched.
    for (CWnd* child : m_children)
        if (static_cast<int>(child->m_nID) == nID && child->m_hWnd)
            return child;
    return nullptr;
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    // Windows already destroyed (no handle) are no longer among the children.
    const auto live = [](const CWnd* w) { return w->m_hWnd != nullptr; };
    if (nCmd == GW_CHILD) {
        auto it = std::find_if(m_children.begin(), m_children.end(), live);
        return it == m_children.end() ? nullptr : *it;
    }
    if (!m_pParent)
        return nullptr;
    const auto& siblings = m_pParent->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end())
        return nullptr;
    if (nCmd == GW_HWNDNEXT) {
        auto next = std::find_if(it + 1, siblings.end(), live);
        return next == siblings.end() ? nullptr : *next;
    }
    if (nCmd == GW_HWNDPREV) {
        // Stepping back before testing lets the first sibling be examined without moving past the
        // beginning.
        for (auto prev = it; prev != siblings.begin();) {
            --prev;
            if (live(*prev))
                return *prev;
        }
        return nullptr;
    }
    return nullptr;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    // Starts at the parent, so a window is not its own child, and null gives FALSE.
    for (const CWnd* w = pWnd ? pWnd->m_pParent : nullptr; w; w = w->m_pParent)
        if (w == this)
            return TRUE;
    return FALSE;
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    const BOOL wasDisabled = (m_dwStyle & WS_DISABLED) ? TRUE : FALSE;
    if (bEnable)
        m_dwStyle &= ~WS_DISABLED;
    else
        m_dwStyle |= WS_DISABLED;
    // Equal values mean a change: disabled before and enabled now, or enabled before and disabled
    // now. Repeating the current state sends nothing, and without a handle the style bit alone
    // changes.
    if (wasDisabled == (bEnable ? TRUE : FALSE) && m_hWnd) {
        if (!bEnable && ::GetFocus() == m_hWnd)
            ::SetFocus(nullptr);
        SendMessage(WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    }
    return wasDisabled;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_hWnd)
        return FALSE;
    const BOOL wasVisible = (m_dwStyle & WS_VISIBLE) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        m_dwStyle &= ~WS_VISIBLE;
        // The style bit is cleared first, so a handler that runs on the loss of focus already sees
        // the window hidden. Focus on a descendant is dropped too.
        if (CWnd* focus = GetFocus(); focus && (focus == this || IsChild(focus)))
            ::SetFocus(nullptr);
    } else {
        m_dwStyle |= WS_VISIBLE;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    if (!m_hWnd)
        return FALSE;
    for (const CWnd* w = this; w; w = w->m_pParent)
        if (!(w->m_dwStyle & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    const DWORD old = m_dwStyle;
    // Removal comes before addition, so a bit named in both ends up set. The result tells whether
    // the value changed, not whether the call succeeded.
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    return old != m_dwStyle;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    const DWORD old = m_dwExStyle;
    m_dwExStyle = (m_dwExStyle & ~dwRemove) | dwAdd;
    return old != m_dwExStyle;
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    m_pFont = pFont;
    if (bRedraw)
        Invalidate();
}

CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }

// Takes ownership but does not make the window a child; that depends on the parent given to its
// Create. The returned pointer survives growth of the vector, which moves the owners and not the
// objects.
CWnd* CWnd::AdoptWindow(std::unique_ptr<CWnd> pWnd)
{
    m_adopted.push_back(std::move(pWnd));
    return m_adopted.back().get();
}

void CWnd::ReleaseAdoptedWindow(CWnd* pWnd)
{
    auto it = std::find_if(m_adopted.begin(), m_adopted.end(), [pWnd](const auto& w) { return w.get() == pWnd; });
    if (it == m_adopted.end())
        return;
    // Moved out of the list before it is destroyed, so handlers that change m_adopted meanwhile
    // cannot invalidate the iterator or delete the window twice. The object is deleted on return.
    std::unique_ptr<CWnd> gone = std::move(*it);
    m_adopted.erase(it);
    gone->DestroyWindow();
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent)
        return FALSE;
    CWnd* old = pParent->GetDlgItem(static_cast<int>(nID));
    if (!old)
        return FALSE;
    if (old == this)
        return TRUE;
    if (m_hWnd)
        return FALSE;
    // Everything needed from the old window is copied now, because an adopted one is deleted
    // below.
    const DWORD style = old->m_dwStyle;
    const DWORD exStyle = old->m_dwExStyle;
    const CString text = old->m_strText;
    const RECT place{old->m_x, old->m_y, old->m_x + old->m_width, old->m_y + old->m_height};
    CFont* font = old->m_pFont;
    const bool hadFocus = ::GetFocus() == old->m_hWnd;
    auto& siblings = pParent->m_children;
    const auto index = std::find(siblings.begin(), siblings.end(), old) - siblings.begin();
    // An adopted window is deleted and leaves the child list. One owned elsewhere is merely
    // destroyed and keeps its entry, without a handle.
    if (std::any_of(pParent->m_adopted.begin(), pParent->m_adopted.end(), [old](const auto& w) { return w.get() == old; }))
        pParent->ReleaseAdoptedWindow(old);
    else
        old->DestroyWindow();
    // Set before Create, which copies the extended style into the CREATESTRUCT that OnCreate
    // receives.
    m_dwExStyle = exStyle;
    m_pFont = font;
    if (!Create(nullptr, text, style, place, pParent, nID))
        return FALSE;
    // Keep the child order of the template (the tab order).
    auto self = std::find(siblings.begin(), siblings.end(), this);
    // Create appended this window at the end. With children 10, 20, 30 and an adopted 20 replaced,
    // index is 1 and the list is 10, 30, new; the move makes it 10, new, 30.
    if (self != siblings.end() && index < self - siblings.begin()) {
        siblings.erase(self);
        siblings.insert(siblings.begin() + index, this);
    }
    if (hadFocus)
        SetFocus();
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL)
{
    // Compares the clamped sizes before they are stored, so a pure move sends no WM_SIZE, and
    // neither does changing a width of 0 to -5. Nothing is invalidated in either case.
    const bool resized = std::max(width, 0) != m_width || std::max(height, 0) != m_height;
    m_x = x;
    m_y = y;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    if (resized && m_hWnd)
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_width, m_height));
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (rect)
        *rect = RECT{0, 0, m_width, m_height};
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    if (!rect)
        return;
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    *rect = RECT{origin.x, origin.y, origin.x + m_width, origin.y + m_height};
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer)
{
    return m_hWnd ? ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return m_hWnd ? ::KillTimer(m_hWnd, nIDEvent) : FALSE; }

CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

// Adds the offset of this window and of each ancestor: in a child at (5,6) of a top-level window
// at (100,200), the point (1,1) becomes (106,207). ScreenToClient subtracts the same offsets.
void CWnd::ClientToScreen(LPPOINT point) const
{
    if (!point)
        return;
    for (const CWnd* w = this; w; w = w->m_pParent) {
        point->x += w->m_x;
        point->y += w->m_y;
    }
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    if (!point)
        return;
    for (const CWnd* w = this; w; w = w->m_pParent) {
        point->x -= w->m_x;
        point->y -= w->m_y;
    }
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    // The rectangle is not clipped to the client area. A window of zero width or height has an
    // empty default area, so Invalidate leaves it without a pending update.
    const CRect area = lpRect ? CRect(*lpRect) : CRect(0, 0, m_width, m_height);
    if (area.IsRectEmpty())
        return;
    m_updateRect = m_bUpdatePending ? UnionRect(m_updateRect, area) : area;
    m_bUpdatePending = true;
    // An erase request sticks until the update is taken or validated; a later call with bErase
    // FALSE does not cancel it.
    m_bErasePending = m_bErasePending || bErase;
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    if (!m_bUpdatePending)
        return;
    if (lpRect) {
        const CRect r(*lpRect);
        // With (0,0,50,50) pending, validating (0,0,50,40) returns here and leaves the whole
        // rectangle pending, while (0,0,60,60) ends the update.
        if (r.left > m_updateRect.left || r.top > m_updateRect.top || r.right < m_updateRect.right ||
            r.bottom < m_updateRect.bottom)
            return;
    }
    m_bUpdatePending = false;
    m_bErasePending = false;
    m_updateRect = CRect();
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL) const
{
    if (lpRect)
        *lpRect = m_bUpdatePending ? m_updateRect : CRect();
    return m_bUpdatePending;
}

void CWnd::UpdateWindow()
{
    if (!m_bUpdatePending)
        return;
    const bool erase = m_bErasePending;
    // The pending state is cleared before any handler runs, so an InvalidateRect made while
    // painting counts as a new update instead of being wiped. For the same reason GetUpdateRect
    // finds nothing pending when OnPaint starts.
    m_bUpdatePending = false;
    m_bErasePending = false;
    m_updateRect = CRect();
    if (erase) {
        CDC* dc = GetDC();
        OnEraseBkgnd(dc);
        ReleaseDC(dc);
    }
    OnPaint();
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void* prgnUpdate, UINT flags)
{
    // A region is refused before any flag is acted on, so the update state stays as it was.
    if (prgnUpdate)
        return FALSE;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(lpRectUpdate, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE)
        ValidateRect(lpRectUpdate);
    if (flags & RDW_UPDATENOW)
        UpdateWindow();
    return TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    if (bRevert) {
        // Frees the menu, so pointers from earlier calls become invalid; the next call with FALSE
        // builds a new one.
        m_pSystemMenu.reset();
        return nullptr;
    }
    if (!m_pSystemMenu) {
        m_pSystemMenu = std::make_unique<CMenu>();
        m_pSystemMenu->AppendMenu(MF_STRING, SC_CLOSE, L"Close");
    }
    return m_pSystemMenu.get();
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // Stays empty when no caption is given and there is no application object.
    CString caption;
    if (lpszCaption)
        caption = lpszCaption;
    else if (CWinApp* app = AfxGetApp())
        caption = app->m_pszAppName;
    return ::MessageBox(m_hWnd, lpszText, caption, nType);
}

CDC* CWnd::GetDC()
{
    // DCs that are not given back stay in m_dcs until the window object is deleted; DestroyWindow
    // does not free them.
    m_dcs.push_back(std::make_unique<CWindowDC>(this));
    return m_dcs.back().get();
}

int CWnd::ReleaseDC(CDC* pDC)
{
    auto it = std::find_if(m_dcs.begin(), m_dcs.end(), [pDC](const auto& dc) { return dc.get() == pDC; });
    if (it == m_dcs.end())
        return 0;
    // Deletes the DC, so the caller's pointer is dead afterwards.
    m_dcs.erase(it);
    return 1;
}

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnClose() { DestroyWindow(); }

void CWnd::OnSysCommand(UINT nID, LPARAM)
{
    if (nID == SC_CLOSE)
        SendMessage(WM_CLOSE);
}

void CWnd::OnPaint()
{
    // A window paints its client area as it prints it.
    CDC* dc = GetDC();
    // Overriding OnPrintClient alone therefore serves both painting and WM_PRINTCLIENT; a class
    // that overrides OnPaint has to handle printing separately.
    OnPrintClient(dc);
    ReleaseDC(dc);
}
BOOL CWnd::OnEraseBkgnd(CDC*) { return TRUE; }
void CWnd::OnMouseMove(UINT, CPoint) {}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return FALSE; }
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnRButtonDblClk(UINT, CPoint) {}
void CWnd::OnMButtonDown(UINT, CPoint) {}
void CWnd::OnMButtonUp(UINT, CPoint) {}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnHScroll(UINT, UINT, CWnd*) {}
void CWnd::OnVScroll(UINT, UINT, CWnd*) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnContextMenu(CWnd*, CPoint) {}
void CWnd::OnCaptureChanged(CWnd*) {}
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*) {}
void CWnd::OnPrintClient(CDC*) {}

void CWnd::PrintClient(CDC* pDC)
{
    // A null DC, or one with no handle attached, is ignored, as the message can carry nothing but
    // the handle.
    if (pDC && pDC->m_hDC)
        SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(pDC->m_hDC), 0);
}

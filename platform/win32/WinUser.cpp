/*
 * Keeps one message queue for each thread that asks for one, and serves posted messages, quit
 * requests and timers from it. Posting looks the target queue up by thread id in a shared table,
 * appends under that queue's mutex and wakes its reader; PeekMessage and GetMessage both take from
 * the calling thread's queue through Take. Sending and dispatching bypass the queues and call the
 * window's WindowProc directly. Focus, capture, current cursor and key states are thread-local and
 * need no lock, while the cursor position, message names, cursor records and icons are
 * process-wide, each behind its own mutex.
 */
#include "platform/win32/WinUser.h"

#include "platform/mfc/CWnd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A timer is never queued as a message: Take compares due with the clock and builds the WM_TIMER
// on the spot. The pair of hwnd and id identifies a timer within its queue.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    Clock::duration period;
    Clock::time_point due;
};

// The mutex guards every other member. Other threads reach a queue to post messages and to erase a
// window's timers, so even the owning thread must lock before reading.
struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    std::vector<Timer> timers;
    bool quit = false;
    int exitCode = 0;
};

// The queues of living threads, by thread id.
struct QueueTable {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

QueueTable& Queues()
{
    static QueueTable table;
    return table;
}

// Starts at 1 so that 0 stays free to mean "no thread", which PostMessage relies on when a window
// does not exist. Atomic because new threads may take their ids at the same time.
std::atomic<DWORD> g_nextThreadId{1};

// Registers the calling thread's queue on first use and removes it when the
// thread ends, so that nobody posts into a queue nobody reads.
struct ThreadRecord {
    // The member initialisers run before the constructor body, so the id and the queue are ready
    // when the body publishes them in the table.
    DWORD id = g_nextThreadId.fetch_add(1);
    std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();

    ThreadRecord()
    {
        QueueTable& table = Queues();
        std::lock_guard lock(table.mutex);
        table.queues.emplace(id, queue);
    }
    ~ThreadRecord()
    {
        QueueTable& table = Queues();
        std::lock_guard lock(table.mutex);
        table.queues.erase(id);
    }
    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;
};

// The first call on a thread builds the record and so registers its queue; until then, posting to
// that thread cannot succeed.
ThreadRecord& CurrentThread()
{
    thread_local ThreadRecord record;
    return record;
}

// Hands out shared ownership, so the queue stays valid for the caller after the table lock is
// released, even if its thread ends meanwhile. Null for an id that is not in the table.
std::shared_ptr<ThreadQueue> QueueOf(DWORD threadId)
{
    QueueTable& table = Queues();
    std::lock_guard lock(table.mutex);
    auto it = table.queues.find(threadId);
    return it == table.queues.end() ? nullptr : it->second;
}

BOOL Post(DWORD threadId, const MSG& msg)
{
    std::shared_ptr<ThreadQueue> queue = QueueOf(threadId);
    if (!queue)
        return FALSE;
    {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back(msg);
    }
    // Wakes the reader after the lock is released, so that it does not wake merely to block on the
    // mutex.
    queue->arrived.notify_all();
    return TRUE;
}

// A null hWnd accepts any window and thread messages too. The number range includes both ends:
// 0x0200 to 0x020A accepts WM_MOUSEMOVE and WM_MOUSEWHEEL alike. Only 0 for both limits turns the
// range off; a min above max matches nothing.
bool Matches(const MSG& msg, HWND hWnd, UINT min, UINT max)
{
    if (hWnd && msg.hwnd != hWnd)
        return false;
    if (min == 0 && max == 0)
        return true;
    return msg.message >= min && msg.message <= max;
}

// Takes (or copies) the first matching message; the caller holds the lock.
bool Take(ThreadQueue& queue, LPMSG lpMsg, HWND hWnd, UINT min, UINT max, bool remove)
{
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (!Matches(*it, hWnd, min, max))
            continue;
        if (lpMsg)
            *lpMsg = *it;
        if (remove)
            queue.messages.erase(it);
        return true;
    }
    // Reached when no posted message matches, so matching messages are delivered before the quit.
    // The filter is not applied here. Removing the WM_QUIT clears the flag, so one PostQuitMessage
    // ends one loop; a peek without removal leaves it set.
    if (queue.quit) {
        if (lpMsg)
            *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.exitCode), 0};
        if (remove)
            queue.quit = false;
        return true;
    }
    // Timers come last, the earliest due first.
    const Clock::time_point now = Clock::now();
    Timer* first = nullptr;
    for (Timer& timer : queue.timers) {
        const MSG msg{timer.hwnd, WM_TIMER, timer.id, 0};
        // The strict comparison lets the timer that stands earlier in the vector win when two are
        // due at the same instant.
        if (timer.due <= now && Matches(msg, hWnd, min, max) && (!first || timer.due < first->due))
            first = &timer;
    }
    if (!first)
        return false;
    if (lpMsg)
        *lpMsg = MSG{first->hwnd, WM_TIMER, first->id, 0};
    // Counts the next period from now and not from the old due time, which folds missed periods
    // into one message. With a period of 100 ms, a timer due at 100 and taken at 350 yields one
    // message and is next due at 450.
    if (remove)
        first->due = now + first->period;
    return true;
}

// The earliest time a timer that passes the filter comes due (max when there
// is none).
Clock::time_point NextTimer(const ThreadQueue& queue, HWND hWnd, UINT min, UINT max)
{
    Clock::time_point next = Clock::time_point::max();
    for (const Timer& timer : queue.timers)
        if (Matches(MSG{timer.hwnd, WM_TIMER, timer.id, 0}, hWnd, min, max))
            next = std::min(next, timer.due);
    return next;
}

// Per-thread capture window and current cursor; a change on one thread is not seen by another.
thread_local HWND t_capture = nullptr;
thread_local HCURSOR t_cursor = nullptr;

// Each record is allocated separately and its address is the cursor handle. Records are neither
// changed nor erased once made, which is why GetCursorResourceId and GetCursorModule can read
// through a handle without taking the mutex.
struct CursorRecordTable {
    std::mutex mutex;
    std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<std::pair<HINSTANCE, UINT>>> records;
};

CursorRecordTable& CursorRecords()
{
    static CursorRecordTable table;
    return table;
}

thread_local std::array<BYTE, 256> t_keyState{};

struct CursorPosition {
    std::mutex mutex;
    POINT point{0, 0};
};

CursorPosition& Cursor()
{
    static CursorPosition cursor;
    return cursor;
}

} // namespace

DWORD GetCurrentThreadId() { return CurrentThread().id; }

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Without a window this becomes a thread message to the caller itself, which DispatchMessage
    // will not deliver.
    if (!hWnd)
        return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
    const DWORD thread = GetWindowThreadProcessId(hWnd, nullptr);
    if (thread == 0)
        return FALSE;
    return Post(thread, MSG{hWnd, msg, wParam, lParam});
}

BOOL PostThreadMessage(DWORD idThread, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Post(idThread, MSG{nullptr, msg, wParam, lParam});
}

void PostQuitMessage(int nExitCode)
{
    ThreadQueue& queue = *CurrentThread().queue;
    {
        std::lock_guard lock(queue.mutex);
        queue.quit = true;
        queue.exitCode = nExitCode;
    }
    queue.arrived.notify_all();
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    ThreadQueue& queue = *CurrentThread().queue;
    std::lock_guard lock(queue.mutex);
    // Tests just the PM_REMOVE bit, so other bits in wRemoveMsg have no effect. Without it the
    // message stays queued, and a due timer stays due.
    return Take(queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    ThreadQueue& queue = *CurrentThread().queue;
    // A local copy, because the result depends on the message number even when lpMsg is null.
    MSG msg;
    {
        std::unique_lock lock(queue.mutex);
        // Tries again after every wake-up, since a wake-up may be spurious, may bring a message
        // the filter rejects, or may mean that a timer came due. The wait releases the mutex,
        // which lets other threads post meanwhile.
        while (!Take(queue, &msg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
            const Clock::time_point next = NextTimer(queue, hWnd, wMsgFilterMin, wMsgFilterMax);
            // No timer passes the filter, so a notification is all there is to wait for; otherwise
            // the wait ends at the earliest due time at the latest.
            if (next == Clock::time_point::max())
                queue.arrived.wait(lock);
            else
                queue.arrived.wait_until(lock, next);
        }
    }
    if (lpMsg)
        *lpMsg = msg;
    return msg.message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    CWnd* window = CWnd::FromHandle(lpMsg->hwnd);
    return window ? window->WindowProc(lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* window = CWnd::FromHandle(hWnd);
    return window ? window->WindowProc(msg, wParam, lParam) : 0;
}

SHORT GetKeyState(int nVirtKey)
{
    // Codes outside the 256-entry table read as a key that is up and not toggled.
    if (nVirtKey < 0 || nVirtKey > 255)
        return 0;
    const BYTE state = t_keyState[static_cast<size_t>(nVirtKey)];
    SHORT result = 0;
    // 0xFF80 is the down bit extended through the high byte, which makes the SHORT negative. A
    // state of 0x81 gives 0xFF81, that is -127: down and toggled.
    if (state & 0x80)
        result = static_cast<SHORT>(0xFF80);
    if (state & 0x01)
        result = static_cast<SHORT>(result | 0x0001);
    return result;
}

BOOL GetKeyboardState(BYTE* lpKeyState)
{
    if (!lpKeyState)
        return FALSE;
    std::memcpy(lpKeyState, t_keyState.data(), t_keyState.size());
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* lpKeyState)
{
    if (!lpKeyState)
        return FALSE;
    std::memcpy(t_keyState.data(), lpKeyState, t_keyState.size());
    return TRUE;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint)
        return FALSE;
    CursorPosition& cursor = Cursor();
    // The lock keeps x and y together, so a reader cannot see half of another thread's
    // SetCursorPos.
    std::lock_guard lock(cursor.mutex);
    *lpPoint = cursor.point;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    CursorPosition& cursor = Cursor();
    std::lock_guard lock(cursor.mutex);
    cursor.point = POINT{x, y};
    return TRUE;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void* lpTimerFunc)
{
    // Refuses a timer procedure, and a window that does not exist, by returning 0. A null window
    // is accepted.
    if (lpTimerFunc || (hWnd && GetWindowThreadProcessId(hWnd, nullptr) == 0))
        return 0;
    // Raises short periods to the minimum: 0 or 3 becomes 10 ms, while 25 stays 25.
    const Clock::duration period = std::chrono::milliseconds(std::max<UINT>(uElapse, 10));
    ThreadQueue& queue = *CurrentThread().queue;
    {
        std::lock_guard lock(queue.mutex);
        auto it = std::find_if(queue.timers.begin(), queue.timers.end(),
                               [&](const Timer& t) { return t.hwnd == hWnd && t.id == nIDEvent; });
        const Timer timer{hWnd, nIDEvent, period, Clock::now() + period};
        if (it == queue.timers.end())
            queue.timers.push_back(timer);
        else
            *it = timer;
    }
    queue.arrived.notify_all();
    return nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent)
{
    // Searches the calling thread's queue alone, so a timer set by another thread is left running
    // and the result is FALSE.
    ThreadQueue& queue = *CurrentThread().queue;
    std::lock_guard lock(queue.mutex);
    const auto removed =
        std::erase_if(queue.timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == nIDEvent; });
    return removed ? TRUE : FALSE;
}

void KillAllTimers(HWND hWnd)
{
    // Copies the queue pointers first, so the table lock is released before any queue lock is
    // taken. No code here holds both kinds at once, which rules out a deadlock between them; the
    // shared pointers keep queues of ending threads alive during the loop.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        QueueTable& table = Queues();
        std::lock_guard lock(table.mutex);
        for (const auto& entry : table.queues)
            queues.push_back(entry.second);
    }
    for (const auto& queue : queues) {
        std::lock_guard lock(queue->mutex);
        std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hWnd; });
    }
    if (t_capture == hWnd)
        t_capture = nullptr;
}

HWND SetCapture(HWND hWnd)
{
    HWND previous = t_capture;
    // Changed before the message goes out, so a WM_CAPTURECHANGED handler that calls GetCapture
    // already sees the new window. Setting the same window again sends nothing.
    t_capture = hWnd;
    if (previous && previous != hWnd)
        SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return previous;
}

BOOL ReleaseCapture()
{
    // Cleared before sending, for the same reason as in SetCapture. With no capture held, nothing
    // is sent and the result is still TRUE.
    HWND previous = t_capture;
    t_capture = nullptr;
    if (previous)
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

namespace {
thread_local HWND t_focus = nullptr;
}

HWND SetFocus(HWND hWnd)
{
    HWND previous = t_focus;
    if (hWnd && !CWnd::FromHandle(hWnd))
        return nullptr;
    // Giving the focus to the window that already has it sends no messages.
    if (previous == hWnd)
        return previous;
    // A window that went away without losing the focus no longer has it.
    if (previous && !CWnd::FromHandle(previous))
        previous = nullptr;
    // Stored before WM_KILLFOCUS is sent, so the handler sees the new focus and may itself move it
    // on. A null hWnd leaves the thread without focus.
    t_focus = hWnd;
    if (previous)
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The WM_KILLFOCUS handler may have called SetFocus. If the focus is no longer on hWnd, that
    // nested call has done its own notifying and WM_SETFOCUS must not be sent here.
    if (hWnd && t_focus == hWnd)
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus()
{
    // Nothing resets the focus when a window goes away, so a stale handle is detected and dropped
    // on the next query.
    if (t_focus && !CWnd::FromHandle(t_focus))
        t_focus = nullptr;
    return t_focus;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    default:
        return 0;
    }
}

UINT RegisterWindowMessage(LPCWSTR lpString)
{
    static std::mutex mutex;
    static std::map<std::wstring, UINT> numbers;
    if (!lpString || !*lpString)
        return 0;
    std::lock_guard lock(mutex);
    auto [it, inserted] = numbers.try_emplace(lpString, 0);
    // The size already counts the new entry, hence the minus one: the first name gets 0xC000, the
    // second 0xC001. Names are not erased, so numbers do not repeat through reuse.
    if (inserted)
        it->second = 0xC000u + static_cast<UINT>(numbers.size() - 1);
    return it->second;
}

HWND GetCapture() { return t_capture; }

HCURSOR LoadCursor(HINSTANCE hInstance, UINT nCursorId)
{
    CursorRecordTable& table = CursorRecords();
    std::lock_guard lock(table.mutex);
    auto& record = table.records[{hInstance, nCursorId}];
    if (!record)
        record = std::make_unique<std::pair<HINSTANCE, UINT>>(hInstance, nCursorId);
    return reinterpret_cast<HCURSOR>(record.get());
}

namespace {

// The map finds a picture by module and id but sorts by module pointer, so the separate order list
// is what records which module registered first. The mutex guards both.
struct IconTable {
    std::mutex mutex;
    // Registration order of the modules, for FindIconModule.
    std::vector<std::pair<HINSTANCE, UINT>> order;
    // The pictures, each kept at one address that serves as its handle.
    std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<IconResource>> icons;
};

IconTable& Icons()
{
    static IconTable table;
    return table;
}

} // namespace

void RegisterIconResource(HINSTANCE module, UINT nID, IconResource icon)
{
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    auto& slot = table.icons[{module, nID}];
    // Replaces the picture inside the existing object, so handles already given out stay valid and
    // show the new picture. The module also keeps its place in the registration order.
    if (slot) {
        *slot = std::move(icon);
        return;
    }
    slot = std::make_unique<IconResource>(std::move(icon));
    table.order.emplace_back(module, nID);
}

HICON LoadIcon(HINSTANCE hInstance, UINT nIconId)
{
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    // Uses find, because indexing the map would insert an empty entry for an icon that was never
    // registered.
    const auto it = table.icons.find({hInstance, nIconId});
    return it == table.icons.end() ? nullptr : reinterpret_cast<HICON>(it->second.get());
}

HINSTANCE FindIconModule(UINT nIconId, HINSTANCE first)
{
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    if (table.icons.count({first, nIconId}))
        return first;
    for (const auto& [module, id] : table.order)
        if (id == nIconId)
            return module;
    return nullptr;
}

bool GetIconPicture(HICON hIcon, IconResource& picture)
{
    if (!hIcon)
        return false;
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    // Compares the handle with each stored address and does not dereference it, so an unknown
    // handle yields false. The picture is copied under the lock, since a new registration may
    // overwrite it at any moment.
    for (const auto& [key, icon] : table.icons)
        if (reinterpret_cast<HICON>(icon.get()) == hIcon) {
            picture = *icon;
            return true;
        }
    return false;
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR previous = t_cursor;
    t_cursor = hCursor;
    return previous;
}

HCURSOR GetCursor() { return t_cursor; }

UINT GetCursorResourceId(HCURSOR hCursor)
{
    return hCursor ? reinterpret_cast<const std::pair<HINSTANCE, UINT>*>(hCursor)->second : 0;
}

HINSTANCE GetCursorModule(HCURSOR hCursor)
{
    return hCursor ? reinterpret_cast<const std::pair<HINSTANCE, UINT>*>(hCursor)->first : nullptr;
}

// The steps that both modes of ExecThreadAndWait take once per polling
// period on the thread that owns the progress dialog. Internal to the
// library.
#pragma once

#include <cstdint>

class CWnd;
struct HWND__;

namespace VyUI {

class ProgressStatusBase;
class ShowProgressDialog;

// Passes a pressed Stop button on as the record's stop request, moves the bar
// (one snake step, or the record's current against total steps), and shows
// the status text when its change counter differs from lastTextID (which
// then takes the counter that was compared).
void RefreshProgressDialog(ShowProgressDialog& dialog, ProgressStatusBase& status, uint64_t& lastTextID);

// Once the record is finished: shows its last state (bar and a changed text)
// and presents it to the back end before the dialog goes. The record is not
// written any more: a Stop pressed after the last period comes too late to
// reach the work.
void ShowFinalProgressState(ShowProgressDialog& dialog, const ProgressStatusBase& status, uint64_t& lastTextID);

// Removes at most one pending message of the calling thread for the window
// (null: any window) within [minMessage, maxMessage] (both 0: any) and
// dispatches it. A quit message is not the dialog's: it is posted again and
// left for the loop that owns the thread. true when a message was dispatched.
bool DispatchOnePendingMessage(HWND__* window, unsigned minMessage, unsigned maxMessage);

// Sleeps for the polling period (nothing for a period of 0 or less).
void SleepPeriod(int sleepMs);

} // namespace VyUI

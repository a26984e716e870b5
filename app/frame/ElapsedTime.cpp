/*
 * Measures the seconds since a start time and shows them in a message box.
 */
#include "app/frame/ElapsedTime.h"

#include <cstdio>

#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReportElapsedSeconds(double seconds)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%lf sec", seconds);
    AfxMessageBox(text, MB_OK, 0);
}

void ReportElapsedAndRedraw(Vy::VyvView* view, std::chrono::steady_clock::time_point start)
{
    // Taken first, so neither the invalidation nor the time the message box stays open is counted.
    const double seconds = SecondsSince(start);
    if (view)
        view->Invalidate(TRUE);
    ReportElapsedSeconds(seconds);
}

#pragma once
// The elapsed-time report of the timed commands: the seconds since the
// command's start on the steady clock, shown as "%lf sec" in a message box
// (OK, no icon). Commands with a report of their own ("volume %lf [%lf sec]",
// "%lf sec, %zu vertexes, %zu triangles", …) take the seconds from
// SecondsSince. User-interface thread only (the reports).

#include <chrono>

namespace Vy {
class VyvView;
} // namespace Vy

// Seconds since `start` on the steady clock.
double SecondsSince(std::chrono::steady_clock::time_point start);

// Shows "%lf sec" of `seconds`.
void ReportElapsedSeconds(double seconds);

// The end of the timed voxel commands: the view's window is invalidated
// (erase), then the seconds since `start` are shown.
void ReportElapsedAndRedraw(Vy::VyvView* view, std::chrono::steady_clock::time_point start);

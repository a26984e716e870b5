// The active child frame and the active view of the calling thread's main
// window.
//
// GetActiveVyChildFrame: the main window's active MDI child when the main
// window is an MDI frame and the child a VywMDIChildWnd (or derived);
// GetActiveVyView: that child's active view when it is a VyvView (or
// derived). Null when there is no main window, no active child or view, or an
// object of another class. Call them on the user-interface thread.
#pragma once

namespace Vy {

class VyvView;
class VywMDIChildWnd;

VywMDIChildWnd* GetActiveVyChildFrame();
VyvView* GetActiveVyView();

} // namespace Vy

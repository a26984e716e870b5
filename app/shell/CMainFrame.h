// CMainFrame: the program's main frame.
//
// Start-up creates it from resource 128 and never shows it: the healing job
// runs without a window, but the command base refuses to run a command when
// the main frame is missing. Its menus, bars and palettes are not built yet.
#pragma once

#include "core/framework/VywMDIFrameWnd.h"

class CMainFrame : public Vy::VywMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;
};

namespace Vy {
class VyvView;
class VywMDIChildWnd;
} // namespace Vy

// The calling thread's main window as the program's main frame (null when
// there is none or it is of another class).
CMainFrame* GetMainFrame();
// The main frame's active child frame when it is a VywMDIChildWnd (or
// derived); null without a main frame, an active child, or for a child of
// another class.
Vy::VywMDIChildWnd* GetActiveChildFrame();
// The active view of GetActiveChildFrame() when it is a VyvView (or derived),
// else null.
Vy::VyvView* GetActiveView3D();

class CDocument;

// The document of the active 3-D view (null without one).
CDocument* GetActiveDocument();

// Refreshes the main frame's palettes (bUpdate: from the active document's
// model). The frame holds no palettes yet, so there is nothing to refresh.
void InvalidatePalettes(bool bUpdate);

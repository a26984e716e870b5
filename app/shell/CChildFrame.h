// CChildFrame: the child frame of the document template; every view of the
// program sits in one.
//
// On activation it would point the main frame's assembly palette at its
// view's model with the settings' tessellation tolerances; the main frame
// holds no palettes yet (the assembly palette and its tree target come with
// the dialog library's palettes), so activation changes nothing more than
// the framework's. User-interface thread only.
#pragma once

#include "core/framework/VywMDIChildWnd.h"

class CChildFrame : public Vy::VywMDIChildWnd
{
    DECLARE_DYNCREATE(CChildFrame)

public:
    CChildFrame();
    ~CChildFrame() override;
};

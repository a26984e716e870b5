/*
 * Registers the child frame class for creation at run time.
 */
#include "app/shell/CChildFrame.h"

using Vy::VywMDIChildWnd;

IMPLEMENT_DYNCREATE(CChildFrame, VywMDIChildWnd)

CChildFrame::CChildFrame() = default;
CChildFrame::~CChildFrame() = default;

// Input-method contexts, in the shape of the Windows IMM functions.
//
// The terminal user interface has no input method editor, so a window has an
// input context only when one was associated with it (ImmAssociateContext);
// ImmGetContext gives null for any other window. A context keeps its open
// status (initially closed). Handles are process-wide and thread-safe; a
// destroyed context is no longer associated with any window. Nothing throws
// except std::bad_alloc.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/WinUser.h"

struct HIMC__;
using HIMC = HIMC__*;

HIMC ImmCreateContext();
BOOL ImmDestroyContext(HIMC context);
// Associates context (null: none) with the window; returns the previous one.
HIMC ImmAssociateContext(HWND window, HIMC context);
// The window's context, null when it has none. Give it back with
// ImmReleaseContext.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// FALSE for a context that does not exist.
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);

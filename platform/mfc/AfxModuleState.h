// The resource handle of MFC's module state: the module in which resource
// look-ups (dialogs, strings, bitmaps, cursors) are made.
//
// On Windows every MFC module has a module state and the current one is
// switched per thread; here the libraries need no entry code for their
// resources, so there is one module state for the process and its resource
// handle is one process-wide value (not one per thread), as the resource
// handle of a Windows module state is. It starts null (no module chosen).
// Reading and writing are atomic; no lock is held, so a guard that swaps the
// handle on one thread changes the look-ups of every thread while it lives.
// Nothing here throws.
#pragma once

// A module handle as Windows declares it: an opaque pointer type.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);

// The core library's module handle.
//
// On Windows the core library is an MFC extension library whose entry point
// stores its module handle and hooks the library into MFC's class and
// resource look-ups. Here the shared library needs no entry code for the
// look-ups: its run-time classes register themselves by name while the
// library initialises (IMPLEMENT_ macros) and its string tables are compiled
// in. What stays is the module handle: the address at which the loader mapped
// the library (its ELF header), the counterpart of a Windows module's base
// address; the library's file and folder can be found from it.
//
// The handle is fixed for the life of the process; any thread may ask.
#pragma once

// A module handle as Windows declares it: an opaque pointer type.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

namespace Vy {

// The module handle of the core library (never null).
HINSTANCE GetVyrenneCoreInstanceHandle();

} // namespace Vy

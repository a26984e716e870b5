// PNG image resources: PNG files compiled into a module (the program or a
// library) and found by the module's handle and a resource identifier, as
// the PNG resources of a Windows module are found.
//
// A module registers its resources once at start-up with the handle it is
// known by (for the core library Vy::GetVyrenneCoreInstanceHandle); the bytes
// are not copied and must stay (static data of the module). Registering the
// same module and identifier again with other bytes replaces the entry.
// Any thread; the table is guarded. Nothing throws except std::bad_alloc.
#pragma once

#include "platform/win32/WinTypes.h"

#include <span>

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

void AfxRegisterPngResource(HINSTANCE hModule, UINT nID, std::span<const BYTE> png);
// The bytes of the module's PNG resource nID; false (png untouched) when the
// module has none of that identifier.
bool AfxFindPngResource(HINSTANCE hModule, UINT nID, std::span<const BYTE>& png);

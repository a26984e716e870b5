// ON_UUID: a 128-bit identifier in the Windows GUID layout that openNURBS
// uses (Data1 32-bit, Data2 and Data3 16-bit, Data4 eight bytes).
//
// Archives write it field by field, each integer little-endian (see
// ON_BinaryArchive::WriteUuid). Text form: "XXXXXXXX-XXXX-XXXX-XXXX-
// XXXXXXXXXXXX" with hexadecimal digits in either case. Plain value; the
// functions here do not throw.
#pragma once

#include "platform/win32/Guid.h"
#include "platform/opennurbs/ON_Defines.h"

// As on Windows, openNURBS's identifier is the platform GUID itself.
using ON_UUID = GUID;

// The all-zero identifier ("no id").
extern const ON_UUID ON_nil_uuid;

bool operator==(const ON_UUID& a, const ON_UUID& b);
bool operator!=(const ON_UUID& a, const ON_UUID& b);

bool ON_UuidIsNil(const ON_UUID& uuid);
// Orders by Data1, Data2, Data3, then the Data4 bytes: -1, 0 or +1.
int ON_UuidCompare(const ON_UUID& a, const ON_UUID& b);

// Parses the text form (optionally in braces). False, and *uuid set to nil,
// for anything else.
bool ON_UuidFromString(const char* text, ON_UUID* uuid);

// Writes the 36-character text form in upper case and a terminating zero
// into s (room for 37 wide characters) and returns s.
const wchar_t* ON_UuidToString(const ON_UUID& uuid, wchar_t* s);

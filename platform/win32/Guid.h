#pragma once
// GUID: a 128-bit identifier in the Windows layout (Data1 32-bit, Data2 and
// Data3 16-bit, Data4 eight bytes). Records write it as its 16 bytes in this
// memory order, integers little-endian. openNURBS's ON_UUID is the same type.
//
// The RPC/OLE functions below are the ones the system calls:
//  - UuidCreate makes a random (version 4, RFC 4122 variant) identifier from
//    the operating system's random source. It returns RPC_S_OK, or
//    RPC_S_UUID_NO_ADDRESS (and a nil GUID) when no random bytes can be had,
//    which is the status that means "no unique identifier can be built".
//    RPC_S_UUID_LOCAL_ONLY is defined for callers that test for it; a random
//    identifier is never merely local, so it is not returned.
//  - UuidToStringW gives the 36-character lower-case text
//    "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
//  - StringFromGUID2 writes the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-
//    XXXXXXXXXXXX}" (upper case, 38 characters and a terminating zero).
// All are thread-safe and throw nothing.

#include <cstdint>
#include <string>

#include "platform/win32/WinTypes.h"

struct GUID
{
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    unsigned char Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
using UUID = GUID;

static_assert(sizeof(GUID) == 16, "GUID records are 16 bytes");

// RPC status codes, numbered as on Windows.
using RPC_STATUS = LONG;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;
constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1824;

// A new random identifier in *uuid. RPC_S_INVALID_ARG for a null pointer.
RPC_STATUS UuidCreate(UUID* uuid);

// The lower-case 36-character text of *uuid in *text. RPC_S_INVALID_ARG (and
// *text unchanged) when either pointer is null.
RPC_STATUS UuidToStringW(const UUID* uuid, std::wstring* text);

// Writes "{...}" and a terminating zero into buffer and returns the number of
// characters written including the zero (39); returns 0 and writes nothing
// when buffer is null or cchMax is below 39.
int StringFromGUID2(const GUID& guid, wchar_t* buffer, int cchMax);

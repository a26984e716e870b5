// The Windows registry functions the system calls, over per-user INI stores.
//
// Where the keys live:
//  - HKEY_CURRENT_USER\Software\Kelmora\<program>\<section> is section
//    <section> (it may hold further backslashes: one section per key path) of
//    the program's store $XDG_CONFIG_HOME/Kelmora/<program>/registry.ini
//    ($XDG_CONFIG_HOME must be absolute; otherwise $HOME/.config). Each
//    program has a store of its own. Keys that are not below a program's key
//    (Software\Kelmora\<program>), and that key itself, hold no values: they
//    cannot be created and are never found.
//  - HKEY_LOCAL_MACHINE\<path> is section <path> of the machine-wide store
//    /etc/Kelmora/registry.ini, which is read-only here (writes are refused
//    with ERROR_ACCESS_DENIED); without that file nothing is found.
// Key and value names compare without regard to ASCII letter case. The
// registry's 32-bit and 64-bit views (KEY_WOW64_32KEY, KEY_WOW64_64KEY) are
// the same store. A key exists when its section does or when a key below it
// does (RegCreateKeyExW makes the section; parent keys exist through it).
//
// Values keep their type and their exact bytes. The store writes them as
//   "name"=sz:"text"            REG_SZ: UTF-16 text and its one terminating zero
//   "name"=multi_sz:"a","b"     REG_MULTI_SZ: each text and its zero, then a
//                               zero; `multi_sz:` alone is a single zero
//   "name"=hex:c8000000         REG_BINARY
//   "name"=dword:000000c8       REG_DWORD of 4 bytes
//   "name"=hex(<type>):...      any other type, or bytes of those types that do
//                               not have that exact form (odd sizes, embedded or
//                               missing zeros, unpaired surrogates)
// Quoted names and texts are UTF-8 with the escapes \\ \" \n \r \t and \xHH
// (other control characters). Lines that do not parse are ignored (and
// dropped by the next write); a store file over kMaxStoreBytes, or one that
// is not a regular file (a FIFO, a folder), is refused as a whole without
// waiting: nothing is read from it and writes fail (ERROR_FILE_INVALID), so
// that it is never overwritten.
//
// Every change rewrites the store atomically: the whole new file goes to a
// temporary file in the same folder, is flushed to disk and renamed over the
// old one; a failed write leaves the old store as it was and no temporary file
// behind. Changes are serialised between processes by an advisory lock on
// "registry.ini.lock" beside the store. Reads always see a whole file.
//
// Access rights are checked as on Windows: a handle needs KEY_QUERY_VALUE to
// read values and KEY_SET_VALUE to change them. Handles are thread-safe to use
// from any thread; each is closed once with RegCloseKey. Nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;
using REGSAM = DWORD;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Status codes, numbered as on Windows.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_WRITE_FAULT = 29;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_FILE_INVALID = 1006;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyExW options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist,
// ERROR_INVALID_PARAMETER for a sub key with an empty component (a leading,
// trailing or doubled backslash) or a control character.
LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result);

// Opens the key, creating its section when missing (then written to the
// store at once). cls and security are ignored; disposition may be null.
LSTATUS RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options, REGSAM desired,
                        const void* security, HKEY* result, DWORD* disposition);

// A value's type and bytes. type and data may each be null. With data null
// and size given, *size becomes the value's byte count. With data given,
// size is required: a buffer smaller than the value gives ERROR_MORE_DATA,
// copies nothing and sets *size to the byte count. ERROR_FILE_NOT_FOUND for
// a missing value or a key deleted since it was opened. A null name is the
// key's default value.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Stores the value (replacing one of the same name, whatever its type).
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);

// Deletes the key's section with its values. A key that has keys below it
// stays (ERROR_ACCESS_DENIED). The views do not apply.
LSTATUS RegDeleteKeyW(HKEY root, LPCWSTR subKey);

// Releases a handle made by RegOpenKeyExW or RegCreateKeyExW; the
// predefined roots need no closing.
LSTATUS RegCloseKey(HKEY key);

// The largest store file that is read.
inline constexpr std::uintmax_t kMaxStoreBytes = 64u * 1024u * 1024u;

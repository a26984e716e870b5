// RegistryUtil: values that the program remembers between runs, one registry
// key per section under the running program's own key.
//
// Keys: HKEY_CURRENT_USER\<base><section>, where the base is fixed on first
// use: "Software\Kelmora\" + the running program's file stem + "\" unless
// InitializeIfFirst was given another one first (it must end with a
// backslash). The section is appended unchanged and may address a deeper key
// with further backslashes. The value name is the key argument.
//
// Layout of the values (shared by every deliverable; UTF-16 text):
//   text (CString, std::wstring, zero-terminated)   REG_SZ, the text and its zero
//   list / vector of texts                          REG_MULTI_SZ, each text and its
//                                                   zero, then one more zero; an
//                                                   empty list is a single zero
//   list of int                                     the same, each as "%d"
//   vector of double                                the same, each as "%f" (six
//                                                   decimals: finer digits are lost)
//   any other plain value T                         REG_BINARY, exactly sizeof(T)
//                                                   bytes as they lie in memory
// A CString or zero-terminated text is stored up to its first zero, a
// std::wstring whole; texts that are stored must not contain zeros (a text
// is read back up to its first zero).
//
// Loads: false when the value is missing or is not exactly of its kind: of
// another registry type, a text value of an odd byte count, a plain value of
// another size than sizeof(T). A failed load of a text, an int list, a
// double vector or a plain value leaves the output as it was (callers put
// their default there first); the text lists and vectors are emptied before
// anything is read, so they are empty after a failed load. Numbers are read
// as _wtoi and _wtof read them (leading blanks, a sign, the longest number;
// a text that is no number gives 0; ints beyond the int range are clamped).
//
// Saves and deletions report nothing: a store that cannot be written keeps
// its old values.
//
// LoadFromHKeyLocalMachine reads one REG_SZ value from the machine-wide
// registry (absolute sub key; the base does not apply). SetRedirector picks
// the registry view (32-bit or 64-bit) of every later access of the process;
// both views are the same store here, so it changes only the access masks.
//
// Threads: the base and the view switch are process-wide and guarded; the
// functions may be called from any thread. Nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win32/WinTypes.h"

#include <cstring>
#include <list>
#include <string>
#include <type_traits>
#include <vector>

struct HKEY__;
using HKEY = HKEY__*;

namespace Vy {

class RegistryUtil
{
public:
    enum Redirector : std::uint32_t
    {
        REDIRECT_NONE = 0,
        REDIRECT_64KEY = 1,
        REDIRECT_32KEY = 2
    };

    RegistryUtil() = delete;

    // Fixes the base on the first call (null: the program's default base);
    // later calls change nothing.
    static void InitializeIfFirst(const wchar_t* base = nullptr);

    static bool Load(const wchar_t* section, const wchar_t* key, CString& out);
    static bool Load(const wchar_t* section, const wchar_t* key, std::wstring& out);
    static bool Load(const wchar_t* section, const wchar_t* key, std::list<int>& out);
    static bool Load(const wchar_t* section, const wchar_t* key, std::list<std::wstring>& out);
    static bool Load(const wchar_t* section, const wchar_t* key, std::vector<double>& out);
    static bool Load(const wchar_t* section, const wchar_t* key, std::vector<std::wstring>& out);

    // A plain value: replaced only by a REG_BINARY value of exactly sizeof(T)
    // bytes, and then true.
    template <class T>
        requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>)
    static bool Load(const wchar_t* section, const wchar_t* key, T& out)
    {
        std::vector<BYTE> data;
        if (!Load(section, key, kRegBinary, data) || data.size() != sizeof(T))
            return false;
        std::memcpy(static_cast<void*>(&out), data.data(), sizeof(T));
        return true;
    }

    static void Save(const wchar_t* section, const wchar_t* key, const wchar_t* text);
    static void Save(const wchar_t* section, const wchar_t* key, const CString& text);
    static void Save(const wchar_t* section, const wchar_t* key, const std::wstring& text);
    static void Save(const wchar_t* section, const wchar_t* key, const std::list<int>& values);
    static void Save(const wchar_t* section, const wchar_t* key, const std::list<std::wstring>& texts);
    static void Save(const wchar_t* section, const wchar_t* key, const std::vector<double>& values);
    static void Save(const wchar_t* section, const wchar_t* key, const std::vector<std::wstring>& texts);

    template <class T>
        requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>)
    static void Save(const wchar_t* section, const wchar_t* key, const T& value)
    {
        Save(section, key, kRegBinary, reinterpret_cast<const BYTE*>(&value), static_cast<DWORD>(sizeof(T)));
    }

    // Deletes one value of the section.
    static void Clear(const wchar_t* section, const wchar_t* key);
    // Deletes the section's key with its values (a key with keys below it
    // stays).
    static void Clear(const wchar_t* section);

    static bool LoadFromHKeyLocalMachine(const wchar_t* subKey, const wchar_t* name, std::wstring& out);

    // Any value other than the three named ones acts as REDIRECT_NONE.
    static void SetRedirector(Redirector redirector);

private:
    static constexpr DWORD kRegBinary = 3;

    // The mask with the view flag of the current redirector added.
    static DWORD GetAccessMask(DWORD mask);

    // The bytes of a value of exactly type `type`; false otherwise.
    static bool Load(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, std::vector<BYTE>& data);
    static bool Load(const wchar_t* section, const wchar_t* key, DWORD type, std::vector<BYTE>& data);
    static void Save(const wchar_t* section, const wchar_t* key, DWORD type, const BYTE* data, DWORD size);
};

} // namespace Vy

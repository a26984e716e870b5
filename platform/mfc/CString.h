// CString: the wide text string of a Unicode MFC build, over std::wstring.
//
// wchar_t is 32-bit here, so one element is one Unicode code point. Narrow
// text (`const char*`, std::string) is UTF-8 on both sides of a conversion;
// invalid UTF-8 decodes to U+FFFD. Case operations (CompareNoCase, MakeLower,
// MakeUpper) fold ASCII letters only. Positions and lengths are `int`, as in
// MFC; Left/Right/Mid clamp out-of-range arguments, GetAt/SetAt/operator[]
// throw std::out_of_range for an index outside the string.
//
// Format/AppendFormat take Windows-style wide printf formats: `%s` and `%c`
// take wide arguments, `%S` and `%C` narrow (UTF-8) ones. Numbers are always
// formatted in the C locale, whatever the process locale is. A format that
// cannot be formatted (invalid conversion, unencodable argument) throws
// std::runtime_error, a null format std::invalid_argument; the string is then
// unchanged.
//
// A CString is a value; separate objects may be used from separate threads.
#pragma once

#include "platform/win32/WinTypes.h"

#include <string>
#include <string_view>

class CString
{
public:
    CString() = default;
    CString(const wchar_t* text);             // null reads as empty
    CString(const std::wstring& text);
    CString(std::wstring&& text) noexcept;
    CString(const char* utf8);                // null reads as empty
    explicit CString(wchar_t ch, int repeat = 1);

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const wchar_t* GetString() const { return m_str.c_str(); }
    operator LPCWSTR() const { return m_str.c_str(); }

    // Index may equal GetLength() (reads the terminating zero), as in MFC.
    wchar_t operator[](int index) const { return GetAt(index); }
    wchar_t GetAt(int index) const;
    void SetAt(int index, wchar_t ch);  // 0 <= index < GetLength()

    CString& operator+=(const CString& text);
    CString& operator+=(const wchar_t* text);
    CString& operator+=(wchar_t ch);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const wchar_t* b);
    friend CString operator+(const wchar_t* a, const CString& b);
    friend CString operator+(const CString& a, wchar_t b);
    friend CString operator+(wchar_t a, const CString& b);

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend bool operator<(const CString& a, const wchar_t* b) { return a.Compare(b) < 0; }
    friend bool operator<(const wchar_t* a, const CString& b) { return b.Compare(a) > 0; }

    // <0, 0, >0 by code point; a null pointer compares as empty text.
    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;

    CString& MakeLower();
    CString& MakeUpper();

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // Position of the first match at or after `start`, or -1.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;

    // Replaces every occurrence; returns how many were replaced.
    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);

    // Remove leading/trailing white space (space, tab, CR, LF, VT, FF).
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();

    void Format(const wchar_t* format, ...);
    void AppendFormat(const wchar_t* format, ...);

    std::string ToUtf8() const;
    static CString FromUtf8(std::string_view utf8);

    // File names are bytes on this system, not always valid UTF-8. These two
    // map them losslessly: valid UTF-8 decodes as FromUtf8 does, and each byte
    // that is not part of a valid sequence becomes the lone surrogate
    // U+DC00 + byte (U+DC80..U+DCFF), which ToNativePath turns back into that
    // byte. Any byte string survives FromNativePath then ToNativePath
    // unchanged; for text without such surrogates ToNativePath equals ToUtf8.
    static CString FromNativePath(std::string_view bytes);
    std::string ToNativePath() const;

private:
    std::wstring m_str;
};

// ON_wString: openNURBS's wide-character string, here a thin value wrapper
// over std::wstring (wchar_t is 32-bit on this system, so each element is one
// Unicode code point).
//
// Archives store it as UTF-16 (see ON_BinaryArchive::WriteString), as the
// Windows program does. A default-constructed string is empty; a null
// pointer makes an empty string. Plain value; no member throws except on
// allocation failure.
#pragma once

#include <string>

class ON_wString {
public:
    ON_wString() = default;
    ON_wString(const wchar_t* s) : m_s(s ? s : L"") {}
    ON_wString(std::wstring s) : m_s(std::move(s)) {}

    static const ON_wString EmptyString;

    // Number of wchar_t elements (embedded zeros included).
    int Length() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    bool IsNotEmpty() const { return !m_s.empty(); }
    // Both make the string empty.
    void Empty() { m_s.clear(); }
    void Destroy() { m_s.clear(); }

    // Zero-terminated; valid until the string changes.
    const wchar_t* Array() const { return m_s.c_str(); }
    operator const wchar_t*() const { return m_s.c_str(); }
    const std::wstring& String() const { return m_s; }
    // Element i; the terminating zero for i == Length(). i must be in [0, Length()].
    wchar_t operator[](int i) const { return m_s[static_cast<std::size_t>(i)]; }

    // Exact, element by element.
    bool operator==(const ON_wString& other) const { return m_s == other.m_s; }
    bool operator!=(const ON_wString& other) const { return m_s != other.m_s; }
    // A null pointer compares as the empty string.
    bool operator==(const wchar_t* other) const { return m_s == (other ? other : L""); }
    bool operator!=(const wchar_t* other) const { return !(*this == other); }

private:
    std::wstring m_s;
};

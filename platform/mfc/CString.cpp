/*
 * Implements a wide string on top of std::wstring, with printf-style formatting and conversion to
 * and from UTF-8. Formatting goes from Format, AppendFormat or AfxFormatV through AppendFormatted,
 * which rewrites the Windows conversions for glibc and prints under a fixed thread locale.
 * Decoding runs through DecodeUtf8 for text and file names alike, and encoding through AppendUtf8.
 * View turns null text pointers into empty text before they are compared, searched or appended.
 */
#include "platform/mfc/CString.h"
#include "platform/mfc/FormatV.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cwchar>
#include <locale.h>
#include <stdexcept>
#include <vector>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
// Bytes of a file name that are not UTF-8 travel as U+DC80..U+DCFF.
constexpr wchar_t kEscapeBase = 0xDC00;

// ASCII only, so the result does not depend on a locale.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }
wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - (L'a' - L'A')) : c; }
bool IsTrimSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

std::wstring_view View(const wchar_t* text) { return text ? std::wstring_view(text) : std::wstring_view(); }

int Sign(int v) { return (v > 0) - (v < 0); }

// Windows' wide printf reads %s and %c as wide and %S and %C as narrow;
// glibc reads %s and %c as narrow and needs %ls and %lc for wide. Rewrite the
// string and character conversions so callers can keep the Windows forms.
std::wstring TranslateFormat(std::wstring_view fmt)
{
    // Walks the format once, copying flags, width and precision as they are and holding the length
    // modifier back until the conversion letter is known. So %-10s becomes %-10ls, %hs becomes %s,
    // %S becomes %s, and %ld stays as it is.
    std::wstring out;
    out.reserve(fmt.size() + 8);
    size_t i = 0;
    auto oneOf = [&](std::wstring_view set) { return i < fmt.size() && set.find(fmt[i]) != std::wstring_view::npos; };
    auto digits = [&] {
        while (i < fmt.size() && fmt[i] >= L'0' && fmt[i] <= L'9')
            out += fmt[i++];
    };
    while (i < fmt.size())
    {
        const wchar_t c = fmt[i++];
        out += c;
        if (c != L'%')
            continue;
        // Both signs of %% are copied at once, or the second would be taken for the start of a
        // conversion: in 100%%s the s is plain text.
        if (i < fmt.size() && fmt[i] == L'%')
        {
            out += fmt[i++];
            continue;
        }
        while (oneOf(L"-+ #0'"))
            out += fmt[i++];
        if (oneOf(L"*"))
            out += fmt[i++];
        else
            digits();
        if (oneOf(L"."))
        {
            out += fmt[i++];
            if (oneOf(L"*"))
                out += fmt[i++];
            else
                digits();
        }
        std::wstring length;
        while (oneOf(L"hlLqjzt"))
            length += fmt[i++];
        // The format ends inside a conversion; what was read is passed on for vswprintf to judge.
        if (i >= fmt.size())
        {
            out += length;
            break;
        }
        const wchar_t conv = fmt[i++];
        if (conv == L's' || conv == L'c')
        {
            if (length.empty())
                out += L'l';           // wide by default
            else if (length != L"h")   // %hs / %hc: narrow, no modifier in glibc
                out += length;
            out += conv;
        }
        else if (conv == L'S' || conv == L'C')
        {
            // An explicit l keeps the argument wide even for S and C; an h is dropped, which
            // leaves the narrow form.
            if (length == L"l" || length == L"w")
                out += L'l';
            out += static_cast<wchar_t>(conv - L'S' + L's');
        }
        else
        {
            out += length;
            out += conv;
        }
    }
    return out;
}

// Numbers in the C conventions, narrow arguments decoded as UTF-8; the
// locale object lives for the whole process.
locale_t FormatLocale()
{
    // Made once, on first use; null if neither locale can be had, and ThreadLocaleScope then
    // leaves the thread's locale alone.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        if (!l)
            l = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return l;
    }();
    return loc;
}

// Switches the locale of the calling thread alone and puts the previous one back on leaving the
// scope, also when AppendFormatted throws. m_old is null when nothing was switched. Copying is
// barred, since a second destructor would restore again.
class ThreadLocaleScope
{
public:
    explicit ThreadLocaleScope(locale_t loc) : m_old(loc ? uselocale(loc) : locale_t(nullptr)) {}
    ~ThreadLocaleScope()
    {
        if (m_old)
            uselocale(m_old);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t m_old;
};

// Appends to out after a successful print, so a throw leaves it as it was. The buffer grows
// fourfold from 256 to 2^24 characters (256, 1024, 4096 and so on); a text that does not fit the
// last size, terminator included, is given up.
void AppendFormatted(std::wstring& out, const wchar_t* format, va_list args)
{
    if (!format)
        throw std::invalid_argument("CString::Format: null format string");
    // vswprintf reports "does not fit" and real errors alike with -1; grow
    // the buffer up to a generous limit and give up after that.
    constexpr size_t kMaxChars = size_t(1) << 24;
    const std::wstring fmt = TranslateFormat(format);
    const ThreadLocaleScope scope(FormatLocale());
    std::vector<wchar_t> buf(256);
    for (;;)
    {
        va_list copy;
        // vswprintf uses up its va_list, so each round works on a fresh copy and args stays at the
        // first argument.
        va_copy(copy, args);
        // Cleared so that a value left by earlier code is not read as EILSEQ or EINVAL below.
        errno = 0;
        const int n = std::vswprintf(buf.data(), buf.size(), fmt.c_str(), copy);
        va_end(copy);
        if (n >= 0)
        {
            out.append(buf.data(), static_cast<size_t>(n));
            return;
        }
        if (errno == EILSEQ || errno == EINVAL || buf.size() >= kMaxChars)
            throw std::runtime_error("CString::Format: the format or an argument cannot be formatted");
        buf.resize(buf.size() * 4);
    }
}

// Writes one code point as one to four bytes; surrogates and values above U+10FFFF go out as
// U+FFFD. For U+20AC the three-byte branch gives E2 82 AC: 0x20AC >> 12 is 2, the middle six bits
// are 0x02 and the last six 0x2C.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes UTF-8; an invalid sequence becomes one U+FFFD for its longest valid
// prefix, or with escapeBytes one escape surrogate per byte of that prefix.
std::wstring DecodeUtf8(std::string_view utf8, bool escapeBytes)
{
    std::wstring out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (size_t i = 0; i < n;)
    {
        const unsigned char lead = byte(i);
        if (lead < 0x80)
        {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (this excludes
        // overlong forms, surrogates and values above U+10FFFF).
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        // Leads 0x80 to 0xC1 and 0xF5 to 0xFF match no branch: len stays 0 and the byte counts as
        // invalid by itself.
        if (lead >= 0xC2 && lead <= 0xDF) { len = 2; cp = lead & 0x1F; }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            len = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            len = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        }
        // Counts the bytes accepted so far, at least the lead, so the outer loop moves on whatever
        // the input. E2 82 41 stops with used at 2: one U+FFFD, or U+DCE2 U+DC82 with escapeBytes,
        // and 41 is then read afresh as A.
        size_t used = 1;
        bool ok = len != 0;
        for (size_t k = 1; ok && k < len; ++k)
        {
            const size_t at = i + k;
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (at >= n || byte(at) < min || byte(at) > max)
            {
                ok = false;
                break;
            }
            cp = (cp << 6) | (byte(at) & 0x3F);
            used = k + 1;
        }
        if (ok)
            out += static_cast<wchar_t>(cp);
        else if (!escapeBytes)
            out += kReplacement;
        else
            for (size_t k = 0; k < used; ++k)
                out += static_cast<wchar_t>(kEscapeBase + byte(i + k));
        i += used;
    }
    return out;
}

} // namespace

CString::CString(const wchar_t* text) : m_str(View(text)) {}

CString::CString(const std::wstring& text) : m_str(text) {}

CString::CString(std::wstring&& text) noexcept : m_str(std::move(text)) {}

CString::CString(const char* utf8) : m_str(utf8 ? FromUtf8(utf8).m_str : std::wstring()) {}

// A negative repeat count gives an empty string; cast to size_t as it is, it would be huge.
CString::CString(wchar_t ch, int repeat) : m_str(static_cast<size_t>(std::max(repeat, 0)), ch) {}

wchar_t CString::GetAt(int index) const
{
    if (index < 0 || index > GetLength())
        throw std::out_of_range("CString::GetAt: index out of range");
    return m_str.c_str()[index];
}

void CString::SetAt(int index, wchar_t ch)
{
    if (index < 0 || index >= GetLength())
        throw std::out_of_range("CString::SetAt: index out of range");
    m_str[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const CString& text)
{
    m_str += text.m_str;
    return *this;
}

CString& CString::operator+=(const wchar_t* text)
{
    m_str += View(text);
    return *this;
}

CString& CString::operator+=(wchar_t ch)
{
    m_str += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }

CString operator+(const CString& a, const wchar_t* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const wchar_t* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, wchar_t b) { return CString(a.m_str + b); }

CString operator+(wchar_t a, const CString& b) { return CString(a + b.m_str); }

// Embedded zeros in this string count, while text ends at its first zero.
int CString::Compare(const wchar_t* text) const { return Sign(std::wstring_view(m_str).compare(View(text))); }

int CString::CompareNoCase(const wchar_t* text) const
{
    const std::wstring_view other = View(text);
    const size_t n = std::min(m_str.size(), other.size());
    for (size_t i = 0; i < n; ++i)
    {
        // Folding to lower case sets the order too: _ (0x5F) sorts before A here, since A is
        // compared as a (0x61).
        const wchar_t a = AsciiLower(m_str[i]);
        const wchar_t b = AsciiLower(other[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (m_str.size() == other.size())
        return 0;
    return m_str.size() < other.size() ? -1 : 1;
}

CString& CString::MakeLower()
{
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), AsciiLower);
    return *this;
}

CString& CString::MakeUpper()
{
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), AsciiUpper);
    return *this;
}

CString CString::Left(int count) const
{
    return CString(m_str.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength()))));
}

CString CString::Right(int count) const
{
    const int n = std::clamp(count, 0, GetLength());
    // Right(2) of abcde starts at 5 - 2 = 3 and gives de.
    return CString(m_str.substr(static_cast<size_t>(GetLength() - n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    const int start = std::clamp(first, 0, GetLength());
    // Limited to what follows start: Mid(3, 10) of abcde has start 3 and n 2.
    const int n = std::clamp(count, 0, GetLength() - start);
    return CString(m_str.substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

int CString::Find(wchar_t ch, int start) const
{
    if (start > GetLength())
        return -1;
    const size_t pos = m_str.find(ch, static_cast<size_t>(std::max(start, 0)));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const wchar_t* sub, int start) const
{
    if (start > GetLength())
        return -1;
    // An empty or null sub matches at the start position itself.
    const size_t pos = m_str.find(View(sub), static_cast<size_t>(std::max(start, 0)));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(wchar_t ch) const
{
    const size_t pos = m_str.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Replace(wchar_t oldCh, wchar_t newCh)
{
    int count = 0;
    for (wchar_t& c : m_str)
    {
        if (c == oldCh)
        {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    const std::wstring_view from = View(oldText);
    const std::wstring_view to = View(newText);
    // Empty text would match at every position without moving pos on.
    if (from.empty())
        return 0;
    std::wstring result;
    int count = 0;
    size_t pos = 0;
    // The search goes on behind each match, and the new text is not searched: replacing aa by a in
    // aaa gives aa, one match. m_str stays untouched until the end, so newText may point into it.
    for (size_t hit; (hit = m_str.find(from, pos)) != std::wstring::npos; pos = hit + from.size())
    {
        result.append(m_str, pos, hit - pos);
        result += to;
        ++count;
    }
    if (count > 0)
    {
        result.append(m_str, pos);
        m_str = std::move(result);
    }
    return count;
}

CString& CString::Trim()
{
    TrimRight();
    return TrimLeft();
}

CString& CString::TrimLeft()
{
    m_str.erase(m_str.begin(), std::find_if_not(m_str.begin(), m_str.end(), IsTrimSpace));
    return *this;
}

CString& CString::TrimRight()
{
    // base() of the reverse iterator is the place just after the last character kept; for an
    // all-blank string it is begin(), and everything is erased.
    m_str.erase(std::find_if_not(m_str.rbegin(), m_str.rend(), IsTrimSpace).base(), m_str.end());
    return *this;
}

void CString::Format(const wchar_t* format, ...)
{
    // Formatting into a separate string lets an argument point at this string's own text, as in
    // s.Format(L"%s!", s.GetString()).
    std::wstring out;
    va_list args;
    va_start(args, format);
    try
    {
        AppendFormatted(out, format, args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
    m_str = std::move(out);
}

// args remains the caller's to end with va_end, and it is not advanced, as AppendFormatted prints
// from copies.
std::wstring AfxFormatV(const wchar_t* format, va_list args)
{
    std::wstring out;
    AppendFormatted(out, format, args);
    return out;
}

void CString::AppendFormat(const wchar_t* format, ...)
{
    std::wstring out;
    va_list args;
    va_start(args, format);
    try
    {
        AppendFormatted(out, format, args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
    m_str += out;
}

std::string CString::ToUtf8() const
{
    std::string out;
    out.reserve(m_str.size());
    // The escape surrogates of FromNativePath come out as U+FFFD here; ToNativePath restores their
    // bytes.
    for (wchar_t c : m_str)
        AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

CString CString::FromUtf8(std::string_view utf8)
{
    return CString(DecodeUtf8(utf8, false));
}

CString CString::FromNativePath(std::string_view bytes)
{
    return CString(DecodeUtf8(bytes, true));
}

std::string CString::ToNativePath() const
{
    std::string out;
    out.reserve(m_str.size());
    for (wchar_t c : m_str)
    {
        // U+DCE9 becomes the single byte E9. Valid UTF-8 cannot decode to such a value, since
        // DecodeUtf8 refuses encoded surrogates, so the two cases do not mix.
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF)
            out += static_cast<char>(c - kEscapeBase);
        else
            AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

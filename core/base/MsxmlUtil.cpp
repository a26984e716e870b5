/*
 * Converts between XML attribute or child-element text and C++ values: numbers, number lists,
 * points, vectors, matrices and colours, and also creates and lays out child elements. Lists are
 * written as blank-separated text by WriteList and read back by ReadList; the geometry overloads
 * add a fixed count on top. Child texts go through ChildValue into lenient parsers that take the
 * leading number and ignore the rest. A null element or document raises XmlDomError through
 * Checked; the child getters catch that error and return a default or what they have, while the
 * attribute and creation functions let it reach the caller.
 */
#include "core/base/MsxmlUtil.h"

#include "core/base/XmlDomError.h"

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

namespace Vy {
namespace {

// ---------------------------------------------------------------- checks

const XmlElementPtr& Checked(const XmlElementPtr& element)
{
    // The argument comes back by reference so that a call can be chained directly, as in
    // Checked(element)->GetText(); the reference is good only as long as the caller's own pointer.
    if (!element)
        throw XmlDomError("no XML element given");
    return element;
}

const XmlDocumentPtr& Checked(const XmlDocumentPtr& document)
{
    if (!document)
        throw XmlDomError("no XML document given");
    return document;
}

// ---------------------------------------------------------------- lists

// Fifteen digits round the few doubles above this one up past the largest
// double, to a text that reads back as no number at all; they are written as
// this one, the largest fifteen-digit number that reads back.
constexpr double kLargestFifteenDigitDouble = 1.79769313486231e308;

std::wstring FormatDouble(double value)
{
    // Infinities must not be clamped, hence the isfinite test; they are written as "inf". copysign
    // keeps the sign, so the lowest double becomes -1.79769313486231e+308.
    if (std::isfinite(value) && std::fabs(value) > kLargestFifteenDigitDouble)
        value = std::copysign(kLargestFifteenDigitDouble, value);
    char buffer[64];
    // to_chars ignores the locale, so the decimal point is always '.'. Fifteen significant digits
    // give "0.1" for 0.1, but 1.0/3 becomes 0.333333333333333, so a value may change slightly on a
    // round trip. The buffer is far larger than the longest such text, so the error code needs no
    // test.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::wstring(buffer, result.ptr);
}

template <class T>
std::wstring FormatInteger(T value)
{
    // Thirty-two characters cover the longest case, the 20 digits of a 64-bit unsigned value.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::wstring(buffer, result.ptr);
}

// Joins the formatted values with single blanks and none at the ends, because ReadList treats each
// blank as a separator and rejects an empty piece. {1, 2, 3} becomes "1 2 3"; an empty vector
// writes an empty attribute, which ReadList reads as an empty list rather than as a missing one.
template <class T, class Format>
void WriteList(const XmlElementPtr& element, const std::wstring& name, const std::vector<T>& values, Format format)
{
    Checked(element);
    std::wstring text;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            text += L' ';
        text += format(values[i]);
    }
    element->SetAttribute(name, text);
}

void WriteDoubles(const XmlElementPtr& element, const std::wstring& name, const std::vector<double>& values)
{
    WriteList(element, name, values, FormatDouble);
}

// Empties values; false for a missing attribute; otherwise appends every
// blank-separated piece converted as a whole (boost::bad_lexical_cast for a
// piece that does not convert, the empty piece included).
template <class T>
bool ReadList(const XmlElementPtr& element, const std::wstring& name, std::vector<T>& values)
{
    // The list is emptied before the element is checked, so it is empty even when a null element
    // raises the error. If a later piece does not convert, the values before it stay in the list.
    values.clear();
    const std::optional<std::wstring> text = Checked(element)->GetAttribute(name);
    if (!text)
        return false;
    if (text->empty())
        return true;
    std::size_t start = 0;
    for (;;)
    {
        // "1  2" with two blanks, or "1 2 " with one at the end, yields an empty piece, and the
        // conversion throws.
        const std::size_t blank = text->find(L' ', start);
        const std::wstring piece = text->substr(start, blank == std::wstring::npos ? std::wstring::npos : blank - start);
        values.push_back(boost::lexical_cast<T>(piece));
        if (blank == std::wstring::npos)
            return true;
        start = blank + 1;
    }
}

// A list of exactly count doubles, or nothing (missing attribute, other count).
std::optional<std::vector<double>> ReadFixedList(const XmlElementPtr& element, const std::wstring& name,
                                                 std::size_t count)
{
    // Reading into a local vector lets callers leave their point, vector or matrix untouched when
    // the count is wrong. A piece that is not a number still throws; it is not reported as
    // nullopt.
    std::vector<double> values;
    if (!ReadList(element, name, values) || values.size() != count)
        return std::nullopt;
    return values;
}

// ---------------------------------------------------------------- colours

// A fraction of full intensity as a channel byte: clamped to 0..1, rounded to
// the nearest 1/255 (halves up); not-a-number reads as 0.
int FractionToByte(double fraction)
{
    // Written as a negated comparison so that not-a-number, for which every ordering test is
    // false, also ends here and never reaches the cast to int.
    if (!(fraction > 0.0))
        return 0;
    if (fraction >= 1.0)
        return 255;
    const double scaled = fraction * 255.0;
    int byte = static_cast<int>(scaled);
    // For 0.5 the scaled value is 127.5; the cast cuts it to 127 and the remainder of 0.5 lifts it
    // to 128.
    if (scaled - byte >= 0.5)
        ++byte;
    return byte;
}

int HexDigit(wchar_t ch)
{
    if (ch >= L'0' && ch <= L'9')
        return ch - L'0';
    if (ch >= L'a' && ch <= L'f')
        return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F')
        return ch - L'A' + 10;
    return -1;
}

bool IsSpace(wchar_t ch)
{
    return ch == L' ' || ch == L'\t' || ch == L'\n' || ch == L'\v' || ch == L'\f' || ch == L'\r';
}

// prefix must be given in lower case, since only the characters of text are folded, and only the
// letters A to Z.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i)
    {
        if (i >= text.size())
            return false;
        wchar_t ch = text[i];
        if (ch >= L'A' && ch <= L'Z')
            ch = static_cast<wchar_t>(ch - L'A' + L'a');
        if (ch != prefix[i])
            return false;
    }
    return true;
}

// "#rgb[a]" (one digit per channel, times 16) or "#rrggbb[aa]"; characters
// after the ninth are ignored. Channels the text does not reach stay 0
// (alpha 255). False for a character that is not a hexadecimal digit.
bool ReadHashColor(const std::wstring& text, ON_Color& color)
{
    int channels[4] = {0, 0, 0, 255};
    if (text.size() <= 5)
    {
        for (std::size_t i = 1; i < text.size(); ++i)
        {
            const int digit = HexDigit(text[i]);
            if (digit < 0)
                return false;
            // "#f80" gives 240, 128 and 0 with alpha 255. A fourth digit, at index 4, lands in the
            // alpha channel.
            channels[i - 1] = 16 * digit;
        }
    }
    else
    {
        // A channel is read only when both its digits are present, so the odd last digit in
        // "#12345" is neither used nor checked, and blue stays 0.
        for (std::size_t c = 0; c < 4 && 2 * c + 2 < text.size(); ++c)
        {
            const int high = HexDigit(text[2 * c + 1]);
            const int low = HexDigit(text[2 * c + 2]);
            if (high < 0 || low < 0)
                return false;
            channels[c] = 16 * high + low;
        }
    }
    // The colour is set only after every digit has been accepted, so a failed read leaves the
    // caller's value alone.
    color.SetRGBA(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// A reader with the semantics of the scanf conversions the colour texts are
// defined by: %d and %lf skip white space first; a literal must match.
class Scanner
{
public:
    explicit Scanner(const std::wstring& text, std::size_t position) : m_text(text), m_pos(position) {}

    // Unlike the number readers, this does not skip white space first, and a mismatch leaves the
    // position where it was.
    bool Literal(wchar_t ch)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == ch)
        {
            ++m_pos;
            return true;
        }
        return false;
    }

    // %%: white space, then '%'.
    bool Percent()
    {
        SkipSpace();
        return Literal(L'%');
    }

    // %d, saturated at the int range.
    bool Integer(int& value)
    {
        SkipSpace();
        std::size_t p = m_pos;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == L'+' || m_text[p] == L'-'))
            negative = (m_text[p++] == L'-');
        const std::size_t digitsStart = p;
        long long magnitude = 0;
        while (p < m_text.size() && m_text[p] >= L'0' && m_text[p] <= L'9')
        {
            // The cap lies far above the int range yet leaves room for another multiplication by
            // ten, so any run of digits is consumed without overflow. The clamp below then turns
            // 99999999999 into INT_MAX.
            magnitude = std::min<long long>(magnitude * 10 + (m_text[p] - L'0'), 1LL << 40);
            ++p;
        }
        if (p == digitsStart)
            return false;
        m_pos = p;
        const long long signedValue = negative ? -magnitude : magnitude;
        value = static_cast<int>(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
        return true;
    }

    // %lf: a decimal number, "inf", "infinity" or "nan". A number beyond
    // the double range (where scanf's behaviour is undefined) is refused.
    bool Real(double& value)
    {
        SkipSpace();
        std::size_t p = m_pos;
        bool negative = false;
        // The sign is taken by hand because from_chars accepts no leading '+'. It does accept '-',
        // so a second sign has to be refused below, or "+-5" would pass.
        if (p < m_text.size() && (m_text[p] == L'+' || m_text[p] == L'-'))
            negative = (m_text[p++] == L'-');
        std::string ascii;
        for (std::size_t i = p; i < m_text.size() && ascii.size() < 400 && m_text[i] <= 0x7F; ++i)
            ascii += static_cast<char>(m_text[i]);
        if (ascii.starts_with('-') || ascii.starts_with('+'))
            return false;   // only one sign
        double parsed = 0.0;
        const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
        if (result.ec != std::errc())
            return false;
        value = negative ? -parsed : parsed;
        // Each wide character was copied to exactly one char, so the distance from_chars advanced
        // is also the distance in m_text. For "50%,20%" the position stops at the '%'.
        m_pos = p + static_cast<std::size_t>(result.ptr - ascii.data());
        return true;
    }

private:
    void SkipSpace()
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
            ++m_pos;
    }

    // Held by reference: the text must outlive the scanner and must not change while it is being
    // scanned.
    const std::wstring& m_text;
    std::size_t m_pos;
};

// After the prefix: count integers separated by ',' (a closing text is not
// checked, as with scanf), else count percentages ("n%", separated by ',').
bool ReadFunctionalColor(const std::wstring& text, std::size_t prefixLength, int count, ON_Color& color)
{
    // The fourth entry is the alpha used when count is 3, because the loop then never writes it.
    int integers[4] = {0, 0, 0, 255};
    {
        Scanner scan(text, prefixLength);
        int read = 0;
        // For "50%,20%,0%" this reads 50, finds '%' where ',' is needed and stops at one value.
        // The percentage attempt then starts again from the prefix with a new scanner.
        while (read < count && (read == 0 || scan.Literal(L',')) && scan.Integer(integers[read]))
            ++read;
        if (read == count)
        {
            color.SetRGBA(integers[0], integers[1], integers[2], integers[3]);
            return true;
        }
    }
    double fractions[4] = {0.0, 0.0, 0.0, 1.0};
    Scanner scan(text, prefixLength);
    int read = 0;
    // The '%' is required only between values, as it is tested just before the comma that leads to
    // the next one. Mixed forms such as "255,50%,0" fail both attempts.
    while (read < count && (read == 0 || (scan.Percent() && scan.Literal(L','))) && scan.Real(fractions[read]))
        ++read;
    if (read != count)
        return false;
    color.SetRGBA(FractionToByte(fractions[0] / 100.0), FractionToByte(fractions[1] / 100.0),
                  FractionToByte(fractions[2] / 100.0),
                  count == 4 ? FractionToByte(fractions[3] / 100.0) : 255);
    return true;
}

bool ReadColor(std::wstring text, ON_Color& color)
{
    // A lone "#" fails the size test and, matching no other prefix, is refused below.
    if (text.starts_with(L'#') && text.size() >= 2)
        return ReadHashColor(text, color);
    // The prefix is tested before the blanks are removed: "rgb( 1, 2, 3 )" is accepted, "rgb
    // (1,2,3)" is not. text is a by-value copy, so erasing does not affect the caller.
    const bool rgba = StartsWithNoCase(text, L"rgba(");
    if (!rgba && !StartsWithNoCase(text, L"rgb("))
        return false;
    std::erase(text, L' ');
    // The prefix test ignores case, the scan does not: "RGB(" is no colour.
    if (rgba)
        return text.starts_with(L"rgba(") && ReadFunctionalColor(text, 5, 4, color);
    return text.starts_with(L"rgb(") && ReadFunctionalColor(text, 4, 3, color);
}

// ---------------------------------------------------------------- child texts

// atoi's rule: white space, optional sign, digits up to the first other
// character; 0 without digits; saturated at the int range.
int ParseLeadingInt(const std::wstring& text)
{
    int value = 0;
    Scanner scan(text, 0);
    return scan.Integer(value) ? value : 0;
}

// The longest leading decimal number after white space (0 without one):
// [sign] digits [. digits] or [sign] . digits, then an optional exponent.
template <class Real>
Real ParseLeadingReal(const std::wstring& text)
{
    std::size_t p = 0;
    while (p < text.size() && IsSpace(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == L'+' || text[p] == L'-'))
        negative = (text[p++] == L'-');
    auto isDigit = [&text](std::size_t i) { return i < text.size() && text[i] >= L'0' && text[i] <= L'9'; };
    std::string number;
    int integerDigits = 0;      // significant digits before the point
    int leadingFractionZeros = 0;
    bool significant = false;
    while (isDigit(p))
    {
        if (text[p] != L'0')
            significant = true;
        if (significant)
            ++integerDigits;
        number += static_cast<char>(text[p++]);
    }
    if (p < text.size() && text[p] == L'.' && (!number.empty() || isDigit(p + 1)))
    {
        number += '.';
        ++p;
        while (isDigit(p))
        {
            if (text[p] != L'0')
                significant = true;
            else if (!significant)
                ++leadingFractionZeros;
            number += static_cast<char>(text[p++]);
        }
    }
    if (number.empty() || number == ".")
        return Real(0);
    long long exponent = 0;
    if (p < text.size() && (text[p] == L'e' || text[p] == L'E'))
    {
        std::size_t q = p + 1;
        bool exponentNegative = false;
        if (q < text.size() && (text[q] == L'+' || text[q] == L'-'))
            exponentNegative = (text[q++] == L'-');
        // The exponent letter counts only when a digit follows, so "5em" reads as 5 and "2e+" as
        // 2.
        if (isDigit(q))
        {
            number += 'e';
            if (exponentNegative)
                number += '-';
            while (isDigit(q))
            {
                // The cap keeps the running exponent from overflowing on a long run of digits;
                // number still receives them all.
                exponent = std::min<long long>(exponent * 10 + (text[q] - L'0'), 1LL << 40);
                number += static_cast<char>(text[q++]);
            }
            if (exponentNegative)
                exponent = -exponent;
        }
    }
    Real value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large gives infinity, too small 0, as strtod does.
        const long long magnitude = integerDigits > 0 ? integerDigits - 1 + exponent
                                                      : exponent - leadingFractionZeros - 1;
        value = magnitude >= 0 ? std::numeric_limits<Real>::infinity() : Real(0);
    }
    else if (result.ec != std::errc())
        value = 0;
    // The sign was kept out of number, so it is applied last and covers infinity too: "-1e400"
    // gives minus infinity.
    return negative ? -value : value;
}

// A missing child, a DOM error and an empty text all give the default, as all three arrive here as
// an empty string. Text that is present but holds no number goes to convert and gives 0, not the
// default.
template <class T, class Convert>
T ChildValue(const XmlElementPtr& element, const std::wstring& tag, T defaultValue, Convert convert)
{
    const std::wstring text = MsxmlUtil::GetChildTextByWstring(element, tag, std::wstring());
    return text.empty() ? defaultValue : convert(text);
}

} // namespace

// ---------------------------------------------------------------- attributes

bool MsxmlUtil::GetAttribute(const XmlElementPtr& element, const std::wstring& name, std::vector<int>& values)
{
    return ReadList(element, name, values);
}

bool MsxmlUtil::GetAttribute(const XmlElementPtr& element, const std::wstring& name, std::vector<double>& values)
{
    return ReadList(element, name, values);
}

bool MsxmlUtil::GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_3dPoint& point)
{
    const auto values = ReadFixedList(element, name, 3);
    if (!values)
        return false;
    point = ON_3dPoint((*values)[0], (*values)[1], (*values)[2]);
    return true;
}

bool MsxmlUtil::GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_3dVector& vector)
{
    const auto values = ReadFixedList(element, name, 3);
    if (!values)
        return false;
    vector = ON_3dVector((*values)[0], (*values)[1], (*values)[2]);
    return true;
}

bool MsxmlUtil::GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_Color& color)
{
    return GetAttributeImpl(element, name, color);
}

bool MsxmlUtil::GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_Xform& xform)
{
    const auto values = ReadFixedList(element, name, 16);
    if (!values)
        return false;
    // The values are stored row by row, so row 1, column 2 is item 6. The matrix overload of
    // SetAttribute must keep the same order.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            xform.m_xform[row][column] = (*values)[static_cast<std::size_t>(4 * row + column)];
    return true;
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name, double value)
{
    Checked(element)->SetAttribute(name, FormatDouble(value));
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name, const std::vector<int>& values)
{
    WriteList(element, name, values, FormatInteger<int>);
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name,
                             const std::vector<double>& values)
{
    WriteDoubles(element, name, values);
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name,
                             const std::vector<std::uint64_t>& values)
{
    WriteList(element, name, values, FormatInteger<std::uint64_t>);
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_3dPoint& point)
{
    WriteDoubles(element, name, {point.x, point.y, point.z});
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_3dVector& vector)
{
    WriteDoubles(element, name, {vector.x, vector.y, vector.z});
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_Color& color)
{
    SetAttributeImpl(element, name, color);
}

void MsxmlUtil::SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_Xform& xform)
{
    std::vector<double> values;
    values.reserve(16);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            values.push_back(xform.m_xform[row][column]);
    WriteDoubles(element, name, values);
}

void MsxmlUtil::SetAttributes(const XmlElementPtr& element, const std::wstring& name,
                              const std::vector<double>& values)
{
    WriteDoubles(element, name, values);
}

bool MsxmlUtil::GetAttributeImpl(const XmlElementPtr& element, const std::wstring& name, ON_Color& color)
{
    const std::optional<std::wstring> text = Checked(element)->GetAttribute(name);
    // An empty attribute counts as missing. In every false case color keeps its earlier value, so
    // callers can preset a default.
    if (!text || text->empty())
        return false;
    return ReadColor(*text, color);
}

void MsxmlUtil::SetAttributeImpl(const XmlElementPtr& element, const std::wstring& name, const ON_Color& color)
{
    wchar_t text[16];
    // Opaque colours get the short form, and ReadHashColor fills the absent alpha with 255. 255,
    // 128, 0 becomes "#ff8000"; with alpha 128 it becomes "#ff800080". Both forms are longer than
    // five characters, so they are read back with two digits per channel.
    if (color.Alpha() == 255)
        std::swprintf(text, 16, L"#%02x%02x%02x", color.Red(), color.Green(), color.Blue());
    else
        std::swprintf(text, 16, L"#%02x%02x%02x%02x", color.Red(), color.Green(), color.Blue(), color.Alpha());
    Checked(element)->SetAttribute(name, text);
}

// ---------------------------------------------------------------- children

void MsxmlUtil::GetChildElements(const XmlElementPtr& element, std::vector<XmlElementPtr>& children)
{
    try
    {
        // Adds to children without emptying it, one entry per child node. A node that is not an
        // element, such as an indent text, becomes a null pointer, so callers must test each
        // entry.
        for (const XmlNodePtr& child : Checked(element)->GetChildNodes())
            children.push_back(std::dynamic_pointer_cast<XmlElement>(child));
    }
    catch (const XmlDomError&)
    {
    }
}

void MsxmlUtil::GetChildElementsByTag(const XmlElementPtr& element, const std::wstring& tag,
                                      std::vector<XmlElementPtr>& children)
{
    try
    {
        for (XmlElementPtr& found : Checked(element)->GetElementsByTagName(tag))
            children.push_back(std::move(found));
    }
    catch (const XmlDomError&)
    {
    }
}

XmlElementPtr MsxmlUtil::GetFirstChildElementByTag(const XmlElementPtr& element, const std::wstring& tag)
{
    try
    {
        std::vector<XmlElementPtr> found = Checked(element)->GetElementsByTagName(tag);
        return found.empty() ? nullptr : found.front();
    }
    catch (const XmlDomError&)
    {
        return nullptr;
    }
}

std::wstring MsxmlUtil::GetChildTextByWstring(const XmlElementPtr& element, const std::wstring& tag,
                                              const std::wstring& defaultValue)
{
    try
    {
        const XmlElementPtr first = GetFirstChildElementByTag(element, tag);
        // An element that exists but is empty returns its empty text, not the default. The lookup
        // absorbs its own DOM errors, so the handler here serves GetText.
        return first ? first->GetText() : defaultValue;
    }
    catch (const XmlDomError&)
    {
        return defaultValue;
    }
}

std::vector<std::wstring> MsxmlUtil::GetChildTextByWstringVector(const XmlElementPtr& element,
                                                                 const std::wstring& tag, const std::wstring&)
{
    std::vector<std::wstring> texts;
    try
    {
        for (const XmlElementPtr& found : Checked(element)->GetElementsByTagName(tag))
            texts.push_back(found->GetText());
    }
    catch (const XmlDomError&)
    {
        // A failure part-way drops the texts already gathered, so the caller gets a full list or
        // an empty one.
        texts.clear();
    }
    return texts;
}

bool MsxmlUtil::GetChildTextByBool(const XmlElementPtr& element, const std::wstring& tag, bool defaultValue)
{
    // Only the leading integer counts: "1" and "-2" are true, while "0" and the word "true", which
    // has no digits, are false.
    return ChildValue(element, tag, defaultValue, [](const std::wstring& text) { return ParseLeadingInt(text) != 0; });
}

int MsxmlUtil::GetChildTextByInt(const XmlElementPtr& element, const std::wstring& tag, int defaultValue)
{
    return ChildValue(element, tag, defaultValue, ParseLeadingInt);
}

double MsxmlUtil::GetChildTextByDouble(const XmlElementPtr& element, const std::wstring& tag, double defaultValue)
{
    return ChildValue(element, tag, defaultValue, ParseLeadingReal<double>);
}

float MsxmlUtil::GetChildTextByFloat(const XmlElementPtr& element, const std::wstring& tag, float defaultValue)
{
    // Parsed directly as float rather than narrowed from double, so the text is rounded once and
    // the float range applies: "1e39" gives infinity.
    return ChildValue(element, tag, defaultValue, ParseLeadingReal<float>);
}

// ---------------------------------------------------------------- creation and layout

XmlElementPtr MsxmlUtil::CreateEmptyElement(const XmlDocumentPtr& document, const XmlElementPtr& parent,
                                            const std::wstring& tag)
{
    XmlElementPtr element = Checked(document)->CreateElement(tag);
    Checked(parent)->AppendChild(element);
    return element;
}

XmlElementPtr MsxmlUtil::CreateEmptyElement(const XmlDocumentPtr& document, const XmlElementPtr& parent,
                                            const std::wstring& tag, int level)
{
    XmlElementPtr element = Checked(document)->CreateElement(tag);
    // The parent is checked before anything is appended. The children then follow in document
    // order: the tabs, the new element, the line feed. A level of 0 or less leaves out the tabs
    // but not the line feed.
    Checked(parent);
    if (level > 0)
        AddIndent(document, parent, level);
    parent->AppendChild(element);
    AddCarriageReturn(document, parent);
    return element;
}

namespace {

XmlElementPtr AppendLaidOut(const XmlDocumentPtr& document, const XmlElementPtr& parent, const std::wstring& tag,
                            int level, bool lineBreak)
{
    // Uses document and parent unchecked, so callers must have passed both through Checked. The
    // element is created first, so if that throws, no stray indent is left in the parent.
    XmlElementPtr element = document->CreateElement(tag);
    if (level > 0)
        MsxmlUtil::AddIndent(document, parent, level);
    parent->AppendChild(element);
    if (lineBreak)
        MsxmlUtil::AddCarriageReturn(document, parent);
    return element;
}

} // namespace

void MsxmlUtil::SetChildElement(const XmlDocumentPtr& document, const XmlElementPtr& parent, const std::wstring& tag,
                                const std::wstring& text, int level, bool lineBreak)
{
    Checked(document);
    std::vector<XmlElementPtr> existing = Checked(parent)->GetElementsByTagName(tag);
    // level and lineBreak matter only when the element is new; an existing one keeps its place and
    // layout and just gets new text. Further elements with the same tag are not changed.
    const XmlElementPtr element =
        existing.empty() ? AppendLaidOut(document, parent, tag, level, lineBreak) : existing.front();
    element->SetText(text);
}

void MsxmlUtil::SetChildElements(const XmlDocumentPtr& document, const XmlElementPtr& parent,
                                 const std::wstring& tag, const std::vector<std::wstring>& texts, int level,
                                 bool lineBreak)
{
    Checked(document);
    std::vector<XmlElementPtr> existing = Checked(parent)->GetElementsByTagName(tag);
    // Surplus elements go from the back, so those that stay keep their order. With three elements
    // and two texts the third is removed; with one element and three texts the first is rewritten
    // and two are appended. An empty texts removes every match.
    while (existing.size() > texts.size())
    {
        parent->RemoveChild(existing.back());
        existing.pop_back();
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const XmlElementPtr element =
            i < existing.size() ? existing[i] : AppendLaidOut(document, parent, tag, level, lineBreak);
        element->SetText(texts[i]);
    }
}

void MsxmlUtil::AddIndent(const XmlDocumentPtr& document, const XmlElementPtr& element, int level)
{
    // A negative level must become 0 here, since converted to the string's unsigned length it
    // would ask for an enormous text. Level 0 still appends a text node, an empty one.
    const XmlNodePtr indent = Checked(document)->CreateTextNode(std::wstring(level > 0 ? level : 0, L'\t'));
    Checked(element)->AppendChild(indent);
}

void MsxmlUtil::AddCarriageReturn(const XmlDocumentPtr& document, const XmlElementPtr& element)
{
    const XmlNodePtr lineFeed = Checked(document)->CreateTextNode(L"\n");
    Checked(element)->AppendChild(lineFeed);
}

void MsxmlUtil::AddXMLDeclaration(const XmlDocumentPtr& document)
{
    const XmlNodePtr documentNode = Checked(document)->AsNode();
    // Whatever processing instruction stands first is taken as the old declaration, without a look
    // at its target. Removing it means repeated calls do not pile up declarations.
    if (const XmlNodePtr first = documentNode->GetFirstChild();
        first && first->GetNodeType() == XmlNodeType::ProcessingInstruction)
        documentNode->RemoveChild(first);
    const XmlNodePtr declaration = document->CreateProcessingInstruction(L"xml", L"version='1.0' encoding='UTF-8'");
    // The first child is asked for again, because the node found above may just have been removed
    // and could no longer serve as the insertion point.
    documentNode->InsertBefore(declaration, documentNode->GetFirstChild());
}

} // namespace Vy

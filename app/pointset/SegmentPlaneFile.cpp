#include "app/pointset/SegmentPlaneFile.h"

#include "core/formats/InputFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

namespace Vy {

namespace {

// The element name as a segment number: an unsigned 64-bit decimal value,
// optionally signed ("-" negates modulo 2^64), nothing else; its low 16 bits.
std::optional<uint16_t> SegmentNumber(std::string_view name)
{
    size_t start = 0;
    bool negate = false;
    if (!name.empty() && (name[0] == '+' || name[0] == '-'))
    {
        negate = name[0] == '-';
        start = 1;
    }
    uint64_t value = 0;
    const char* first = name.data() + start;
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    if (negate)
        value = uint64_t(0) - value;
    return static_cast<uint16_t>(value & 0xFFFFu);
}

// A coefficient: a decimal number with white space around it allowed.
std::optional<double> Coefficient(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    // A leading plus, as stream input takes it.
    if (first < last && text[first] == '+' && first + 1 < last && text[first + 1] != '-')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + first, text.data() + last, value);
    if (first == last || error != std::errc() || end != text.data() + last)
        return std::nullopt;
    return value;
}

// Text that is not well-formed, or that the reader refuses as a whole.
class NotReadable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameChar(char c)
{
    return c != '\0' && !IsWhiteSpace(c) && c != '/' && c != '>' && c != '?';
}

bool IsAttributeNameChar(char c)
{
    return IsNameChar(c) && c != '<' && c != '=' && c != '!';
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out.push_back(static_cast<char>(code));
    else if (code < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// One pass over the text of a plane file (see the header): the planes of
// the first top-level "planes" element are collected until the first one
// that stops the reading, while the whole text is checked for being
// well-formed. Nothing recurses: the open elements are a list of names no
// longer than kMaxSegmentPlaneDepth.
class PlaneFileScanner
{
public:
    explicit PlaneFileScanner(std::string_view text) : m_text(text) {}

    // Throws NotReadable for text that cannot be read at all.
    void Scan();

    std::vector<SegmentPlane> planes;   // read before the stop
    std::string stop;                   // why the reading of planes stopped; empty when it did not

private:
    // The character at the read position (ahead of it); NUL at the end, and
    // a NUL in the text ends it, as for the reader these files were written for.
    char Peek(size_t ahead = 0) const
    {
        const size_t at = m_at + ahead;
        return at < m_text.size() ? m_text[at] : '\0';
    }
    bool Next(std::string_view text) const { return m_text.compare(m_at, text.size(), text) == 0; }
    [[noreturn]] void Fail(const std::string& what) const;
    void SkipWhiteSpace();
    void SkipPast(std::string_view end);
    std::string_view TakeName(bool attribute);
    std::string TakeAttributeValue();
    void ReadElement(size_t depth);
    void ReadEndTag();
    void StopReading(std::string why);
    void TakePlane(std::string_view name, const std::array<std::optional<std::string>, 4>& equation);

    std::string_view m_text;
    size_t m_at = 0;
    std::vector<std::string_view> m_open;   // the open elements, outermost first
    bool m_inPlanes = false;                // the first top-level "planes" is open
    bool m_planesSeen = false;
};

void PlaneFileScanner::Fail(const std::string& what) const
{
    const size_t end = std::min(m_at, m_text.size());
    size_t line = 1;
    for (size_t i = 0; i < end; ++i)
        line += m_text[i] == '\n';
    throw NotReadable("not well-formed XML at line " + std::to_string(line) + ": " + what);
}

void PlaneFileScanner::SkipWhiteSpace()
{
    while (IsWhiteSpace(Peek()))
        ++m_at;
}

void PlaneFileScanner::SkipPast(std::string_view end)
{
    while (!Next(end))
    {
        if (Peek() == '\0')
            Fail("unexpected end of data");
        ++m_at;
    }
    m_at += end.size();
}

std::string_view PlaneFileScanner::TakeName(bool attribute)
{
    const size_t start = m_at;
    while (attribute ? IsAttributeNameChar(Peek()) : IsNameChar(Peek()))
        ++m_at;
    return m_text.substr(start, m_at - start);
}

// A quoted value with its entity and character references read.
std::string PlaneFileScanner::TakeAttributeValue()
{
    const char quote = Peek();
    if (quote != '"' && quote != '\'')
        Fail("expected ' or \"");
    ++m_at;
    std::string value;
    for (char c = Peek(); c != quote; c = Peek())
    {
        if (c == '\0')
            Fail("expected ' or \"");
        if (c != '&')
        {
            value.push_back(c);
            ++m_at;
            continue;
        }
        static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {
            {{"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}}};
        const auto entity = std::find_if(kEntities.begin(), kEntities.end(),
                                         [&](const auto& e) { return Next(e.first); });
        if (entity != kEntities.end())
        {
            value.push_back(entity->second);
            m_at += entity->first.size();
        }
        else if (Peek(1) == '#')
        {
            const bool hex = Peek(2) == 'x';
            m_at += hex ? 3 : 2;
            uint32_t code = 0;
            for (char d = Peek(); std::isxdigit(static_cast<unsigned char>(d)) && (hex || std::isdigit(static_cast<unsigned char>(d))); d = Peek())
            {
                code = code * (hex ? 16 : 10) + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
                if (code > 0x10FFFF)
                    Fail("invalid numeric character entity");
                ++m_at;
            }
            if (Peek() != ';')
                Fail("expected ;");
            ++m_at;
            AppendUtf8(value, code);
        }
        else
        {
            value.push_back('&');   // no reference: kept as it is
            ++m_at;
        }
    }
    ++m_at;
    return value;
}

void PlaneFileScanner::StopReading(std::string why)
{
    if (stop.empty())
        stop = std::move(why);
}

void PlaneFileScanner::TakePlane(std::string_view name, const std::array<std::optional<std::string>, 4>& equation)
{
    if (!stop.empty())
        return;
    if (planes.size() == kMaxSegmentPlanes)
        return StopReading("more than " + std::to_string(kMaxSegmentPlanes) +
                           " planes, one for each segment number a file can name");
    const std::optional<uint16_t> segment = SegmentNumber(name);
    if (!segment)
        return StopReading("plane element name is no number");
    double coefficients[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i)
    {
        const char attribute[2] = {static_cast<char>('a' + i), 0};
        if (!equation[i])
            return StopReading(std::string("plane coefficient \"") + attribute + "\" is missing");
        const std::optional<double> value = Coefficient(*equation[i]);
        if (!value)
            return StopReading(std::string("plane coefficient \"") + attribute + "\" is no number");
        coefficients[i] = *value;
    }
    ON_Plane plane;
    // A plane without a normal places nothing: it is left out.
    if (!plane.CreateFromEquation(coefficients))
        return;
    SegmentPlane record;
    record.segment = *segment;
    record.plane = VyuLimitPlane(plane);
    planes.push_back(std::move(record));
}

// An element from its name on (the '<' is read), at `depth` (1 for a
// top-level element).
void PlaneFileScanner::ReadElement(size_t depth)
{
    if (depth > static_cast<size_t>(kMaxSegmentPlaneDepth))
        throw NotReadable("elements nested deeper than " + std::to_string(kMaxSegmentPlaneDepth));
    const std::string_view name = TakeName(false);
    if (name.empty())
        Fail("expected element name");
    SkipWhiteSpace();
    const bool isPlane = m_inPlanes && depth == 2;
    const bool isPlanes = depth == 1 && !m_planesSeen && name == "planes";
    std::array<std::optional<std::string>, 4> equation;   // the first a, b, c and d
    bool anyAttribute = false;
    while (IsAttributeNameChar(Peek()))
    {
        const std::string_view attribute = TakeName(true);
        SkipWhiteSpace();
        if (Peek() != '=')
            Fail("expected =");
        ++m_at;
        SkipWhiteSpace();
        std::string value = TakeAttributeValue();
        SkipWhiteSpace();
        anyAttribute = true;
        if (isPlane && attribute.size() == 1 && attribute[0] >= 'a' && attribute[0] <= 'd')
        {
            std::optional<std::string>& slot = equation[static_cast<size_t>(attribute[0] - 'a')];
            if (!slot)
                slot = std::move(value);
        }
    }
    bool empty = false;
    if (Peek() == '/')
    {
        ++m_at;
        empty = true;
    }
    if (Peek() != '>')
        Fail("expected >");
    ++m_at;

    if (isPlanes)
    {
        m_planesSeen = true;
        m_inPlanes = !empty;
        // The attributes of "planes" come before its first plane and are no plane.
        if (anyAttribute)
            StopReading("plane element name is no number");
    }
    if (isPlane)
        TakePlane(name, equation);
    if (!empty)
        m_open.push_back(name);
}

void PlaneFileScanner::ReadEndTag()
{
    const std::string_view name = TakeName(false);
    if (name != m_open.back())
        Fail("end tag </" + std::string(name) + "> of element <" + std::string(m_open.back()) + ">");
    SkipWhiteSpace();
    if (Peek() != '>')
        Fail("expected >");
    ++m_at;
    m_open.pop_back();
    if (m_open.empty())
        m_inPlanes = false;
}

void PlaneFileScanner::Scan()
{
    if (Next("\xEF\xBB\xBF"))
        m_at += 3;   // a UTF-8 byte-order mark
    for (;;)
    {
        if (m_open.empty())
        {
            SkipWhiteSpace();
            if (Peek() == '\0')
                break;
            if (Peek() != '<')
                Fail("expected <");
        }
        else
        {
            // Text inside an element is not read.
            while (Peek() != '<' && Peek() != '\0')
                ++m_at;
            if (Peek() == '\0')
                Fail("unexpected end of data");
        }
        ++m_at;   // '<'
        if (Peek() == '/' && !m_open.empty())
        {
            ++m_at;
            ReadEndTag();
        }
        else if (Peek() == '?')
            SkipPast("?>");
        else if (Next("!--"))
            SkipPast("-->");
        else if (Next("![CDATA["))
            SkipPast("]]>");
        else if (Next("!DOCTYPE") && IsWhiteSpace(Peek(8)))
            throw NotReadable("it has a document type declaration, which plane files do not use");
        else if (Peek() == '!')
            SkipPast(">");
        else
            ReadElement(m_open.size() + 1);
    }
    if (!m_planesSeen)
        StopReading("no top-level planes element");
}

} // namespace

bool ReadSegmentPlaneText(std::string_view text, std::vector<SegmentPlane>& planes, std::string* why)
{
    try
    {
        PlaneFileScanner scanner(text);
        scanner.Scan();
        planes.insert(planes.end(), std::make_move_iterator(scanner.planes.begin()),
                      std::make_move_iterator(scanner.planes.end()));
        if (!scanner.stop.empty())
            return FailWith(why, scanner.stop);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return FailWith(why, "not enough memory to read it");
    }
    catch (const std::exception& e)
    {
        return FailWith(why, e.what());
    }
}

bool ReadSegmentPlaneFile(const std::wstring& path, std::vector<SegmentPlane>& planes, std::string* why)
{
    std::vector<char> bytes;
    if (!LoadInputFile(path.c_str(), bytes, 0, why, kMaxSegmentPlaneFileBytes))
        return false;
    return ReadSegmentPlaneText(std::string_view(bytes.data(), bytes.size()), planes, why);
}

} // namespace Vy

#include "core/formats/PlyFormat.h"

#include "core/formats/InputFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace Vy {

namespace {

struct TypeName
{
    std::string_view name;
    PlyType type;
};

constexpr std::array<TypeName, 16> kTypeNames{{
    {"char", PlyType::Char},     {"uchar", PlyType::UChar},     {"short", PlyType::Short},
    {"ushort", PlyType::UShort}, {"int", PlyType::Int},         {"uint", PlyType::UInt},
    {"float", PlyType::Float},   {"double", PlyType::Double},   {"int8", PlyType::Char},
    {"uint8", PlyType::UChar},   {"int16", PlyType::Short},     {"uint16", PlyType::UShort},
    {"int32", PlyType::Int},     {"uint32", PlyType::UInt},     {"float32", PlyType::Float},
    {"float64", PlyType::Double},
}};

[[noreturn]] void InvalidHeader()
{
    throw std::runtime_error("invalid header");
}

bool StartsWith(const char* text, std::string_view word)
{
    return std::strncmp(text, word.data(), word.size()) == 0;
}

// The blank-separated words of a header line (blanks: spaces and tabs).
std::vector<std::string_view> Words(const char* line)
{
    return SplitTokens(line, " \t");
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

PlyType TypeOrThrow(std::string_view word)
{
    const PlyType type = PlyTypeFromName(word.data(), word.size());
    if (type == PlyType::None)
        throw std::runtime_error("unknown type");
    return type;
}

// The text from `first` to the end of the last word (inner blanks kept).
std::string JoinedRest(const std::vector<std::string_view>& words, size_t first, size_t last)
{
    return std::string(words[first].data(), static_cast<size_t>(words[last].data() + words[last].size() - words[first].data()));
}

void ParseElement(const std::vector<std::string_view>& words, PlyHeader& header)
{
    if (words.size() < 3)
        InvalidHeader();
    PlyElement element;
    element.name = JoinedRest(words, 1, words.size() - 2);
    const std::string_view countWord = words.back();
    const auto [end, error] = std::from_chars(countWord.data(), countWord.data() + countWord.size(), element.count);
    if (error != std::errc() || end != countWord.data() + countWord.size() || element.count < 0)
        InvalidHeader();
    header.elements.push_back(std::move(element));
}

void ParseProperty(const std::vector<std::string_view>& words, PlyHeader& header)
{
    if (header.elements.empty())
        InvalidHeader();
    PlyProperty property;
    size_t next = 1;
    if (words.size() > next && words[next] == "list") {
        if (words.size() < 5)
            InvalidHeader();
        property.countType = TypeOrThrow(words[2]);
        if (IsPlyFloatType(property.countType))
            InvalidHeader();   // a count is a whole number
        next = 3;
    } else if (words.size() < 3) {
        InvalidHeader();
    }
    property.valueType = TypeOrThrow(words[next]);
    property.name = JoinedRest(words, next + 1, words.size() - 1);
    property.role = PlyRoleFromName(property.name);
    header.elements.back().properties.push_back(std::move(property));
}

// Where the body starts behind the stop line's text at lineEnd: behind the
// line's own terminator, whose first byte becomes 0. A text that ends there,
// or inside the terminator, has an empty body. A line-end byte followed by
// one of the other kind (CR LF, LF CR) is a terminator of two bytes or one
// and a body that starts with the other byte: the start `learned` suggests
// (behind both when the earlier lines ended in pairs) is returned, the other
// one goes to *other.
char* BodyStart(char* lineEnd, char* end, const std::string& learned, char** other)
{
    if (other)
        *other = nullptr;
    if (lineEnd == end)
        return end;
    const char first = *lineEnd;
    *lineEnd = 0;
    char* const one = lineEnd + 1;
    if (one == end || !IsLineEnd(*one) || *one == first)
        return one;
    char* const two = one + 1;
    const bool pairs = learned.size() == 2;
    if (other)
        *other = pairs ? one : two;
    return pairs ? two : one;
}

} // namespace

int PlyTypeWidth(PlyType type)
{
    switch (type) {
    case PlyType::Char:
    case PlyType::UChar:
        return 1;
    case PlyType::Short:
    case PlyType::UShort:
        return 2;
    case PlyType::Int:
    case PlyType::UInt:
    case PlyType::Float:
        return 4;
    case PlyType::Double:
        return 8;
    case PlyType::None:
        break;
    }
    return 0;
}

bool IsPlyFloatType(PlyType type)
{
    return type == PlyType::Float || type == PlyType::Double;
}

PlyType PlyTypeFromName(const char* word, size_t length)
{
    const std::string_view name(word, length);
    for (const TypeName& entry : kTypeNames)
        if (entry.name == name)
            return entry.type;
    return PlyType::None;
}

PlyPropertyRole PlyRoleFromName(const std::string& name)
{
    if (name == "x")
        return PlyPropertyRole::X;
    if (name == "y")
        return PlyPropertyRole::Y;
    if (name == "z")
        return PlyPropertyRole::Z;
    if (name == "nx")
        return PlyPropertyRole::NX;
    if (name == "ny")
        return PlyPropertyRole::NY;
    if (name == "nz")
        return PlyPropertyRole::NZ;
    if (name.find("red") != std::string::npos)
        return PlyPropertyRole::Red;
    if (name.find("green") != std::string::npos)
        return PlyPropertyRole::Green;
    if (name.find("blue") != std::string::npos)
        return PlyPropertyRole::Blue;
    if (name.find("alpha") != std::string::npos)
        return PlyPropertyRole::Alpha;
    if (name == "label")
        return PlyPropertyRole::Label;
    if (name == "vertex_index" || name == "vertex_indices")
        return PlyPropertyRole::VertexIndices;
    return PlyPropertyRole::Other;
}

char* SplitPlyLines(char* start, char* end, std::vector<char*>& lines, const char* stopWord, char** otherBodyStart)
{
    if (!stopWord) {
        // A body: every line but the empty ones and the comments.
        const size_t first = lines.size();
        SplitLinesInPlace(start, end, lines);
        lines.erase(std::remove_if(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(),
                                   [](const char* line) { return *line == 0 || StartsWith(line, "comment"); }),
                    lines.end());
        return end;
    }
    // The header's terminator is learned from its line ends on the way to
    // the stop line: the first line-end byte, and the next one when it is the
    // other kind (CR LF, LF CR); a repeat of the first byte ends the learning.
    // At most two bytes, however the lines end. It only settles a stop line
    // whose own end leaves the body start open.
    std::string terminator;
    bool learning = true;
    const size_t stopLength = std::strlen(stopWord);
    char* p = start;
    while (p < end) {
        char* lineEnd = p;
        while (lineEnd < end && !IsLineEnd(*lineEnd))
            ++lineEnd;
        const bool kept = lineEnd != p && !StartsWith(p, "comment");
        if (kept && std::strncmp(p, stopWord, stopLength) == 0 && p + stopLength <= lineEnd) {
            for (const char* q = p + stopLength; q < lineEnd; ++q)
                if (*q != ' ' && *q != '\t')
                    InvalidHeader();
            lines.push_back(p);
            return BodyStart(lineEnd, end, terminator, otherBodyStart);
        }
        if (kept)
            lines.push_back(p);
        if (lineEnd == end)
            break;
        if (learning) {
            if (terminator.empty()) {
                terminator.push_back(*lineEnd);
            } else {
                if (*lineEnd != terminator.front())
                    terminator.push_back(*lineEnd);
                learning = false;
            }
        }
        *lineEnd = 0;
        p = lineEnd + 1;
    }
    return end;
}

PlyHeader ParsePlyHeader(const std::vector<char*>& lines)
{
    if (lines.size() < 2 || !StartsWith(lines[0], "ply") || !StartsWith(lines[1], "format"))
        InvalidHeader();
    PlyHeader header;
    {
        const std::vector<std::string_view> words = Words(lines[1]);
        if (words.size() < 3 || words[0] != "format")
            InvalidHeader();
        if (words[1] == "ascii")
            header.format = PlyFormat::Ascii;
        else if (words[1] == "binary_little_endian")
            header.format = PlyFormat::BinaryLittleEndian;
        else if (words[1] == "binary_big_endian")
            header.format = PlyFormat::BinaryBigEndian;
        else
            throw std::runtime_error("unknown format");
        std::from_chars(words[2].data(), words[2].data() + words[2].size(), header.version);
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> words = Words(lines[i]);
        if (words.empty())
            continue;
        if (words[0] == "end_header")
            return header;
        if (words[0] == "element")
            ParseElement(words, header);
        else if (words[0] == "property")
            ParseProperty(words, header);
        // format, obj_info and unknown keywords are passed over
    }
    InvalidHeader();
}

} // namespace Vy

#include "core/formats/InpOps.h"

#include "core/formats/InputFile.h"
#include "platform/opennurbs/ON_Defines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view TrimmedView(std::string_view text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

std::string Trimmed(std::string_view text)
{
    return std::string(TrimmedView(text));
}

bool EndsWithComma(std::string_view line)
{
    const std::string_view text = TrimmedView(line);
    return !text.empty() && text.back() == ',';
}

// Keyword-line text as Abaqus reads it: blanks are no part of it except
// inside double quotes, which keep a label's blanks and are dropped.
std::string WithoutBlanks(std::string_view text)
{
    std::string result;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted || kWhiteSpace.find(c) == std::string_view::npos)
            result.push_back(c);
    }
    return result;
}

// A keyword compared whole, in any case and with its blanks left out
// ("*End Part" and "*ENDPART" are one keyword).
bool KeywordIs(const std::string& keyword, std::string_view name)
{
    return EqualNoCase(WithoutBlanks(keyword), WithoutBlanks(name));
}

// from_chars takes no leading '+'; decks may write one.
std::string_view WithoutPlus(std::string_view field)
{
    if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+')
        field.remove_prefix(1);
    return field;
}

// The value of a "name=value" parameter of a keyword line: parameters are
// cut at commas, their names compared in any case, blanks left out as
// WithoutBlanks does. `lastWins` picks the last of repeated parameters,
// else the first.
bool FindParameter(const std::string& parameters, std::string_view name, bool lastWins, std::string& value)
{
    bool found = false;
    const std::string_view text(parameters);
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string parameter = WithoutBlanks(text.substr(start, comma - start));
        start = comma + 1;
        const size_t equals = parameter.find('=');
        if (equals == std::string::npos || !EqualNoCase(std::string_view(parameter).substr(0, equals), name))
            continue;
        value = parameter.substr(equals + 1);
        found = true;
        if (!lastWins)
            break;
    }
    return found;
}

bool ReadNumbers(const std::vector<std::string>& lines, size_t lineCount, std::vector<double>& numbers)
{
    numbers.clear();
    for (size_t i = 0; i < lineCount && i < lines.size(); ++i) {
        std::vector<double> more;
        if (!ParseInpDoubles(SplitInpFields(lines[i]), more))
            return false;
        numbers.insert(numbers.end(), more.begin(), more.end());
    }
    return true;
}

// Element kinds: the type prefix, the numbers of one element (its number
// and its nodes) and the faces by node position, corners and mid-side nodes
// alternating.
struct ElementKind
{
    const char* prefix;
    size_t numbers;
    std::vector<std::vector<size_t>> faces;
};

// Abaqus puts at most 16 numbers on a data line: an element that needs more
// goes on over the next line even without a trailing comma.
constexpr size_t kFullDataLine = 16;

const std::array<ElementKind, 6>& ElementKinds()
{
    static const std::array<ElementKind, 6> kinds = {{
        {"C3D8", 9, {{4, 3, 2, 1}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {1, 5, 8, 4}}},
        {"C3D20",
         21,
         {{4, 11, 3, 10, 2, 9, 1, 12},
          {5, 13, 6, 14, 7, 15, 8, 16},
          {1, 9, 2, 18, 6, 13, 5, 17},
          {2, 10, 3, 19, 7, 14, 6, 18},
          {3, 11, 4, 20, 8, 15, 7, 19},
          {1, 17, 5, 16, 8, 20, 4, 12}}},
        {"C3D6", 7, {{1, 3, 2}, {4, 5, 6}, {1, 2, 5, 4}, {2, 3, 6, 5}, {1, 4, 6, 3}}},
        {"C3D15",
         16,
         {{1, 9, 3, 8, 2, 7},
          {4, 10, 5, 11, 6, 12},
          {1, 7, 2, 14, 5, 10, 4, 13},
          {2, 8, 3, 15, 6, 11, 5, 14},
          {1, 13, 4, 12, 6, 15, 3, 9}}},
        {"C3D4", 5, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}}},
        {"C3D10", 11, {{1, 7, 3, 6, 2, 5}, {1, 5, 2, 9, 4, 8}, {2, 6, 3, 10, 4, 9}, {1, 8, 4, 10, 3, 7}}},
    }};
    return kinds;
}

// The kind whose prefix starts the type, in the table's order; null for a
// type the reader does not take.
const ElementKind* FindElementKind(const std::string& type)
{
    for (const ElementKind& kind : ElementKinds())
        if (StartsWithNoCase(type, kind.prefix))
            return &kind;
    return nullptr;
}

} // namespace

// ------------------------------------------------------------------ fields

std::vector<std::string> SplitInpFields(const std::string& line)
{
    // Commas and spaces cut; white space around a field (tabs, a stray
    // carriage return) is no part of it, as the C conversions skip it.
    std::vector<std::string> fields;
    for (const std::string_view piece : Vy::SplitTokens(line, ", ")) {
        std::string field = Trimmed(piece);
        if (!field.empty())
            fields.push_back(std::move(field));
    }
    return fields;
}

namespace {

// Each field converted whole; false at the first that is not a number of
// the type (or, for reals, not finite).
template <class T>
bool ParseFields(const std::vector<std::string>& fields, std::vector<T>& values)
{
    values.clear();
    values.reserve(fields.size());
    for (const std::string& field : fields) {
        const std::string_view text = WithoutPlus(field);
        T value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return false;
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(value))
                return false;
        values.push_back(value);
    }
    return true;
}

} // namespace

bool ParseInpInts(const std::vector<std::string>& fields, std::vector<int64_t>& values)
{
    return ParseFields(fields, values);
}

bool ParseInpDoubles(const std::vector<std::string>& fields, std::vector<double>& values)
{
    return ParseFields(fields, values);
}

std::vector<uint64_t> MakeInpFaceKey(const std::vector<uint64_t>& face)
{
    std::vector<uint64_t> key = face;
    if (key.size() < 2)
        return key;
    std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
    if (key.back() < key[1])
        std::reverse(key.begin() + 1, key.end());
    return key;
}

// ------------------------------------------------------------------ reading

InpOps::~InpOps() = default;

namespace {

// Includes nest no deeper than this (a deck that includes itself ends here
// at the latest).
constexpr size_t kMaxIncludeDepth = 16;

// The file an *Include names: as it stands when absolute; else in the main
// deck's folder (where Abaqus looks) or, failing that, beside the file that
// includes it. Empty when neither exists.
std::filesystem::path IncludedPath(const std::string& name, const std::filesystem::path& deck,
                                   const std::filesystem::path& including)
{
    const std::filesystem::path named(std::u8string(name.begin(), name.end()));
    if (named.is_absolute())
        return std::filesystem::exists(named) ? named : std::filesystem::path();
    for (const std::filesystem::path& folder : {deck.parent_path(), including.parent_path()}) {
        std::error_code error;
        const std::filesystem::path candidate = folder / named;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

std::string FileNameText(const std::filesystem::path& file)
{
    const std::u8string name = file.filename().u8string();
    return std::string(name.begin(), name.end());
}

} // namespace

struct InpOps::Reading
{
    std::filesystem::path deck;
    std::vector<std::filesystem::path> open;   // the files being read, the deck first
    bool keywordGoesOn = false;                // the last keyword line ended in a comma
    std::string* why = nullptr;
};

bool InpOps::Read(const std::wstring& path, std::string* why)
{
    m_blocks.clear();
    Reading reading;
    reading.deck = std::filesystem::path(path);
    reading.why = why;
    return ReadFile(reading.deck, reading, true);
}

bool InpOps::ReadFile(const std::filesystem::path& file, Reading& reading, bool isDeck)
{
    std::ifstream stream;
    if (!Vy::OpenInputFile(file.wstring(), stream)) {
        if (isDeck)
            throw std::runtime_error("cannot open Inp file.");
        return Vy::FailWith(reading.why, "cannot open the included file " + FileNameText(file));
    }
    reading.open.push_back(file);
    std::string line;
    bool tooLong = false;
    for (size_t number = 1; Vy::ReadTextLine(stream, line, Vy::kMaxTextLineLength, tooLong); ++number) {
        if (tooLong)
            return Vy::FailWith(reading.why, (isDeck ? "" : FileNameText(file) + ": ") +
                                                 Vy::TooLongLineText(number));
        Vy::DropByteOrderMark(line, number);
        const std::string_view text = TrimmedView(line);
        if (text.empty() || text.substr(0, 2) == "**")
            continue;
        if (reading.keywordGoesOn && text.front() != '*') {
            m_blocks.back().m_parameters += line;
            reading.keywordGoesOn = EndsWithComma(text);
            continue;
        }
        if (text.front() == '*') {
            InpKeywordBlock block;
            const size_t comma = text.find(',');
            block.m_keyword = Trimmed(text.substr(1, comma == std::string_view::npos ? std::string_view::npos
                                                                                     : comma - 1));
            if (comma != std::string_view::npos)
                block.m_parameters = std::string(text.substr(comma + 1));
            reading.keywordGoesOn = text.back() == ',';
            if (KeywordIs(block.m_keyword, "Include") && !reading.keywordGoesOn) {
                // The included lines stand where the keyword stands.
                std::string name;
                if (!FindParameter(block.m_parameters, "input", false, name) || name.empty())
                    return Vy::FailWith(reading.why, "an *Include names no file (input=)");
                const std::filesystem::path included = IncludedPath(name, reading.deck, file);
                if (included.empty())
                    return Vy::FailWith(reading.why, "cannot open the included file " + name);
                if (reading.open.size() >= kMaxIncludeDepth ||
                    std::any_of(reading.open.begin(), reading.open.end(), [&](const std::filesystem::path& p) {
                        std::error_code error;
                        return std::filesystem::equivalent(p, included, error);
                    }))
                    return Vy::FailWith(reading.why, "the included file " + name + " includes itself");
                if (!ReadFile(included, reading, false))
                    return false;
                continue;
            }
            m_blocks.push_back(std::move(block));
            continue;
        }
        if (m_blocks.empty())
            throw std::runtime_error("unknown format");
        m_blocks.back().m_lines.push_back(line);
    }
    if (stream.bad())
        throw std::runtime_error("cannot read Inp file.");
    reading.open.pop_back();
    return true;
}

// ------------------------------------------------------------------ blocks

bool InpKeywordBlock::ParseSystem(ON_Xform& xform) const
{
    xform = ON_Xform(1.0);
    if (m_lines.empty())
        return true;
    std::vector<double> c;
    if (!ReadNumbers(m_lines, 2, c))
        return false;
    ON_3dPoint origin(0, 0, 0);
    ON_3dVector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    if (c.size() >= 3)
        origin = ON_3dPoint(c[0], c[1], c[2]);
    if (c.size() >= 6) {
        // A right-handed orthonormal frame: X towards the second point, Z
        // normal to the plane of X and the third point, Y = Z x X. Without a
        // third point the frame turns about the world Z axis only.
        x = ON_3dPoint(c[3], c[4], c[5]) - origin;
        if (c.size() < 9)
            x.z = 0.0;
        if (!x.Unitize())
            return false;
        if (c.size() >= 9) {
            z = ON_CrossProduct(x, ON_3dPoint(c[6], c[7], c[8]) - origin);
            if (!z.Unitize())
                return false;
        }
        y = ON_CrossProduct(z, x);
    }
    xform = ON_Xform(origin, x, y, z);
    return true;
}

bool InpNodeSystemIsRead(const InpKeywordBlock& block, std::string* system)
{
    std::string value;
    if (!FindParameter(block.m_parameters, "system", true, value))
        return true;
    if (system)
        *system = value;
    return EqualNoCase(value, "R") || EqualNoCase(value, "C") || EqualNoCase(value, "S");
}

bool InpKeywordBlock::ParseNodes(const ON_Xform& system, InpNodeTable& nodes) const
{
    // The coordinates as given: rectangular (x, y, z), cylindrical (r, angle
    // about z in degrees, z) or spherical (r, angle about z, angle up from
    // the x-y plane, both in degrees).
    std::string kind = "R";
    if (!InpNodeSystemIsRead(*this, &kind))
        return false;
    const auto rectangular = [&](double a, double b, double c) {
        const double toRadians = ON_PI / 180.0;
        if (EqualNoCase(kind, "C"))
            return ON_3dPoint(a * std::cos(b * toRadians), a * std::sin(b * toRadians), c);
        if (EqualNoCase(kind, "S"))
            return ON_3dPoint(a * std::cos(c * toRadians) * std::cos(b * toRadians),
                              a * std::cos(c * toRadians) * std::sin(b * toRadians), a * std::sin(c * toRadians));
        return ON_3dPoint(a, b, c);
    };
    std::vector<int64_t> number;
    std::vector<double> coordinates;
    for (const std::string& line : m_lines) {
        const std::vector<std::string> fields = SplitInpFields(line);
        if (fields.size() != 4)
            continue;
        if (!ParseInpInts({fields[0]}, number) || number[0] < 0)
            return false;
        if (!ParseInpDoubles({fields[1], fields[2], fields[3]}, coordinates))
            return false;
        const ON_3dPoint point = system * rectangular(coordinates[0], coordinates[1], coordinates[2]);
        if (!point.IsValid())
            return false;   // finite input can still overflow in the frame
        nodes[static_cast<uint64_t>(number[0])] = point;
    }
    return true;
}

bool InpKeywordBlock::ParseElements(InpElementBlock& block) const
{
    block.m_type.clear();
    block.m_faces.clear();
    FindParameter(m_parameters, "type", true, block.m_type);
    const ElementKind* kind = FindElementKind(block.m_type);
    if (!kind) {
        // Counted for the import's note: an element ends on a line that
        // does not end in a comma.
        block.m_unreadElements = static_cast<size_t>(
            std::count_if(m_lines.begin(), m_lines.end(), [](const std::string& line) {
                return !TrimmedView(line).empty() && !EndsWithComma(line);
            }));
        return true;
    }

    std::vector<int64_t> element;   // the element number and its nodes, gathered over lines
    std::vector<int64_t> values;
    for (const std::string& line : m_lines) {
        const std::vector<std::string> fields = SplitInpFields(line);
        if (!ParseInpInts(fields, values))
            return false;
        element.insert(element.end(), values.begin(), values.end());
        if (element.size() > kind->numbers)
            return false;
        if (element.size() < kind->numbers) {
            if (EndsWithComma(line) || fields.size() == kFullDataLine)
                continue;
            return false;
        }
        // Position 0 is the element number: the faces name nodes from 1.
        for (size_t i = 1; i < element.size(); ++i)
            if (element[i] < 0)
                return false;
        for (const std::vector<size_t>& positions : kind->faces) {
            std::vector<uint64_t> face;
            face.reserve(positions.size());
            for (size_t position : positions)
                face.push_back(static_cast<uint64_t>(element[position]));
            block.m_faces.push_back(std::move(face));
        }
        element.clear();
    }
    return element.empty();   // an element cut short at the block's end is malformed
}

bool InpKeywordBlock::ParseInstance(ON_Xform& xform, std::string& part) const
{
    xform = ON_Xform(1.0);
    part.clear();
    FindParameter(m_parameters, "part", false, part);
    if (m_lines.empty())
        return false;
    std::vector<double> first, numbers;
    if (!ParseInpDoubles(SplitInpFields(m_lines[0]), first) || first.size() != 3)
        return false;
    if (!ReadNumbers(m_lines, 2, numbers))
        return false;
    ON_Xform translation(1.0);
    translation.Translation(numbers[0], numbers[1], numbers[2]);
    if (numbers.size() == 3) {
        xform = translation;
        return true;
    }
    if (numbers.size() != 10)
        return false;
    const ON_3dPoint a(numbers[3], numbers[4], numbers[5]), b(numbers[6], numbers[7], numbers[8]);
    ON_3dVector axis = b - a;
    if (!axis.Unitize())
        return false;
    ON_Xform rotation(1.0);
    rotation.Rotation(numbers[9] * ON_PI / 180.0, axis, a);
    xform = rotation * translation;   // translated first, then turned about the axis
    return true;
}

// ------------------------------------------------------------------ walk

namespace {

bool NodesExist(const InpElementBlock& block)
{
    for (const std::vector<uint64_t>& face : block.m_faces)
        for (uint64_t node : face)
            if (!block.m_nodes->count(node))
                return false;
    return true;
}

} // namespace

bool CollectInpElementBlocks(const InpOps& ops, std::vector<InpElementBlock>& out, std::string* why)
{
    ON_Xform system(1.0);
    std::string partName;
    bool inPart = false;
    // One node table and face-use map per part and one for the whole deck
    // outside parts: several *Node blocks of one part fill one table, a face
    // shared by elements of two *Element blocks is inside, and the deck's
    // own nodes and elements before, between and after parts are one scope.
    struct Scope
    {
        std::shared_ptr<InpNodeTable> nodes = std::make_shared<InpNodeTable>();
        std::shared_ptr<InpFaceUses> faceUses = std::make_shared<InpFaceUses>();
    };
    const Scope outside;
    Scope current = outside;
    auto& nodes = current.nodes;
    auto& faceUses = current.faceUses;
    const size_t firstOut = out.size();

    for (const InpKeywordBlock& block : ops.GetBlocks()) {
        const std::string& keyword = block.m_keyword;
        if (KeywordIs(keyword, "System")) {
            if (!block.ParseSystem(system))
                return Vy::FailWith(why, "malformed *System data (a number that is not one, or axis points "
                                         "on the origin)");
        } else if (KeywordIs(keyword, "Node")) {
            std::string kind;
            if (!InpNodeSystemIsRead(block, &kind))
                return Vy::FailWith(why, "*Node system=" + kind + " is not read (only R, C and S)");
            if (!block.ParseNodes(system, *nodes))
                return Vy::FailWith(why, "malformed *Node data (a negative node number, or a coordinate that "
                                         "is not a finite number)");
        } else if (KeywordIs(keyword, "Element")) {
            InpElementBlock elements;
            if (!block.ParseElements(elements)) {
                const ElementKind* kind = FindElementKind(elements.m_type);
                return Vy::FailWith(why, "malformed *Element data of type " + elements.m_type + " (each element " +
                                             "is its number and " + std::to_string(kind->numbers - 1) +
                                             " node numbers)");
            }
            elements.m_faceUses = faceUses;
            elements.m_nodes = nodes;
            if (inPart)
                elements.m_part = partName;
            for (const std::vector<uint64_t>& face : elements.m_faces)
                ++(*faceUses)[MakeInpFaceKey(face)];
            out.push_back(std::move(elements));
        } else if (KeywordIs(keyword, "Part")) {
            FindParameter(block.m_parameters, "name", false, partName);
            inPart = true;
            current = Scope();
        } else if (KeywordIs(keyword, "End Part")) {
            inPart = false;
            current = outside;
        } else if (KeywordIs(keyword, "Instance")) {
            InpElementBlock instance;
            instance.m_bInstance = true;
            // Without data lines the part stays where it is; lines that are
            // not a placement are refused, not taken as none.
            if (!block.ParseInstance(instance.m_instanceXform, instance.m_part) && !block.m_lines.empty())
                return Vy::FailWith(why, "malformed *Instance data (a translation of three numbers, then "
                                         "optionally two points of an axis and an angle)");
            out.push_back(std::move(instance));
        }
    }
    // Nodes may follow the elements that use them within a part; every node
    // named must exist once the part is read.
    for (size_t i = firstOut; i < out.size(); ++i)
        if (!out[i].m_bInstance && !NodesExist(out[i]))
            return Vy::FailWith(why, "an element names a node that its part does not define");
    return true;
}

std::string InpNotReadText(const std::vector<InpElementBlock>& blocks)
{
    std::vector<std::pair<std::string, size_t>> notRead;
    for (const InpElementBlock& block : blocks) {
        if (block.m_bInstance || FindElementKind(block.m_type))
            continue;
        const std::string type = block.m_type.empty() ? "(none given)" : block.m_type;
        const auto found = std::find_if(notRead.begin(), notRead.end(), [&](const auto& entry) { return entry.first == type; });
        if (found == notRead.end())
            notRead.emplace_back(type, block.m_unreadElements);
        else
            found->second += block.m_unreadElements;
    }
    if (notRead.empty())
        return {};
    std::string text = "element types not read:";
    for (size_t i = 0; i < notRead.size(); ++i)
        text += (i ? ", " : " ") + notRead[i].first + " (" + std::to_string(notRead[i].second) +
                (notRead[i].second == 1 ? " element)" : " elements)");
    return text;
}

std::string InpNothingToBuildText(const std::vector<InpElementBlock>& blocks)
{
    // The parts that become meshes: those an instance places, and the deck
    // outside parts.
    std::set<std::string> placed;
    for (const InpElementBlock& block : blocks)
        if (block.m_bInstance || block.m_part.empty())
            placed.insert(block.m_part);
    bool anyFace = false, anyPlacedFace = false;
    std::vector<std::string> notRead;
    for (const InpElementBlock& block : blocks) {
        if (block.m_bInstance)
            continue;
        if (!FindElementKind(block.m_type)) {
            const std::string type = block.m_type.empty() ? "(none given)" : block.m_type;
            if (std::find(notRead.begin(), notRead.end(), type) == notRead.end())
                notRead.push_back(type);
            continue;
        }
        anyFace = anyFace || !block.m_faces.empty();
        if (!placed.count(block.m_part))
            continue;
        if (!block.m_faceUses && !block.m_faces.empty())
            return {};
        for (const std::vector<uint64_t>& face : block.m_faces) {
            anyPlacedFace = true;
            const auto use = block.m_faceUses->find(MakeInpFaceKey(face));
            if (use == block.m_faceUses->end() || use->second < 2)
                return {};
        }
    }
    std::string text = !anyFace         ? "no element of the solid types C3D4, C3D6, C3D8, C3D10, C3D15 or C3D20"
                       : !anyPlacedFace ? "no *Instance places a part that holds elements"
                                        : "every element face lies between two elements";
    if (!notRead.empty())
        text += "; " + InpNotReadText(blocks);
    return text;
}

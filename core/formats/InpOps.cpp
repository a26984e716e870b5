#include "core/formats/InpOps.h"

#include "core/formats/InputFile.h"
#include "platform/opennurbs/ON_Defines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

// from_chars takes no leading '+'; decks may write one.
std::string_view WithoutPlus(std::string_view field)
{
    if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+')
        field.remove_prefix(1);
    return field;
}

// The value of a "name=value" parameter: the field after its first five
// characters. `lastWins` picks the last of repeated parameters, else the first.
bool FindParameter(const std::string& parameters, std::string_view name, bool lastWins, std::string& value)
{
    bool found = false;
    for (const std::string& field : SplitInpFields(parameters)) {
        if (!StartsWithNoCase(field, name))
            continue;
        if (found && !lastWins)
            break;
        value = field.substr(name.size());
        found = true;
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

// Element kinds: the type prefix, the fields of each line (the element
// number and its nodes; C3D20 takes a line of 16 and a line of 5) and the
// faces by node position, corners and mid-side nodes alternating.
struct ElementKind
{
    const char* prefix;
    std::vector<size_t> lineFields;
    std::vector<std::vector<size_t>> faces;
};

const std::array<ElementKind, 6>& ElementKinds()
{
    static const std::array<ElementKind, 6> kinds = {{
        {"C3D8", {9}, {{4, 3, 2, 1}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {1, 5, 8, 4}}},
        {"C3D20",
         {16, 5},
         {{4, 11, 3, 10, 2, 9, 1, 12},
          {5, 13, 6, 14, 7, 15, 8, 16},
          {1, 9, 2, 18, 6, 13, 5, 17},
          {2, 10, 3, 19, 7, 14, 6, 18},
          {3, 11, 4, 20, 8, 15, 7, 19},
          {1, 17, 5, 16, 8, 20, 4, 12}}},
        {"C3D6", {7}, {{1, 3, 2}, {4, 5, 6}, {1, 2, 5, 4}, {2, 3, 6, 5}, {1, 4, 6, 3}}},
        {"C3D15",
         {16},
         {{1, 9, 3, 8, 2, 7},
          {4, 10, 5, 11, 6, 12},
          {1, 7, 2, 14, 5, 10, 4, 13},
          {2, 8, 3, 15, 6, 11, 5, 14},
          {1, 13, 4, 12, 6, 15, 3, 9}}},
        {"C3D4", {5}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}}},
        {"C3D10", {11}, {{1, 7, 3, 6, 2, 5}, {1, 5, 2, 9, 4, 8}, {2, 6, 3, 10, 4, 9}, {1, 8, 4, 10, 3, 7}}},
    }};
    return kinds;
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

bool InpOps::Read(const std::wstring& path)
{
    m_blocks.clear();
    std::ifstream stream;
    if (!Vy::OpenInputFile(path, stream))
        throw std::runtime_error("cannot open Inp file.");
    std::string line;
    while (Vy::ReadTextLine(stream, line)) {
        if (line.compare(0, 2, "**") == 0)
            continue;
        if (!line.empty() && line.front() == '*') {
            InpKeywordBlock block;
            const size_t comma = line.find(',');
            block.m_keyword = Trimmed(std::string_view(line).substr(1, comma == std::string::npos ? std::string::npos
                                                                                                   : comma - 1));
            if (comma != std::string::npos)
                block.m_parameters = line.substr(comma + 1);
            m_blocks.push_back(std::move(block));
            continue;
        }
        if (m_blocks.empty())
            throw std::runtime_error("unknown format");
        m_blocks.back().m_lines.push_back(line);
    }
    if (stream.bad())
        throw std::runtime_error("cannot read Inp file.");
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

bool InpKeywordBlock::ParseNodes(const ON_Xform& system, InpNodeTable& nodes) const
{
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
        const ON_3dPoint point = system * ON_3dPoint(coordinates[0], coordinates[1], coordinates[2]);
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
    FindParameter(m_parameters, "type=", true, block.m_type);
    const auto& kinds = ElementKinds();
    const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                   [&](const ElementKind& k) { return StartsWithNoCase(block.m_type, k.prefix); });
    if (kind == kinds.end())
        return true;

    std::vector<uint64_t> nodes;   // the element's node numbers; [0] is unused
    std::vector<int64_t> values;
    size_t part = 0;
    for (const std::string& line : m_lines) {
        const std::vector<std::string> fields = SplitInpFields(line);
        if (fields.size() != kind->lineFields[part] || !ParseInpInts(fields, values))
            return false;
        if (part == 0)
            nodes.assign(1, 0);
        for (size_t i = part == 0 ? 1 : 0; i < values.size(); ++i) {
            if (values[i] < 0)
                return false;
            nodes.push_back(static_cast<uint64_t>(values[i]));
        }
        if (++part < kind->lineFields.size())
            continue;
        part = 0;
        for (const std::vector<size_t>& positions : kind->faces) {
            std::vector<uint64_t> face;
            face.reserve(positions.size());
            for (size_t position : positions)
                face.push_back(nodes[position]);
            block.m_faces.push_back(std::move(face));
        }
    }
    return part == 0;   // a C3D20 element cut after its first line is malformed
}

bool InpKeywordBlock::ParseInstance(ON_Xform& xform, std::string& part) const
{
    xform = ON_Xform(1.0);
    part.clear();
    FindParameter(m_parameters, "part=", false, part);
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

bool CollectInpElementBlocks(const InpOps& ops, std::vector<InpElementBlock>& out)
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
        if (EqualNoCase(keyword, "System")) {
            if (!block.ParseSystem(system))
                return false;
        } else if (EqualNoCase(keyword, "Node")) {
            if (!block.ParseNodes(system, *nodes))
                return false;
        } else if (EqualNoCase(keyword, "Element")) {
            InpElementBlock elements;
            if (!block.ParseElements(elements))
                return false;
            elements.m_faceUses = faceUses;
            elements.m_nodes = nodes;
            if (inPart)
                elements.m_part = partName;
            for (const std::vector<uint64_t>& face : elements.m_faces)
                ++(*faceUses)[MakeInpFaceKey(face)];
            out.push_back(std::move(elements));
        } else if (EqualNoCase(keyword, "Part")) {
            FindParameter(block.m_parameters, "name=", false, partName);
            inPart = true;
            current = Scope();
        } else if (EqualNoCase(keyword, "End Part")) {
            inPart = false;
            current = outside;
        } else if (EqualNoCase(keyword, "Instance")) {
            InpElementBlock instance;
            instance.m_bInstance = true;
            block.ParseInstance(instance.m_instanceXform, instance.m_part);
            out.push_back(std::move(instance));
        }
    }
    // Nodes may follow the elements that use them within a part; every node
    // named must exist once the part is read.
    for (size_t i = firstOut; i < out.size(); ++i)
        if (!out[i].m_bInstance && !NodesExist(out[i]))
            return false;
    return true;
}

#include "core/formats/PlyReader.h"
#include "mesh/ParallelLoop.h"

#include "core/formats/PlyFormat.h"
#include "core/formats/InputFile.h"
#include "core/geometry/PlanarFaceTriangulation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace Vy {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

[[noreturn]] void Fail(const char* text)
{
    throw std::runtime_error(text);
}

// One value as read: integer types as a 64-bit integer, float types as a
// double.
struct PlyValue
{
    bool isFloat = false;
    int64_t integer = 0;
    double real = 0.0;

    double AsReal() const { return isFloat ? real : static_cast<double>(integer); }
};

// A float going to an integer destination: finite and, truncated, within
// [low, high]; otherwise the file is refused.
int64_t TruncatedInRange(double value, double low, double high)
{
    if (!std::isfinite(value))
        Fail("invalid data");
    const double truncated = std::trunc(value);
    if (truncated < low || truncated > high)
        Fail("invalid data");
    return static_cast<int64_t>(truncated);
}

// Labels, one rule whatever the type: truncated toward zero and held within
// [0, high] (70000 is 65535, -0.5 is 0, infinity the end it lies beyond),
// NaN 0; one stray value costs neither the file nor its neighbours.
int64_t HeldInRange(const PlyValue& value, int64_t high)
{
    if (!value.isFloat)
        return std::clamp<int64_t>(value.integer, 0, high);
    if (std::isnan(value.real))
        return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(value.real), 0.0, static_cast<double>(high)));
}

// A colour component: an integer type as it stands (0 to 255), a float type
// from 0 to 1, as the writers of float colours have them (0.5 is 128).
// Values outside (NaN too) are held at the range's ends and counted in
// `outside`.
uint8_t ToColourByte(const PlyValue& value, size_t& outside)
{
    if (!value.isFloat) {
        if (value.integer < 0 || value.integer > 255)
            ++outside;
        return static_cast<uint8_t>(std::clamp<int64_t>(value.integer, 0, 255));
    }
    if (!(value.real >= 0.0 && value.real <= 1.0)) {
        ++outside;
        return value.real > 1.0 ? 255 : 0;
    }
    return static_cast<uint8_t>(std::lround(value.real * 255.0));
}

uint16_t ToLabel(const PlyValue& value)
{
    return static_cast<uint16_t>(HeldInRange(value, 65535));
}

// List counts are of integer types (the header refuses float counts).
uint64_t ToCount(const PlyValue& value)
{
    if (value.isFloat || value.integer < 0 || value.integer > std::numeric_limits<uint32_t>::max())
        Fail("invalid data");
    return static_cast<uint64_t>(value.integer);
}

// A face index; its upper bound (the point count) is checked once all
// elements are read.
size_t ToIndex(const PlyValue& value)
{
    if (value.isFloat)
        return static_cast<size_t>(TruncatedInRange(value.real, 0, 9.0e18));
    if (value.integer < 0)
        Fail("invalid data");
    return static_cast<size_t>(value.integer);
}

// The binary body, read value by value; every read is bounded by its end.
class BinaryCursor
{
public:
    BinaryCursor(const char* begin, const char* end, bool bigEndian)
        : m_p(begin), m_end(end), m_bigEndian(bigEndian)
    {
    }

    static constexpr bool HasWord() { return true; }
    uint64_t BytesLeft() const { return static_cast<uint64_t>(m_end - m_p); }

    PlyValue Read(PlyType type)
    {
        const int width = PlyTypeWidth(type);
        if (width == 0)
            Fail("invalid type");
        if (BytesLeft() < static_cast<uint64_t>(width))
            Fail("invalid data");
        std::array<unsigned char, 8> bytes{};
        std::memcpy(bytes.data(), m_p, static_cast<size_t>(width));
        m_p += width;
        if (m_bigEndian)
            std::reverse(bytes.begin(), bytes.begin() + width);
        PlyValue value;
        switch (type) {
        case PlyType::Char: value.integer = static_cast<int8_t>(bytes[0]); break;
        case PlyType::UChar: value.integer = bytes[0]; break;
        case PlyType::Short: value.integer = Load<int16_t>(bytes); break;
        case PlyType::UShort: value.integer = Load<uint16_t>(bytes); break;
        case PlyType::Int: value.integer = Load<int32_t>(bytes); break;
        case PlyType::UInt: value.integer = Load<uint32_t>(bytes); break;
        case PlyType::Float: value.isFloat = true; value.real = Load<float>(bytes); break;
        case PlyType::Double: value.isFloat = true; value.real = Load<double>(bytes); break;
        case PlyType::None: break;
        }
        return value;
    }

    void Skip(PlyType type, uint64_t count)
    {
        CheckRoom(type, count);
        m_p += count * PlyTypeWidth(type);
    }

    // Fails unless `count` values of the type fit in the bytes left.
    void CheckRoom(PlyType type, uint64_t count) const
    {
        const int width = PlyTypeWidth(type);
        if (width == 0)
            Fail("invalid type");
        if (count > BytesLeft() / static_cast<uint64_t>(width))
            Fail("invalid data");
    }

private:
    template <class T>
    static T Load(const std::array<unsigned char, 8>& bytes)
    {
        T value;
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }

    const char* m_p;
    const char* m_end;
    bool m_bigEndian;
};

// A value of an ascii body that is not a number token; the reading of the
// lines names its line.
class PlyWordError : public std::runtime_error
{
public:
    explicit PlyWordError(std::string token)
        : std::runtime_error("\"" + token + "\" is not a number"), m_token(std::move(token))
    {
    }
    const std::string& Token() const { return m_token; }

private:
    std::string m_token;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One ascii line (a C string): words separated by blanks (spaces and tabs).
class AsciiCursor
{
public:
    explicit AsciiCursor(const char* line) : m_p(line)
    {
        while (IsBlank(*m_p))
            ++m_p;
        m_word = *m_p != 0;
    }

    bool HasWord() const { return m_word; }

    // Reads the word at the cursor as a number and moves to the next word.
    // The whole word must be the number (a leading "+" allowed): a word, a
    // decimal comma or a tail after the digits is refused (PlyWordError). An
    // integer type takes an integer, or else a real number (held to its
    // range, as from a binary float); an integer beyond 64 bits is taken as
    // the real number it is, which attributes hold in their range and counts
    // and indices refuse.
    PlyValue Read(PlyType type)
    {
        if (type == PlyType::None)
            Fail("invalid type");
        const char* word = m_p;
        const char* end = word;
        while (*end && !IsBlank(*end))
            ++end;
        const char* p = word;
        if (*p == '+' && p + 1 < end && p[1] != '-')
            ++p;
        PlyValue value;
        const auto whole = [&](std::from_chars_result result) { return result.ptr == end && p != end; };
        bool read = false;
        if (!IsPlyFloatType(type)) {
            const auto result = std::from_chars(p, end, value.integer);
            read = whole(result) && result.ec != std::errc::invalid_argument;
            if (read && result.ec == std::errc::result_out_of_range) {
                value.isFloat = true;
                value.real = std::strtod(p, nullptr);
            }
        }
        if (!read) {
            value = PlyValue();
            value.isFloat = true;
            const auto result = std::from_chars(p, end, value.real);
            read = whole(result) && result.ec != std::errc::invalid_argument;
            if (read && result.ec == std::errc::result_out_of_range)
                value.real = std::strtod(p, nullptr);   // overflow to inf, underflow to 0, as atof
        }
        if (!read)
            throw PlyWordError(std::string(word, end));
        Move();
        return value;
    }

    // Steps over up to `count` words; the line may end first.
    void Skip(PlyType type, uint64_t count)
    {
        if (type == PlyType::None)
            Fail("invalid type");
        for (uint64_t i = 0; i < count && m_word; ++i)
            Move();
    }

    // A line holds what it holds: a list may end with the line.
    static void CheckRoom(PlyType, uint64_t) {}

private:
    void Move()
    {
        while (*m_p && !IsBlank(*m_p))
            ++m_p;
        while (IsBlank(*m_p))
            ++m_p;
        m_word = *m_p != 0;
    }

    const char* m_p;
    bool m_word;
};

template <class Cursor>
void SkipProperty(Cursor& cursor, const PlyProperty& property)
{
    if (property.IsList())
        cursor.Skip(property.valueType, ToCount(cursor.Read(property.countType)));
    else
        cursor.Skip(property.valueType, 1);
}

template <class Point, class Vector>
struct Outputs
{
    std::vector<Point>& points;
    std::vector<Vector>& normals;
    std::vector<ON_Color>& colors;
    std::vector<unsigned short>* labels;
    std::vector<TriangleIndex>* faces;
    size_t skippedFaces = 0;     // faces of fewer than three corners
    size_t coloursOutside = 0;   // colour values held at the ends of their range
};

// What one vertex element fills.
struct VertexPlan
{
    bool normals = false;
    bool colors = false;
    bool labels = false;
};

bool IsVertexRole(PlyPropertyRole role, bool labelsAsked)
{
    return role <= PlyPropertyRole::Alpha || (role == PlyPropertyRole::Label && labelsAsked);
}

// What the vertex element fills; it must carry x, y and z as scalars, and
// every property with a vertex role must be scalar.
VertexPlan PlanVertices(const PlyElement& element, bool labelsAsked)
{
    VertexPlan plan;
    std::array<bool, 3> position{};
    for (const PlyProperty& property : element.properties) {
        if (IsVertexRole(property.role, labelsAsked) && property.IsList())
            Fail("invalid type");
        switch (property.role) {
        case PlyPropertyRole::X: position[0] = true; break;
        case PlyPropertyRole::Y: position[1] = true; break;
        case PlyPropertyRole::Z: position[2] = true; break;
        case PlyPropertyRole::NX:
        case PlyPropertyRole::NY:
        case PlyPropertyRole::NZ: plan.normals = true; break;
        case PlyPropertyRole::Red:
        case PlyPropertyRole::Green:
        case PlyPropertyRole::Blue:
        case PlyPropertyRole::Alpha: plan.colors = true; break;
        case PlyPropertyRole::Label: plan.labels = labelsAsked; break;
        default: break;
        }
    }
    if (!position[0] || !position[1] || !position[2])
        Fail("invalid vertex data");
    return plan;
}

// Sizes the outputs the plan fills (the count has been checked against the
// bytes or lines left).
template <class Point, class Vector>
void SizeVertexOutputs(const VertexPlan& plan, size_t count, Outputs<Point, Vector>& out)
{
    out.points.assign(count, Point());
    if (plan.normals)
        out.normals.assign(count, Vector());
    if (plan.colors)
        out.colors.assign(count, ON_Color());
    if (plan.labels)
        out.labels->assign(count, 0);
}

// Decodes vertex i; false when an ascii line runs out of words before a
// property.
template <class Cursor, class Point, class Vector>
bool DecodeVertex(Cursor& cursor, const PlyElement& element, const VertexPlan& plan, size_t i,
                  Outputs<Point, Vector>& out, size_t& coloursOutside)
{
    using Real = decltype(Point().x);
    std::array<uint8_t, 4> rgba{0, 0, 0, 255};
    for (const PlyProperty& property : element.properties) {
        if (!cursor.HasWord())
            return false;
        const PlyPropertyRole role = property.role;
        if (role <= PlyPropertyRole::Z) {
            const Real value = static_cast<Real>(cursor.Read(property.valueType).AsReal());
            Point& point = out.points[i];
            (role == PlyPropertyRole::X ? point.x : role == PlyPropertyRole::Y ? point.y : point.z) = value;
        } else if (role <= PlyPropertyRole::NZ) {
            const Real value = static_cast<Real>(cursor.Read(property.valueType).AsReal());
            Vector& normal = out.normals[i];
            (role == PlyPropertyRole::NX ? normal.x : role == PlyPropertyRole::NY ? normal.y : normal.z) = value;
        } else if (role <= PlyPropertyRole::Alpha) {
            rgba[static_cast<int>(role) - static_cast<int>(PlyPropertyRole::Red)] =
                ToColourByte(cursor.Read(property.valueType), coloursOutside);
        } else if (role == PlyPropertyRole::Label && plan.labels) {
            (*out.labels)[i] = ToLabel(cursor.Read(property.valueType));
        } else {
            SkipProperty(cursor, property);
        }
    }
    if (plan.colors)
        out.colors[i] = ON_Color(rgba[0], rgba[1], rgba[2], rgba[3]);
    return true;
}

// Faces of other than three corners with all their corners, kept aside
// until every element is read (the positions may come after the faces),
// then triangulated in face order (or, with fewer than three, passed over).
struct PolygonFaces
{
    struct Entry
    {
        size_t face;
        size_t first;   // in `corners`
        size_t count;
    };
    std::vector<Entry> entries;
    std::vector<size_t> corners;

    void Add(size_t face, const std::vector<size_t>& faceCorners)
    {
        entries.push_back({face, corners.size(), faceCorners.size()});
        corners.insert(corners.end(), faceCorners.begin(), faceCorners.end());
    }
    void Append(const PolygonFaces& other)
    {
        for (const Entry& entry : other.entries)
            entries.push_back({entry.face, entry.first + corners.size(), entry.count});
        corners.insert(corners.end(), other.corners.begin(), other.corners.end());
    }
};

// Decodes one face: `face` gets the first three corners of its vertex index
// list (missing ones 0; such a face is passed over later), `corners` all of
// them. A list that the line ends before its count (a short list, or a file
// cut inside its last line) leaves no corner: the face is passed over and
// counted, and the rest of the line is not read.
template <class Cursor>
bool DecodeFace(Cursor& cursor, const PlyElement& element, TriangleIndex& face, std::vector<size_t>& corners)
{
    corners.clear();
    for (const PlyProperty& property : element.properties) {
        if (!cursor.HasWord())
            return false;
        if (property.role != PlyPropertyRole::VertexIndices) {
            SkipProperty(cursor, property);
            continue;
        }
        corners.clear();
        if (property.IsList()) {
            const uint64_t count = ToCount(cursor.Read(property.countType));
            cursor.CheckRoom(property.valueType, count);
            for (uint64_t j = 0; j < count && cursor.HasWord(); ++j)
                corners.push_back(ToIndex(cursor.Read(property.valueType)));
            if (corners.size() < count) {
                corners.clear();
                face = TriangleIndex(0, 0, 0);
                return true;
            }
        } else {
            corners.push_back(ToIndex(cursor.Read(property.valueType)));
        }
        TriangleIndex slots(0, 0, 0);
        for (size_t j = 0; j < std::min<size_t>(corners.size(), 3); ++j)
            slots[j] = corners[j];
        face = slots;
    }
    return true;
}

// Bytes of the smallest item of an element: a list's count alone.
uint64_t SmallestItemBytes(const PlyElement& element)
{
    uint64_t bytes = 0;
    for (const PlyProperty& property : element.properties)
        bytes += static_cast<uint64_t>(PlyTypeWidth(property.IsList() ? property.countType : property.valueType));
    return bytes;
}

// Where binary data read from `begin` ends; null when it does not fit.
const char* BinaryBodyEnd(const PlyHeader& header, const char* begin, const char* end)
{
    try {
        BinaryCursor cursor(begin, end, header.format == PlyFormat::BinaryBigEndian);
        for (const PlyElement& element : header.elements) {
            const uint64_t itemBytes = SmallestItemBytes(element);
            if (itemBytes == 0)
                continue;
            if (static_cast<uint64_t>(element.count) > cursor.BytesLeft() / itemBytes)
                return nullptr;
            const bool fixed = std::none_of(element.properties.begin(), element.properties.end(),
                                            [](const PlyProperty& property) { return property.IsList(); });
            if (fixed)
                cursor.Skip(PlyType::UChar, static_cast<uint64_t>(element.count) * itemBytes);
            else
                for (int64_t i = 0; i < element.count; ++i)
                    for (const PlyProperty& property : element.properties)
                        SkipProperty(cursor, property);
        }
        return end - cursor.BytesLeft();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// The start of binary data when the "end_header" line's end leaves it open
// by one byte (CR LF or LF CR, or CR or LF and data that begins with the
// other byte): the start from which the data fills the file to its end, or
// else the one from which it fits at all; `suggested` (from the header's
// other lines) when both do alike.
char* BinaryBodyStart(const PlyHeader& header, char* suggested, char* other, const char* end)
{
    const auto fit = [&](const char* start) {
        const char* stop = BinaryBodyEnd(header, start, end);
        return stop == nullptr ? 0 : stop == end ? 2 : 1;
    };
    return fit(other) > fit(suggested) ? other : suggested;
}

template <class Point, class Vector>
void ReadBinaryBody(const PlyHeader& header, const char* begin, const char* end, Outputs<Point, Vector>& out,
                    PolygonFaces& polygons)
{
    BinaryCursor cursor(begin, end, header.format == PlyFormat::BinaryBigEndian);
    for (const PlyElement& element : header.elements) {
        const bool isVertex = element.name == "vertex";
        const VertexPlan plan = isVertex ? PlanVertices(element, out.labels != nullptr) : VertexPlan();
        const uint64_t itemBytes = SmallestItemBytes(element);
        if (itemBytes == 0)
            continue;   // items without properties take no room
        if (static_cast<uint64_t>(element.count) > cursor.BytesLeft() / itemBytes)
            Fail("invalid data");
        const auto count = static_cast<size_t>(element.count);
        if (isVertex) {
            SizeVertexOutputs(plan, count, out);
            for (size_t i = 0; i < count; ++i)
                DecodeVertex(cursor, element, plan, i, out, out.coloursOutside);
        } else if (element.name == "face" && out.faces) {
            out.faces->assign(count, TriangleIndex(0, 0, 0));
            polygons = PolygonFaces();
            std::vector<size_t> corners;
            for (size_t i = 0; i < count; ++i) {
                DecodeFace(cursor, element, (*out.faces)[i], corners);
                if (corners.size() != 3)
                    polygons.Add(i, corners);
            }
        } else {
            for (size_t i = 0; i < count; ++i)
                for (const PlyProperty& property : element.properties)
                    SkipProperty(cursor, property);
        }
    }
}

// Decodes lines [first, first + count) in parallel, one item per line;
// `decode(cursor, item, state)` is false when the line ran out of words.
// Each thread decodes into a State of its own; the states are handed back
// in `states` (in no particular order).
// A word that is no number is named with its line (`lineOf`), the first
// such line in the file whatever the threads.
template <class State, class Decode, class LineOf>
void DecodeLines(const std::vector<char*>& lines, size_t first, size_t count, const char* failure,
                 std::vector<State>& states, const Decode& decode, const LineOf& lineOf)
{
    std::atomic<bool> failed{false};
    std::string error;
    size_t wordLine = std::numeric_limits<size_t>::max();
    std::string word;
    const auto n = static_cast<int64_t>(count);
#pragma omp parallel if (n >= kParallelLoopMinItems)
    {
        State state;
#pragma omp for schedule(static)
        for (int64_t k = 0; k < n; ++k) {
            if (failed.load(std::memory_order_relaxed))
                continue;
            try {
                AsciiCursor cursor(lines[first + static_cast<size_t>(k)]);
                if (!decode(cursor, static_cast<size_t>(k), state))
                    failed.store(true);
            } catch (const PlyWordError& e) {
#pragma omp critical(ply_read_failure)
                {
                    if (first + static_cast<size_t>(k) < wordLine) {
                        wordLine = first + static_cast<size_t>(k);
                        word = e.what();
                    }
                }
            } catch (const std::exception& e) {
#pragma omp critical(ply_read_failure)
                {
                    if (error.empty())
                        error = e.what();
                    failed.store(true);
                }
            }
        }
#pragma omp critical(ply_read_states)
        states.push_back(std::move(state));
    }
    if (!word.empty())
        throw std::runtime_error("line " + std::to_string(lineOf(lines[wordLine])) + ": " + word);
    if (!error.empty())
        throw std::runtime_error(error);
    if (failed.load())
        Fail(failure);
}

// The state of a face line's thread: its polygons and a scratch list.
struct FaceLinesState
{
    PolygonFaces polygons;
    std::vector<size_t> corners;
};

template <class Point, class Vector, class LineOf>
void ReadAsciiBody(const PlyHeader& header, char* begin, char* end, Outputs<Point, Vector>& out,
                   PolygonFaces& polygons, const LineOf& lineOf)
{
    std::vector<char*> lines;
    SplitPlyLines(begin, end, lines);
    size_t next = 0;
    for (const PlyElement& element : header.elements) {
        const bool isVertex = element.name == "vertex";
        const bool isFace = element.name == "face" && out.faces;
        const VertexPlan plan = isVertex ? PlanVertices(element, out.labels != nullptr) : VertexPlan();
        if (element.properties.empty())
            continue;   // items without properties take no line
        const auto count = static_cast<uint64_t>(element.count);
        if (count > lines.size() - next)
            Fail(isVertex ? "invalid vertex data size" : isFace ? "invalid face data size" : "invalid element data size");
        if (isVertex) {
            SizeVertexOutputs(plan, static_cast<size_t>(count), out);
            struct VertexLinesState
            {
                size_t coloursOutside = 0;
            };
            std::vector<VertexLinesState> states;
            DecodeLines(lines, next, count, "invalid vertex data", states,
                        [&](AsciiCursor& cursor, size_t i, VertexLinesState& state) {
                            return DecodeVertex(cursor, element, plan, i, out, state.coloursOutside);
                        },
                        lineOf);
            for (const VertexLinesState& state : states)
                out.coloursOutside += state.coloursOutside;
        } else if (isFace) {
            out.faces->assign(count, TriangleIndex(0, 0, 0));
            std::vector<FaceLinesState> states;
            DecodeLines(lines, next, count, "invalid face data", states,
                        [&](AsciiCursor& cursor, size_t i, FaceLinesState& state) {
                            if (!DecodeFace(cursor, element, (*out.faces)[i], state.corners))
                                return false;
                            if (state.corners.size() != 3)
                                state.polygons.Add(i, state.corners);
                            return true;
                        },
                        lineOf);
            polygons = PolygonFaces();
            for (const FaceLinesState& state : states)
                polygons.Append(state.polygons);
        }
        next += count;
    }
}

// The triangles of a polygon face: a fan over a convex face, triangles over
// its own corners (TriangulateFaceCorners) over any other. A face whose
// corners span no plane keeps the fan over its corners.
template <class Point>
void TriangulatePolygon(const size_t* corners, size_t count, const std::vector<Point>& points,
                        std::vector<TriangleIndex>& triangles)
{
    std::vector<ON_3dPoint> positions(count);
    for (size_t i = 0; i < count; ++i) {
        const Point& p = points[corners[i]];
        positions[i] = ON_3dPoint(p.x, p.y, p.z);
    }
    std::vector<FaceTriangle> made;
    if (IsConvexFace(positions) || !TriangulateFaceCorners(positions, made)) {
        for (size_t i = 1; i + 1 < count; ++i)
            triangles.emplace_back(corners[0], corners[i], corners[i + 1]);
        return;
    }
    for (const FaceTriangle& t : made)
        triangles.emplace_back(corners[t[0]], corners[t[1]], corners[t[2]]);
}

// Puts the triangles of the faces kept aside in their faces' places; faces
// of fewer than three corners are passed over and counted.
template <class Point>
void TriangulatePolygons(PolygonFaces& polygons, const std::vector<Point>& points, std::vector<TriangleIndex>& faces,
                         size_t& skipped)
{
    auto& entries = polygons.entries;
    std::sort(entries.begin(), entries.end(),
              [](const PolygonFaces::Entry& a, const PolygonFaces::Entry& b) { return a.face < b.face; });
    size_t made = faces.size() - entries.size();
    for (const PolygonFaces::Entry& entry : entries)
        made += entry.count < 3 ? 0 : entry.count - 2;
    std::vector<TriangleIndex> triangles;
    triangles.reserve(made);
    size_t next = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (next < entries.size() && entries[next].face == i) {
            const PolygonFaces::Entry& entry = entries[next++];
            if (entry.count < 3)
                ++skipped;
            else
                TriangulatePolygon(polygons.corners.data() + entry.first, entry.count, points, triangles);
        } else {
            triangles.push_back(faces[i]);
        }
    }
    faces.swap(triangles);
}

template <class Point, class Vector>
void Finish(Outputs<Point, Vector>& out, PolygonFaces& polygons)
{
    if (std::all_of(out.normals.begin(), out.normals.end(),
                    [](const Vector& n) { return n.x == 0 && n.y == 0 && n.z == 0; }))
        out.normals.clear();
    if (std::all_of(out.colors.begin(), out.colors.end(), [](const ON_Color& c) { return c.Alpha() == 0; }))
        for (ON_Color& color : out.colors)
            color = ON_Color(color.Red(), color.Green(), color.Blue(), 255);
    if (out.labels && !out.labels->empty() &&
        std::all_of(out.labels->begin(), out.labels->end(),
                    [&](unsigned short label) { return label == out.labels->front(); }))
        out.labels->resize(1);
    if (!out.faces || out.faces->empty())
        return;
    for (const TriangleIndex& face : *out.faces)
        for (size_t corner = 0; corner < 3; ++corner)
            if (face[corner] >= out.points.size())
                Fail("invalid face data");
    for (size_t corner : polygons.corners)
        if (corner >= out.points.size())
            Fail("invalid face data");
    // A mesh takes finite positions only (a point set may carry NaN).
    if (!std::all_of(out.points.begin(), out.points.end(),
                     [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }))
        Fail("a vertex coordinate is not finite");
    if (!polygons.entries.empty())
        TriangulatePolygons(polygons, out.points, *out.faces, out.skippedFaces);
}

// Reads the file's text in [begin, end); *end is a writable NUL.
template <class Point, class Vector>
bool ReadBuffer(char* begin, char* end, Outputs<Point, Vector>& out, std::string* why)
{
    try {
        if (begin == end)
            return FailWith(why, "the file is empty");
        // The file's line of a text line once the lines are cut apart (their
        // ends made NULs): one line end, of one or two bytes as the first
        // line's, per line before it.
        const char* firstEnd = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
        const size_t endBytes =
            firstEnd + 1 < end && (firstEnd[1] == '\r' || firstEnd[1] == '\n') && firstEnd[1] != *firstEnd ? 2 : 1;
        std::vector<char*> headerLines;
        char* otherBody = nullptr;
        char* const body = SplitPlyLines(begin, end, headerLines, "end_header", &otherBody);
        // The header's lines: their ends, cut or not.
        const size_t headerLineCount =
            static_cast<size_t>(std::count_if(begin, body, [](char c) { return c == 0 || c == '\r' || c == '\n'; })) /
            endBytes;
        const auto lineOf = [body, endBytes, headerLineCount](const char* line) {
            return headerLineCount + 1 + static_cast<size_t>(std::count(static_cast<const char*>(body), line, '\0')) / endBytes;
        };
        const PlyHeader header = ParsePlyHeader(headerLines);
        PolygonFaces polygons;
        if (header.format == PlyFormat::Ascii)
            ReadAsciiBody(header, body, end, out, polygons, lineOf);
        else
            ReadBinaryBody(header, otherBody ? BinaryBodyStart(header, body, otherBody, end) : body, end, out,
                           polygons);
        Finish(out, polygons);
        return true;
    } catch (const std::bad_alloc&) {
        return FailWith(why, "not enough memory to read it");
    } catch (const std::exception& e) {
        return FailWith(why, e.what());
    }
}

template <class Point, class Vector>
void ClearOutputs(Outputs<Point, Vector>& out)
{
    out.points.clear();
    out.normals.clear();
    out.colors.clear();
    if (out.labels)
        out.labels->clear();
    if (out.faces)
        out.faces->clear();
}

template <class Point, class Vector>
bool ReadPlyFile(const wchar_t* path, Outputs<Point, Vector> out, std::string* why, size_t* skippedFaces,
                 size_t* coloursOutside)
{
    ClearOutputs(out);
    std::vector<char> bytes;
    if (!LoadInputFile(path, bytes, 1, why))
        return false;
    const bool read = ReadBuffer(bytes.data(), bytes.data() + bytes.size() - 1, out, why);
    if (skippedFaces)
        *skippedFaces = read ? out.skippedFaces : 0;
    if (coloursOutside)
        *coloursOutside = read ? out.coloursOutside : 0;
    return read;
}

template <class Point, class Vector>
bool ReadPlyInMemory(std::vector<char>& bytes, Outputs<Point, Vector> out, std::string* why, size_t* skippedFaces,
                     size_t* coloursOutside)
{
    ClearOutputs(out);
    bytes.push_back(0);
    const bool read = ReadBuffer(bytes.data(), bytes.data() + bytes.size() - 1, out, why);
    if (skippedFaces)
        *skippedFaces = read ? out.skippedFaces : 0;
    if (coloursOutside)
        *coloursOutside = read ? out.coloursOutside : 0;
    return read;
}

} // namespace

bool ReadPly(const wchar_t* path, std::vector<ON_3dPoint>& points, std::vector<ON_3dVector>& normals,
             std::vector<ON_Color>& colors, std::vector<unsigned short>* labels, std::vector<TriangleIndex>* faces,
             std::string* why, size_t* skippedFaces, size_t* coloursOutside)
{
    return ReadPlyFile(path, Outputs<ON_3dPoint, ON_3dVector>{points, normals, colors, labels, faces}, why,
                       skippedFaces, coloursOutside);
}

bool ReadPly(const wchar_t* path, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
             std::vector<ON_Color>& colors, std::vector<unsigned short>* labels, std::vector<TriangleIndex>* faces,
             std::string* why, size_t* skippedFaces, size_t* coloursOutside)
{
    return ReadPlyFile(path, Outputs<ON_3fPoint, ON_3fVector>{points, normals, colors, labels, faces}, why,
                       skippedFaces, coloursOutside);
}

bool ReadPlyBytes(std::vector<char> bytes, std::vector<ON_3dPoint>& points, std::vector<ON_3dVector>& normals,
                  std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
                  std::vector<TriangleIndex>* faces, std::string* why, size_t* skippedFaces,
                  size_t* coloursOutside)
{
    return ReadPlyInMemory(bytes, Outputs<ON_3dPoint, ON_3dVector>{points, normals, colors, labels, faces}, why,
                           skippedFaces, coloursOutside);
}

bool ReadPlyBytes(std::vector<char> bytes, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
                  std::vector<ON_Color>& colors, std::vector<unsigned short>* labels,
                  std::vector<TriangleIndex>* faces, std::string* why, size_t* skippedFaces,
                  size_t* coloursOutside)
{
    return ReadPlyInMemory(bytes, Outputs<ON_3fPoint, ON_3fVector>{points, normals, colors, labels, faces}, why,
                           skippedFaces, coloursOutside);
}

} // namespace Vy

#include "core/formats/VyxStlImporter.h"

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <limits>
#include <system_error>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <omp.h>

#include "core/formats/InputFile.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"

namespace Vy {

std::string DescribeStlReadProblem(const VyxStlReadStatus& status)
{
    using Problem = VyxStlReadStatus::Problem;
    const std::string line = "line " + std::to_string(status.line);
    switch (status.problem) {
    case Problem::None: return {};
    case Problem::BlankLinesAtEnd: return "blank lines follow the last solid, which the STL grammar does not allow";
    case Problem::CannotOpen: return OpenFailureText(status.osError);
    case Problem::NotRegularFile: return OpenFailureText(ENXIO);
    case Problem::ReadError:
        return status.osError > 0 ? std::string("error while reading it: ") + std::strerror(status.osError)
                                  : "error while reading it";
    case Problem::TextGrammar: return line + " does not follow the STL grammar";
    case Problem::TextEndsEarly: return "the file ends inside a solid, after " + line;
    case Problem::LineTooLong:
        return line + " is longer than " + std::to_string(VyxStlImporter::kMaxLineLength) + " characters";
    case Problem::NonFiniteCoordinate:
        return (status.binary ? "triangle " + std::to_string(status.triangle + 1) : line) +
               ": a vertex coordinate is not a finite number";
    case Problem::CoordinateOutOfRange: return line + ": a vertex coordinate is beyond single precision";
    case Problem::BinaryLengthMismatch:
        return "not text STL, and as binary STL its " + std::to_string(status.binaryCount) + " triangles need " +
               std::to_string(84 + 50 * uint64_t(status.binaryCount)) + " bytes, not the file's " +
               std::to_string(status.fileSize);
    case Problem::OutOfMemory: return "not enough memory to read it";
    }
    return "it cannot be read";
}

namespace {

static_assert(std::endian::native == std::endian::little,
              "binary STL records are read in place as little-endian floats");

constexpr size_t kHeaderSize = 80;
constexpr size_t kRecordSize = 50;
constexpr size_t kNormalOffset = 0;
constexpr size_t kFirstCornerOffset = 12;
constexpr size_t kCornerSize = 12;
// Below this size serial work is faster than waking other threads.
constexpr int64_t kParallelLoopThreshold = 1024;
// Pages of the record block; from this many on, their first touches run on
// all threads.
constexpr size_t kPageSize = 4096;
constexpr int64_t kParallelTouchPages = 256;
// The welding splits the corners into ranges of keys, at most one per
// thread; every range walks all corners, so a range gets at least this many.
constexpr size_t kCornersPerRange = 32768;
constexpr size_t kMaxRanges = 64;

using Corner = const unsigned char*;

float LoadFloat(const unsigned char* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// A key whose unsigned order is the order of the floats, with -0 and +0 as one
// value. (Files with NaN corners are refused before welding; were one to get
// here, it would sort by IEEE-754 totalOrder and never weld.)
uint32_t OrderKey(float f)
{
    uint32_t bits = std::bit_cast<uint32_t>(f);
    if ((bits & 0x7FFFFFFFu) == 0)
        bits = 0;
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// The welding key of a corner: the order keys of its three coordinates.
// Equal keys are equal positions (the files that reach the welding hold no
// NaN), and their order is the ascending (x, y, z) order of the positions.
struct CornerKey
{
    uint32_t m_k[3];

    bool operator==(const CornerKey&) const = default;
    bool operator<(const CornerKey& other) const
    {
        if (m_k[0] != other.m_k[0])
            return m_k[0] < other.m_k[0];
        if (m_k[1] != other.m_k[1])
            return m_k[1] < other.m_k[1];
        return m_k[2] < other.m_k[2];
    }
};

CornerKey KeyOf(Corner c)
{
    return {{OrderKey(LoadFloat(c)), OrderKey(LoadFloat(c + 4)), OrderKey(LoadFloat(c + 8))}};
}

uint64_t HashOf(const CornerKey& key)
{
    uint64_t h = key.m_k[0] * 0x9E3779B97F4A7C15ull;
    h ^= key.m_k[1] * 0xC2B2AE3D27D4EB4Full;
    h ^= key.m_k[2] * 0x165667B19E3779F9ull;
    return h ^ (h >> 29);
}

bool IsFinite(const ON_3dVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

ON_3dPoint CornerPoint(Corner c)
{
    return ON_3dPoint(LoadFloat(c), LoadFloat(c + 4), LoadFloat(c + 8));
}

// Reads exactly `count` bytes unless the file ends first; the number read.
size_t ReadUpTo(CFile& file, unsigned char* buffer, size_t count)
{
    constexpr size_t kChunk = size_t(1) << 30;
    size_t done = 0;
    while (done < count)
    {
        const UINT want = static_cast<UINT>(std::min(kChunk, count - done));
        const UINT got = file.Read(buffer + done, want);
        done += got;
        if (got < want)
            break;
    }
    return done;
}

// The arrays of one mesh; without the normal arrays when the caller wants no
// facet normals.
struct WeldedRecords
{
    explicit WeldedRecords(VyxStlFacetNormals facetNormals)
    {
        if (facetNormals == VyxStlFacetNormals::Keep)
        {
            normals = std::make_shared<VyaMeshPrimitive::NormalArray>();
            normalIndices = std::make_shared<VyaMeshPrimitive::IndexArray>(
                std::in_place_index<VyaMeshPrimitive::kPerTriangle>);
        }
    }

    std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> triangles =
        std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    std::shared_ptr<VyaMeshPrimitive::NormalArray> normals;
    std::shared_ptr<VyaMeshPrimitive::IndexArray> normalIndices;
};

// The distinct positions of one range of keys, in the order of their first
// corner in the file: a hash table of their numbers, their keys and the
// coordinates of that first corner.
class PositionRange
{
public:
    static constexpr uint32_t kAbsent = std::numeric_limits<uint32_t>::max();

    explicit PositionRange(size_t expected)
    {
        size_t capacity = 64;
        while (capacity < 2 * expected)
            capacity *= 2;
        m_slots.assign(capacity, 0);
    }

    // Adds the corner's position unless the range holds it already: new
    // positions are numbered from 0 in the order they come.
    void Add(const CornerKey& key, Corner corner)
    {
        if (Find(key) != kAbsent)
            return;
        const auto number = static_cast<uint32_t>(m_keys.size());
        m_keys.push_back(key);
        m_points.push_back(CornerPoint(corner));
        if (2 * m_keys.size() > m_slots.size())
        {
            m_slots.assign(2 * m_slots.size(), 0);
            for (uint32_t n = 0; n < m_keys.size(); ++n)
                Place(n);
        }
        else
        {
            Place(number);
        }
    }

    // The number of a position the range holds, kAbsent for another.
    uint32_t Find(const CornerKey& key) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = HashOf(key) & mask;; slot = (slot + 1) & mask)
        {
            const uint32_t held = m_slots[slot];
            if (held == 0)
                return kAbsent;
            if (m_keys[held - 1] == key)
                return held - 1;
        }
    }

    // Sorts the positions: Rank(n) is then the place of position n in
    // ascending key order, PointAt(r) the position at place r.
    void Sort()
    {
        std::vector<std::pair<CornerKey, uint32_t>> sorted(m_keys.size());
        for (uint32_t n = 0; n < m_keys.size(); ++n)
            sorted[n] = {m_keys[n], n};
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        m_ranks.resize(sorted.size());
        m_order.resize(sorted.size());
        for (uint32_t r = 0; r < sorted.size(); ++r)
        {
            m_ranks[sorted[r].second] = r;
            m_order[r] = sorted[r].second;
        }
    }

    size_t Size() const { return m_ranks.size(); }
    uint32_t Rank(uint32_t number) const { return m_ranks[number]; }
    const ON_3dPoint& PointAt(uint32_t rank) const { return m_points[m_order[rank]]; }
    // Frees the positions once they are copied out (PointAt is then no
    // more): the numbering stays for Find and Rank.
    void ReleasePoints()
    {
        m_points = std::vector<ON_3dPoint>();
        m_order = std::vector<uint32_t>();
    }

private:
    void Place(uint32_t number)
    {
        const size_t mask = m_slots.size() - 1;
        size_t slot = HashOf(m_keys[number]) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = number + 1;
    }

    std::vector<uint32_t> m_slots; // position number + 1; 0 for an empty slot
    std::vector<CornerKey> m_keys;
    std::vector<ON_3dPoint> m_points;
    std::vector<uint32_t> m_ranks;
    std::vector<uint32_t> m_order;
};

// Turns `count` records (count > 0) into welded arrays. The corners are split
// into ranges of keys (bounds taken from a sample of the corners); each range
// is welded on a thread of its own, walking all corners in file order and
// numbering its own positions in a hash table, then sorted. The ranges
// follow each other in key order, so their sorted positions, one after the
// other, are the vertices in ascending order; every vertex has the
// coordinates of its first corner in file order. The result does not depend
// on the number of ranges.
void WeldRecords(const unsigned char* block, size_t count, WeldedRecords& out)
{
    const size_t cornerCount = 3 * count;
    // Position numbers are 32 bits wide; a file of this many corners (71 GB
    // and more) does not fit in memory here anyway.
    if (cornerCount > std::numeric_limits<uint32_t>::max())
        throw std::bad_alloc();
    const auto triangleCount = static_cast<int64_t>(count);
    const auto cornerAt = [block](size_t k) {
        return block + (k / 3) * kRecordSize + kFirstCornerOffset + (k % 3) * kCornerSize;
    };

    // Range bounds: evenly spaced quantiles of a sample taken at evenly
    // spaced corners. A key equal to a bound belongs to the range above it.
    const size_t threads = static_cast<size_t>(std::max(1, omp_get_max_threads()));
    const size_t ranges = std::clamp<size_t>(std::min(cornerCount / kCornersPerRange, threads), 1, kMaxRanges);
    std::vector<CornerKey> bounds;
    if (ranges > 1)
    {
        const size_t sampleCount = 64 * ranges;
        std::vector<CornerKey> sample(sampleCount);
        for (size_t i = 0; i < sampleCount; ++i)
            sample[i] = KeyOf(cornerAt(i * (cornerCount / sampleCount)));
        std::sort(sample.begin(), sample.end());
        for (size_t r = 1; r < ranges; ++r)
            bounds.push_back(sample[r * sampleCount / ranges]);
    }
    // The range of every corner, found once.
    const auto rangeOf = std::make_unique_for_overwrite<uint8_t[]>(ranges > 1 ? cornerCount : 0);
    if (ranges > 1)
    {
#pragma omp parallel for schedule(static)
        for (int64_t t = 0; t < triangleCount; ++t)
            for (size_t k = 3 * static_cast<size_t>(t); k < 3 * static_cast<size_t>(t) + 3; ++k)
                rangeOf[k] = static_cast<uint8_t>(std::upper_bound(bounds.begin(), bounds.end(), KeyOf(cornerAt(k))) -
                                                  bounds.begin());
    }

    std::vector<std::unique_ptr<PositionRange>> welded(ranges);
    const auto rangeCount = static_cast<std::ptrdiff_t>(ranges);
#pragma omp parallel for schedule(dynamic, 1) if (ranges > 1)
    for (std::ptrdiff_t r = 0; r < rangeCount; ++r)
    {
        auto range = std::make_unique<PositionRange>(cornerCount / (6 * ranges));
        for (size_t k = 0; k < cornerCount; ++k)
            if (ranges == 1 || rangeOf[k] == r)
                range->Add(KeyOf(cornerAt(k)), cornerAt(k));
        range->Sort();
        welded[static_cast<size_t>(r)] = std::move(range);
    }

    std::vector<size_t> firstOfRange(ranges);
    size_t vertexCount = 0;
    for (size_t r = 0; r < ranges; ++r)
    {
        firstOfRange[r] = vertexCount;
        vertexCount += welded[r]->Size();
    }
    auto& vertices = *out.vertices;
    vertices.resize(vertexCount);
#pragma omp parallel for schedule(dynamic, 1) if (ranges > 1)
    for (std::ptrdiff_t r = 0; r < rangeCount; ++r)
    {
        const PositionRange& range = *welded[static_cast<size_t>(r)];
        ON_3dPoint* to = vertices.data() + firstOfRange[static_cast<size_t>(r)];
        for (uint32_t rank = 0; rank < range.Size(); ++rank)
            to[rank] = range.PointAt(rank);
        // Not needed for the triangles, which are made beside the vertices.
        welded[static_cast<size_t>(r)]->ReleasePoints();
    }
    auto& triangles = *out.triangles;
    triangles.resize(count);
#pragma omp parallel for schedule(static) if (triangleCount > kParallelLoopThreshold)
    for (int64_t t = 0; t < triangleCount; ++t)
        for (size_t k = 0; k < 3; ++k)
        {
            const size_t corner = 3 * static_cast<size_t>(t) + k;
            const size_t r = ranges == 1 ? 0 : rangeOf[corner];
            const CornerKey key = KeyOf(cornerAt(corner));
            const PositionRange& range = *welded[r];
            triangles[static_cast<size_t>(t)][k] = firstOfRange[r] + range.Rank(range.Find(key));
        }

    if (!out.normals)
        return;
    auto& normals = *out.normals;
    auto& normalIndices = std::get<VyaMeshPrimitive::kPerTriangle>(*out.normalIndices);
    normals.resize(count);
    normalIndices.resize(count);
#pragma omp parallel for schedule(static) if (triangleCount > kParallelLoopThreshold)
    for (int64_t t = 0; t < triangleCount; ++t)
    {
        const unsigned char* normal = block + static_cast<size_t>(t) * kRecordSize + kNormalOffset;
        const ON_3dVector stored(LoadFloat(normal), LoadFloat(normal + 4), LoadFloat(normal + 8));
        normals[t] = IsFinite(stored) ? stored : ON_3dVector(0.0, 0.0, 0.0);
        normalIndices[t] = static_cast<size_t>(t);
    }
}

boost::intrusive_ptr<VyaMesh> MakeMesh(const WeldedRecords& arrays)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(arrays.vertices);
    mesh->SetVertexIndexArray(arrays.triangles);
    if (arrays.normals)
    {
        mesh->SetNormalArray(arrays.normals);
        mesh->SetNormalIndexArray(arrays.normalIndices);
    }
    return mesh;
}

// ---- opening ----

using Problem = VyxStlReadStatus::Problem;

// Opens the file when it is a regular one; otherwise says why not.
bool OpenStlFile(const wchar_t* path, CFile& file, VyxStlReadStatus& status)
{
    CFileException cause;
    if (path == nullptr ||
        !file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary | CFile::regularFileOnly, &cause))
    {
        const int error = path == nullptr ? static_cast<int>(std::errc::invalid_argument) : cause.m_lOsError;
        const bool irregular = error == static_cast<int>(std::errc::no_such_device_or_address) ||
                               error == static_cast<int>(std::errc::is_a_directory);
        status.problem = irregular ? Problem::NotRegularFile : Problem::CannotOpen;
        status.osError = error;
        return false;
    }
    status.fileSize = file.GetLength();
    return true;
}

CFile& OpenOrThrow(const wchar_t* path, CFile& file, VyxStlReadStatus& status)
{
    if (!OpenStlFile(path, file, status))
        throw std::runtime_error(status.problem == Problem::NotRegularFile ? VyxStlImporter::kNotRegularText
                                                                          : VyxStlImporter::kCannotOpenText);
    return file;
}

// ---- binary ----

enum class BinaryRead
{
    NotBinary,   // the length does not fit the count: nothing appended
    Read,        // one mesh appended
    Refused,     // a binary file refused as the status says: nothing appended
};

// The first triangle with a corner coordinate that is not finite, or count.
size_t FirstNonFiniteTriangle(const unsigned char* block, size_t count)
{
    const auto triangleCount = static_cast<int64_t>(count);
    int64_t first = triangleCount;
#pragma omp parallel for schedule(static) reduction(min : first) if (triangleCount > kParallelLoopThreshold)
    for (int64_t t = 0; t < triangleCount; ++t)
    {
        const unsigned char* corners = block + static_cast<size_t>(t) * kRecordSize + kFirstCornerOffset;
        for (size_t k = 0; k < 9; ++k)
            if (!std::isfinite(LoadFloat(corners + 4 * k)))
            {
                first = std::min(first, t);
                break;
            }
    }
    return static_cast<size_t>(first);
}

BinaryRead ReadBinary(CFile& file, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes, VyxStlReadStatus& status,
                      VyxStlFacetNormals facetNormals)
{
    unsigned char header[kHeaderSize + 4];
    if (ReadUpTo(file, header, sizeof header) < sizeof header)
        return BinaryRead::NotBinary;
    uint32_t count;
    std::memcpy(&count, header + kHeaderSize, sizeof count);
    status.binaryCount = count;
    // The length test is what tells a binary file from a text one; it also
    // bounds the record block by the bytes the file really holds.
    const uint64_t recordBytes = uint64_t(count) * kRecordSize;
    if (status.fileSize != sizeof header + recordBytes)
        return BinaryRead::NotBinary;

    status.binary = true;
    const auto blockSize = static_cast<size_t>(recordBytes);
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
    // Fresh pages cost more than reading into them: their first touches are
    // shared out among the threads before the read fills them.
    const auto pages = static_cast<int64_t>((blockSize + kPageSize - 1) / kPageSize);
#pragma omp parallel for schedule(static) if (pages > kParallelTouchPages)
    for (int64_t page = 0; page < pages; ++page)
        block[static_cast<size_t>(page) * kPageSize] = 0;
    if (ReadUpTo(file, block.get(), blockSize) != blockSize)
        throw std::runtime_error(VyxStlImporter::kReadErrorText);
    file.Close();

    const size_t refused = FirstNonFiniteTriangle(block.get(), count);
    if (refused < count)
    {
        status.problem = Problem::NonFiniteCoordinate;
        status.triangle = refused;
        return BinaryRead::Refused;
    }

    WeldedRecords arrays(facetNormals);
    if (count > 0)
        WeldRecords(block.get(), count, arrays);
    meshes.push_back(MakeMesh(arrays));
    return BinaryRead::Read;
}

// ---- text grammar ----

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` begins with `lowerKeyword`, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view lowerKeyword)
{
    if (text.size() < lowerKeyword.size())
        return false;
    for (size_t i = 0; i < lowerKeyword.size(); ++i)
        if (LowerAscii(text[i]) != lowerKeyword[i])
            return false;
    return true;
}

bool EqualsNoCase(std::string_view text, std::string_view lowerKeyword)
{
    return text.size() == lowerKeyword.size() && StartsWithNoCase(text, lowerKeyword);
}

// After leading spaces and tabs, the line begins with the keyword.
bool LineStartsWith(std::string_view line, std::string_view lowerKeyword)
{
    const size_t start = line.find_first_not_of(" \t");
    return start != std::string_view::npos && StartsWithNoCase(line.substr(start), lowerKeyword);
}

// A byte no text file holds (binary data read as text).
bool IsControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && !IsBlank(c)) || byte == 0x7F;
}

bool IsBlankLine(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), IsBlank);
}

// How other programs write a value that is not a number or is infinite: the
// C library's "nan", "-nan", "nan(...)", "inf", "infinity", and the older
// Windows forms "1.#QNAN", "-1.#IND", "1.#INF", "1.#SNAN" (with or without
// digits after them); any letter case.
bool IsNonFiniteWord(std::string_view word)
{
    if (!word.empty() && (word.front() == '+' || word.front() == '-'))
        word.remove_prefix(1);
    if (EqualsNoCase(word, "inf") || EqualsNoCase(word, "infinity") || EqualsNoCase(word, "nan"))
        return true;
    if (StartsWithNoCase(word, "nan(") && word.back() == ')')
        return true;
    if (!StartsWithNoCase(word, "1.#"))
        return false;
    word.remove_prefix(3);
    for (std::string_view kind : {"qnan", "snan", "ind", "inf"})
        if (StartsWithNoCase(word, kind))
        {
            word.remove_prefix(kind.size());
            return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
    return false;
}

// What a number of a line turned out to be.
enum class NumberRead
{
    Finite,
    NonFinite,    // NaN or infinity, as written by another program
    OutOfRange,   // a decimal number beyond the range of double
    Unreadable,   // no number at all
};

// Walks the words and numbers of one line.
class LineCursor
{
public:
    explicit LineCursor(std::string_view line) : m_rest(line) {}

    std::string_view NextWord()
    {
        SkipBlanks();
        size_t end = 0;
        while (end < m_rest.size() && !IsBlank(m_rest[end]))
            ++end;
        const std::string_view word = m_rest.substr(0, end);
        m_rest.remove_prefix(end);
        return word;
    }

    // A decimal number (optional sign, digits with an optional point, an
    // optional exponent) that ends at a blank or at the end of the line.
    NumberRead NextNumber(double& value)
    {
        const std::string_view word = NextWord();
        if (IsNonFiniteWord(word))
            return NumberRead::NonFinite;
        const char* first = word.data();
        const char* last = first + word.size();
        const char* digits = first;
        if (first != last && *first == '+')
            first = digits = first + 1;   // from_chars takes no plus sign
        else if (first != last && *first == '-')
            digits = first + 1;
        if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.'))
            return NumberRead::Unreadable;   // also a doubled sign
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        if (end != last)
            return NumberRead::Unreadable;
        if (error == std::errc::result_out_of_range)
            return NumberRead::OutOfRange;
        return error == std::errc() ? NumberRead::Finite : NumberRead::Unreadable;
    }

private:
    void SkipBlanks()
    {
        size_t n = 0;
        while (n < m_rest.size() && IsBlank(m_rest[n]))
            ++n;
        m_rest.remove_prefix(n);
    }

    std::string_view m_rest;
};

// Reads the lines of an open file through a buffer of its own, each at most
// kMaxLineLength bytes long.
class LineReader
{
public:
    explicit LineReader(CFile& file) : m_file(file), m_buffer(kChunk) {}

    enum class Result
    {
        Line,
        End,
        TooLong,
    };

    // The next line without its LF (and a CR before it).
    Result Next()
    {
        m_line.clear();
        for (;;)
        {
            if (m_position == m_filled && !Refill())
            {
                if (m_line.empty())
                    return Result::End;
                break;   // a last line without LF
            }
            const char* begin = m_buffer.data() + m_position;
            const char* end = m_buffer.data() + m_filled;
            const char* feed = std::find(begin, end, '\n');
            m_sawControlBytes = m_sawControlBytes || std::any_of(begin, feed, IsControlByte);
            if (m_line.size() + static_cast<size_t>(feed - begin) > VyxStlImporter::kMaxLineLength)
            {
                ++m_number;
                return Result::TooLong;
            }
            m_line.append(begin, feed);
            m_position = static_cast<size_t>(feed - m_buffer.data());
            if (feed != end)
            {
                ++m_position;
                break;
            }
        }
        ++m_number;
        if (!m_line.empty() && m_line.back() == '\r')
            m_line.pop_back();
        DropByteOrderMark(m_line, m_number);
        return Result::Line;
    }

    std::string_view Line() const { return m_line; }
    // The number of the line read last, from 1.
    uint64_t Number() const { return m_number; }
    // Some line held bytes that no text file has (a binary file read as text).
    bool SawControlBytes() const { return m_sawControlBytes; }

private:
    static constexpr size_t kChunk = size_t(1) << 16;

    bool Refill()
    {
        m_position = 0;
        m_filled = m_file.Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
        return m_filled > 0;
    }

    CFile& m_file;
    std::vector<char> m_buffer;
    size_t m_position = 0;
    size_t m_filled = 0;
    std::string m_line;
    uint64_t m_number = 0;
    bool m_sawControlBytes = false;
};

// The arrays of one solid while it is read; vertices weld through the map.
struct TextSolid
{
    explicit TextSolid(VyxStlFacetNormals facetNormals) : arrays(facetNormals) {}

    std::map<ON_3dPoint, size_t> pointIndex;
    WeldedRecords arrays;

    size_t VertexOf(const ON_3dPoint& point)
    {
        auto& vertices = *arrays.vertices;
        const auto [it, inserted] = pointIndex.try_emplace(point, vertices.size());
        if (inserted)
            vertices.push_back(point);
        return it->second;
    }
};

// Reads the text grammar, recording in the status where and why it stopped.
class TextReader
{
public:
    TextReader(CFile& file, VyxStlReadStatus& status, VyxStlFacetNormals facetNormals = VyxStlFacetNormals::Keep)
        : m_lines(file), m_status(status), m_facetNormals(facetNormals)
    {
    }

    bool Read(std::vector<boost::intrusive_ptr<VyaMesh>>& meshes)
    {
        size_t solids = 0;
        for (;;)
        {
            const auto next = m_lines.Next();
            if (next == LineReader::Result::End)
                return true;
            if (next == LineReader::Result::TooLong)
                return Stop(Problem::LineTooLong, solids);
            if (!LineStartsWith(m_lines.Line(), "solid"))
            {
                const uint64_t line = m_lines.Number();
                const bool blankEnd = solids > 0 && IsBlankLine(m_lines.Line()) && OnlyBlankLinesFollow();
                Stop(blankEnd ? Problem::BlankLinesAtEnd : Problem::TextGrammar, solids);
                m_status.line = line;
                return false;
            }
            TextSolid solid(m_facetNormals);
            if (!ReadSolid(solid))
                return Stop(m_problem, solids);
            meshes.push_back(MakeMesh(solid.arrays));
            ++solids;
        }
    }

private:
    // Records the problem at the current line; false. A file that broke
    // before its first solid ended and held bytes no text has is taken for a
    // binary file whose length does not fit its count, unless a line after
    // its "solid" line followed the grammar (a binary file's records break
    // it at once): that is a text file with a bad line.
    bool Stop(Problem problem, size_t solids)
    {
        m_status.problem = problem;
        m_status.line = m_lines.Number();
        if (solids == 0 && m_lines.SawControlBytes() && m_status.fileSize >= kHeaderSize + 4 &&
            m_status.line <= 2 && problem != Problem::BlankLinesAtEnd)
            m_status.problem = Problem::BinaryLengthMismatch;
        return false;
    }

    // Reads the next line; false, with the problem noted, when there is none.
    bool NextLine()
    {
        switch (m_lines.Next())
        {
        case LineReader::Result::Line: return true;
        case LineReader::Result::End: m_problem = Problem::TextEndsEarly; break;
        case LineReader::Result::TooLong: m_problem = Problem::LineTooLong; break;
        }
        return false;
    }

    bool OnlyBlankLinesFollow()
    {
        for (;;)
        {
            switch (m_lines.Next())
            {
            case LineReader::Result::End: return true;
            case LineReader::Result::TooLong: return false;
            case LineReader::Result::Line:
                if (!IsBlankLine(m_lines.Line()))
                    return false;
            }
        }
    }

    // Reads facets up to "endsolid"; false at a break.
    bool ReadSolid(TextSolid& solid)
    {
        for (;;)
        {
            if (!NextLine())
                return false;
            LineCursor cursor(m_lines.Line());
            const std::string_view word = cursor.NextWord();
            if (EqualsNoCase(word, "facet"))
            {
                if (!ReadFacet(cursor, solid))
                    return false;
                continue;
            }
            if (!StartsWithNoCase(word, "endsolid"))
                return Broken(Problem::TextGrammar);
            return true;
        }
    }

    bool Broken(Problem problem)
    {
        m_problem = problem;
        return false;
    }

    // The normal after "facet normal": a normal that is not finite is the
    // zero vector, as is one too large for double.
    bool ReadNormal(LineCursor& cursor, ON_3dVector& normal)
    {
        double xyz[3];
        bool finite = true;
        for (double& value : xyz)
        {
            const NumberRead read = cursor.NextNumber(value);
            if (read == NumberRead::Unreadable)
                return false;
            finite = finite && read == NumberRead::Finite;
        }
        normal = finite ? ON_3dVector(xyz[0], xyz[1], xyz[2]) : ON_3dVector(0.0, 0.0, 0.0);
        normal.Unitize();
        return true;
    }

    // The point after "vertex", finite and within single precision.
    bool ReadPoint(LineCursor& cursor, ON_3dPoint& point)
    {
        double xyz[3];
        for (double& value : xyz)
        {
            switch (cursor.NextNumber(value))
            {
            case NumberRead::Finite:
                // Beyond single precision is what rounds to infinity there:
                // the shortest text of the largest float lies a little above it.
                if (!std::isfinite(static_cast<float>(value)))
                    return Broken(Problem::CoordinateOutOfRange);
                break;
            case NumberRead::NonFinite: return Broken(Problem::NonFiniteCoordinate);
            case NumberRead::OutOfRange: return Broken(Problem::CoordinateOutOfRange);
            case NumberRead::Unreadable: return Broken(Problem::TextGrammar);
            }
        }
        point = ON_3dPoint(xyz[0], xyz[1], xyz[2]);
        return true;
    }

    // Reads the facet whose "facet" word has been consumed from `cursor`.
    bool ReadFacet(LineCursor cursor, TextSolid& solid)
    {
        ON_3dVector normal;
        if (!EqualsNoCase(cursor.NextWord(), "normal") || !ReadNormal(cursor, normal))
            return Broken(Problem::TextGrammar);

        if (!NextLine())
            return false;
        if (!LineStartsWith(m_lines.Line(), "outer loop"))
            return Broken(Problem::TextGrammar);
        VyaMeshPrimitive::TriangleIndex triangle;
        for (size_t corner = 0; corner < 3; ++corner)
        {
            if (!NextLine())
                return false;
            LineCursor vertex(m_lines.Line());
            if (!EqualsNoCase(vertex.NextWord(), "vertex"))
                return Broken(Problem::TextGrammar);
            ON_3dPoint point;
            if (!ReadPoint(vertex, point))
                return false;
            triangle[corner] = solid.VertexOf(point);
        }
        for (std::string_view keyword : {"endloop", "endfacet"})
        {
            if (!NextLine())
                return false;
            if (!LineStartsWith(m_lines.Line(), keyword))
                return Broken(Problem::TextGrammar);
        }

        if (solid.arrays.normals)
        {
            auto& normals = *solid.arrays.normals;
            normals.push_back(normal);
            std::get<VyaMeshPrimitive::kPerTriangle>(*solid.arrays.normalIndices).push_back(normals.size() - 1);
        }
        solid.arrays.triangles->push_back(triangle);
        return true;
    }

    LineReader m_lines;
    VyxStlReadStatus& m_status;
    VyxStlFacetNormals m_facetNormals;
    Problem m_problem = Problem::TextGrammar;
};



} // namespace

bool VyxStlImporter::ImportSTL(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes)
{
    VyxStlReadStatus status;
    return ImportSTL(path, meshes, status);
}

bool VyxStlImporter::ImportSTL(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes,
                               VyxStlReadStatus& status, VyxStlFacetNormals facetNormals)
{
    status = VyxStlReadStatus();
    try
    {
        CFile file;
        if (!OpenStlFile(path, file, status))
            return false;
        switch (ReadBinary(file, meshes, status, facetNormals))
        {
        case BinaryRead::Read: return true;
        case BinaryRead::Refused: return false;
        case BinaryRead::NotBinary: break;
        }
        file.SeekToBegin();
        return TextReader(file, status, facetNormals).Read(meshes);
    }
    catch (const std::bad_alloc&)
    {
        status.problem = Problem::OutOfMemory;
    }
    catch (const CFileException& error)
    {
        status.problem = Problem::ReadError;
        status.osError = error.m_lOsError;
    }
    catch (...)
    {
        status.problem = Problem::ReadError;
    }
    return false;
}

bool VyxStlImporter::TryToReadSTLAsBinary(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes)
{
    VyxStlReadStatus status;
    CFile file;
    switch (ReadBinary(OpenOrThrow(path, file, status), meshes, status, VyxStlFacetNormals::Keep))
    {
    case BinaryRead::Read: return true;
    case BinaryRead::NotBinary: return false;
    case BinaryRead::Refused: break;
    }
    throw std::runtime_error(kNonFiniteText);
}

bool VyxStlImporter::TryToReadSTLAsAscii(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes)
{
    VyxStlReadStatus status;
    CFile file;
    return TextReader(OpenOrThrow(path, file, status), status).Read(meshes);
}

} // namespace Vy

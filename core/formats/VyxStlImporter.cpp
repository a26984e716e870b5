#include "core/formats/VyxStlImporter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include <tbb/info.h>
#include <tbb/parallel_sort.h>

#include "core/framework/StringUtil.h"
#include "platform/mfc/CFile.h"

namespace Vy {

namespace {

static_assert(std::endian::native == std::endian::little,
              "binary STL records are read in place as little-endian floats");

constexpr size_t kHeaderSize = 80;
constexpr size_t kRecordSize = 50;
constexpr size_t kNormalOffset = 0;
constexpr size_t kFirstCornerOffset = 12;
constexpr size_t kCornerSize = 12;
// Below these sizes serial work is faster than waking other threads.
constexpr size_t kParallelSortThreshold = 2048;
constexpr int64_t kParallelLoopThreshold = 1024;

using Corner = const unsigned char*;

float LoadFloat(const unsigned char* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// A key whose unsigned order is the order of the floats, with -0 and +0 as one
// value and NaNs placed by IEEE-754 totalOrder (negative ones below -inf,
// positive ones above +inf).
uint32_t OrderKey(float f)
{
    uint32_t bits = std::bit_cast<uint32_t>(f);
    if ((bits & 0x7FFFFFFFu) == 0)
        bits = 0;
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Corners in ascending (x, y, z); ties (equal values, or both zeros of either
// sign) by position in the record block, so the order is total and no
// parallel sort can give a different result.
bool CornerLess(Corner a, Corner b)
{
    for (size_t axis = 0; axis < 3; ++axis)
    {
        const uint32_t ka = OrderKey(LoadFloat(a + 4 * axis));
        const uint32_t kb = OrderKey(LoadFloat(b + 4 * axis));
        if (ka != kb)
            return ka < kb;
    }
    return a < b;
}

// Equal as floats in all three coordinates: NaN equals nothing.
bool SamePosition(Corner a, Corner b)
{
    return LoadFloat(a) == LoadFloat(b) && LoadFloat(a + 4) == LoadFloat(b + 4) &&
           LoadFloat(a + 8) == LoadFloat(b + 8);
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

struct WeldedRecords
{
    std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> triangles =
        std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    std::shared_ptr<VyaMeshPrimitive::NormalArray> normals = std::make_shared<VyaMeshPrimitive::NormalArray>();
    std::shared_ptr<VyaMeshPrimitive::IndexArray> normalIndices = std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>);
};

// Turns `count` records (count > 0) into welded arrays.
void WeldRecords(const unsigned char* block, size_t count, WeldedRecords& out)
{
    const size_t cornerCount = 3 * count;
    const auto triangleCount = static_cast<int64_t>(count);

    // Every element below is written before it is read, so the arrays are
    // not zeroed first (that would touch the memory twice).
    const auto corners = std::make_unique_for_overwrite<Corner[]>(cornerCount);
#pragma omp parallel for schedule(static) if (triangleCount > kParallelLoopThreshold)
    for (int64_t t = 0; t < triangleCount; ++t)
    {
        const Corner first = block + static_cast<size_t>(t) * kRecordSize + kFirstCornerOffset;
        for (size_t c = 0; c < 3; ++c)
            corners[3 * static_cast<size_t>(t) + c] = first + c * kCornerSize;
    }

    if (cornerCount > kParallelSortThreshold && tbb::info::default_concurrency() >= 2)
        tbb::parallel_sort(corners.get(), corners.get() + cornerCount, CornerLess);
    else
        std::sort(corners.get(), corners.get() + cornerCount, CornerLess);

    // Group numbers: one per sorted corner, raised wherever the position
    // changes. Computed on a thread of its own while the normals are copied;
    // the holder joins it also when this thread unwinds.
    const auto groups = std::make_unique_for_overwrite<uint64_t[]>(cornerCount);
    {
        std::shared_ptr<std::thread> numbering(new std::thread([&corners, &groups, cornerCount]() noexcept {
                                                   uint64_t group = 0;
                                                   groups[0] = 0;
                                                   for (size_t k = 1; k < cornerCount; ++k)
                                                   {
                                                       if (!SamePosition(corners[k - 1], corners[k]))
                                                           ++group;
                                                       groups[k] = group;
                                                   }
                                               }),
                                               [](std::thread* thread) {
                                                   thread->join();
                                                   delete thread;
                                               });

        auto& normals = *out.normals;
        auto& normalIndices = std::get<VyaMeshPrimitive::kPerTriangle>(*out.normalIndices);
        normals.resize(count);
        normalIndices.resize(count);
#pragma omp parallel for schedule(static) if (triangleCount > kParallelLoopThreshold)
        for (int64_t t = 0; t < triangleCount; ++t)
        {
            const unsigned char* normal = block + static_cast<size_t>(t) * kRecordSize + kNormalOffset;
            normals[t] = ON_3dVector(LoadFloat(normal), LoadFloat(normal + 4), LoadFloat(normal + 8));
            normalIndices[t] = static_cast<size_t>(t);
        }
        out.triangles->resize(count);
    }

    auto& vertices = *out.vertices;
    auto& triangles = *out.triangles;
    vertices.resize(groups[cornerCount - 1] + 1);
    vertices[0] = CornerPoint(corners[0]);
    const auto sortedCount = static_cast<int64_t>(cornerCount);
#pragma omp parallel for schedule(static) if (triangleCount > kParallelLoopThreshold)
    for (int64_t k = 1; k < sortedCount; ++k)
    {
        const size_t offset = static_cast<size_t>(corners[k] - block);
        const size_t triangle = offset / kRecordSize;
        const size_t corner = (offset % kRecordSize) / kCornerSize - 1;
        triangles[triangle][corner] = groups[k];
        if (groups[k] != groups[k - 1])
            vertices[groups[k]] = CornerPoint(corners[k]);
    }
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
    bool NextNumber(double& value)
    {
        SkipBlanks();
        const char* first = m_rest.data();
        const char* last = first + m_rest.size();
        const char* digits = first;
        if (first != last && *first == '+')
            first = digits = first + 1;   // from_chars takes no plus sign
        else if (first != last && *first == '-')
            digits = first + 1;
        if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.'))
            return false;   // also refuses "nan", "inf" and a doubled sign
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        if (error != std::errc() || (end != last && !IsBlank(*end)))
            return false;
        m_rest.remove_prefix(static_cast<size_t>(end - m_rest.data()));
        return true;
    }

    bool NextPoint(double (&xyz)[3])
    {
        return NextNumber(xyz[0]) && NextNumber(xyz[1]) && NextNumber(xyz[2]);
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

class LineReader
{
public:
    explicit LineReader(std::istream& in) : m_in(in) {}

    // The next line without its LF (and a CR before it); false at the end.
    bool Next()
    {
        if (!std::getline(m_in, m_line))
        {
            if (m_in.bad())
                throw std::runtime_error(VyxStlImporter::kReadErrorText);
            return false;
        }
        if (!m_line.empty() && m_line.back() == '\r')
            m_line.pop_back();
        return true;
    }

    std::string_view Line() const { return m_line; }

private:
    std::istream& m_in;
    std::string m_line;
};

// The arrays of one solid while it is read; vertices weld through the map.
struct TextSolid
{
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

// Reads the facet whose "facet" word has been consumed from `cursor`; false
// at a break of the grammar.
bool ReadFacet(LineReader& reader, LineCursor cursor, TextSolid& solid)
{
    double xyz[3];
    if (!EqualsNoCase(cursor.NextWord(), "normal") || !cursor.NextPoint(xyz))
        return false;
    ON_3dVector normal(xyz[0], xyz[1], xyz[2]);
    normal.Unitize();

    if (!reader.Next() || !LineStartsWith(reader.Line(), "outer loop"))
        return false;
    VyaMeshPrimitive::TriangleIndex triangle;
    for (size_t corner = 0; corner < 3; ++corner)
    {
        if (!reader.Next())
            return false;
        LineCursor vertex(reader.Line());
        if (!EqualsNoCase(vertex.NextWord(), "vertex") || !vertex.NextPoint(xyz))
            return false;
        triangle[corner] = solid.VertexOf(ON_3dPoint(xyz[0], xyz[1], xyz[2]));
    }
    if (!reader.Next() || !LineStartsWith(reader.Line(), "endloop"))
        return false;
    if (!reader.Next() || !LineStartsWith(reader.Line(), "endfacet"))
        return false;

    auto& normals = *solid.arrays.normals;
    normals.push_back(normal);
    std::get<VyaMeshPrimitive::kPerTriangle>(*solid.arrays.normalIndices).push_back(normals.size() - 1);
    solid.arrays.triangles->push_back(triangle);
    return true;
}

boost::intrusive_ptr<VyaMesh> MakeMesh(const WeldedRecords& arrays)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(arrays.vertices);
    mesh->SetVertexIndexArray(arrays.triangles);
    mesh->SetNormalArray(arrays.normals);
    mesh->SetNormalIndexArray(arrays.normalIndices);
    return mesh;
}

} // namespace

bool VyxStlImporter::ImportSTL(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes)
{
    try
    {
        if (TryToReadSTLAsBinary(path, meshes))
            return true;
        return TryToReadSTLAsAscii(path, meshes);
    }
    catch (...)
    {
        return false;
    }
}

bool VyxStlImporter::TryToReadSTLAsBinary(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes)
{
    CFile file;
    if (path == nullptr || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        throw std::runtime_error(kCannotOpenText);

    unsigned char header[kHeaderSize + 4];
    if (ReadUpTo(file, header, sizeof header) < sizeof header)
        return false;
    uint32_t count;
    std::memcpy(&count, header + kHeaderSize, sizeof count);
    // The length test is what tells a binary file from a text one; it also
    // bounds the record block by the bytes the file really holds.
    const uint64_t recordBytes = uint64_t(count) * kRecordSize;
    if (file.GetLength() != sizeof header + recordBytes)
        return false;

    const auto blockSize = static_cast<size_t>(recordBytes);
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
    if (ReadUpTo(file, block.get(), blockSize) != blockSize)
        throw std::runtime_error(kReadErrorText);
    file.Close();

    WeldedRecords arrays;
    if (count > 0)
        WeldRecords(block.get(), count, arrays);
    meshes.push_back(MakeMesh(arrays));
    return true;
}

bool VyxStlImporter::TryToReadSTLAsAscii(const wchar_t* path, std::vector<boost::intrusive_ptr<VyaMesh>>& meshes)
{
    std::string narrowPath;
    if (path != nullptr)
        ConvertUnicode2MBS(path, narrowPath);
    std::ifstream in(narrowPath, std::ios::in | std::ios::binary);
    if (path == nullptr || !in.is_open())
        throw std::runtime_error(kCannotOpenText);

    LineReader reader(in);
    while (reader.Next())
    {
        if (!LineStartsWith(reader.Line(), "solid"))
            return false;
        TextSolid solid;
        for (;;)
        {
            if (!reader.Next())
                return false;
            LineCursor cursor(reader.Line());
            const std::string_view word = cursor.NextWord();
            if (EqualsNoCase(word, "facet"))
            {
                if (!ReadFacet(reader, cursor, solid))
                    return false;
                continue;
            }
            if (!StartsWithNoCase(word, "endsolid"))
                return false;
            meshes.push_back(MakeMesh(solid.arrays));
            break;
        }
    }
    return true;
}

} // namespace Vy

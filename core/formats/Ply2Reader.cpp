#include "core/formats/Ply2Reader.h"
#include "mesh/ParallelLoop.h"

#include "core/formats/InputFile.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace Vy {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

// A count line: a decimal 64-bit integer after white space (sign allowed);
// 0 for anything else, or for a number that does not fit.
int64_t ParseCount(const char* line)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(line, &end, 10);
    if (end == line || errno == ERANGE)
        return 0;
    return value;
}

// A number ends at a blank or at the line's end: "1e1" is no index, "0z" no
// coordinate.
bool EndsANumber(const char* end)
{
    return *end == 0 || *end == ' ' || *end == '\t' || *end == '\v' || *end == '\f';
}

bool ParseVertex(const char* line, ON_3dPoint& point)
{
    const char* p = line;
    double values[3];
    for (double& value : values) {
        char* end = nullptr;
        value = std::strtod(p, &end);
        if (end == p || !EndsANumber(end) || !std::isfinite(value))
            return false;   // a NaN or an infinity would reach every triangle that uses it
        p = end;
    }
    point = ON_3dPoint(values[0], values[1], values[2]);
    return true;
}

bool ParseFace(const char* line, int64_t vertexCount, TriangleIndex& face)
{
    const char* p = line;
    int64_t values[4];
    for (int64_t& value : values) {
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(p, &end, 10);
        if (end == p || !EndsANumber(end) || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max())
            return false;
        p = end;
    }
    if (values[0] != 3)
        return false;
    for (int corner = 0; corner < 3; ++corner) {
        if (values[corner + 1] < 0 || values[corner + 1] >= vertexCount)
            return false;
        face[static_cast<size_t>(corner)] = static_cast<size_t>(values[corner + 1]);
    }
    return true;
}

// Parses entries [0, n) from lines[first + k] in parallel; false when any
// line failed (the others are then skipped).
template <class Parse>
bool ParseLines(const std::vector<char*>& lines, size_t first, int64_t n, const Parse& parse)
{
    std::atomic<bool> failed{false};
#pragma omp parallel for schedule(static) if (n >= kParallelLoopMinItems)
    for (int64_t k = 0; k < n; ++k) {
        if (failed.load(std::memory_order_relaxed))
            continue;
        if (!parse(lines[first + static_cast<size_t>(k)], static_cast<size_t>(k)))
            failed.store(true, std::memory_order_relaxed);
    }
    return !failed.load();
}

} // namespace

namespace {

// Reads the text [begin, end) in place; *end is a writable NUL.
boost::intrusive_ptr<VyaMesh> ReadText(char* begin, char* end, std::string* why)
{
    const auto fail = [why](std::string text) {
        FailWith(why, std::move(text));
        return boost::intrusive_ptr<VyaMesh>();
    };
    try {
        if (begin == end)
            return fail("the file is empty");
        std::vector<char*> lines;
        SplitLinesInPlace(begin, end, lines);
        if (lines.size() < 2)
            return fail("no vertex and face counts");
        const int64_t vertexCount = ParseCount(lines[0]);
        const int64_t faceCount = ParseCount(lines[1]);
        if (vertexCount <= 0 || faceCount <= 0)
            return fail("the vertex or face count is not a positive number");
        const auto available = static_cast<int64_t>(lines.size()) - 2;
        if (vertexCount > available || faceCount > available - vertexCount)
            return fail("fewer lines than the counts announce");

        auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(static_cast<size_t>(vertexCount));
        if (!ParseLines(lines, 2, vertexCount,
                        [&](const char* line, size_t i) { return ParseVertex(line, (*vertices)[i]); }))
            return fail("a vertex line does not hold three finite numbers");
        auto faces = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(static_cast<size_t>(faceCount),
                                                                            TriangleIndex(0, 0, 0));
        if (!ParseLines(lines, 2 + static_cast<size_t>(vertexCount), faceCount,
                        [&](const char* line, size_t i) { return ParseFace(line, vertexCount, (*faces)[i]); }))
            return fail("a face line is not \"3\" and three vertex indices in range");
        boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
        mesh->SetVertexArray(std::move(vertices));
        mesh->SetVertexIndexArray(std::move(faces));
        return mesh;
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to read it");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace

boost::intrusive_ptr<VyaMesh> ReadPly2MeshBytes(std::vector<char> bytes, std::string* why)
{
    bytes.push_back(0);
    return ReadText(bytes.data(), bytes.data() + bytes.size() - 1, why);
}

boost::intrusive_ptr<VyaMesh> ReadPly2Mesh(const wchar_t* path, std::string* why)
{
    // One buffer, one byte longer than the file: the text ends in a NUL
    // without copying it again.
    std::vector<char> bytes;
    if (!LoadInputFile(path, bytes, 1, why))
        return nullptr;
    return ReadText(bytes.data(), bytes.data() + bytes.size() - 1, why);
}

} // namespace Vy

/*
 * Checks that the caller's arrays fit together, then writes them as one PLY file through a
 * ReplacingFile. Both WritePly overloads bundle their arguments into an Arrays view and hand it to
 * Write, which runs the check, the header, the vertex records, the face records and the commit in
 * that order. Vertices and faces share EncodeAndWrite, which fills one string per thread and
 * writes the strings in thread order. Header and the record encoders test the same optional
 * pointers in the same order, so they must change together.
 */
#include "core/formats/PlyWriter.h"

#include "core/base/NumberText.h"

#include "platform/mfc/CString.h"
#include "platform/win32/ReplacingFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include <omp.h>

namespace Vy {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

// At most 2^31 - 1 points pass, so the greatest index is 2^31 - 2 and fits a signed 32-bit
// integer.
constexpr size_t kMaxPoints = size_t{1} << 31;   // indices are written as 32-bit integers

// A view of the caller's arrays that owns nothing, so they must outlive the write. A null pointer
// leaves that property, or the face element, out of the file.
template <class Point, class Vector>
struct Arrays
{
    const std::vector<Point>& points;
    const std::vector<Vector>* normals;
    const std::vector<ON_Color>* colors;
    const std::vector<unsigned short>* labels;
    const std::vector<TriangleIndex>* faces;
};

// A position the file's single precision keeps finite. A mesh (a file with
// faces) takes such positions only: written infinite or NaN, no reader
// takes the file back as a mesh. A point set may carry NaN, as scans do.
template <class Point>
bool FitsSinglePrecision(const Point& p)
{
    // 1e39 is finite as a double but above the largest float, about 3.4e38, so the cast makes it
    // infinite and the point fails.
    return std::isfinite(static_cast<float>(p.x)) && std::isfinite(static_cast<float>(p.y)) &&
           std::isfinite(static_cast<float>(p.z));
}

// Runs before the file is opened, so refused input creates nothing, and the encoders can index
// without checks of their own.
template <class Point, class Vector>
bool ArraysFit(const Arrays<Point, Vector>& in)
{
    const size_t n = in.points.size();
    if (n >= kMaxPoints)
        return false;
    if ((in.normals && in.normals->size() != n) || (in.colors && in.colors->size() != n))
        return false;
    if (in.labels && in.labels->size() != 1 && in.labels->size() != n)
        return false;
    if (in.faces)
        for (const TriangleIndex& face : *in.faces)
            if (face[0] >= n || face[1] >= n || face[2] >= n)
                return false;
    // An empty face list skips this test, so a point set with NaN still passes when the caller
    // hands over an empty array.
    if (in.faces && !in.faces->empty() &&
        !std::all_of(in.points.begin(), in.points.end(), [](const Point& p) { return FitsSinglePrecision(p); }))
        return false;
    return true;
}

// Declares the element counts and the property order that the records behind it must match; an
// empty face list still gets its element line, with count 0.
template <class Point, class Vector>
std::string Header(bool binary, const Arrays<Point, Vector>& in)
{
    std::string header = "ply\r\n";
    header += binary ? "format binary_little_endian 1.0\r\n" : "format ascii 1.0\r\n";
    header += "comment Kelmora Vyrenne generated\r\n";
    header += "element vertex " + std::to_string(in.points.size()) + "\r\n";
    header += "property float x\r\nproperty float y\r\nproperty float z\r\n";
    if (in.normals)
        header += "property float nx\r\nproperty float ny\r\nproperty float nz\r\n";
    if (in.colors)
        header += "property uchar red\r\nproperty uchar green\r\nproperty uchar blue\r\n";
    if (in.labels)
        header += "property ushort label\r\n";
    if (in.faces) {
        header += "element face " + std::to_string(in.faces->size()) + "\r\n";
        header += "property list uchar int vertex_indices\r\n";
    }
    header += "end_header\r\n";
    return header;
}

template <class T>
void AppendRaw(std::string& out, T value)
{
    // The bytes go out in the machine's own order, which matches the header's binary_little_endian
    // on a little-endian processor.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// A value rounded to single precision (the file's type), with every digit
// that float needs to read back as itself: three decimals lost small models
// and merged points far from the origin.
void AppendFixed(std::string& out, double value) { out += ShortestFloatText(value); }

void AppendUnsigned(std::string& out, uint32_t value)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Appends one vertex record: with normals, colours and labels a binary one is 12 + 12 + 3 + 2 = 29
// bytes, with no padding or separator.
template <class Point, class Vector>
void EncodeVertex(bool binary, const Arrays<Point, Vector>& in, size_t i, std::string& out)
{
    const Point& p = in.points[i];
    const unsigned short* label = in.labels ? &(*in.labels)[in.labels->size() == 1 ? 0 : i] : nullptr;
    if (binary) {
        AppendRaw(out, static_cast<float>(p.x));
        AppendRaw(out, static_cast<float>(p.y));
        AppendRaw(out, static_cast<float>(p.z));
        if (in.normals) {
            const Vector& n = (*in.normals)[i];
            AppendRaw(out, static_cast<float>(n.x));
            AppendRaw(out, static_cast<float>(n.y));
            AppendRaw(out, static_cast<float>(n.z));
        }
        if (in.colors) {
            const ON_Color& c = (*in.colors)[i];
            out.push_back(static_cast<char>(c.Red()));
            out.push_back(static_cast<char>(c.Green()));
            out.push_back(static_cast<char>(c.Blue()));
        }
        if (label)
            AppendRaw(out, static_cast<uint16_t>(*label));
        return;
    }
    AppendFixed(out, p.x);
    out += ' ';
    AppendFixed(out, p.y);
    out += ' ';
    AppendFixed(out, p.z);
    if (in.normals) {
        const Vector& n = (*in.normals)[i];
        for (double component : {static_cast<double>(n.x), static_cast<double>(n.y), static_cast<double>(n.z)}) {
            out += ' ';
            AppendFixed(out, component);
        }
    }
    if (in.colors) {
        const ON_Color& c = (*in.colors)[i];
        for (int component : {c.Red(), c.Green(), c.Blue()}) {
            out += ' ';
            AppendUnsigned(out, static_cast<uint32_t>(component));
        }
    }
    if (label) {
        out += ' ';
        AppendUnsigned(out, *label);
    }
    out += "\r\n";
}

void EncodeFace(bool binary, const TriangleIndex& face, std::string& out)
{
    if (binary) {
        // The list count goes out as the single uchar the header declares, then three 4-byte
        // indices: 13 bytes a face.
        out.push_back(3);
        for (size_t corner = 0; corner < 3; ++corner)
            AppendRaw(out, static_cast<int32_t>(face[corner]));
        return;
    }
    out += '3';
    for (size_t corner = 0; corner < 3; ++corner) {
        out += ' ';
        AppendUnsigned(out, static_cast<uint32_t>(face[corner]));
    }
    out += "\r\n";
}

// Encodes items [0, count) in parallel, one contiguous block per thread, and
// writes the blocks in item order. False when memory ran out or a write
// failed.
template <class Encode>
bool EncodeAndWrite(size_t count, ReplacingFile& file, const Encode& encode)
{
    if (count == 0)
        return true;
    const int threads = omp_get_max_threads();
    std::vector<std::string> blocks(static_cast<size_t>(threads));
    bool failed = false;
#pragma omp parallel num_threads(threads)
    {
        const auto thread = static_cast<size_t>(omp_get_thread_num());
        // The runtime may grant fewer threads than asked for, so the split uses the actual team
        // size; strings beyond it stay empty and add no bytes.
        const auto team = static_cast<size_t>(omp_get_num_threads());
        // Each block's end is the next one's begin, so no item is missed or doubled: 10 items on 4
        // threads split into [0, 2), [2, 5), [5, 7) and [7, 10).
        const size_t begin = count * thread / team;
        const size_t end = count * (thread + 1) / team;
        // An exception must not leave a parallel region, or the program ends; it is caught on its
        // own thread and passed on through the flag.
        try {
            std::string& block = blocks[thread];
            block.reserve(1024);
            for (size_t i = begin; i < end; ++i)
                encode(i, block);
        } catch (const std::exception&) {
#pragma omp atomic write
            failed = true;
        }
    }
    // The region's closing barrier has passed, so the flag can be read plainly, and none of these
    // items has been written yet.
    if (failed)
        return false;
    for (std::string& block : blocks) {
        if (!file.Write(block))
            return false;
        std::string().swap(block);   // release each block once written
    }
    return true;
}

template <class Point, class Vector>
bool Write(bool binary, const wchar_t* path, const Arrays<Point, Vector>& in)
{
    try {
        if (!path || !ArraysFit(in))
            return false;
        ReplacingFile file(CString(path).ToNativePath());
        if (!file.IsOpen() || !file.Write(Header(binary, in)))
            return false;
        if (!EncodeAndWrite(in.points.size(), file,
                            [&](size_t i, std::string& out) { EncodeVertex(binary, in, i, out); }))
            return false;
        if (in.faces && !EncodeAndWrite(in.faces->size(), file, [&](size_t i, std::string& out) {
                EncodeFace(binary, (*in.faces)[i], out);
            }))
            return false;
        // Reached only when every write succeeded; the earlier returns leave without the commit,
        // and so without replacing the target.
        return file.Commit();
    } catch (const std::exception&) {
        return false;   // memory ran out; the temporary file is removed
    }
}

} // namespace

bool WritePly(bool binary, const wchar_t* path, const std::vector<ON_3dPoint>& points,
              const std::vector<ON_3dVector>* normals, const std::vector<ON_Color>* colors,
              const std::vector<unsigned short>* labels, const std::vector<TriangleIndex>* faces)
{
    return Write(binary, path, Arrays<ON_3dPoint, ON_3dVector>{points, normals, colors, labels, faces});
}

bool WritePly(bool binary, const wchar_t* path, const std::vector<ON_3fPoint>& points,
              const std::vector<ON_3fVector>* normals, const std::vector<ON_Color>* colors,
              const std::vector<unsigned short>* labels, const std::vector<TriangleIndex>* faces)
{
    return Write(binary, path, Arrays<ON_3fPoint, ON_3fVector>{points, normals, colors, labels, faces});
}

} // namespace Vy

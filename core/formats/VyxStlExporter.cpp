#include "core/formats/VyxStlExporter.h"

#include "core/base/NumberText.h"

#include "mesh/VyaTriangleNormal.h"

#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/ReplacingFile.h"

namespace Vy {

namespace {

static_assert(std::endian::native == std::endian::little,
              "binary STL numbers are written in place as little-endian values");

using MeshList = std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>;

constexpr std::string_view kBinaryHeaderText = VyxStlExporter::kBinaryHeaderText;
constexpr size_t kHeaderSize = 80;
constexpr size_t kRecordSize = 50;
constexpr size_t kFlushSize = size_t(1) << 20;

size_t TriangleCount(const VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    return triangles ? triangles->size() : 0;
}

// A corner that single precision keeps finite: written infinite or NaN, no
// reader could take the file back.
bool FitsSinglePrecision(const ON_3dPoint& p)
{
    return std::isfinite(static_cast<float>(p.x)) && std::isfinite(static_cast<float>(p.y)) &&
           std::isfinite(static_cast<float>(p.z));
}

// The mesh names, for every triangle, normals it has.
bool CarriesTriangleNormals(const VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles || triangles->empty())
        return true;
    const auto normals = mesh.GetNormalArray();
    const auto normalIndices = mesh.GetNormalIndexArray();
    if (!normals || !normalIndices || IndexArraySize(*normalIndices) < triangles->size())
        return false;
    if (normalIndices->index() == VyaMeshPrimitive::kPerTriangle)
    {
        const auto& list = std::get<VyaMeshPrimitive::kPerTriangle>(*normalIndices);
        for (size_t t = 0; t < triangles->size(); ++t)
            if (list[t] >= normals->size())
                return false;
    }
    else
    {
        const auto& list = std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices);
        for (size_t t = 0; t < triangles->size(); ++t)
            for (size_t corner = 0; corner < 3; ++corner)
                if (list[t][corner] >= normals->size())
                    return false;
    }
    return true;
}

// The list holds at most `maxTriangles` triangles (counted before anything
// else is looked at) and every mesh fits the writer. `sources` gets where
// each mesh's facet normals come from: its own normals when asked for and it
// has one for each triangle, else its corners. A mesh built or read without
// normals, or whose normals were not kept up with its triangles, is still a
// solid whose facets the corners give.
bool ListFitsWriter(const MeshList& meshes, uint64_t maxTriangles, uint64_t& total, VyxStlWriteStatus& status,
                    VyxStlNormals asked, std::vector<VyxStlNormals>& sources)
{
    total = 0;
    for (const auto& mesh : meshes)
    {
        if (!mesh)
        {
            status.problem = VyxStlWriteStatus::Problem::MeshDoesNotFit;
            return false;
        }
        total += TriangleCount(*mesh);
        if (total > maxTriangles)
        {
            status.problem = VyxStlWriteStatus::Problem::TooManyTriangles;
            return false;
        }
    }
    sources.clear();
    sources.reserve(meshes.size());
    for (const auto& mesh : meshes)
    {
        if (!VyxStlExporter::CornersFit(*mesh))
        {
            status.problem = VyxStlWriteStatus::Problem::MeshDoesNotFit;
            return false;
        }
        sources.push_back(asked == VyxStlNormals::FromMesh && CarriesTriangleNormals(*mesh)
                              ? VyxStlNormals::FromMesh
                              : VyxStlNormals::FromTriangles);
    }
    return true;
}

ON_3dVector TriangleNormal(const VyaMeshPrimitive::NormalArray& normals, const VyaMeshPrimitive::IndexArray& indices,
                           size_t triangle)
{
    ON_3dVector normal;
    if (indices.index() == VyaMeshPrimitive::kPerTriangle)
    {
        normal = normals[std::get<VyaMeshPrimitive::kPerTriangle>(indices)[triangle]];
    }
    else
    {
        const auto& corners = std::get<VyaMeshPrimitive::kPerCorner>(indices)[triangle];
        normal = normals[corners[0]] + normals[corners[1]] + normals[corners[2]];
    }
    normal.Unitize();
    return normal;
}

// What one mesh's facets are written from: its corners, and its normals when
// they are the source.
class FacetSource
{
public:
    FacetSource(const VyaMeshPrimitive& mesh, VyxStlNormals source)
        : m_triangles(mesh.GetVertexIndexArray()), m_vertices(mesh.GetVertexArray())
    {
        if (source == VyxStlNormals::FromMesh)
        {
            m_normals = mesh.GetNormalArray();
            m_normalIndices = mesh.GetNormalIndexArray();   // made on each call for a B-rep body's mesh
        }
    }

    size_t TriangleCount() const { return m_triangles ? m_triangles->size() : 0; }

    const ON_3dPoint& Corner(size_t triangle, size_t corner) const
    {
        return (*m_vertices)[(*m_triangles)[triangle][corner]];
    }

    ON_3dVector Normal(size_t triangle) const
    {
        if (m_normals && m_normalIndices)
            return TriangleNormal(*m_normals, *m_normalIndices, triangle);
        // As stored by CreateNormalPerTriangle, then read as TriangleNormal reads it.
        ON_3dVector normal = TriangleFacetNormal(Corner(triangle, 0), Corner(triangle, 1), Corner(triangle, 2));
        normal.Unitize();
        return normal;
    }

private:
    std::shared_ptr<const VyaMeshPrimitive::TriangleIndexArray> m_triangles;
    std::shared_ptr<const VyaMeshPrimitive::VertexArray> m_vertices;
    std::shared_ptr<const VyaMeshPrimitive::NormalArray> m_normals;
    std::shared_ptr<const VyaMeshPrimitive::IndexArray> m_normalIndices;
};

// A file being written through a buffer beside its target and moved over it
// when complete (ReplacingFile). Every write and the close are checked; a file
// that was not completed is removed (by its owner), leaving the target as it
// was.
class OutputFile
{
public:
    OutputFile(ReplacingFile& file, VyxStlWriteStatus& status) : m_file(file), m_status(status)
    {
        if (!m_file.IsOpen())
            Fail(VyxStlWriteStatus::Problem::CannotCreate);
        m_buffer.reserve(kFlushSize + 1024);
    }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return m_file.IsOpen(); }

    std::string& Buffer() { return m_buffer; }

    // Hands the buffer to the file once it is large; false after a failure.
    bool Flush(bool force = false)
    {
        if (!force && m_buffer.size() < kFlushSize)
            return true;
        const bool written = m_file.Write(m_buffer);
        m_buffer.clear();
        if (!written)
            Fail(VyxStlWriteStatus::Problem::WriteFailed);
        return written;
    }

    // Writes the rest; true when every byte reached the file.
    bool Drain() { return Flush(true); }

    // Writes the rest, closes and puts the file in place; true when the whole
    // file reached the system. On failure nothing is left behind.
    bool Finish()
    {
        if (!Drain())
            return false;
        if (m_file.Commit())
            return true;
        Fail(VyxStlWriteStatus::Problem::WriteFailed);
        return false;
    }

private:
    void Fail(VyxStlWriteStatus::Problem problem)
    {
        m_status.problem = problem;
        m_status.osError = m_file.Error();
    }

    ReplacingFile& m_file;   // its destructor removes a file never committed
    VyxStlWriteStatus& m_status;
    std::string m_buffer;
};

bool WriteBinaryStlFacets(OutputFile& file, const FacetSource& mesh)
{
    std::string& out = file.Buffer();
    for (size_t t = 0; t < mesh.TriangleCount(); ++t)
    {
        const ON_3dVector normal = mesh.Normal(t);
        // One 50-byte record: twelve floats, then the attribute bytes.
        float values[12] = {static_cast<float>(normal.x), static_cast<float>(normal.y),
                            static_cast<float>(normal.z)};
        for (size_t corner = 0; corner < 3; ++corner)
        {
            const ON_3dPoint& p = mesh.Corner(t, corner);
            values[3 + 3 * corner] = static_cast<float>(p.x);
            values[4 + 3 * corner] = static_cast<float>(p.y);
            values[5 + 3 * corner] = static_cast<float>(p.z);
        }
        char record[50];
        static_assert(sizeof values == 48);
        std::memcpy(record, values, sizeof values);
        record[48] = '\x20';
        record[49] = '\0';
        out.append(record, sizeof record);
        if (!file.Flush())
            return false;
    }
    return true;
}

// The value in single precision, with every digit the float needs to read
// back as itself: six digits would merge points far from the origin.
void AppendNumber(std::string& out, double value) { out += ShortestFloatText(value); }

void AppendTriple(std::string& out, std::string_view keyword, double x, double y, double z)
{
    out.append(keyword);
    out.push_back(' ');
    AppendNumber(out, x);
    out.push_back(' ');
    AppendNumber(out, y);
    out.push_back(' ');
    AppendNumber(out, z);
    out.append("\r\n");
}

bool WriteTextStlFacets(OutputFile& file, const FacetSource& mesh)
{
    std::string& out = file.Buffer();
    for (size_t t = 0; t < mesh.TriangleCount(); ++t)
    {
        const ON_3dVector normal = mesh.Normal(t);
        AppendTriple(out, "facet normal", normal.x, normal.y, normal.z);
        out.append("outer loop \r\n");
        for (size_t corner = 0; corner < 3; ++corner)
        {
            const ON_3dPoint& p = mesh.Corner(t, corner);
            AppendTriple(out, "vertex", p.x, p.y, p.z);
        }
        out.append("endloop\r\nendfacet\r\n");
        if (!file.Flush())
            return false;
    }
    return true;
}

// The header, the count and the facets; false after a failed write.
bool WriteBinaryStl(OutputFile& file, const MeshList& meshes, uint64_t total, const std::vector<VyxStlNormals>& sources)
{
    std::string& out = file.Buffer();
    out.append(kBinaryHeaderText);
    out.append(kHeaderSize - kBinaryHeaderText.size(), '\0');
    const auto count = static_cast<uint32_t>(total);
    char countBytes[sizeof count];
    std::memcpy(countBytes, &count, sizeof count);
    out.append(countBytes, sizeof count);
    for (size_t i = 0; i < meshes.size(); ++i)
        if (!WriteBinaryStlFacets(file, FacetSource(*meshes[i], sources[i])))
            return false;
    return true;
}

MeshList AsPrimitives(const std::vector<boost::intrusive_ptr<const VyaMesh>>& meshes)
{
    return MeshList(meshes.begin(), meshes.end());
}

} // namespace

bool VyxStlExporter::CornersFit(const VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles || triangles->empty())
        return true;
    const auto vertices = mesh.GetVertexArray();
    if (!vertices)
        return false;
    for (const auto& triangle : *triangles)
        for (size_t corner = 0; corner < 3; ++corner)
            if (triangle[corner] >= vertices->size() || !FitsSinglePrecision((*vertices)[triangle[corner]]))
                return false;
    return true;
}

bool VyxStlExporter::ExportSTL_binary(const wchar_t* path, const MeshList& meshes)
{
    VyxStlWriteStatus status;
    return ExportSTL_binary(path, meshes, status);
}

bool VyxStlExporter::ExportSTL_binary(const wchar_t* path, const MeshList& meshes, VyxStlWriteStatus& status)
{
    return ExportSTL_binary(path, meshes, status, VyxStlNormals::FromMesh);
}

bool VyxStlExporter::ExportSTL_binary(const wchar_t* path, const MeshList& meshes, VyxStlWriteStatus& status,
                                      VyxStlNormals normals)
{
    status = VyxStlWriteStatus();
    try
    {
        uint64_t total = 0;
        if (path == nullptr)
        {
            status.problem = VyxStlWriteStatus::Problem::CannotCreate;
            return false;
        }
        std::vector<VyxStlNormals> sources;
        if (!ListFitsWriter(meshes, std::numeric_limits<uint32_t>::max(), total, status, normals, sources))
            return false;
        ReplacingFile target(CString(path).ToNativePath());
        OutputFile file(target, status);
        return file.IsOpen() && WriteBinaryStl(file, meshes, total, sources) && file.Finish();
    }
    catch (const std::exception&)
    {
        status.problem = VyxStlWriteStatus::Problem::WriteFailed;   // memory ran out
        return false;
    }
}

bool VyxStlExporter::WriteSTL_binary(ReplacingFile& target, const MeshList& meshes, VyxStlWriteStatus& status,
                                     VyxStlNormals normals)
{
    status = VyxStlWriteStatus();
    try
    {
        uint64_t total = 0;
        std::vector<VyxStlNormals> sources;
        if (!ListFitsWriter(meshes, std::numeric_limits<uint32_t>::max(), total, status, normals, sources))
            return false;
        OutputFile file(target, status);
        return file.IsOpen() && WriteBinaryStl(file, meshes, total, sources) && file.Drain();
    }
    catch (const std::exception&)
    {
        status.problem = VyxStlWriteStatus::Problem::WriteFailed;   // memory ran out
        return false;
    }
}

bool VyxStlExporter::ExportSTL_binary(const wchar_t* path,
                                      const std::vector<boost::intrusive_ptr<const VyaMesh>>& meshes)
{
    try
    {
        return ExportSTL_binary(path, AsPrimitives(meshes));
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool VyxStlExporter::ExportSTL_text(const wchar_t* path, const MeshList& meshes, const std::wstring& name)
{
    try
    {
        uint64_t total = 0;
        VyxStlWriteStatus status;
        std::vector<VyxStlNormals> sources;
        if (path == nullptr || !ListFitsWriter(meshes, std::numeric_limits<uint64_t>::max(), total, status,
                                               VyxStlNormals::FromMesh, sources))
            return false;
        ReplacingFile target(CString(path).ToNativePath());
        OutputFile file(target, status);
        if (!file.IsOpen())
            return false;

        const std::string narrowName = CreateMBSString(name);
        std::string& out = file.Buffer();
        out.append("solid ").append(narrowName).append("\r\n");
        for (size_t i = 0; i < meshes.size(); ++i)
            if (!WriteTextStlFacets(file, FacetSource(*meshes[i], sources[i])))
                return false;
        out.append("endsolid ").append(narrowName).append("\r\n");
        return file.Finish();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool VyxStlExporter::ExportSTL_text(const wchar_t* path,
                                    const std::vector<boost::intrusive_ptr<const VyaMesh>>& meshes,
                                    const std::wstring& name)
{
    try
    {
        return ExportSTL_text(path, AsPrimitives(meshes), name);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace Vy

/*
 * Reads, writes and transforms a polygon mesh held as parallel arrays of vertices, faces and
 * per-vertex attributes. Read resets the mesh, takes the common header and faces, then branches on
 * the major version: plain arrays carry their own counts, compressed ones must match the header's
 * vertex count. The helpers fetch raw floats or bytes, and FromFloats and FromBytes copy them into
 * the typed vectors. The record has no field names, so Read and Write depend on the same order of
 * fields. A failed Read can leave the arrays read so far in the mesh.
 */
#include "platform/opennurbs/ON_Mesh.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ON_OBJECT_IMPLEMENT(ON_Mesh, ON_Geometry, "4ED7D4E4-E947-11d3-BFE5-0010830122F0")

bool ON_MeshFace::IsTriangle() const
{
    // Indices 3, 5, 7, 7 form a triangle; 3, 5, 5, 7 form neither a triangle nor a quad, since the
    // repeat must be in the last two places.
    return vi[2] == vi[3] && vi[0] != vi[1] && vi[1] != vi[2] && vi[0] != vi[2];
}

bool ON_MeshFace::IsQuad() const
{
    return vi[0] != vi[1] && vi[0] != vi[2] && vi[0] != vi[3] && vi[1] != vi[2] && vi[1] != vi[3] &&
           vi[2] != vi[3];
}

bool ON_MeshFace::IsValid(int vertex_count) const
{
    // The range is tested for all four entries before the shape, so a face that passes can index
    // m_V directly when vertex_count is its size.
    for (int i : vi) {
        if (i < 0 || i >= vertex_count)
            return false;
    }
    return IsTriangle() || IsQuad();
}

ON_BoundingBox ON_Mesh::BoundingBox() const
{
    ON_BoundingBox box;
    for (const ON_3fPoint& v : m_V)
        box.Set(ON_3dPoint(v.x, v.y, v.z), true);
    return box;
}

bool ON_Mesh::Transform(const ON_Xform& xform)
{
    for (ON_3fPoint& v : m_V) {
        const ON_3dPoint p = xform * ON_3dPoint(v.x, v.y, v.z);
        v = ON_3fPoint(p);
    }
    // The inverse is needed for normals alone, so a mesh without them also accepts a singular
    // matrix, such as a projection onto a plane.
    if (m_N.empty() && m_FN.empty())
        return true;
    ON_Xform normal_xform = xform;
    if (!normal_xform.Invert())
        return false;
    // The inverse transpose keeps normals perpendicular under uneven scaling. Doubling x turns the
    // tangent (1,-1) into (2,-1) and the normal (1,1) into (0.5,1), whose dot product is still 0.
    normal_xform.Transpose();
    const auto transform_normals = [&normal_xform](std::vector<ON_3fVector>& normals) {
        for (ON_3fVector& n : normals) {
            ON_3dVector d = normal_xform * ON_3dVector(n.x, n.y, n.z);
            d.Unitize();
            n = ON_3fVector(d);
        }
    };
    transform_normals(m_N);
    transform_normals(m_FN);
    return true;
}

namespace {

// A chunk whose content is not needed (mesh parameters, curvature
// statistics) behind a presence byte.
bool SkipOptionalChunk(ON_BinaryArchive& archive)
{
    // A zero byte means that no chunk follows. Otherwise the chunk is opened and closed without
    // reading its content, and EndRead3dmChunk moves the archive past it.
    unsigned char present = 0;
    if (!archive.ReadChar(&present))
        return false;
    if (!present)
        return true;
    unsigned int typecode = 0;
    ON__INT64 length = 0;
    if (!archive.BeginRead3dmBigChunk(&typecode, &length))
        return false;
    return archive.EndRead3dmChunk();
}

bool ReadFaces(ON_BinaryArchive& archive, int count, std::vector<ON_MeshFace>& faces)
{
    int size = 0;
    // size is the number of bytes per index, and a face has four indices: 10 faces with 2-byte
    // indices need 80 bytes. The check comes before the resize so that a false count cannot cause
    // a large allocation.
    if (!archive.ReadInt(&size) || (size != 1 && size != 2 && size != 4) || !archive.CountFitsInChunk(count, 4u * size))
        return false;
    faces.resize(static_cast<std::size_t>(count));
    for (ON_MeshFace& face : faces) {
        if (size == 4) {
            if (!archive.ReadInt(4, face.vi))
                return false;
        } else if (size == 2) {
            // Unsigned types keep large indices positive when they widen to int: 40000 would turn
            // negative in a signed short.
            unsigned short vi[4];
            if (!archive.ReadShort(4, vi))
                return false;
            std::copy(vi, vi + 4, face.vi);
        } else {
            unsigned char vi[4];
            if (!archive.ReadChar(4, vi))
                return false;
            std::copy(vi, vi + 4, face.vi);
        }
    }
    return true;
}

// An array of count * width floats stored plainly behind its own count.
bool ReadFloatArray(ON_BinaryArchive& archive, int width, std::vector<float>& values)
{
    int count = 0;
    // The element size passed to the check is width floats of 4 bytes, so 3 for a point means 12
    // bytes each.
    if (!archive.ReadInt(&count) || count < 0 || !archive.CountFitsInChunk(count, 4u * static_cast<unsigned>(width)))
        return false;
    values.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    return values.empty() || archive.ReadFloat(values.size(), values.data());
}

// A compressed array of vertex_count elements of `bytes` bytes: its size (0
// when absent), then the buffer.
bool ReadCompressedArray(ON_BinaryArchive& archive, int vertex_count, std::size_t bytes, std::vector<unsigned char>& out)
{
    unsigned int size = 0;
    out.clear();
    if (!archive.ReadInt(&size))
        return false;
    if (size == 0)
        return true;
    // The stored size is that of the uncompressed data: 100 vertices at 12 bytes must give 1200.
    // An array that is present therefore has exactly one entry per vertex.
    if (size != static_cast<std::size_t>(vertex_count) * bytes)
        return false;
    out.resize(size);
    return archive.ReadCompressedBuffer(out.size(), out.data());
}

template <class T> void FromFloats(const std::vector<float>& floats, std::vector<T>& out, int width)
{
    // width must be the number of floats in a T, so 9 floats at width 3 become 3 points.
    out.resize(floats.size() / static_cast<std::size_t>(width));
    // An empty vector's data() may be null, and a copy from null is undefined
    // even for no bytes.
    if (!out.empty())
        std::memcpy(static_cast<void*>(out.data()), floats.data(), out.size() * sizeof(T));
}

template <class T> void FromBytes(const std::vector<unsigned char>& bytes, std::vector<T>& out)
{
    out.resize(bytes.size() / sizeof(T));
    if (!out.empty())
        std::memcpy(static_cast<void*>(out.data()), bytes.data(), out.size() * sizeof(T));
}

} // namespace

bool ON_Mesh::Read(ON_BinaryArchive& archive)
{
    // The arrays are filled by copying raw bytes, which works only while these types have no
    // padding and match the element sizes used below.
    static_assert(sizeof(ON_3fPoint) == 12 && sizeof(ON_3fVector) == 12 && sizeof(ON_2fPoint) == 8 &&
                  sizeof(ON_Color) == 4);
    *this = ON_Mesh();
    int major = 0;
    int minor = 0;
    int vertex_count = 0;
    int face_count = 0;
    ON_Interval domains[4];
    double srf_scale[2];
    float boxes[6 + 6 + 4];
    int closed = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || (major != 1 && major != 3) || !archive.ReadInt(&vertex_count) ||
        !archive.ReadInt(&face_count) || vertex_count < 0 || face_count < 0)
        return false;
    // The domains, scales, boxes and closed flag are read just to advance the archive to the next
    // field; nothing keeps them.
    for (ON_Interval& domain : domains) {
        if (!archive.ReadInterval(domain))
            return false;
    }
    if (!archive.ReadDouble(2, srf_scale) || !archive.ReadFloat(16, boxes) || !archive.ReadInt(&closed))
        return false;
    for (int i = 0; i < 5; ++i) {
        if (!SkipOptionalChunk(archive))
            return false;
    }
    if (!ReadFaces(archive, face_count, m_F))
        return false;
    // In this layout the vertex count from the header is not used again, as m_V takes its size
    // from the count in front of its own array.
    if (major == 1) {
        std::vector<float> floats;
        if (!ReadFloatArray(archive, 3, floats))
            return false;
        FromFloats(floats, m_V, 3);
        if (!ReadFloatArray(archive, 3, floats))
            return false;
        FromFloats(floats, m_N, 3);
        if (!ReadFloatArray(archive, 2, floats))
            return false;
        FromFloats(floats, m_T, 2);
        // Two doubles occupy 16 bytes, the same as four floats, so width 4 steps over them. The
        // values are dropped.
        if (!ReadFloatArray(archive, 4, floats)) // curvatures: two doubles each
            return false;
        int colours = 0;
        if (!archive.ReadInt(&colours) || colours < 0 || !archive.CountFitsInChunk(colours, 4))
            return false;
        m_C.resize(static_cast<std::size_t>(colours));
        for (ON_Color& c : m_C) {
            if (!archive.ReadColor(c))
                return false;
        }
        return true;
    }
    // No compressed arrays are read for a mesh without vertices; faces read above stay in m_F.
    if (vertex_count == 0)
        return true;
    std::vector<unsigned char> bytes;
    if (!ReadCompressedArray(archive, vertex_count, 12, bytes))
        return false;
    FromBytes(bytes, m_V);
    // The buffer is reused, and ReadCompressedArray clears it first, so an absent array gives an
    // empty vector and not the vertices again.
    if (!ReadCompressedArray(archive, vertex_count, 12, bytes))
        return false;
    FromBytes(bytes, m_N);
    if (!ReadCompressedArray(archive, vertex_count, 8, bytes))
        return false;
    FromBytes(bytes, m_T);
    // These bytes are read for position and overwritten by the colours.
    if (!ReadCompressedArray(archive, vertex_count, 16, bytes)) // curvatures
        return false;
    if (!ReadCompressedArray(archive, vertex_count, 4, bytes))
        return false;
    FromBytes(bytes, m_C);
    return true;
}

bool ON_Mesh::Write(ON_BinaryArchive& archive) const
{
    // Record 1.0: plain arrays. Arrays that do not count (see above) are
    // written empty; face normals have no place in the record.
    const int vertex_count = VertexCount();
    const ON_BoundingBox box = BoundingBox();
    // Minimum above maximum marks the box as empty; it is kept when there are no vertices to
    // bound.
    float vbox[6] = {1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
    if (box.IsValid()) {
        for (int k = 0; k < 3; ++k) {
            vbox[k] = static_cast<float>(box.m_min[k]);
            vbox[3 + k] = static_cast<float>(box.m_max[k]);
        }
    }
    const float nbox[6] = {0, 0, 0, 0, 0, 0};
    const float tbox[4] = {0, 0, 0, 0};
    const double srf_scale[2] = {0.0, 0.0};
    bool ok = archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(vertex_count) && archive.WriteInt(FaceCount());
    for (int i = 0; ok && i < 4; ++i)
        ok = archive.WriteInterval(ON_Interval(0.0, 1.0));
    ok = ok && archive.WriteDouble(2, srf_scale) && archive.WriteFloat(6, vbox) && archive.WriteFloat(6, nbox) &&
         archive.WriteFloat(4, tbox) && archive.WriteInt(-1);
    for (int i = 0; ok && i < 5; ++i) // no mesh parameters, no curvature statistics
        ok = archive.WriteChar(static_cast<unsigned char>(0));
    // Four bytes per index, which sends ReadFaces down its plain int branch.
    ok = ok && archive.WriteInt(4);
    for (std::size_t i = 0; ok && i < m_F.size(); ++i)
        ok = archive.WriteInt(4, m_F[i].vi);
    // Writes the element count, then count * width floats: 5 points at width 3 give the number 5
    // and 15 floats. This is the layout ReadFloatArray expects.
    const auto floats = [&archive](const void* data, std::size_t count, int width) {
        return archive.WriteInt(static_cast<int>(count)) &&
               (count == 0 || archive.WriteFloat(count * static_cast<std::size_t>(width), static_cast<const float*>(data)));
    };
    // An array of the wrong length still writes a count of 0, because the reader expects each
    // array's count in this order.
    ok = ok && floats(m_V.data(), m_V.size(), 3) && floats(m_N.data(), HasVertexNormals() ? m_N.size() : 0, 3) &&
         floats(m_T.data(), HasTextureCoordinates() ? m_T.size() : 0, 2) && archive.WriteInt(0); // no curvatures
    const std::size_t colours = HasVertexColors() ? m_C.size() : 0;
    ok = ok && archive.WriteInt(static_cast<int>(colours));
    for (std::size_t i = 0; ok && i < colours; ++i)
        ok = archive.WriteColor(m_C[i]);
    return ok;
}

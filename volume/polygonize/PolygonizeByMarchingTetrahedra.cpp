/*
 * Turns a regular grid of values into a triangle mesh by way of a net of quads: one vertex per
 * cell that the iso-surface crosses, one quad per crossed grid edge that four cells share. The
 * MarchingTetrahedra constructor builds the net serially in grid units, slab by slab, keeping the
 * vertex numbers of just two slabs. Execute then scales and shifts the vertices and cuts each quad
 * into two or four triangles, on several threads when there are enough items. The constructor must
 * have completed before a net is triangulated; when the listener stops it, Execute returns null.
 */
#include "volume/polygonize/PolygonizeByMarchingTetrahedra.h"

#include "mesh/VyaMesh.h"

#include <cmath>
#include <memory>

namespace VyDicom {

namespace {

// Corner c of a cell lies at x = bit 0, y = bit 1, z = bit 2 of c, so two corners share an edge
// when they differ in one bit. Keeping pairs with c ^ a above c lists each edge once, lower corner
// first. The constructor relies on the order: edges 0, 1 and 2 must be the x-, y- and z-edge at
// corner 0.
constexpr std::array<std::array<int, 2>, 12> MakeCubeEdges()
{
    std::array<std::array<int, 2>, 12> edges{};
    int n = 0;
    for (int c = 0; c < 8; ++c)
        for (int a = 1; a <= 4; a <<= 1)
            if ((c ^ a) > c)
                edges[n++] = {c, c ^ a};
    return edges;
}

constexpr std::array<std::array<int, 2>, 12> kCubeEdges = MakeCubeEdges();

// Bit e of entry i is set when the ends of edge e lie on different sides of the iso value. For i =
// 1 only corner 0 is below, which cuts edges 0, 1 and 2 and gives 7; entries 0 and 255 are 0.
constexpr std::array<int, 256> MakeCubeEdgeMasks()
{
    std::array<int, 256> masks{};
    for (int i = 0; i < 256; ++i)
        for (int e = 0; e < 12; ++e)
            if (((i >> kCubeEdges[e][0]) & 1) != ((i >> kCubeEdges[e][1]) & 1))
                masks[i] |= 1 << e;
    return masks;
}

// Constant tables: built by the compiler, so there is no first-use race.
constexpr std::array<int, 256> kCubeEdgeMasks = MakeCubeEdgeMasks();

static_assert(kCubeEdges[0][0] == 0 && kCubeEdges[0][1] == 1 && kCubeEdges[11][0] == 6 && kCubeEdges[11][1] == 7,
              "cube edges");

} // namespace

const std::array<std::array<int, 2>, 12>& MarchingTetrahedra::CubeEdges()
{
    return kCubeEdges;
}

const std::array<int, 256>& MarchingTetrahedra::CubeEdgeMasks()
{
    return kCubeEdgeMasks;
}

// Vertices are numbered in the order the cells are visited, x fastest, then y, then z. They stay
// in grid units here; TransformVertices applies the spacing and offset.
template <class T>
MarchingTetrahedra::MarchingTetrahedra(const GridLayout& layout, const T* first, double iso,
                                       ProgressListener* listener)
{
    const int nx = layout.nx, ny = layout.ny, nz = layout.nz;
    // Without two points on each axis there is no cell, so the net is complete and empty.
    if (nx < 2 || ny < 2 || nz < 2) {
        m_bCompleted = true;
        return;
    }
    const size_t rowLength = static_cast<size_t>(nx) + 1;
    const size_t plane = CheckedProduct(rowLength, static_cast<size_t>(ny) + 1);
    // Vertex numbers of the cells of two slabs, the current one and the
    // previous one, in alternating halves.
    const size_t bufferSize = CheckedProduct(2, plane);
    CheckedProduct(bufferSize, sizeof(size_t));   // its bytes fit, before anything is allocated
    std::vector<size_t> buffer(bufferSize, 0);
    // Steps from a cell to its neighbour along x, y and z in the buffer. They are signed because
    // the z step changes sign with each slab.
    ptrdiff_t stride[3] = {1, static_cast<ptrdiff_t>(rowLength), static_cast<ptrdiff_t>(plane)};
    size_t half = 1;

    for (int z = 0; z + 1 < nz; ++z) {
        // The place of cell (0, 0) in the current half, one row and one column in. With nx = 4 and
        // ny = 3 a row is 5 long and a half 20: slab 0 starts at 26 and its z step of 20 leads
        // back to 6; slab 1 starts at 6 and its step of -20 leads to 26.
        size_t m = 1 + rowLength * (1 + half * (static_cast<size_t>(ny) + 1));
        // The inner loop moves m by nx - 1, so 2 more make up the row length of nx + 1.
        for (int y = 0; y + 1 < ny; ++y, m += 2) {
            for (int x = 0; x + 1 < nx; ++x, ++m) {
                double d[8];
                int mask = 0;
                // This is not the corner order of PolygonizeByMarchingCubes::GridCell: corner 1 is
                // (1,0,0) here and (0,1,0) there, so the tables of the two cannot be mixed.
                for (int c = 0; c < 8; ++c) {
                    d[c] = ReadGridValue(layout.At(first, static_cast<size_t>(x + (c & 1)),
                                                   static_cast<size_t>(y + ((c >> 1) & 1)),
                                                   static_cast<size_t>(z + ((c >> 2) & 1)))) -
                           iso;
                    // A value equal to iso counts as not below.
                    if (d[c] < 0)
                        mask |= 1 << c;
                }
                // Such a cell leaves an old number in the buffer. It is not read, since quads are
                // made only around crossed edges, and every cell touching a crossed edge has
                // corners on both sides.
                if (mask == 0 || mask == 255)
                    continue;

                const int edgeMask = kCubeEdgeMasks[mask];
                int n = 0;
                double sum[3] = {0, 0, 0};
                for (int e = 0; e < 12; ++e) {
                    if ((edgeMask & (1 << e)) == 0)
                        continue;
                    ++n;
                    const int c0 = kCubeEdges[e][0];
                    const int c1 = kCubeEdges[e][1];
                    // The ends lie on different sides, so the divisor is not zero. With d = -1 and
                    // 3 the crossing is at -1 / -4 = 0.25 of the way from c0.
                    const double t = d[c0] / (d[c0] - d[c1]);
                    for (int axis = 0; axis < 3; ++axis) {
                        const int bit = 1 << axis;
                        if ((c0 & bit) == (c1 & bit))
                            sum[axis] += (c0 & bit) ? 1.0 : 0.0;
                        else
                            sum[axis] += (c0 & bit) ? 1.0 - t : t;
                    }
                }
                // Stored before the vertex is appended, so that the size is the new vertex's
                // index.
                buffer[m] = m_vertices.size();
                // The vertex is the mean of the cell's crossings. If corner 0 has d = -1 and the
                // others 1, three edges are cut at 0.5, each sum is 0.5, and the vertex lies 1/6
                // from corner 0 on each axis.
                m_vertices.emplace_back(x + sum[0] / n, y + sum[1] / n, z + sum[2] / n);

                const int cellCoord[3] = {x, y, z};
                // Only the three edges at corner 0 are looked at, so each inner grid edge gives
                // its quad once, when the last of its four cells is reached and the other three
                // have their numbers.
                for (int i = 0; i < 3; ++i) {
                    if ((edgeMask & (1 << i)) == 0)
                        continue;
                    const int u = (i + 1) % 3;
                    const int v = (i + 2) % 3;
                    // An edge on the grid's border has fewer than four cells around it and gets no
                    // quad, so the surface stays open there.
                    if (cellCoord[u] == 0 || cellCoord[v] == 0)
                        continue;
                    const ptrdiff_t du = stride[u];
                    const ptrdiff_t dv = stride[v];
                    const ptrdiff_t here = static_cast<ptrdiff_t>(m);
                    const size_t a = buffer[static_cast<size_t>(here - du)];
                    const size_t b = buffer[static_cast<size_t>(here - du - dv)];
                    const size_t c = buffer[static_cast<size_t>(here - dv)];
                    // Going round by u and then v turns counterclockwise about axis i, so the quad
                    // faces along +i. That is towards rising values when corner 0 is below;
                    // otherwise the order is reversed.
                    if (mask & 1)
                        m_quads.push_back({buffer[m], a, b, c});
                    else
                        m_quads.push_back({buffer[m], c, b, a});
                }
            }
        }
        // A stop leaves before m_bCompleted is set, which is how Execute tells a partial net from
        // a finished one.
        if (listener && !listener->OnProgress(z + 1, nz - 1))
            return;
        // The current half becomes the previous one; half and the z step must change together.
        half ^= 1;
        stride[2] = -stride[2];
    }
    m_bCompleted = true;
}

// The caller sizes vertices beforehand; only the first m_vertices.size() elements are written, so
// TriangulateSplit4 can keep its centres behind them.
void MarchingTetrahedra::TransformVertices(const ON_3dVector& offset, const ON_3dVector& scale,
                                           std::vector<ON_3dPoint>& vertices) const
{
    const ptrdiff_t count = static_cast<ptrdiff_t>(m_vertices.size());
#pragma omp parallel for schedule(static) if (count >= kMinParallelItems)
    for (ptrdiff_t i = 0; i < count; ++i) {
        const ON_3dPoint& v = m_vertices[static_cast<size_t>(i)];
        vertices[static_cast<size_t>(i)] =
            ON_3dPoint(v.x * scale.x + offset.x, v.y * scale.y + offset.y, v.z * scale.z + offset.z);
    }
}

void MarchingTetrahedra::TriangulateSplit2(const ON_3dVector& offset, const ON_3dVector& scale, bool flipSign,
                                           std::vector<ON_3dPoint>& vertices,
                                           std::vector<Vy::VyaMeshPrimitive::TriangleIndex>& triangles) const
{
    const size_t vertexCount = m_vertices.size();
    vertices.resize(vertexCount);
    TransformVertices(offset, scale, vertices);
    const std::vector<ON_3dPoint>& P = vertices;

    // Vertex normals, only to choose the diagonals.
    std::vector<ON_3dVector> normal(vertexCount, ON_3dVector(0, 0, 0));
    // The cross product of the diagonals is twice the quad's area vector, so larger quads weigh
    // more. The loop is serial because quads share vertices and would write to the same sums.
    for (const Quad& q : m_quads) {
        const ON_3dVector w = ON_CrossProduct(P[q[2]] - P[q[0]], P[q[3]] - P[q[1]]);
        for (size_t k = 0; k < 4; ++k)
            normal[q[k]] += w;
    }
    for (ON_3dVector& n : normal)
        n.Unitize();

    // Sized before the parallel loop, in which quad j writes only triangles 2j and 2j + 1.
    triangles.resize(CheckedProduct(2, m_quads.size()));
    const ptrdiff_t quadCount = static_cast<ptrdiff_t>(m_quads.size());
#pragma omp parallel for schedule(static) if (quadCount >= kMinParallelItems)
    for (ptrdiff_t j = 0; j < quadCount; ++j) {
        const Quad& q = m_quads[static_cast<size_t>(j)];
        // a is true when the normals at corners 0 and 2 spread apart, so that the net bulges
        // towards rising values along that diagonal; b tells the same of corners 1 and 3.
        const bool a = ON_CrossProduct(normal[q[0]], normal[q[2]]) * (P[q[3]] - P[q[1]]) > 0;
        const bool b = ON_CrossProduct(normal[q[3]], normal[q[1]]) * (P[q[2]] - P[q[0]]) > 0;
        bool diagonal02;
        if (a == b) {
            const ON_3dVector c = ON_CrossProduct(P[q[1]] - P[q[0]], P[q[3]] - P[q[0]]);
            const bool m = (P[q[2]] - P[q[0]]) * c > 0;
            diagonal02 = (flipSign == a) == m;
        } else {
            // The two directions bend differently, as on a saddle, so the shorter diagonal is
            // taken, and 1-3 when both are equally long.
            diagonal02 = (P[q[2]] - P[q[0]]).Length() < (P[q[3]] - P[q[1]]).Length();
        }
        Vy::VyaMeshPrimitive::TriangleIndex& t0 = triangles[2 * static_cast<size_t>(j)];
        Vy::VyaMeshPrimitive::TriangleIndex& t1 = triangles[2 * static_cast<size_t>(j) + 1];
        // Both splits keep the quad's winding, and flipSign reverses it. The choice of diagonal
        // does not change which way the triangles face.
        if (!flipSign) {
            if (diagonal02) {
                t0 = {q[0], q[1], q[2]};
                t1 = {q[0], q[2], q[3]};
            } else {
                t0 = {q[1], q[3], q[0]};
                t1 = {q[1], q[2], q[3]};
            }
        } else {
            if (diagonal02) {
                t0 = {q[2], q[1], q[0]};
                t1 = {q[3], q[2], q[0]};
            } else {
                t0 = {q[0], q[3], q[1]};
                t1 = {q[3], q[2], q[1]};
            }
        }
    }
}

// Adds the mean of each quad's corners as a new vertex and joins it to the four sides, so no
// diagonal has to be chosen. With 10 net vertices, quad 2 puts its centre at 12 and its triangles
// at 8 to 11.
void MarchingTetrahedra::TriangulateSplit4(const ON_3dVector& offset, const ON_3dVector& scale, bool flipSign,
                                           std::vector<ON_3dPoint>& vertices,
                                           std::vector<Vy::VyaMeshPrimitive::TriangleIndex>& triangles) const
{
    const size_t vertexCount = m_vertices.size();
    vertices.resize(vertexCount + m_quads.size());
    TransformVertices(offset, scale, vertices);
    triangles.resize(CheckedProduct(4, m_quads.size()));
    const ptrdiff_t quadCount = static_cast<ptrdiff_t>(m_quads.size());
#pragma omp parallel for schedule(static) if (quadCount >= kMinParallelItems)
    for (ptrdiff_t j = 0; j < quadCount; ++j) {
        const size_t jj = static_cast<size_t>(j);
        const Quad& q = m_quads[jj];
        const size_t c = vertexCount + jj;
        // Taken from corners already transformed, so TransformVertices must run first. Threads
        // read only below vertexCount and write only from there on.
        vertices[c] = (vertices[q[0]] + vertices[q[1]] + vertices[q[2]] + vertices[q[3]]) / 4.0;
        for (size_t k = 0; k < 4; ++k) {
            const size_t a = q[k];
            const size_t b = q[(k + 1) % 4];
            triangles[4 * jj + k] = flipSign ? Vy::VyaMeshPrimitive::TriangleIndex(b, a, c)
                                             : Vy::VyaMeshPrimitive::TriangleIndex(c, a, b);
        }
    }
}

template <class T>
boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingTetrahedra::Execute(
    const T* first, int nx, int ny, int nz, double sx, double sy, double sz, double iso, double zOffset,
    bool flipSign, bool scaledCentred, bool split4, ProgressListener* listener)
{
    return Execute(first, GridLayout::Contiguous(nx, ny, nz), sx, sy, sz, iso, zOffset, flipSign, scaledCentred,
                   split4, listener);
}

template <class T>
boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingTetrahedra::Execute(
    const T* first, const GridLayout& layout, double sx, double sy, double sz, double iso, double zOffset,
    bool flipSign, bool scaledCentred, bool split4, ProgressListener* listener)
{
    if (layout.nx < 2 || layout.ny < 2 || layout.nz < 2)
        return nullptr;
    auto net = std::make_unique<MarchingTetrahedra>(layout, first, iso, listener);
    if (!net->IsCompleted())
        return nullptr;
    // The offset is added after scaling, so zOffset is in the mesh's units, not in slices.
    ON_3dVector offset(0, 0, zOffset);
    // Half of count times spacing: with nx = 4 and sx = 0.5 the shift is -1, and the grid points
    // run from -1 to 0.5.
    if (scaledCentred)
        offset -= ON_3dVector(layout.nx * sx * 0.5, layout.ny * sy * 0.5, layout.nz * sz * 0.5);
    const ON_3dVector scale(sx, sy, sz);

    // A grid that the surface does not cross still gives a mesh, from empty arrays, rather than
    // null.
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh(new Vy::VyaMesh);
    auto vertices = std::make_shared<Vy::VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>();
    if (split4)
        net->TriangulateSplit4(offset, scale, flipSign, *vertices, *triangles);
    else
        net->TriangulateSplit2(offset, scale, flipSign, *vertices, *triangles);
    // The arrays now hold all that the mesh needs, so the net's memory is given back first.
    net.reset();
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

// The template bodies are in this source file, so other files can link only against the element
// types instantiated here; a new type needs its own line below.
#define VYDICOM_INSTANTIATE_TETRAHEDRA(T)                                                                         \
    template MarchingTetrahedra::MarchingTetrahedra(const GridLayout&, const T*, double, ProgressListener*);      \
    template boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingTetrahedra::Execute<T>(               \
        const T*, int, int, int, double, double, double, double, double, bool, bool, bool, ProgressListener*);    \
    template boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingTetrahedra::Execute<T>(               \
        const T*, const GridLayout&, double, double, double, double, double, bool, bool, bool, ProgressListener*);

VYDICOM_INSTANTIATE_TETRAHEDRA(unsigned char)
VYDICOM_INSTANTIATE_TETRAHEDRA(unsigned short)
VYDICOM_INSTANTIATE_TETRAHEDRA(float)
VYDICOM_INSTANTIATE_TETRAHEDRA(double)

#undef VYDICOM_INSTANTIATE_TETRAHEDRA

} // namespace VyDicom

// Marching tetrahedra, as the program calls it: the iso-surface of a regular
// grid as a surface net.
//
// MarchingTetrahedra builds the net: one vertex inside every grid cell that
// the surface passes through, at the mean of the surface's crossings of the
// cell's edges, and one quad for every cut grid edge whose four neighbouring
// cells all exist, joining their vertices. PolygonizeByMarchingTetrahedra::
// Execute scales and shifts the net into a mesh and splits every quad into
// two triangles (the diagonal chosen by a test on vertex normals) or into four
// around an added centre vertex.
//
// Without flipSign every triangle's normal (b - a) x (c - a) points towards
// rising values; with it every triangle is reversed (and quads whose diagonal
// the normal test decides take the other one). A NaN element is read as the
// lowest finite double, below every iso value, so it never gives a NaN
// vertex; an infinity as the largest finite value of its sign. There is no air layer: the surface stays open where it meets the
// grid's border.
//
// The net is built on the calling thread; the output steps run in parallel,
// each entry written by one iteration, so the result does not depend on the
// number of threads. Vertex numbers are size_t; std::overflow_error when the
// grid's sizes do not fit in size_t. Any thread may call.
#pragma once

#include "mesh/VyaMeshPrimitive.h"
#include "volume/polygonize/PolygonizeGrid.h"

#include <array>
#include <cstddef>
#include <vector>

namespace VyDicom {

class MarchingTetrahedra
{
public:
    // Told after each slab (done from 1 to nz - 1 of nz - 1); false stops the
    // net (it is then not completed).
    using ProgressListener = PolygonizeProgressListener;
    using GridLayout = VyDicom::GridLayout;
    using Quad = std::array<size_t, 4>;

    // Builds the net of the grid (T: unsigned char, unsigned short, float or
    // double); counts below 2 give an empty, completed net.
    template <class T>
    MarchingTetrahedra(const GridLayout& layout, const T* first, double iso, ProgressListener* listener);

    const std::vector<ON_3dPoint>& GetVertices() const { return m_vertices; }
    const std::vector<Quad>& GetQuads() const { return m_quads; }
    // All slabs were processed (false: the listener stopped the net).
    bool IsCompleted() const { return m_bCompleted; }

    // The mesh arrays: vertex i is net vertex i scaled by `scale` component by
    // component and moved by `offset`; two triangles per quad.
    void TriangulateSplit2(const ON_3dVector& offset, const ON_3dVector& scale, bool flipSign,
                           std::vector<ON_3dPoint>& vertices,
                           std::vector<Vy::VyaMeshPrimitive::TriangleIndex>& triangles) const;
    // The same with four triangles per quad around a centre vertex, which
    // follows the net's vertices (vertex N + j is the centre of quad j).
    void TriangulateSplit4(const ON_3dVector& offset, const ON_3dVector& scale, bool flipSign,
                           std::vector<ON_3dPoint>& vertices,
                           std::vector<Vy::VyaMeshPrimitive::TriangleIndex>& triangles) const;

    // The twelve edges of a cell as corner pairs (corner c = dx + 2 dy + 4 dz),
    // and per sign mask the edges whose corners differ.
    static const std::array<std::array<int, 2>, 12>& CubeEdges();
    static const std::array<int, 256>& CubeEdgeMasks();

private:
    void TransformVertices(const ON_3dVector& offset, const ON_3dVector& scale,
                           std::vector<ON_3dPoint>& vertices) const;

    std::vector<ON_3dPoint> m_vertices;
    std::vector<Quad> m_quads;
    bool m_bCompleted = false;
};

class PolygonizeByMarchingTetrahedra
{
public:
    using ProgressListener = MarchingTetrahedra::ProgressListener;
    using GridLayout = MarchingTetrahedra::GridLayout;

    // The mesh of the grid whose element (x, y, z) is element
    // x + nx (y + ny z) of `first`: grid point (x, y, z) at
    // (x sx, y sy, z sz + zOffset), less half of (count x spacing) on each
    // axis when scaledCentred. Null when a count is below 2 or the listener
    // asked to stop.
    template <class T>
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute(const T* first, int nx, int ny, int nz, double sx,
                                                             double sy, double sz, double iso, double zOffset,
                                                             bool flipSign, bool scaledCentred, bool split4,
                                                             ProgressListener* listener);
    // The same for any element layout.
    template <class T>
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute(const T* first, const GridLayout& layout, double sx,
                                                             double sy, double sz, double iso, double zOffset,
                                                             bool flipSign, bool scaledCentred, bool split4,
                                                             ProgressListener* listener);
};

} // namespace VyDicom

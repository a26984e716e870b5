// PolygonizeByMarchingCubes: the iso-surface of a regular grid of values as
// a shared-vertex triangle mesh, by marching cubes.
//
// The grid is walked twice in batches of slabs (the cells between two
// consecutive z slices), each batch's rows on all threads: first the crossed
// grid edges and the triangles are counted, so that the mesh's arrays are
// made once at their size (their pages faulted in by all threads); then
// every row writes its vertices and triangles at their places. Vertices are
// numbered by where their edges lie: the x- and y-edges of slice 0 row by
// row (at a grid point its x-edge before its y-edge), the z-edges between
// slices 0 and 1, the edges of slice 1, and so on; triangles come cell by
// cell, slab by slab, row by row, x rising, each cell's in the order of the
// triangle table. So the mesh (its vertices, triangles and their order) is
// the same for any number of threads; the listener hears of each slab after
// its batch was written. Exactly one vertex is made per grid edge that the
// surface crosses, placed by interpolating from the edge's lower grid end to
// its upper one; triangles with a side of zero length are dropped and their
// coincident vertices merged into the smallest index. With the air layer the
// grid is surrounded by one layer of values below the iso value, so that the
// surface closes along the grid's border.
//
// Orientation: every triangle (a, b, c) has its normal (b - a) x (c - a)
// pointing towards rising values, or towards falling values with flipSign
// (which negates every value and the iso value before classification).
//
// Values: element (x, y, z) is read as a double; a NaN element is read as the
// lowest finite double, below every iso value, like the air layer (it lies
// outside the surface and never gives a NaN vertex); an infinity is read as
// the largest finite value of its sign.
//
// Corner margin (Options::cornerMargin, 0 by default): a crossing closer than
// this fraction of its edge to one of the edge's grid points is moved to that
// distance, so that no two vertices coincide, no side of a triangle has zero
// length and nothing is merged: the surface keeps the topology of its cells
// (closed and 2-manifold away from the grid's border, or everywhere with the
// air layer) and every triangle keeps an area. Vertices farther from the
// grid points are placed exactly as without it.
//
// Result: a new mesh (VyaMesh) in grid coordinates: grid point (x, y, z) at
// (x sx, y sy, z sz + zOffset), less half of (count x spacing) on each axis
// when scaledCentred. Null when a count is below 2 (below 1 with the air
// layer) or the listener asked to
// stop. std::overflow_error when the grid's sizes do not fit in size_t;
// allocation failures leave as std::bad_alloc. Nothing is shared between
// calls; any thread may call.
#pragma once

#include "mesh/VyaMeshPrimitive.h"
#include "volume/polygonize/PolygonizeGrid.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace VyDicom {

class PolygonizeByMarchingCubes
{
public:
    // Told after each slab (done from 1 to nz - 1 of nz, or from 0 to nz with
    // the air layer); false stops the run.
    using ProgressListener = PolygonizeProgressListener;
    using GridLayout = VyDicom::GridLayout;

    // One cell: corner positions (grid coordinates) and values, in the
    // corner order of the tables: corner 0 (0,0,0), 1 (0,1,0), 2 (1,1,0),
    // 3 (1,0,0), 4 (0,0,1), 5 (0,1,1), 6 (1,1,1), 7 (1,0,1).
    struct GridCell
    {
        double p[8][3];
        double val[8];
    };

    // A triangle of one cell: its vertex positions and the cell edges (0 to
    // 11) they lie on, in vertex order.
    struct CellTriangle
    {
        double p[3][3];
        uint8_t edge[3];
    };

    // How Execute reads the grid and places the mesh: the named form of the
    // positional arguments below.
    struct Options
    {
        std::array<double, 3> spacing{1.0, 1.0, 1.0};   // grid step along x, y, z
        double iso = 0.0;
        double zOffset = 0.0;                           // added to every vertex z
        bool flipSign = false;        // normals towards falling instead of rising values
        bool scaledCentred = false;   // less half of (count x spacing) on each axis
        bool withAir = false;         // one layer of air around the grid
        double cornerMargin = 0.0;    // fraction of an edge, see above; below 0.5
        ProgressListener* listener = nullptr;
    };

    template <class T>
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute(const T* first, const GridLayout& layout,
                                                             const Options& options);
    // The same for a grid read through its source: the same mesh as from an
    // array holding the same values, or the part of it that the source keeps
    // (PolygonizeSliceSource::ReadKeptFlags).
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute(const PolygonizeSliceSource& source,
                                                             const Options& options);

    // The mesh of the grid whose element (x, y, z) is element
    // x + nx (y + ny z) of `first` (x varying fastest). T is unsigned char,
    // unsigned short, float or double.
    template <class T>
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute(const T* first, int nx, int ny, int nz, double sx,
                                                             double sy, double sz, double iso, double zOffset,
                                                             bool flipSign, bool scaledCentred, bool withAir,
                                                             ProgressListener* listener);
    // The same for any element layout.
    template <class T>
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute(const T* first, const GridLayout& layout, double sx,
                                                             double sy, double sz, double iso, double zOffset,
                                                             bool flipSign, bool scaledCentred, bool withAir,
                                                             ProgressListener* listener);

    // The triangles of one cell (at most five written to `triangles`); the
    // number written. A corner is below the iso value when iso > its value.
    // margin: as for InterpolateEdgeVertex.
    static int PolygonizeCell(const GridCell& cell, double iso, CellTriangle* triangles, double margin = 0.0);

    // The crossing on the segment pa-pb: pb when |va| is the largest finite
    // double, pa when |vb| is, else pa + (iso - va) / (vb - va) (pb - pa).
    // With a margin m the fraction of the segment is kept within [m, 1 - m].
    static void InterpolateEdgeVertex(double iso, const double pa[3], const double pb[3], double va, double vb,
                                      double out[3], double margin = 0.0);

    // The value that the air layer takes next to raw value v:
    // iso - (v - iso) when v lies above iso, else the lowest finite double.
    static double AirValue(double v, double iso);

    // The tables: cut edges per cube index, and up to five triangles as
    // edge triples ended by -1.
    static const std::array<int, 256>& EdgeTable();
    static const std::array<std::array<int8_t, 16>, 256>& TriangleTable();
};

} // namespace VyDicom

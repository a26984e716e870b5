#pragma once
// Structured grids as the start of a constrained Delaunay triangulation
// (DelaunayTriangulator::GridTriangulate): nu x nv cells, each cut into two
// triangles along a diagonal chosen per cell (TwinGrid) or into four around
// its centre (CrossGrid). The grid's own edges are fixed: never flipped,
// never reported as constraint pieces, so the pattern survives; only the
// triangles made by inserted points are made Delaunay.
//
// The caller supplies the geometry through Grid: grid nodes lie at whole
// grid coordinates 0 .. nu and 0 .. nv, cell centres at x + 0.5, y + 0.5.
// Cell (a, b) is column a, row b; its corners bottom-left (a, b), bottom-
// right (a + 1, b), top-right (a + 1, b + 1), top-left (a, b + 1).
//
// Grids and their factories live for one GridTriangulate run, on its thread.

#include <cstddef>
#include <memory>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "core/geometry/DelaunayTriangulator.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy::DelaunayTriangulator {

class Grid
{
public:
    Grid(size_t nu, size_t nv) : m_nU(nu), m_nV(nv) {}
    virtual ~Grid() = default;

    // The position of grid coordinate (x, y).
    virtual ON_2dPoint GetPoint(const ON_2dPoint& gridCoordinate) const = 0;
    // The grid coordinate of a position (the inverse of GetPoint).
    virtual ON_2dPoint GetGridCoordinate(const ON_2dPoint& position) const = 0;

    size_t m_nU; // cells along x
    size_t m_nV; // cells along y
};

namespace GridImple {

class DelaunayGrid : private boost::noncopyable
{
public:
    DelaunayGrid(const Grid& grid, size_t triangleCount) : m_grid(grid), m_nodes(triangleCount, nullptr) {}
    virtual ~DelaunayGrid() = default;

    virtual size_t GetVertexCount() const = 0;
    virtual size_t GetHalfEdgeCount() const = 0;
    virtual size_t GetFaceCount() const = 0;
    // Half-edge list position of side k (0 left, 1 bottom, 2 right, 3 top)
    // of cell (a, b).
    virtual size_t GetHalfEdgeIndex(size_t a, size_t b, size_t k) const = 0;
    // Position of triangle k of cell (a, b) in the node vector.
    virtual size_t GetTriangleIndex(size_t a, size_t b, size_t k) const = 0;
    // Every grid vertex position in vertex order: nodes (x, y) row by row,
    // node (x, y) being vertex x + y (nu + 1).
    virtual void CreatePoints(std::vector<ON_2dPoint>& points) const;
    // The triangle of cell (a, b) that holds the local coordinate (x, y) =
    // (grid x - a, grid y - b).
    virtual size_t GetTriangleInCell(size_t a, size_t b, double x, double y) const = 0;

    const Grid& GetGrid() const { return m_grid; }
    std::vector<TriangleNode*>& GetNodes() { return m_nodes; }

protected:
    size_t NodeVertex(size_t x, size_t y) const { return x + y * (m_grid.m_nU + 1); }

private:
    const Grid& m_grid;
    std::vector<TriangleNode*> m_nodes;
};

// Two triangles per cell along the cell's diagonal code: 0 from bottom-left
// to top-right, 1 from top-left to bottom-right. Codes are the caller's, one
// per cell, cell (a, b) at a + b nu.
class TwinGrid : public DelaunayGrid
{
public:
    TwinGrid(const Grid& grid, const std::vector<char>* codes);
    size_t GetVertexCount() const override;
    size_t GetHalfEdgeCount() const override;
    size_t GetFaceCount() const override;
    size_t GetHalfEdgeIndex(size_t a, size_t b, size_t k) const override;
    size_t GetTriangleIndex(size_t a, size_t b, size_t k) const override;
    // std::runtime_error "unsupported direction" for a code other than 0, 1.
    size_t GetTriangleInCell(size_t a, size_t b, double x, double y) const override;
    char GetCode(size_t a, size_t b) const;

private:
    const std::vector<char>* m_pCodes;
};

// Four triangles per cell around its centre: 0 left, 1 bottom, 2 right, 3 top.
class CrossGrid : public DelaunayGrid
{
public:
    explicit CrossGrid(const Grid& grid);
    size_t GetVertexCount() const override;
    size_t GetHalfEdgeCount() const override;
    size_t GetFaceCount() const override;
    size_t GetHalfEdgeIndex(size_t a, size_t b, size_t k) const override;
    size_t GetTriangleIndex(size_t a, size_t b, size_t k) const override;
    // The nodes, then the cell centres row by row.
    void CreatePoints(std::vector<ON_2dPoint>& points) const override;
    size_t GetTriangleInCell(size_t a, size_t b, double x, double y) const override;
};

// Makes a grid and its starting triangulation in the triangulator's
// half-edge list.
class DelaunayGridFactory : private boost::noncopyable
{
public:
    DelaunayGridFactory(const Grid& grid, Factory& factory) : m_grid(grid), m_factory(factory) {}
    virtual ~DelaunayGridFactory() = default;

    virtual std::shared_ptr<DelaunayGrid> CreateGrid() const = 0;
    virtual void CreateCellTriangles(DelaunayGrid& grid, size_t a, size_t b) const = 0;

    // The whole starting triangulation: vertices, cells, twins across cells.
    std::shared_ptr<DelaunayGrid> Build() const;

protected:
    // The four sides of a cell, left, bottom, right, top, made in that order.
    void CreateSides(const DelaunayGrid& grid, size_t a, size_t b, HalfEdgeT* sides[4]) const;
    HalfEdgeT* CreateFixed(VertexT* origin) const;
    void MakeFace(DelaunayGrid& grid, size_t a, size_t b, size_t k, HalfEdgeT* h0, HalfEdgeT* h1,
                  HalfEdgeT* h2) const;

    const Grid& m_grid;
    Factory& m_factory;
};

class TwinGridFactory : public DelaunayGridFactory
{
public:
    TwinGridFactory(const Grid& grid, Factory& factory, const std::vector<char>* codes)
        : DelaunayGridFactory(grid, factory), m_pCodes(codes)
    {
    }
    std::shared_ptr<DelaunayGrid> CreateGrid() const override;
    void CreateCellTriangles(DelaunayGrid& grid, size_t a, size_t b) const override;

private:
    const std::vector<char>* m_pCodes;
};

class CrossGridFactory : public DelaunayGridFactory
{
public:
    using DelaunayGridFactory::DelaunayGridFactory;
    std::shared_ptr<DelaunayGrid> CreateGrid() const override;
    void CreateCellTriangles(DelaunayGrid& grid, size_t a, size_t b) const override;
};

} // namespace GridImple

} // namespace Vy::DelaunayTriangulator

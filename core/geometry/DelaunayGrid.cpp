/*
 * Builds a regular starting triangulation over a grid of cells and inserts points and constraints
 * into it. GridTriangulate picks a factory: with diagonal codes each cell is split into two
 * triangles, without them into four around an added centre vertex. Build then creates vertices,
 * cell triangles and twin links in that order. The index formulas of the grid classes hold because
 * cells are made row by row, each with the same number of half-edges and faces. Later the grid
 * yields starting triangles for a point by arithmetic instead of a search.
 */
#include "core/geometry/DelaunayGrid.h"

#include "core/geometry/DelaunayExtent.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vy::DelaunayTriangulator {

namespace GridImple {

void DelaunayGrid::CreatePoints(std::vector<ON_2dPoint>& points) const
{
    const size_t nu = m_grid.m_nU, nv = m_grid.m_nV;
    points.clear();
    points.reserve((nu + 1) * (nv + 1));
    // Corner (x, y) lands at index x + y * (nu + 1), the formula with which the factories look
    // vertices up. With nu = 2, corner (1, 1) is point 4.
    for (size_t y = 0; y <= nv; ++y)
        for (size_t x = 0; x <= nu; ++x)
            points.push_back(m_grid.GetPoint(ON_2dPoint(double(x), double(y))));
}

// The codes are kept by pointer, not copied, so the vector must outlive the grid.
TwinGrid::TwinGrid(const Grid& grid, const std::vector<char>* codes)
    : DelaunayGrid(grid, 2 * grid.m_nU * grid.m_nV), m_pCodes(codes)
{
}

size_t TwinGrid::GetVertexCount() const { return (GetGrid().m_nU + 1) * (GetGrid().m_nV + 1); }
size_t TwinGrid::GetHalfEdgeCount() const { return 6 * GetGrid().m_nU * GetGrid().m_nV; }
size_t TwinGrid::GetFaceCount() const { return 2 * GetGrid().m_nU * GetGrid().m_nV; }

// Slots 0 to 3 are the cell's sides in the order of CreateSides, 4 and 5 the two halves of the
// diagonal. With 3 cells per row, cell (1, 2) starts at 6 * (1 + 2 * 3) = 42. Changing the
// creation order in CreateCellTriangles breaks this numbering.
size_t TwinGrid::GetHalfEdgeIndex(size_t a, size_t b, size_t k) const
{
    return 6 * (a + b * GetGrid().m_nU) + k;
}

size_t TwinGrid::GetTriangleIndex(size_t a, size_t b, size_t k) const
{
    return 2 * (a + b * GetGrid().m_nU) + k;
}

char TwinGrid::GetCode(size_t a, size_t b) const { return m_pCodes->at(a + b * GetGrid().m_nU); }

// x and y are the position within the cell, and the result must match the face numbers given in
// CreateCellTriangles. A point on the diagonal goes to triangle 1. For example, (0.25, 0.5) lies
// in triangle 0 under code 0, but in triangle 1 under code 1, since 0.75 <= 1.
size_t TwinGrid::GetTriangleInCell(size_t a, size_t b, double x, double y) const
{
    switch (GetCode(a, b))
    {
    case 0:
        return x >= y ? 1 : 0;
    case 1:
        return x + y <= 1.0 ? 1 : 0;
    default:
        throw std::runtime_error("unsupported direction");
    }
}

CrossGrid::CrossGrid(const Grid& grid) : DelaunayGrid(grid, 4 * grid.m_nU * grid.m_nV) {}

size_t CrossGrid::GetVertexCount() const
{
    const size_t nu = GetGrid().m_nU, nv = GetGrid().m_nV;
    return (nu + 1) * (nv + 1) + nu * nv;
}
size_t CrossGrid::GetHalfEdgeCount() const { return 12 * GetGrid().m_nU * GetGrid().m_nV; }
size_t CrossGrid::GetFaceCount() const { return 4 * GetGrid().m_nU * GetGrid().m_nV; }

// Each cell owns twelve half-edges: its four sides first, then four pairs between the centre and
// the corners.
size_t CrossGrid::GetHalfEdgeIndex(size_t a, size_t b, size_t k) const
{
    return 12 * (a + b * GetGrid().m_nU) + k;
}

size_t CrossGrid::GetTriangleIndex(size_t a, size_t b, size_t k) const
{
    return 4 * (a + b * GetGrid().m_nU) + k;
}

void CrossGrid::CreatePoints(std::vector<ON_2dPoint>& points) const
{
    // The corners come first, so they keep the same indices as in the other grid; the centre of
    // cell (a, b) follows at (nu + 1) * (nv + 1) + b * nu + a, where CreateCellTriangles expects
    // it.
    DelaunayGrid::CreatePoints(points);
    const size_t nu = GetGrid().m_nU, nv = GetGrid().m_nV;
    for (size_t b = 0; b < nv; ++b)
        for (size_t a = 0; a < nu; ++a)
            points.push_back(GetGrid().GetPoint(ON_2dPoint(double(a) + 0.5, double(b) + 0.5)));
}

// The two diagonals split the cell into left 0, bottom 1, right 2 and top 3. For example, (0.2,
// 0.5) gives 0 and (0.5, 0.9) gives 3; the centre itself falls to 2.
size_t CrossGrid::GetTriangleInCell(size_t, size_t, double x, double y) const
{
    if (x < y)
        return x + y < 1.0 ? 0 : 3;
    return x + y < 1.0 ? 1 : 2;
}

// The grid's sides, diagonals and centre edges are all made through here, so they share the fixed
// mark.
HalfEdgeT* DelaunayGridFactory::CreateFixed(VertexT* origin) const
{
    HalfEdgeT* h = m_factory.CreateHalfEdge(origin);
    h->m_nMark = kFixedEdgeId;
    return h;
}

// The sides run counter-clockwise round the cell. Each cell makes its own four, so an inner grid
// line gets two opposite half-edges, which Build later links. They must be the first half-edges
// the cell creates, because GetHalfEdgeIndex counts on slots 0 to 3.
void DelaunayGridFactory::CreateSides(const DelaunayGrid& grid, size_t a, size_t b, HalfEdgeT* sides[4]) const
{
    const size_t nu = grid.GetGrid().m_nU;
    const auto vertex = [&](size_t x, size_t y) { return m_factory.m_vertices.at(x + y * (nu + 1)); };
    VertexT* BL = vertex(a, b);
    VertexT* BR = vertex(a + 1, b);
    VertexT* TR = vertex(a + 1, b + 1);
    VertexT* TL = vertex(a, b + 1);
    sides[0] = CreateFixed(TL); // TL -> BL
    sides[1] = CreateFixed(BL); // BL -> BR
    sides[2] = CreateFixed(BR); // BR -> TR
    sides[3] = CreateFixed(TR); // TR -> TL
}

// The three half-edges must form a closed loop, each starting where the one before it ends. The
// node is stored under the cell's triangle number so that InsertPointForGrid can find it.
void DelaunayGridFactory::MakeFace(DelaunayGrid& grid, size_t a, size_t b, size_t k, HalfEdgeT* h0, HalfEdgeT* h1,
                                   HalfEdgeT* h2) const
{
    FaceT* face = m_factory.CreateFace({h0, h1, h2});
    grid.GetNodes().at(grid.GetTriangleIndex(a, b, k)) = m_factory.CreateNode(face);
}

std::shared_ptr<DelaunayGrid> DelaunayGridFactory::Build() const
{
    std::shared_ptr<DelaunayGrid> grid = CreateGrid();
    std::vector<ON_2dPoint> points;
    grid->CreatePoints(points);
    // Checked before any vertex is created; the exception makes GridTriangulate return false.
    for (const ON_2dPoint& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            throw std::runtime_error("failed to insert delaunay point.");
    m_factory.CreateVertices(points);
    const size_t nu = m_grid.m_nU, nv = m_grid.m_nV;
    for (size_t b = 0; b < nv; ++b)
        for (size_t a = 0; a < nu; ++a)
            CreateCellTriangles(*grid, a, b);
    const auto& halfEdges = m_factory.m_halfEdges;
    const auto link = [&](size_t i, size_t j) {
        HalfEdgeT* x = halfEdges.at(i);
        HalfEdgeT* y = halfEdges.at(j);
        x->m_pTwin = y;
        y->m_pTwin = x;
    };
    for (size_t b = 0; b < nv; ++b)
        for (size_t a = 0; a < nu; ++a)
        {
            // The left side runs down and the right side of the cell before it runs up along the
            // same line, so slots 0 and 2 are twins. In the same way the bottom, slot 1, meets the
            // top, slot 3, of the cell below. Sides on the outline of the grid are not linked
            // here.
            if (a > 0)
                link(grid->GetHalfEdgeIndex(a, b, 0), grid->GetHalfEdgeIndex(a - 1, b, 2));
            if (b > 0)
                link(grid->GetHalfEdgeIndex(a, b, 1), grid->GetHalfEdgeIndex(a, b - 1, 3));
        }
    return grid;
}

std::shared_ptr<DelaunayGrid> TwinGridFactory::CreateGrid() const
{
    return std::make_shared<TwinGrid>(m_grid, m_pCodes);
}

void TwinGridFactory::CreateCellTriangles(DelaunayGrid& grid, size_t a, size_t b) const
{
    HalfEdgeT* side[4];
    CreateSides(grid, a, b, side);
    const size_t nu = m_grid.m_nU;
    const auto vertex = [&](size_t x, size_t y) { return m_factory.m_vertices.at(x + y * (nu + 1)); };
    // The cast holds because CreateGrid of this factory makes a TwinGrid.
    const char code = static_cast<const TwinGrid&>(grid).GetCode(a, b);
    if (code == 0)
    {
        HalfEdgeT* up = CreateFixed(vertex(a, b));           // BL -> TR
        HalfEdgeT* down = CreateFixed(vertex(a + 1, b + 1)); // TR -> BL
        up->m_pTwin = down;
        down->m_pTwin = up;
        MakeFace(grid, a, b, 0, side[0], up, side[3]);   // (TL, BL, TR)
        MakeFace(grid, a, b, 1, side[1], side[2], down); // (BL, BR, TR)
    }
    else if (code == 1)
    {
        HalfEdgeT* down = CreateFixed(vertex(a, b + 1)); // TL -> BR
        HalfEdgeT* up = CreateFixed(vertex(a + 1, b));   // BR -> TL
        up->m_pTwin = down;
        down->m_pTwin = up;
        MakeFace(grid, a, b, 0, side[3], down, side[2]); // (TR, TL, BR)
        MakeFace(grid, a, b, 1, side[0], side[1], up);   // (TL, BL, BR)
    }
    else
        throw std::runtime_error("unsupported direction");
}

std::shared_ptr<DelaunayGrid> CrossGridFactory::CreateGrid() const { return std::make_shared<CrossGrid>(m_grid); }

void CrossGridFactory::CreateCellTriangles(DelaunayGrid& grid, size_t a, size_t b) const
{
    HalfEdgeT* side[4];
    CreateSides(grid, a, b, side);
    const size_t nu = m_grid.m_nU, nv = m_grid.m_nV;
    const auto vertex = [&](size_t x, size_t y) { return m_factory.m_vertices.at(x + y * (nu + 1)); };
    // Centres are stored after all the corners, one per cell in row order.
    VertexT* C = m_factory.m_vertices.at((nu + 1) * (nv + 1) + b * nu + a);
    VertexT* BL = vertex(a, b);
    VertexT* BR = vertex(a + 1, b);
    VertexT* TR = vertex(a + 1, b + 1);
    VertexT* TL = vertex(a, b + 1);
    HalfEdgeT* cTL = CreateFixed(C);
    HalfEdgeT* blC = CreateFixed(BL);
    HalfEdgeT* cBL = CreateFixed(C);
    HalfEdgeT* brC = CreateFixed(BR);
    HalfEdgeT* cBR = CreateFixed(C);
    HalfEdgeT* trC = CreateFixed(TR);
    HalfEdgeT* cTR = CreateFixed(C);
    HalfEdgeT* tlC = CreateFixed(TL);
    const auto twins = [](HalfEdgeT* x, HalfEdgeT* y) {
        x->m_pTwin = y;
        y->m_pTwin = x;
    };
    twins(cTL, tlC);
    twins(cBL, blC);
    twins(cBR, brC);
    twins(cTR, trC);
    MakeFace(grid, a, b, 0, cTL, side[0], blC); // (C, TL, BL)
    MakeFace(grid, a, b, 1, cBL, side[1], brC); // (C, BL, BR)
    MakeFace(grid, a, b, 2, cBR, side[2], trC); // (C, BR, TR)
    MakeFace(grid, a, b, 3, cTR, side[3], tlC); // (C, TR, TL)
}

} // namespace GridImple

// Returns false when the number of codes differs from the number of cells, Reset refuses the
// input, the grid has no cells, a cell triangle is not counter-clockwise, or anything throws on
// the way.
bool DelaunayTriangulator::GridTriangulate(const Grid& grid, const std::vector<Point>& points,
                                           const std::vector<Constraint>& constraints,
                                           const std::vector<char>* diagonalCodes)
{
    if (diagonalCodes && diagonalCodes->size() != grid.m_nU * grid.m_nV)
        return false;
    try
    {
        // Has to precede Build, which looks up vertices and half-edges in the shared factory by
        // indices counted from zero.
        if (!Reset(points, constraints))
            return false;
        // An empty grid has no triangle to start from, and count - 1 in InsertPointForGrid would
        // wrap around.
        if (grid.m_nU == 0 || grid.m_nV == 0)
            return false;
        std::unique_ptr<GridImple::DelaunayGridFactory> gridFactory;
        if (diagonalCodes)
            gridFactory = std::make_unique<GridImple::TwinGridFactory>(grid, GetFactory(), diagonalCodes);
        else
            gridFactory = std::make_unique<GridImple::CrossGridFactory>(grid, GetFactory());
        const std::shared_ptr<GridImple::DelaunayGrid> cells = gridFactory->Build();

        // Cells must be counter-clockwise for the exact point location.
        for (const FaceT* face : GetFactory().m_faces)
        {
            // The origins of a half-edge, its next and its previous one are the triangle's three
            // corners. A mapping that mirrors the grid turns them clockwise and is refused.
            const HalfEdgeT* h = face->m_pHalfEdge;
            if (!IsCounterClockwise(h->m_pOrigin->m_value, h->m_pNext->m_pOrigin->m_value,
                                    h->m_pPrev->m_pOrigin->m_value))
                return false;
        }
        // Only grid vertices exist at this point, so the tolerance follows the size of the grid,
        // not the spread of the input points.
        Extent2d extent;
        for (const VertexT* v : GetFactory().m_vertices)
            extent.Add(v->m_value.x, v->m_value.y);
        SetSnapTolerance(extent.Size());

        const std::vector<size_t> order = ShuffledOrder(m_points.size());
        // Input point i becomes vertex offset + i, whatever the insertion order. A 2 by 1 grid
        // without codes has 6 + 2 = 8 vertices, so point 3 is vertex 11. The offset must be read
        // before the loop below adds vertices.
        const size_t offset = GetFactory().m_vertices.size();
        for (const Point& p : m_points)
            GetFactory().CreateVertex(ON_2dPoint(p.m_dX, p.m_dY))->m_nUser = p.m_nDatum;
        for (size_t index : order)
            InsertPointForGrid(GetFactory().m_vertices[offset + index], *cells);
        // Constraints wait until every input point has been inserted.
        for (size_t k = 0; k < m_constraints.size(); ++k)
            InsertConstraint(k, offset);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void DelaunayTriangulator::InsertPointForGrid(VertexT* vertex, GridImple::DelaunayGrid& grid)
{
    const Grid& g = grid.GetGrid();
    const ON_2dPoint c = g.GetGridCoordinate(vertex->m_value);
    if (!std::isfinite(c.x) || !std::isfinite(c.y))
        throw std::runtime_error("failed to insert delaunay point.");
    // Clamping before the cast keeps negative values out of size_t and gives points on or beyond
    // the border to the outermost cell. With 4 cells, 4.0 becomes cell 3 with local position 1.0,
    // and -0.2 becomes cell 0.
    const auto cell = [](double value, size_t count) {
        return static_cast<size_t>(std::clamp(std::floor(value), 0.0, static_cast<double>(count - 1)));
    };
    const size_t a = cell(c.x, g.m_nU);
    const size_t b = cell(c.y, g.m_nV);
    const size_t k = grid.GetTriangleInCell(a, b, c.x - double(a), c.y - double(b));
    // The located triangle first; the grid coordinate is the caller's
    // inverse mapping and may round across a cell side, so the other
    // triangles of the cell and of its neighbours follow.
    std::vector<TriangleNode*> starts{grid.GetNodes().at(grid.GetTriangleIndex(a, b, k))};
    const size_t perCell = grid.GetFaceCount() / (g.m_nU * g.m_nV);
    for (size_t db = 0; db < 3; ++db)
        for (size_t da = 0; da < 3; ++da)
        {
            // da and db stand for steps of -1, 0 and 1. The indices are unsigned, so the lower
            // bound is tested before 1 is subtracted: a = 0 with da = 0 is skipped instead of
            // wrapping around.
            if (a + da < 1 || b + db < 1 || a + da - 1 >= g.m_nU || b + db - 1 >= g.m_nV)
                continue;
            for (size_t t = 0; t < perCell; ++t)
                starts.push_back(grid.GetNodes().at(grid.GetTriangleIndex(a + da - 1, b + db - 1, t)));
        }
    // Every start is tried with zero tolerance before any gets the snap tolerance, so an exact hit
    // in a neighbouring cell wins over an approximate one in the located triangle.
    for (double tolerance : {0.0, m_dSnapTolerance2})
        for (TriangleNode* start : starts)
            if (InsertPoint(tolerance, m_dSnapTolerance2, vertex, start))
                return;
    throw std::runtime_error("failed to insert delaunay point.");
}

} // namespace Vy::DelaunayTriangulator

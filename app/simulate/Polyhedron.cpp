// Polyhedron: loading, the linear system and the stretch iteration. The
// boundary mapping is in PolyhedronBoundary.cpp, the polar maps and weights
// in PolyhedronWeights.cpp.
#include "app/simulate/Polyhedron.h"

#include "app/simulate/PCBCGSolver.h"
#include "app/simulate/UnfoldRefused.h"
#include "mesh/VyaMeshPrimitive.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {

bool AllFinite(const std::vector<double>& values)
{
    for (double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

} // namespace

Polyhedron::Polyhedron() : Polyhedron(Options{}) {}

Polyhedron::Polyhedron(const Options& options) : m_options(options)
{
    // Computed as a power, as the tolerance has always been.
    if (options.solverTolerance == 1e-6)
        m_options.solverTolerance = std::pow(0.1, 6);
}

Polyhedron::~Polyhedron() { ClearLists(); }

// Load has to call this before it refills the head and tail arrays with null pointers, which would
// lose the old nodes.
void Polyhedron::ClearLists()
{
    m_set.FreeLists(m_neighbourHead, m_neighbourTail);
    m_set.FreeLists(m_linkHead, m_linkTail);
    m_set.FreeLists(m_incidentHead, m_incidentTail);
    m_set.FreeLists(m_polarHead, m_polarTail);
}

void Polyhedron::Load(const Vy::VyaMeshPrimitive& mesh)
{
    ClearLists();
    // Cleared before anything can throw, so that after a refused load WriteBack does not accept
    // the results of an earlier run.
    m_solved = false;
    const auto vertices = mesh.GetVertexArray();
    const auto indices = mesh.GetVertexIndexArray();
    if (!vertices || !indices || indices->empty())
        throw UnfoldRefused(UnfoldText::kNoTriangles);
    // Vertex numbers are narrowed to int32_t below, so the count must fit first; the triangle
    // count gets the same test further down.
    if (vertices->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw UnfoldRefused(UnfoldText::kBadIndex);
    const size_t n = vertices->size();

    // Triangles with a repeated corner have no area and no orientation: they
    // are left out. An index outside the vertex array refuses the mesh.
    m_triangles.clear();
    for (const auto& t : *indices) {
        // Tested ahead of the repeated corners, so a bad index refuses the mesh even in a triangle
        // that would have been left out.
        if (t[0] >= n || t[1] >= n || t[2] >= n)
            throw UnfoldRefused(UnfoldText::kBadIndex);
        if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0])
            continue;
        // Triangle numbers count the kept triangles from here on; once one has been left out they
        // no longer match the positions in the mesh's index array.
        m_triangles.push_back({static_cast<int32_t>(t[0]), static_cast<int32_t>(t[1]), static_cast<int32_t>(t[2])});
    }
    if (m_triangles.empty())
        throw UnfoldRefused(UnfoldText::kNoTriangles);
    if (m_triangles.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw UnfoldRefused(UnfoldText::kBadIndex);

    m_n = static_cast<int32_t>(n);
    m_m = static_cast<int32_t>(m_triangles.size());
    m_points.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_points[i] = {(*vertices)[i].x, (*vertices)[i].y, (*vertices)[i].z};
    m_u.assign(n, 0.0);
    m_v.assign(n, 0.0);
    m_sigma.assign(n, 0.0);
    m_ss2.assign(m_triangles.size(), 0.0);
    m_st2.assign(m_triangles.size(), 0.0);
    m_boundary.assign(n, 0);
    m_neighbourCount.assign(n, 0);
    m_triangleCount.assign(n, 0);
    m_boundaryOrder.clear();
    m_acceptedIterations = 0;
    for (auto* lists : {&m_neighbourHead, &m_linkHead, &m_incidentHead})
        lists->assign(n, nullptr);
    for (auto* lists : {&m_neighbourTail, &m_linkTail, &m_incidentTail})
        lists->assign(n, nullptr);
    m_polarHead.assign(n, nullptr);
    m_polarTail.assign(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        m_set.NewList(m_neighbourHead[i], m_neighbourTail[i]);
        m_set.NewList(m_linkHead[i], m_linkTail[i]);
        m_set.NewList(m_incidentHead[i], m_incidentTail[i]);
        m_set.NewList(m_polarHead[i], m_polarTail[i]);
    }

    for (int32_t t = 0; t < m_m; ++t) {
        const Triangle& tri = m_triangles[static_cast<size_t>(t)];
        // Turns the triangle so that each corner is a once, without reversing its direction: (4,
        // 7, 9) gives the link pairs 7 9 at vertex 4, 9 4 at vertex 7 and 4 7 at vertex 9.
        for (int corner = 0; corner < 3; ++corner) {
            const int32_t a = tri[corner], b = tri[(corner + 1) % 3], c = tri[(corner + 2) % 3];
            const size_t ia = static_cast<size_t>(a);
            m_triangleCount[ia] += 1;
            m_set.InsertNeighbour(b, a, m_neighbourHead[ia], m_neighbourTail[ia], m_neighbourCount);
            m_set.InsertNeighbour(c, a, m_neighbourHead[ia], m_neighbourTail[ia], m_neighbourCount);
            // The link pair: the triangle's other two corners in its own turn.
            m_set.Append(b, m_linkTail[ia]);
            m_set.Append(c, m_linkTail[ia]);
        }
        for (int32_t corner : tri)
            m_set.InsertSorted(t, m_incidentHead[static_cast<size_t>(corner)],
                               m_incidentTail[static_cast<size_t>(corner)]);
    }
    // Compares the triangle and neighbour counts, so it has to wait until every triangle has been
    // entered.
    ClassifyVertices();

    m_triangleArea.assign(m_triangles.size(), 0.0);
    m_totalArea = 0.0;
    for (size_t t = 0; t < m_triangles.size(); ++t) {
        const Point3d& a = m_points[static_cast<size_t>(m_triangles[t][0])];
        const Point3d& b = m_points[static_cast<size_t>(m_triangles[t][1])];
        const Point3d& c = m_points[static_cast<size_t>(m_triangles[t][2])];
        // Half the length of the cross product; the order of the two sides affects only its
        // direction, not the area.
        m_triangleArea[t] = m_tool.Length(m_tool.Cross(m_tool.Difference(a, c), m_tool.Difference(a, b))) / 2.0;
        m_totalArea += m_triangleArea[t];
    }
    // The total is a divisor in the scale below and in L2Stretch, so zero, infinity and NaN all
    // end here.
    if (!(m_totalArea > 0.0) || !std::isfinite(m_totalArea))
        throw UnfoldRefused(UnfoldText::kDegenerate);
    // π/4 is the area of a circle of diameter 1, and 1 that of a unit square. A mesh of area 4
    // with plane area 1 gets the scale 0.5.
    const double planeArea = m_options.boundaryShape == 1 ? std::numbers::pi / 4.0 : 1.0;
    m_areaScale = std::sqrt(planeArea / m_totalArea);
}

// A closed fan of triangles has as many distinct neighbours as triangles, an open one has one
// more: six triangles around an inner vertex meet 6 neighbours, three in an open fan meet 4. A
// vertex in no triangle has 0 of both and is made a boundary vertex by the second test, so the
// linear system holds it at its place instead of giving it a row without neighbours.
void Polyhedron::ClassifyVertices()
{
    m_nb = 0;
    for (size_t i = 0; i < m_boundary.size(); ++i) {
        const bool interior = m_triangleCount[i] == m_neighbourCount[i] && m_triangleCount[i] != 0;
        m_boundary[i] = interior ? 0 : 1;
        m_nb += m_boundary[i];
    }
}

void Polyhedron::Run()
{
    if (m_n == 0)
        throw UnfoldRefused(UnfoldText::kNoTriangles);
    // Stays false until the last check has passed, so a run that throws on the way leaves nothing
    // for WriteBack to store.
    m_solved = false;
    // Has to come before the solving step, because BuildSystem copies the boundary vertices' (u,
    // v) into the right-hand side as fixed places.
    MapBoundary();
    if (m_options.boundaryShape == 2)
        FreeBoundary();
    MakePolarMaps();
    if (m_options.solveMode == 1)
        StretchOnce();
    else
        StretchIterate(m_options.stretchPlacement != 1);
    if (!AllFinite(m_u) || !AllFinite(m_v))
        throw UnfoldRefused(UnfoldText::kNotConverged);
    m_solved = true;
}

void Polyhedron::WriteBack(Vy::VyaMeshPrimitive& mesh) const
{
    const auto vertices = mesh.GetModifiableVertexArray();
    if (!m_solved || !vertices || vertices->size() != static_cast<size_t>(m_n))
        throw std::logic_error("Polyhedron::WriteBack: the mesh is not the one unfolded");
    // The plane result is shifted by 10 in both directions and laid at z = 0: (0.25, 0.5) becomes
    // (10.25, 10.5, 0).
    for (size_t i = 0; i < vertices->size(); ++i)
        (*vertices)[i] = ON_3dPoint(m_u[i] + 10.0, m_v[i] + 10.0, 0.0);
}

// Head and tail are sentinels without data, so an empty list yields no nodes. The pointers still
// belong to the list: writing a weight through them changes it, and they dangle after
// EmptyPolarLists.
std::vector<PolarList*> Polyhedron::PolarNodes(int32_t vertex) const
{
    std::vector<PolarList*> nodes;
    const size_t i = static_cast<size_t>(vertex);
    for (PolarList* node = m_polarHead[i]->next; node != m_polarTail[i]; node = node->next)
        nodes.push_back(node);
    return nodes;
}

// Puts new sentinels in place at once, because PolarNodes follows the head without testing it and
// a further Run starts from these lists.
void Polyhedron::EmptyPolarLists()
{
    for (size_t i = 0; i < m_polarHead.size(); ++i) {
        m_set.FreeList(m_polarHead[i], m_polarTail[i]);
        m_set.NewList(m_polarHead[i], m_polarTail[i]);
    }
}

// Rows 1..n are the u of vertices 0..n-1, rows n+1..2n their v. Diagonal 1; an
// interior vertex has -w at the columns of its neighbours (ascending) and
// right-hand side 0, a boundary vertex no other element and its place as
// right-hand side.
std::unique_ptr<PCBCGSolver> Polyhedron::BuildSystem(std::vector<double>& b) const
{
    int64_t neighbours = 0;
    for (int32_t i = 0; i < m_n; ++i) {
        if (IsInterior(i))
            neighbours += m_neighbourCount[static_cast<size_t>(i)];
    }
    // Counted in 64 bits and checked before 2 * m_n is formed in 32 bits; a capacity that fits
    // proves that the size fits too. One interior vertex with 4 boundary neighbours gives 2 * (5 +
    // 4) + 2 = 20: ten diagonal elements, eight off-diagonal ones and two unused slots.
    const int64_t capacity = 2 * (static_cast<int64_t>(m_n) + neighbours) + 2;
    if (capacity > std::numeric_limits<int32_t>::max())
        throw UnfoldRefused(UnfoldText::kBadIndex);
    const int32_t size = 2 * m_n;
    auto solver = std::make_unique<PCBCGSolver>(size, static_cast<int>(capacity));
    auto& index = solver->Index();
    b.assign(static_cast<size_t>(size) + 1, 0.0);
    int32_t k = size + 2;
    index[1] = k;
    // With m_n = 5, row 7 is the v of vertex 1, and its neighbour 3 lands in column 5 + 3 + 1 = 9.
    // The u and v rows never refer to each other, so the matrix is two independent blocks.
    for (int32_t row = 1; row <= size; ++row) {
        const bool vRow = row > m_n;
        const int32_t i = vRow ? row - 1 - m_n : row - 1;
        if (IsInterior(i)) {
            for (PolarList* node : PolarNodes(i))
                index[k++] = (vRow ? m_n : 0) + node->id + 1;
        } else {
            b[static_cast<size_t>(row)] = vRow ? m_v[static_cast<size_t>(i)] : m_u[static_cast<size_t>(i)];
        }
        index[row + 1] = k;
    }
    RefillValues(*solver);
    return solver;
}

// Walks rows and polar nodes in the order BuildSystem used, because no column is written here and
// each weight must land on the element whose column is already stored. The lists must not be
// reordered or emptied between the two calls.
void Polyhedron::RefillValues(PCBCGSolver& solver) const
{
    auto& value = solver.Value();
    const int32_t size = 2 * m_n;
    int32_t k = size + 2;
    for (int32_t row = 1; row <= size; ++row) {
        // With every diagonal element 1, the solver's diagonal preconditioning leaves the
        // residuals unchanged.
        value[static_cast<size_t>(row)] = 1.0;
        const int32_t i = row > m_n ? row - 1 - m_n : row - 1;
        if (IsInterior(i)) {
            for (PolarList* node : PolarNodes(i))
                value[static_cast<size_t>(k++)] = -node->weight;
        }
    }
}

// Solves from the current (u, v); interior vertices take the solution when it
// converged and is finite, otherwise nothing changes and the result is false.
bool Polyhedron::Solve(PCBCGSolver& solver, const std::vector<double>& b, int itmax)
{
    std::vector<double> x(static_cast<size_t>(2 * m_n) + 1, 0.0);
    // Vertex i goes to element i + 1, as solver vectors start at 1; element 0 stays 0 and so
    // passes the finiteness test.
    for (size_t i = 0; i < static_cast<size_t>(m_n); ++i) {
        x[i + 1] = m_u[i];
        x[i + 1 + static_cast<size_t>(m_n)] = m_v[i];
    }
    int iter = 0;
    double err = 0.0;
    // The solver leaves its last iterate in x even when it fails, so m_u and m_v are touched only
    // after this test.
    if (!solver.linbcg(2 * m_n, b, x, 1, m_options.solverTolerance, itmax, iter, err) || !AllFinite(x))
        return false;
    // Boundary vertices are skipped to keep their exact places instead of the solver's
    // approximation of them.
    for (size_t i = 0; i < static_cast<size_t>(m_n); ++i) {
        if (IsInterior(static_cast<int32_t>(i))) {
            m_u[i] = x[i + 1];
            m_v[i] = x[i + 1 + static_cast<size_t>(m_n)];
        }
    }
    return true;
}

// The first solve has no earlier solution to fall back on, so its failure refuses the mesh; later
// solves call Solve directly and keep the places they had.
void Polyhedron::SolveFirst(PCBCGSolver& solver, const std::vector<double>& b, int itmax)
{
    if (!Solve(solver, b, itmax))
        throw UnfoldRefused(UnfoldText::kNotConverged);
}

// Returns the mean of the two squared derivative lengths, the square of the triangle's L2 stretch.
// A triangle laid out at half its size has both derivatives of length 2 and yields 4. Squaring
// drops the sign of the plane area, so a flipped triangle measures the same as its mirror image.
double Polyhedron::StretchSquares(size_t t, double& ss2, double& st2) const
{
    const Triangle& tri = m_triangles[t];
    const size_t a = static_cast<size_t>(tri[0]), b = static_cast<size_t>(tri[1]), c = static_cast<size_t>(tri[2]);
    const double area = m_tool.ParamArea(m_u[a], m_v[a], m_u[b], m_v[b], m_u[c], m_v[c]);
    const Point3d ss = m_tool.StretchS(m_points[a], m_points[b], m_points[c], m_v[a], m_v[b], m_v[c], area);
    const Point3d st = m_tool.StretchT(m_points[a], m_points[b], m_points[c], m_u[a], m_u[b], m_u[c], area);
    ss2 = m_tool.Dot(ss, ss);
    st2 = m_tool.Dot(st, st);
    return (ss2 + st2) / 2.0;
}

// Takes the mean of the squared stretch over the triangles around each vertex, weighted by 3-D
// area, then its root raised to the exponent. Triangles of area 1 and 3 with squares 4 and 8 give
// (4 + 24) / 4 = 7, whose root is about 2.65. The result holds for the current (u, v) only, so it
// must be renewed after each solve that moves vertices.
void Polyhedron::VertexStretch()
{
    std::vector<double> weighted(static_cast<size_t>(m_n), 0.0), area(static_cast<size_t>(m_n), 0.0);
    for (size_t t = 0; t < m_triangles.size(); ++t) {
        const double stretch = StretchSquares(t, m_ss2[t], m_st2[t]);
        for (int32_t corner : m_triangles[t]) {
            weighted[static_cast<size_t>(corner)] += stretch * m_triangleArea[t];
            area[static_cast<size_t>(corner)] += m_triangleArea[t];
        }
    }
    for (size_t i = 0; i < static_cast<size_t>(m_n); ++i) {
        // A vertex whose triangles have no 3-D area has no stretch to speak
        // of: it counts as unstretched instead of 0 / 0.
        m_sigma[i] = area[i] > 0.0 ? std::pow(std::sqrt(weighted[i] / area[i]), m_options.stretchExponent) : 1.0;
    }
}

double Polyhedron::L2Stretch() const
{
    if (m_triangles.empty() || m_u.size() != m_points.size())
        return 0.0;
    double sum = 0.0;
    for (size_t t = 0; t < m_triangles.size(); ++t) {
        const Triangle& tri = m_triangles[t];
        // The option changes which triangles enter the sum but not the divisor, so values compare
        // only under the same setting.
        if (!m_options.allTrianglesInStretch &&
            !(IsInterior(tri[0]) && IsInterior(tri[1]) && IsInterior(tri[2])))
            continue;
        double ss2 = 0.0, st2 = 0.0;
        sum += StretchSquares(t, ss2, st2) * m_triangleArea[t];
    }
    // The scale removes the change of size: a mesh of area 4 laid evenly onto plane area 1 has
    // stretch 2, times 0.5 gives 1.
    return std::sqrt(sum / m_totalArea) * m_areaScale;
}

// Divides each interior vertex's weights by the stretch at the neighbour (or
// the mean of both ends) and stores them divided by their sum, which is what
// the system uses: repeated divisions then never underflow.
void Polyhedron::Reweight(bool edgePlacement)
{
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsInterior(i))
            continue;
        const std::vector<PolarList*> nodes = PolarNodes(i);
        double sum = 0.0;
        for (PolarList* node : nodes) {
            const double sj = m_sigma[static_cast<size_t>(node->id)];
            // With stretch 1 at vertex i and 3 at the neighbour, the divisor is 2 for edge
            // placement and 3 otherwise.
            double divisor = edgePlacement ? (m_sigma[static_cast<size_t>(i)] + sj) * 0.5 : sj;
            // A divisor that is zero, infinite or NaN leaves this weight as it is instead of
            // spoiling the sum of the whole row.
            if (!(divisor > 0.0) || !std::isfinite(divisor))
                divisor = 1.0;
            // Builds on the weights of the round before, not on those of ComputeWeights, so the
            // corrections multiply up over the iteration.
            node->weight /= divisor;
            sum += node->weight;
        }
        // Weights 3 and 1 become 0.75 and 0.25. With a diagonal of 1 and a right-hand side of 0,
        // the row then places the vertex at the weighted mean of its neighbours.
        if (sum != 0.0 && std::isfinite(sum)) {
            for (PolarList* node : nodes)
                node->weight /= sum;
        }
    }
}

void Polyhedron::StretchIterate(bool edgePlacement)
{
    ComputeWeights();
    // Must precede BuildSystem, which stores the columns in list order and thereby fixes the order
    // for every later refill.
    SortPolarLists();
    std::vector<double> b;
    // The structure and b are built once: the rounds below change only weights and interior
    // places, while b holds boundary places.
    const std::unique_ptr<PCBCGSolver> solver = BuildSystem(b);
    const int limit = m_options.iterationLimit;
    SolveFirst(*solver, b, limit);

    double e = L2Stretch();
    m_initialStretch = e;
    int accepted = 0;
    while (accepted < limit) {
        VertexStretch();
        Reweight(edgePlacement);
        RefillValues(*solver);
        // Needed only when a converged solution is rejected, as a failed Solve changes nothing.
        // The weights are not saved, because the loop ends on a rejection and the lists are
        // emptied afterwards.
        const std::vector<double> savedU = m_u, savedV = m_v;
        if (!Solve(*solver, b, limit))
            break;   // an unconverged step counts as an increase
        const double next = L2Stretch();
        // An equal stretch is accepted. Stretches of 1.30, 1.22 and 1.25 in turn end with the
        // places of 1.22 and one accepted step.
        if (!(next <= e)) {   // larger, or not a number
            m_u = savedU;
            m_v = savedV;
            break;
        }
        ++accepted;
        e = next;
    }
    m_acceptedIterations = accepted;
    std::printf("STL2 error = %lf\n", L2Stretch());
    EmptyPolarLists();
}

// Corrects the weights once and keeps the second solution whenever it converges, without comparing
// stretches as StretchIterate does. The first solve, whose failure refuses the mesh, may take 1000
// iterations more than the second.
void Polyhedron::StretchOnce()
{
    ComputeWeights();
    SortPolarLists();
    std::vector<double> b;
    const std::unique_ptr<PCBCGSolver> solver = BuildSystem(b);
    SolveFirst(*solver, b, m_options.iterationLimit + 1000);
    // Measured before the reweighting, so it describes the first solution even when the second
    // replaces it.
    m_initialStretch = L2Stretch();
    VertexStretch();
    Reweight(m_options.stretchPlacement != 1);
    RefillValues(*solver);
    Solve(*solver, b, m_options.iterationLimit);   // unconverged: the first solution stays
    std::printf("STL2 error = %lf\n", L2Stretch());
    EmptyPolarLists();
}

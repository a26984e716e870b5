#pragma once
// Polyhedron: a planar parameterisation (u, v) of a triangle mesh with one
// boundary loop, the flat development of the mesh that the unfolding command
// writes back into it.
//
// Run, with the default options: the boundary loop goes onto the unit square
// by arc length; every interior vertex becomes a weighted average of its
// neighbours (shape-preserving weights over a polar map of its
// neighbourhood), one sparse linear system; then, iteration by iteration,
// each weight is divided by the stretch around the neighbour and the system
// solved again, as long as the L2 stretch of the whole mesh does not grow.
// The result is the last solution that did not increase it.
//
// A vertex is interior when the number of its triangles equals the number of
// its distinct neighbours; every other vertex is a boundary vertex.
//
// Load and Run throw UnfoldRefused (its text for the user) for a mesh they
// cannot unfold: no triangle, an index outside the vertex array, a vertex
// that no triangle uses, no boundary, boundary vertices not on one loop of at
// least three, triangles around an interior vertex not oriented alike or not
// one fan, an interior vertex with only zero-area triangles, a first solve
// that does not converge. Triangles with a repeated vertex index are dropped
// on load. Run never leaves a coordinate that is not finite.
//
// One object per unfolding; user-interface thread (no locks).

#include "app/simulate/IDSet.h"
#include "app/simulate/PointTool.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vy {
class VyaMeshPrimitive;
}

class PCBCGSolver;

class Polyhedron
{
public:
    struct Options
    {
        // 0: unit square; 1: circle of radius 0.5 about the origin (equal
        // angles); 2: unit square, then a free boundary.
        int boundaryShape = 0;
        // 1: a single reweighting; any other value: iterated reweighting.
        int solveMode = 2;
        // 0: shape-preserving; 1: uniform; 2: cotangent from lengths and
        // areas; 3: conformal and authalic mixed; 4: mean value.
        int weightKind = 0;
        double mixFactor = 0.5;   // share of the conformal part in kind 3
        // 1: a weight is divided by its neighbour's stretch; other: by the mean
        // stretch of the edge's two ends.
        int stretchPlacement = 1;
        int startVertex = -1;   // first vertex of the boundary order; -1: lowest-index one
        bool allTrianglesInStretch = true;
        double stretchExponent = 1.0;
        int iterationLimit = 2000;       // solver itmax and accepted-iteration cap
        double solverTolerance = 1e-6;   // relative residual of every solve
    };

    Polyhedron();
    explicit Polyhedron(const Options& options);
    virtual ~Polyhedron();

    Polyhedron(const Polyhedron&) = delete;
    Polyhedron& operator=(const Polyhedron&) = delete;

    // Reads the vertex and vertex index arrays and builds the neighbourhoods.
    void Load(const Vy::VyaMeshPrimitive& mesh);
    // Computes u and v.
    void Run();
    // Vertex i of the mesh becomes (u_i + 10, v_i + 10, 0); nothing else of
    // the mesh changes. std::logic_error when the mesh's vertex count is not
    // the loaded one or Run has not finished.
    void WriteBack(Vy::VyaMeshPrimitive& mesh) const;

    // The L2 stretch of the current (u, v): 1 for a parameterisation that
    // keeps areas up to scale, larger for more stretch.
    double L2Stretch() const;

    int VertexCount() const { return m_n; }
    int TriangleCount() const { return m_m; }
    int BoundaryVertexCount() const { return m_nb; }
    bool IsBoundary(int vertex) const { return m_boundary[static_cast<size_t>(vertex)] != 0; }
    double U(int vertex) const { return m_u[static_cast<size_t>(vertex)]; }
    double V(int vertex) const { return m_v[static_cast<size_t>(vertex)]; }
    const std::vector<int32_t>& BoundaryOrder() const { return m_boundaryOrder; }
    int AcceptedIterations() const { return m_acceptedIterations; }
    // The L2 stretch after the first solve of the last Run, before any
    // reweighting.
    double InitialStretch() const { return m_initialStretch; }

private:
    using Triangle = std::array<int32_t, 3>;

    // Loading and the boundary.
    void ClearLists();
    void ClassifyVertices();
    void MapBoundary();
    void FreeBoundary();

    // Polar maps and weights (interior vertices unless said otherwise).
    void MakePolarMaps();
    void MakePolarMap(int32_t vertex, double angleScale, int32_t firstNeighbour);
    int32_t FirstBoundaryPolarNeighbour(int32_t vertex) const;
    void CheckFan(int32_t vertex) const;
    void ComputeWeights();
    void ShapePreservingWeights();
    void UniformWeights();
    void HarmonicWeights();
    void MixedWeights();
    void MeanValueWeights();
    using NeighbourWeight = std::function<double(const Point3d& centre, const Point3d& previous,
                                                 const Point3d& neighbour, const Point3d& next)>;
    void NeighbourWeights(const NeighbourWeight& weightOf);
    void NormaliseWeights();
    void SortPolarLists();
    void EmptyPolarLists();

    // The system and the stretch.
    void StretchIterate(bool edgePlacement);
    void StretchOnce();
    std::unique_ptr<PCBCGSolver> BuildSystem(std::vector<double>& b) const;
    void RefillValues(PCBCGSolver& solver) const;
    bool Solve(PCBCGSolver& solver, const std::vector<double>& b, int itmax);
    void SolveFirst(PCBCGSolver& solver, const std::vector<double>& b, int itmax);
    void VertexStretch();
    void Reweight(bool edgePlacement);
    // ((Ss . Ss) + (St . St)) / 2 of triangle t under the current (u, v),
    // with both squares.
    double StretchSquares(size_t t, double& ss2, double& st2) const;

    std::vector<PolarList*> PolarNodes(int32_t vertex) const;
    bool IsInterior(int32_t vertex) const { return m_boundary[static_cast<size_t>(vertex)] == 0; }

    Options m_options;
    int32_t m_n = 0;
    int32_t m_m = 0;
    std::vector<Point3d> m_points;
    std::vector<Triangle> m_triangles;
    std::vector<double> m_u, m_v;
    std::vector<double> m_triangleArea;
    double m_totalArea = 0.0;
    double m_areaScale = 1.0;
    std::vector<double> m_sigma;
    std::vector<double> m_ss2, m_st2;
    std::vector<int32_t> m_boundary;
    std::vector<int32_t> m_neighbourCount;
    std::vector<int32_t> m_triangleCount;
    int32_t m_nb = 0;
    std::vector<IDList*> m_neighbourHead, m_neighbourTail;
    std::vector<IDList*> m_linkHead, m_linkTail;
    std::vector<IDList*> m_incidentHead, m_incidentTail;
    std::vector<PolarList*> m_polarHead, m_polarTail;
    std::vector<int32_t> m_boundaryOrder;
    int32_t m_acceptedIterations = 0;
    double m_initialStretch = 0.0;
    bool m_solved = false;
    PointTool m_tool;
    IDSet m_set;
};

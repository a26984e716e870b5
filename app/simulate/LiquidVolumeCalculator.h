#pragma once
// LiquidVolumeCalculator: the volume a closed triangle mesh encloses, and the
// volume of liquid it holds up to a horizontal level z = h (the part of it
// below that plane), for a mesh standing as a container on the z axis.
//
// The volume is the sum over the triangles of the signed tetrahedra they span
// with a reference point; below a level each triangle keeps its part below the
// plane and the cut is closed by a cap fan in the plane. The reference point is
// the centre of the vertices' box, so meshes far from the origin keep their
// digits. The level-independent work (one record per triangle) is done once by
// the constructor; each query clips only the triangles that straddle the level.
//
// Volumes are signed: counter-clockwise triangles seen from outside give
// positive volumes, an inward mesh negative ones (callers show the absolute
// value). For a mesh that is not closed the result depends on the reference
// point and means little.
//
// The calculator reads the two arrays it is given and does not own them: the
// caller keeps them alive and unchanged for the calculator's lifetime. Null
// arrays count as empty. Queries are const, repeatable and give the same
// result on every run and every number of threads (the constructor fills the
// per-triangle terms with an OpenMP loop; a query runs on its calling thread
// and sums in triangle order). Several threads may query one calculator at
// once; none may construct or assign it meanwhile.
// A mesh whose volumes are no numbers is told apart before anything is
// shown: a triangle with a corner that is not finite, or a mesh so large that
// a volume could pass the largest double (GetFault). Its queries give what
// the doubles give (NaN, an infinity); callers say why instead of showing
// them.
// Errors: the constructor throws std::out_of_range "vertex index out of range"
// for a triangle naming a missing vertex.

#include <vector>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

class LiquidVolumeCalculator
{
public:
    using VertexArray = std::vector<ON_3dPoint>;
    using TriangleArray = std::vector<Vy::VyaMeshPrimitive::TriangleIndex>;

    // Why the volumes of the mesh are no numbers, or kNone.
    enum class Fault {
        kNone,
        kVertexNotFinite,   // a triangle has a corner that is NaN or infinite
        kTooLarge,          // a volume of the mesh could pass the largest double
    };

    LiquidVolumeCalculator(const VertexArray* vertices, const TriangleArray* triangles);

    Fault GetFault() const { return m_fault; }

    // The signed enclosed volume; 0 without triangles.
    double CalcTotalVolume() const;
    // The signed volume below the plane z = level: 0 at or below the lowest
    // vertex, the total at or above the highest. A vertex exactly at the
    // level counts as below it.
    double CalcVolumeBelow(double level) const;

    // [lowest vertex z, highest vertex z]; the empty interval without vertices.
    const ON_Interval& GetZRange() const { return m_zRange; }

private:
    // det: six times the signed volume of the tetrahedron (reference, p0, p1,
    // p2); zMin, zMax: the triangle's z extent about the reference.
    struct Term
    {
        double det = 0.0;
        double zMin = 0.0;
        double zMax = 0.0;
    };

    // Vertex i relative to the reference point.
    ON_3dVector Local(size_t i) const;
    // Six times the signed volume of triangle t's part below the local level
    // z = localLevel, closed by its cap triangle.
    double CalcTermBelow(size_t t, double localLevel) const;

    const VertexArray* m_pVertices;
    const TriangleArray* m_pTriangles;
    std::vector<Term> m_terms;
    ON_Interval m_zRange;
    ON_3dPoint m_reference{0.0, 0.0, 0.0};
    Fault m_fault = Fault::kNone;
};

// The level within `range` at which the absolute volume below reaches the
// absolute `volume`: bisection (a volume greater than the one below the
// midpoint moves the lower end up, otherwise the upper end down) while the
// interval is longer than `tolerance` or than a millionth of the range,
// whichever is shorter, and its midpoint still lies strictly between its
// ends; the final midpoint.
double FindLevelForVolume(const LiquidVolumeCalculator& calculator, const ON_Interval& range, double volume,
                          double tolerance = 0.01);

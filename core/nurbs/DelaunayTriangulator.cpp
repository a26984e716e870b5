/*
 * Construction succeeds and stores nothing, while both working calls throw std::logic_error with
 * one shared message before they touch an argument, so the vectors a caller passes in for the
 * results keep their contents.
 */
#include "core/nurbs/DelaunayTriangulator.h"

#include <stdexcept>

namespace Vy::DelaunayTriangulator {

namespace {
constexpr const char* kNotBuilt = "constrained Delaunay triangulation is not built yet";
}

DelaunayTriangulator::DelaunayTriangulator(bool, bool) {}

DelaunayTriangulator::~DelaunayTriangulator() = default;

bool DelaunayTriangulator::Triangulate(const std::vector<Point>&, const std::vector<Constraint>&)
{
    throw std::logic_error(kNotBuilt);
}

void DelaunayTriangulator::RetrieveTriangles(std::vector<TriangleFace>&, std::vector<TriangleHalfEdge>&,
                                             std::vector<TriangleVertex>&, std::vector<ConstraintOutput>&) const
{
    throw std::logic_error(kNotBuilt);
}

} // namespace Vy::DelaunayTriangulator

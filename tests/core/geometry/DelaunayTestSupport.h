#pragma once
// Test support for the constrained Delaunay triangulator: a triangulator
// whose half-edge list the tests may inspect, and a checker of the
// invariants every run must keep.

#include <string>
#include <vector>

#include "core/geometry/DelaunayTriangulator.h"

namespace Vy::Test {

namespace Cdt = Vy::DelaunayTriangulator;

class InspectableTriangulator : public Cdt::DelaunayTriangulator
{
public:
    using Cdt::DelaunayTriangulator::DelaunayTriangulator;
    using Cdt::DelaunayTriangulator::GetFactory;
    using Cdt::DelaunayTriangulator::Resolve;
};

// Everything wrong with the last run's half-edge list, one line per fault
// (empty when sound): every face counter-clockwise by the exact orientation
// test, next/prev cycles of three, twins symmetric and reversed, outgoing
// half edges leaving their vertex, and every constraint (of the given list,
// offset into the vertex list) a chain of half edges carrying its identifier
// from its start to its end. With `delaunay`, no free edge between ordinary
// vertices fails the in-circle test.
std::vector<std::string> CheckTriangulation(InspectableTriangulator& triangulator,
                                            const std::vector<Cdt::Constraint>& constraints, size_t offset,
                                            bool delaunay);

// Everything RetrieveTriangles hands out, with the area of the triangles.
struct Retrieved
{
    std::vector<Cdt::TriangleFace> faces;
    std::vector<Cdt::TriangleHalfEdge> halfEdges;
    std::vector<Cdt::TriangleVertex> vertices;
    std::vector<Cdt::ConstraintOutput> pieces;

    double Area() const;
};

Retrieved Retrieve(Cdt::DelaunayTriangulator& triangulator);

// A flat text of the retrieved arrays, for comparing two runs.
std::string DescribeRetrieval(InspectableTriangulator& triangulator);

} // namespace Vy::Test

/*
 * Audits a triangulation's half-edge structure and turns its retrieved output into forms that
 * tests can compare. The audit reads the triangulator's own linked faces, half edges and vertices
 * and returns one message per fault, so an empty list means that no check failed. The area and
 * text helpers work instead on the index-based arrays that RetrieveTriangles fills.
 */
#include "tests/core/geometry/DelaunayTestSupport.h"

#include <sstream>

#include "core/geometry/RobustPredicates.h"

namespace Vy::Test {

namespace {

using Cdt::HalfEdgeT;
using Cdt::VertexT;

std::string Where(const HalfEdgeT* h)
{
    std::ostringstream text;
    text << "half edge " << h->m_nId;
    if (h->m_pOrigin)
        text << " from (" << h->m_pOrigin->m_value.x << ", " << h->m_pOrigin->m_value.y << ")";
    return text.str();
}

} // namespace

// Checks faces first, then twins, then vertices, and last the constraints. The offset is added to
// constraint indices because a triangulator may hold vertices of its own before the input points,
// as a grid does.
std::vector<std::string> CheckTriangulation(InspectableTriangulator& triangulator,
                                            const std::vector<Cdt::Constraint>& constraints, size_t offset,
                                            bool delaunay)
{
    std::vector<std::string> faults;
    const auto& factory = triangulator.GetFactory();
    for (const auto* face : factory.m_faces)
    {
        const HalfEdgeT* h0 = face->m_pHalfEdge;
        // The checks below follow these links without testing them, so a face that is not a closed
        // triangle is reported and skipped.
        if (!h0 || !h0->m_pNext || !h0->m_pNext->m_pNext || h0->m_pNext->m_pNext->m_pNext != h0)
        {
            faults.push_back("face " + std::to_string(face->m_nId) + " is not a cycle of three");
            continue;
        }
        const HalfEdgeT* h[3] = {h0, h0->m_pNext, h0->m_pNext->m_pNext};
        for (const HalfEdgeT* e : h)
        {
            if (e->m_pFace != face)
                faults.push_back(Where(e) + " does not name its face");
            if (e->m_pNext->m_pPrev != e)
                faults.push_back(Where(e) + ": next and prev disagree");
        }
        // Zero counts as a fault too, so a face with three collinear corners is reported.
        if (RobustPredicates::Orient2d(h[0]->m_pOrigin->m_value, h[1]->m_pOrigin->m_value,
                                       h[2]->m_pOrigin->m_value) <= 0)
            faults.push_back("face " + std::to_string(face->m_nId) + " is not counter-clockwise");
    }
    for (const HalfEdgeT* e : factory.m_halfEdges)
    {
        if (!e->m_pFace)
            continue;
        if (const HalfEdgeT* t = e->m_pTwin)
        {
            if (t->m_pTwin != e)
                faults.push_back(Where(e) + ": twin is not symmetric");
            if (t->m_pFace && (t->m_pOrigin != e->m_pNext->m_pOrigin || t->m_pNext->m_pOrigin != e->m_pOrigin))
                faults.push_back(Where(e) + ": twin does not run the other way");
        }
        // Marked edges are exempt, since a constraint has to stay even where flipping it would
        // give better triangles.
        if (delaunay && e->m_nMark == 0 && e->m_pTwin && e->m_pTwin->m_pFace && e->m_pTwin->m_nMark == 0)
        {
            const VertexT* P = e->m_pOrigin;
            const VertexT* Q = e->m_pNext->m_pOrigin;
            const VertexT* v = e->m_pPrev->m_pOrigin;
            const VertexT* o = e->m_pTwin->m_pPrev->m_pOrigin;
            // v and o are the corners facing the shared edge from either side. Edges touching a
            // special vertex are left out. A positive result puts o strictly inside the circle
            // through P, Q and v; four points on one circle pass, as either diagonal is then
            // valid.
            if (!triangulator.GetSpecialVertexIndex(P) && !triangulator.GetSpecialVertexIndex(Q) &&
                !triangulator.GetSpecialVertexIndex(v) && !triangulator.GetSpecialVertexIndex(o) &&
                RobustPredicates::InCircle(P->m_value, Q->m_value, v->m_value, o->m_value) > 0)
                faults.push_back(Where(e) + " is not Delaunay");
        }
    }
    for (const VertexT* v : factory.m_vertices)
        if (v->m_pHalfEdge && v->m_pHalfEdge->m_pOrigin != v)
            faults.push_back("vertex " + std::to_string(v->m_nId) + ": outgoing half edge leaves another vertex");

    // Constraint chains.
    for (size_t k = 0; k < constraints.size(); ++k)
    {
        const auto& c = constraints[k];
        // Marks count from one because zero means unmarked, and loop constraints carry the
        // negative: k = 2 gives 3, or -3 with a loop tag.
        const int32_t id = c.m_nLoopTag != 0 ? -static_cast<int32_t>(k + 1) : static_cast<int32_t>(k + 1);
        // Constraint ends go through Resolve so that the walk compares the vertices that stand for
        // the input points.
        VertexT* current = triangulator.Resolve(factory.m_vertices.at(c.m_nStart + offset));
        VertexT* end = triangulator.Resolve(factory.m_vertices.at(c.m_nEnd + offset));
        size_t steps = 0;
        // Follows half edges carrying this mark from start to end, since a constraint may have
        // been split into several pieces. The step limit ends the walk if the marks form a cycle
        // that misses the end. A constraint whose ends resolve to one vertex passes with no steps.
        while (current != end && steps++ <= factory.m_halfEdges.size())
        {
            const HalfEdgeT* next = nullptr;
            for (const HalfEdgeT* e : factory.m_halfEdges)
                if (e->m_pFace && e->m_pOrigin == current && e->m_nMark == id)
                    next = e;
            if (!next)
                break;
            current = next->m_pNext->m_pOrigin;
        }
        if (current != end)
            faults.push_back("constraint " + std::to_string(k) + " is not a chain of half edges");
    }
    return faults;
}

// Sums signed areas, so a clockwise face would subtract: (0, 0), (1, 0), (0, 1) adds 0.5, and the
// reverse order takes 0.5 away.
double Retrieved::Area() const
{
    double area = 0.0;
    for (const auto& f : faces)
    {
        const ON_2dPoint& a = vertices.at(f.GetVertex(halfEdges, 0)).m_point;
        const ON_2dPoint& b = vertices.at(f.GetVertex(halfEdges, 1)).m_point;
        const ON_2dPoint& c = vertices.at(f.GetVertex(halfEdges, 2)).m_point;
        area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    return area;
}

Retrieved Retrieve(Cdt::DelaunayTriangulator& triangulator)
{
    Retrieved r;
    triangulator.RetrieveTriangles(r.faces, r.halfEdges, r.vertices, r.pieces);
    return r;
}

// Writes the whole output as one string, so two runs can be compared for identical numbering and
// order as well as shape.
std::string DescribeRetrieval(InspectableTriangulator& triangulator)
{
    std::vector<Cdt::TriangleFace> faces;
    std::vector<Cdt::TriangleHalfEdge> halfEdges;
    std::vector<Cdt::TriangleVertex> vertices;
    std::vector<Cdt::ConstraintOutput> pieces;
    triangulator.RetrieveTriangles(faces, halfEdges, vertices, pieces);
    std::ostringstream text;
    // Seventeen significant digits tell any two different finite doubles apart, so even a last-bit
    // change in a coordinate alters the text.
    text.precision(17);
    for (const auto& f : faces)
        text << "f" << f.m_nHalfEdge << ' ';
    for (const auto& h : halfEdges)
        text << "h" << h.m_nVertex << ',' << h.m_nFace << ',' << h.m_nTwin << ',' << h.m_nNext << ',' << h.m_nPrev
             << ' ';
    for (const auto& v : vertices)
        text << "v" << v.m_point.x << ',' << v.m_point.y << ',' << v.m_nDatum << ',' << v.m_nHalfEdge << ' ';
    for (const auto& c : pieces)
        text << "c" << c.m_nHalfEdge << ',' << c.m_nLoopTag << ',' << c.m_nDatum << ' ';
    return text.str();
}

} // namespace Vy::Test

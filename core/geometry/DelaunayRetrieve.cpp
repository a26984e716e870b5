// Handing out the result of a triangulation run: the kept triangles as plain
// index records, the constraint pieces ordered loop by loop, the search of
// the triangle holding a point, and SVG pictures for inspection.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <stdexcept>

#include "core/base/StringUtil.h"
#include "core/geometry/PointRelations.h"
#include "core/geometry/DelaunayExtent.h"
#include "core/geometry/DelaunayTriangulator.h"

namespace Vy::DelaunayTriangulator {

namespace {

// The half edge across, but only if a triangle lies there; null at the outer border of the
// triangulation.
HalfEdgeT* Neighbour(const HalfEdgeT* h) { return (h->m_pTwin && h->m_pTwin->m_pFace) ? h->m_pTwin : nullptr; }

// Coincident points give the zero vector instead of a division by zero. In OrderPieces that leads
// to a dot product of 0 and so counts as a left turn of 90 degrees.
ON_2dVector Unit(const ON_2dPoint& from, const ON_2dPoint& to)
{
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    return length > 0.0 ? ON_2dVector(dx / length, dy / length) : ON_2dVector(0.0, 0.0);
}

// The pieces in loop order: every loop piece takes the next position from
// the front as the walks reach it, every plain piece the last free position
// at the back. False when a walk cannot go on (a loop that does not close).
bool OrderPieces(const std::vector<ConstraintOutput>& pieces, const std::vector<TriangleHalfEdge>& halfEdges,
                 const std::vector<TriangleVertex>& vertices, std::vector<std::vector<int32_t>>& startingAt,
                 std::vector<int32_t>& position)
{
    const size_t n = pieces.size();
    // -1 marks a piece not placed yet. The two counters run towards each other: for plain, loop,
    // plain, loop, where the two loop pieces form one loop, the positions become 3, 0, 2, 1. Plain
    // pieces thus end up in reverse order behind the loops.
    position.assign(n, -1);
    int32_t front = 0;
    int32_t back = static_cast<int32_t>(n) - 1;
    const auto originOf = [&](size_t k) {
        return halfEdges.at(static_cast<size_t>(pieces[k].m_nHalfEdge)).m_nVertex;
    };
    // A piece ends where the next half edge of its triangle starts.
    const auto endOf = [&](size_t k) {
        const TriangleHalfEdge& h = halfEdges.at(static_cast<size_t>(pieces[k].m_nHalfEdge));
        return halfEdges.at(static_cast<size_t>(h.m_nNext)).m_nVertex;
    };
    const auto pointOf = [&](int32_t v) { return vertices.at(static_cast<size_t>(v)).m_point; };
    bool complete = true;
    for (size_t k = 0; k < n; ++k)
    {
        if (position[k] >= 0)
            continue;
        if (pieces[k].m_nLoopTag == 0)
        {
            position[k] = back--;
            continue;
        }
        // A walk starts at the first loop piece not placed yet and ends as soon as it is back at
        // that piece's origin a. Where loops touch at a, the remaining pieces are left for a later
        // walk.
        position[k] = front++;
        const int32_t a = originOf(k);
        int32_t p = a;
        int32_t g = endOf(k);
        while (g != a)
        {
            // The piece that starts a walk is given its position without being taken out of its
            // list, so placed pieces have to be filtered here.
            std::vector<int32_t>& list = startingAt.at(static_cast<size_t>(g));
            // Pieces that a walk has placed already are never taken again.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](int32_t piece) { return position[static_cast<size_t>(piece)] >= 0; }),
                       list.end());
            // A dead end stops this walk only. The outer loop goes on placing the other pieces,
            // and the false result tells the caller that the order is not usable.
            if (list.empty())
            {
                complete = false;
                break;
            }
            size_t chosen = 0;
            // A single piece left is taken whatever its tag. With several, the walk prefers its
            // own tag, and only if none has it does it take the last one in the list.
            if (list.size() > 1)
            {
                std::vector<size_t> candidates;
                for (size_t i = 0; i < list.size(); ++i)
                    if (pieces[static_cast<size_t>(list[i])].m_nLoopTag == pieces[k].m_nLoopTag)
                        candidates.push_back(i);
                if (candidates.empty())
                    chosen = list.size() - 1;
                else if (candidates.size() == 1)
                    chosen = candidates[0];
                else
                {
                    // The sharpest left turn.
                    const ON_2dVector in = Unit(pointOf(p), pointOf(g));
                    // The turn is the signed angle between the incoming and outgoing direction.
                    // Coming in along (1, 0), going out along (0, 1) is +90 degrees, (1, 0) is 0
                    // and (0, -1) is -90. A reversal counts as +180 and beats the others, so a
                    // segment run there and back closes on itself.
                    double bestTurn = -std::numeric_limits<double>::infinity();
                    for (size_t i : candidates)
                    {
                        const ON_2dVector out = Unit(pointOf(g), pointOf(endOf(static_cast<size_t>(list[i]))));
                        // Rounding can push the dot product of two unit vectors slightly past 1,
                        // where acos gives NaN and the candidate would lose every comparison.
                        const double dot = std::clamp(in.x * out.x + in.y * out.y, -1.0, 1.0);
                        double turn = std::acos(dot);
                        if (in.x * out.y - in.y * out.x < 0.0)
                            turn = -turn;
                        if (turn > bestTurn)
                        {
                            bestTurn = turn;
                            chosen = i;
                        }
                    }
                }
            }
            const size_t piece = static_cast<size_t>(list[chosen]);
            // The last entry fills the gap, so removal needs no shifting; the order within the
            // list is not kept.
            list[chosen] = list.back();
            list.pop_back();
            position[piece] = front++;
            p = g;
            g = endOf(piece);
        }
    }
    return complete;
}

void WriteSvgHeader(std::ofstream& out, const Extent2d& extent)
{
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The view box takes minimum and size from the extent. SVG has y running downwards and the
    // coordinates are written unchanged, so pictures appear mirrored top to bottom.
    out << "<svg width=\"100%\" height=\"100%\" viewBox=\"" << extent.m_dMinX << ' ' << extent.m_dMinY << ' '
        << (extent.m_dMaxX - extent.m_dMinX) << ' ' << (extent.m_dMaxY - extent.m_dMinY)
        << "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
}

// False if the path cannot be converted or the file cannot be opened; the callers then return
// without a picture. An existing file is overwritten.
bool OpenSvg(const std::wstring& path, std::ofstream& out)
{
    std::string narrow;
    if (!ConvertUnicode2MBS(path, narrow) || narrow.empty())
        return false;
    out.open(narrow, std::ios::out | std::ios::trunc);
    return out.is_open();
}

} // namespace

// Without a face list, each half edge record gets face 0, and so does the face map entry of each
// triangle handed out.
void DelaunayTriangulator::RetrieveTriangles(std::vector<TriangleHalfEdge>& halfEdges,
                                             std::vector<TriangleVertex>& vertices,
                                             std::vector<ConstraintOutput>& constraints)
{
    RetrieveImple(nullptr, halfEdges, vertices, &constraints);
}

// Loops still decide which triangles are kept; only the constraint pieces are not collected, so no
// loop is traced.
void DelaunayTriangulator::RetrieveTriangles(std::vector<TriangleFace>& faces,
                                             std::vector<TriangleHalfEdge>& halfEdges,
                                             std::vector<TriangleVertex>& vertices)
{
    RetrieveImple(&faces, halfEdges, vertices, nullptr);
}

void DelaunayTriangulator::RetrieveTriangles(std::vector<TriangleFace>& faces,
                                             std::vector<TriangleHalfEdge>& halfEdges,
                                             std::vector<TriangleVertex>& vertices,
                                             std::vector<ConstraintOutput>& constraints)
{
    RetrieveImple(&faces, halfEdges, vertices, &constraints);
}

// Null for faces or constraints means that list is not wanted. The work runs in three stages: flag
// the triangles right of the loops, copy the rest into index records that refer to each other,
// then sort the constraint pieces. If sorting fails, the triangles remain valid and
// m_bFailedToTraceLoop is set.
void DelaunayTriangulator::RetrieveImple(std::vector<TriangleFace>* faces, std::vector<TriangleHalfEdge>& halfEdges,
                                         std::vector<TriangleVertex>& vertices,
                                         std::vector<ConstraintOutput>* constraints)
{
    m_bFailedToTraceLoop = false;
    if (faces)
        faces->clear();
    halfEdges.clear();
    vertices.clear();
    if (constraints)
        constraints->clear();
    const Factory& factory = GetFactory();
    // Indexed by face id, as the arrays further down are by vertex and half edge id, so ids must
    // stay below the sizes of the factory's lists. Faces not handed out keep -1.
    m_faceMap.assign(factory.m_faces.size(), -1);

    // Remove everything right of the loops: flood from the far side of every
    // loop piece, stopping at loop pieces seen from their left. An edge that
    // is a loop piece both ways (an open chain run there and back) bounds
    // nothing and seeds nothing.
    for (FaceT* face : factory.m_faces)
        face->m_bFlag = false;
    std::vector<FaceT*> stack;
    for (const HalfEdgeT* h : factory.m_halfEdges)
        if (h->m_nMark < 0 && h->m_pFace)
            if (const HalfEdgeT* twin = Neighbour(h); twin && twin->m_nMark >= 0)
                stack.push_back(twin->m_pFace);
    while (!stack.empty())
    {
        FaceT* face = stack.back();
        stack.pop_back();
        // A face can be pushed by several neighbours before it is reached; the flag lets it be
        // processed once.
        if (face->m_bFlag)
            continue;
        face->m_bFlag = true;
        const HalfEdgeT* h = face->m_pHalfEdge;
        for (int i = 0; i < 3; ++i, h = h->m_pNext)
        {
            // The mark on the neighbour's side decides. A negative one means the neighbour lies
            // left of a loop piece and stays; marks of 0 or above, plain constraints included, let
            // the flood through.
            const HalfEdgeT* twin = h->m_pTwin;
            if (twin && twin->m_nMark >= 0 && twin->m_pFace && !twin->m_pFace->m_bFlag)
                stack.push_back(twin->m_pFace);
        }
    }

    // An upper limit for the reservation, since triangles at super-triangle corners are counted
    // here but skipped below.
    size_t kept = 0;
    for (const FaceT* face : factory.m_faces)
        kept += face->m_bFlag ? 0 : 1;
    if (faces)
        faces->reserve(kept);
    vertices.reserve(factory.m_vertices.size());
    halfEdges.reserve(factory.m_halfEdges.size());

    // Maps from the factory's ids to positions in the output, -1 while nothing has been handed
    // out. Vertices are numbered at first use, so those found only in dropped triangles do not
    // appear.
    std::vector<int32_t> vertexIndex(factory.m_vertices.size(), -1);
    std::vector<int32_t> handedOut(factory.m_halfEdges.size(), -1);
    std::vector<std::vector<int32_t>> loopPiecesAt;
    for (const FaceT* face : factory.m_faces)
    {
        if (face->m_bFlag)
            continue;
        const HalfEdgeT* e[3];
        e[0] = face->m_pHalfEdge;
        e[1] = e[0]->m_pNext;
        e[2] = e[1]->m_pNext;
        // Triangles that touch a corner of the super-triangle are scaffolding, not part of the
        // result, even where no loop removes them.
        if (GetSpecialVertexIndex(e[0]->m_pOrigin) != 0 || GetSpecialVertexIndex(e[1]->m_pOrigin) != 0 ||
            GetSpecialVertexIndex(e[2]->m_pOrigin) != 0)
            continue;
        for (const HalfEdgeT* h : e)
        {
            int32_t& index = vertexIndex[static_cast<size_t>(h->m_pOrigin->m_nId)];
            if (index < 0)
            {
                index = static_cast<int32_t>(vertices.size());
                // The half edge 0 is a placeholder that is overwritten below. loopPiecesAt grows
                // together with vertices, so one index serves both.
                vertices.push_back({h->m_pOrigin->m_value, h->m_pOrigin->m_nUser, 0});
                loopPiecesAt.emplace_back();
            }
        }
        int32_t faceIndex = 0;
        if (faces)
        {
            faceIndex = static_cast<int32_t>(faces->size());
            faces->push_back({});
        }
        // Filled only with triangle search on; FindIncludingTriangle relies on it and refers to
        // the faces of the latest retrieval.
        if (m_bTriangleSearch)
            m_faceMap[static_cast<size_t>(face->m_nId)] = faceIndex;
        const int32_t first = static_cast<int32_t>(halfEdges.size());
        // Offsets within the three consecutive records of a triangle: with first = 6, the next of
        // 6, 7, 8 are 7, 8, 6 and the previous ones 8, 6, 7.
        static const int32_t kNext[3] = {1, 1, -2};
        static const int32_t kPrev[3] = {2, -1, -1};
        for (int i = 0; i < 3; ++i)
        {
            const int32_t J = first + i;
            const HalfEdgeT* h = e[i];
            const int32_t origin = vertexIndex[static_cast<size_t>(h->m_pOrigin->m_nId)];
            TriangleHalfEdge record;
            record.m_nVertex = origin;
            record.m_nFace = faceIndex;
            record.m_nNext = J + kNext[i];
            record.m_nPrev = J + kPrev[i];
            record.m_nTwin = -1;
            if (h->m_pTwin)
            {
                // Whichever half of an edge is handed out second links both. If the other half is
                // never handed out, the twin stays -1, which marks the border of the result.
                const int32_t twin = handedOut[static_cast<size_t>(h->m_pTwin->m_nId)];
                if (twin >= 0)
                {
                    record.m_nTwin = twin;
                    halfEdges[static_cast<size_t>(twin)].m_nTwin = J;
                }
            }
            handedOut[static_cast<size_t>(h->m_nId)] = J;
            halfEdges.push_back(record);
            // Overwritten for each side, so a face ends up with its third half edge, and a vertex
            // with the last one handed out that starts there.
            if (faces)
                (*faces)[static_cast<size_t>(faceIndex)].m_nHalfEdge = J;
            vertices[static_cast<size_t>(origin)].m_nHalfEdge = J;
            // Fixed edges carry a mark but belong to no constraint, so they are not reported. For
            // the others, the absolute mark minus one is the position in m_constraints.
            if (constraints && h->m_nMark != 0 && h->m_nMark != kFixedEdgeId)
            {
                const size_t k = static_cast<size_t>(std::abs(static_cast<int64_t>(h->m_nMark)) - 1);
                const Constraint& c = m_constraints.at(k);
                // The size before the push is the index the new piece is about to get, so this has
                // to come first.
                if (c.m_nLoopTag != 0)
                    loopPiecesAt[static_cast<size_t>(origin)].push_back(static_cast<int32_t>(constraints->size()));
                constraints->push_back({J, c.m_nLoopTag, c.m_nDatum});
            }
        }
    }

    if (!constraints || constraints->empty())
        return;
    std::vector<int32_t> position;
    // OrderPieces reads through checked indices; an exception from there is treated like a loop
    // that does not close.
    try
    {
        if (!OrderPieces(*constraints, halfEdges, vertices, loopPiecesAt, position))
            m_bFailedToTraceLoop = true;
    }
    catch (const std::exception&)
    {
        m_bFailedToTraceLoop = true;
    }
    // On failure the pieces stay complete, in the order in which their triangles were handed out.
    if (m_bFailedToTraceLoop)
        return;
    // Every piece must have one position of its own.
    std::vector<char> taken(constraints->size(), 0);
    for (int32_t p : position)
    {
        if (p < 0 || static_cast<size_t>(p) >= taken.size() || taken[static_cast<size_t>(p)])
        {
            m_bFailedToTraceLoop = true;
            return;
        }
        taken[static_cast<size_t>(p)] = 1;
    }
    // The position is the destination of a piece: positions 3, 0, 2, 1 give the order 1, 3, 2, 0.
    // The check above is needed because a duplicate would leave a gap here and a value out of
    // range would write past the end.
    std::vector<ConstraintOutput> ordered(constraints->size());
    for (size_t k = 0; k < constraints->size(); ++k)
        ordered[static_cast<size_t>(position[k])] = (*constraints)[k];
    constraints->swap(ordered);
}

// Returns the index in the face list of the last retrieval, or -1 if the point lies in no triangle
// that was handed out. Triangle search must already be on during that retrieval, or the face map
// holds only -1.
int DelaunayTriangulator::FindIncludingTriangle(const ON_2dPoint& point, double tolerance) const
{
    if (!m_bTriangleSearch)
        throw std::runtime_error("enabled triangle search!");
    Location location;
    // The exact search goes first, so that the tolerance only matters for points that no triangle
    // holds exactly.
    if (!Locate(point, m_tree.m_pRoot, 0.0, location) && !Locate(point, m_tree.m_pRoot, tolerance, location))
        return -1;
    // An id past the end of the map counts as not handed out.
    const auto mapped = [this](const FaceT* face) {
        const size_t id = static_cast<size_t>(face->m_nId);
        return id < m_faceMap.size() ? m_faceMap[id] : -1;
    };
    const FaceT* face = location.m_pNode->m_pFace;
    if (mapped(face) >= 0)
        return mapped(face);
    // A point on or near a shared edge may have been found on the dropped side. The three
    // neighbours are therefore tried with the tolerance, and only one that was handed out is
    // accepted.
    const HalfEdgeT* h = face->m_pHalfEdge;
    for (int i = 0; i < 3; ++i, h = h->m_pNext)
    {
        const HalfEdgeT* twin = Neighbour(h);
        if (!twin)
            continue;
        const ON_2dPoint corners[3] = {twin->m_pOrigin->m_value, twin->m_pNext->m_pOrigin->m_value,
                                       twin->m_pPrev->m_pOrigin->m_value};
        if (GetRelationOfPointToTriangle(tolerance, point, corners) != PointRelation::Outside &&
            mapped(twin->m_pFace) >= 0)
            return mapped(twin->m_pFace);
    }
    return -1;
}

// Draws the input before triangulation: loop segments in red, plain constraints in black. Points
// themselves are not drawn but widen the view.
void DelaunayTriangulator::DebugSVG(const std::wstring& path, const std::vector<Point>& points,
                                    const std::vector<Constraint>& constraints)
{
    std::ofstream out;
    if (!OpenSvg(path, out))
        return;
    Extent2d extent;
    for (const Point& p : points)
        extent.Add(p.m_dX, p.m_dY);
    WriteSvgHeader(out, extent);
    out << std::setprecision(15);
    for (const Constraint& c : constraints)
    {
        // Constraints that refer to a missing point are left out instead of ending the picture.
        if (c.m_nStart >= points.size() || c.m_nEnd >= points.size())
            continue;
        const Point& a = points[c.m_nStart];
        const Point& b = points[c.m_nEnd];
        out << "  <line stroke=\"" << (c.m_nLoopTag != 0 ? "red" : "black") << "\" x1=\"" << a.m_dX << "\" y1=\""
            << a.m_dY << "\" x2=\"" << b.m_dX << "\" y2=\"" << b.m_dY << "\"/>\n";
    }
    out << "</svg>";
}

// Draws the retrieved triangles as filled polygons. It reads the records by index only, so the
// three lists must come from the same retrieval.
void DelaunayTriangulator::DebugSVG(const std::wstring& path, const std::vector<TriangleFace>& faces,
                                    const std::vector<TriangleHalfEdge>& halfEdges,
                                    const std::vector<TriangleVertex>& vertices)
{
    std::ofstream out;
    if (!OpenSvg(path, out))
        return;
    Extent2d extent;
    for (const TriangleVertex& v : vertices)
        extent.Add(v.m_point.x, v.m_point.y);
    WriteSvgHeader(out, extent);
    out << std::setprecision(15);
    for (const TriangleFace& face : faces)
    {
        out << "  <polygon fill=\"cyan\" stroke=\"black\" points=\"";
        // The corners are written from the last to the first; the filled shape is the same in
        // either direction.
        for (char k = 2; k >= 0; --k)
        {
            const ON_2dPoint& p = vertices.at(static_cast<size_t>(face.GetVertex(halfEdges, k))).m_point;
            out << p.x << ',' << p.y << ' ';
        }
        out << "\"/>\n";
    }
    out << "</svg>";
}

} // namespace Vy::DelaunayTriangulator

// VyaPolygonSlicer: chaining of split points into polylines. The crossing
// pass walks from triangle to triangle through the points where the section
// leaves one triangle and enters the next; the on-plane pass walks along the
// outline of regions of triangles lying in the plane. Both cut off loops that
// a walk enters a second time and continue a chain from its other end when
// one end runs into a dead end.
#include <algorithm>
#include <map>

#include "core/geometry/VyaPolygonSlicer.h"

namespace Vy {

namespace {

using Slicer = VyaPolygonSlicer;

bool IsCorner(Slicer::SplitTriangleType type) { return type >= Slicer::SplitVertex0 && type <= Slicer::SplitVertex2; }

bool IsEdge(Slicer::SplitTriangleType type) { return type >= Slicer::SplitEdge01 && type <= Slicer::SplitEdge20; }

Slicer::SplitTriangleType CornerType(int corner)
{
    return static_cast<Slicer::SplitTriangleType>(Slicer::SplitVertex0 + corner % 3);
}

bool EdgeBit(Slicer::UsedEdgeType used, int edge) { return (used >> (edge % 3)) & 1u; }

// The key of an edge in a position registry.
uint64_t EdgeKey(const Slicer::Edge& edge)
{
    return (uint64_t{static_cast<uint32_t>(edge.m_nVertex0)} << 32) | static_cast<uint32_t>(edge.m_nVertex1);
}

} // namespace

void VyaPolygonSlicer::TriangleSet::clear()
{
    std::fill(m_marks.begin(), m_marks.end(), 0);
    m_beyond = false;
}

void VyaPolygonSlicer::CreateVertexTriMap()
{
    // Counted, then placed in the order of the passes.
    m_vertexTriOffsets.assign(m_pPoints.size() + 1, 0);
    for (const auto* list : {&m_crossingTriangles, &m_onPlainTriangles})
        for (const uint64_t triangle : *list)
            for (int k = 0; k < 3; ++k)
                ++m_vertexTriOffsets[VertexAt(triangle, k) + 1];
    for (size_t v = 0; v < m_pPoints.size(); ++v)
        m_vertexTriOffsets[v + 1] += m_vertexTriOffsets[v];
    m_vertexTris.resize(m_vertexTriOffsets.back());
    std::vector<size_t> next(m_vertexTriOffsets.begin(), m_vertexTriOffsets.end() - 1);
    for (const auto* list : {&m_crossingTriangles, &m_onPlainTriangles})
        for (const uint64_t triangle : *list)
            for (int k = 0; k < 3; ++k)
                m_vertexTris[next[VertexAt(triangle, k)]++] = triangle;
}

std::pair<const uint64_t*, const uint64_t*> VyaPolygonSlicer::TrianglesAt(uint64_t vertex) const
{
    const uint64_t* base = m_vertexTris.data();
    return {base + m_vertexTriOffsets[vertex], base + m_vertexTriOffsets[vertex + 1]};
}

void VyaPolygonSlicer::CreateSplitLineEdgeSet()
{
    // Per edge of the on-plane triangles, the vertices opposite it.
    std::map<Edge, std::vector<uint64_t>, CompEdge> opposite;
    for (const uint64_t triangle : m_onPlainTriangles)
        for (int k = 0; k < 3; ++k)
            opposite[MakeEdge(VertexAt(triangle, k), VertexAt(triangle, k + 1))].push_back(VertexAt(triangle, k + 2));

    for (const auto& [edge, vertices] : opposite)
    {
        if (m_onPlainEdges.count(edge))
            continue; // the crossing pass has produced it
        bool outline = vertices.size() % 2 == 1;
        if (!outline)
        {
            // Are the on-plane triangles at the edge balanced on its two
            // sides? An edge of zero length has no sides to tell: its
            // auxiliary plane cannot be made and it is no outline edge.
            const ON_3dPoint& a = m_pPoints[static_cast<size_t>(edge.m_nVertex0)];
            const ON_3dPoint& b = m_pPoints[static_cast<size_t>(edge.m_nVertex1)];
            ON_Plane sides;
            if (sides.CreateFromPoints(a, b, a + m_pPlane.Normal()))
            {
                int balance = 0;
                for (const uint64_t vertex : vertices)
                {
                    const PlainSideType side = PtOnPlane(m_pPoints[vertex], sides);
                    if (side == UnderPlain)
                        ++balance;
                    else if (side == OverPlain)
                        --balance;
                }
                outline = balance != 0;
            }
        }
        if (outline)
            m_splitLineEdges.insert(edge);
    }
}

VyaPolygonSlicer::Edge VyaPolygonSlicer::OnPlainEdgeOf(uint64_t triangle) const
{
    const auto [first, second] = GetSplitTriangleTypePair(triangle);
    return MakeEdge(VertexAt(triangle, first - SplitVertex0), VertexAt(triangle, second - SplitVertex0));
}

void VyaPolygonSlicer::AddOnPlainEdge(uint64_t triangle) { m_onPlainEdges.insert(OnPlainEdgeOf(triangle)); }

bool VyaPolygonSlicer::IsUsedEdgeTriangle(uint64_t triangle) const
{
    return m_onPlainEdges.count(OnPlainEdgeOf(triangle)) != 0;
}

bool VyaPolygonSlicer::HasSameOnPlainEdge(uint64_t triangleA, uint64_t triangleB) const
{
    const Edge a = OnPlainEdgeOf(triangleA);
    const Edge b = OnPlainEdgeOf(triangleB);
    return a.m_nVertex0 == b.m_nVertex0 && a.m_nVertex1 == b.m_nVertex1;
}

VyaPolygonSlicer::UsedEdgeType VyaPolygonSlicer::GetUsedEdge(uint64_t triangle) const
{
    UsedEdgeType used = 0;
    for (int k = 0; k < 3; ++k)
        if (!m_splitLineEdges.count(MakeEdge(VertexAt(triangle, k), VertexAt(triangle, k + 1))))
            used |= 1u << k;
    return used;
}

void VyaPolygonSlicer::GetOtherVertexIndex(SplitTriangleType entry, UsedEdgeType used, SplitTriangleType& middle,
                                           SplitTriangleType& exit)
{
    middle = SplitNone;
    if (!IsCorner(entry))
        return;
    const int k = entry - SplitVertex0;
    // Along edge k when it is an outline edge, otherwise back along edge k + 2.
    const bool forward = !EdgeBit(used, k);
    const SplitTriangleType reached = forward ? CornerType(k + 1) : CornerType(k + 2);
    const SplitTriangleType remaining = forward ? CornerType(k + 2) : CornerType(k + 1);
    if (!EdgeBit(used, k + 1))
    {
        middle = reached;
        exit = remaining;
    }
    else
        exit = reached;
}

VyaPolygonSlicer::SplitTriangleType VyaPolygonSlicer::IsContiguousTriangleByVertex(SplitTriangleType type,
                                                                                   uint64_t triangleA,
                                                                                   uint64_t triangleB) const
{
    const uint64_t vertex = VertexAt(triangleA, type - SplitVertex0);
    for (int j = 0; j < 3; ++j)
        if (VertexAt(triangleB, j) == vertex)
            return CornerType(j);
    return SplitNone;
}

VyaPolygonSlicer::SplitTriangleType VyaPolygonSlicer::IsContiguousTriangleByEdge(SplitTriangleType type,
                                                                                 uint64_t triangleA,
                                                                                 uint64_t triangleB) const
{
    const int k = type - SplitEdge01;
    const uint64_t a0 = VertexAt(triangleA, k);
    const uint64_t a1 = VertexAt(triangleA, k + 1);
    for (int j = 0; j < 3; ++j)
    {
        const uint64_t b0 = VertexAt(triangleB, j);
        const uint64_t b1 = VertexAt(triangleB, j + 1);
        if ((b0 == a0 && b1 == a1) || (b0 == a1 && b1 == a0))
            return static_cast<SplitTriangleType>(SplitEdge01 + j);
    }
    return SplitNone;
}

VyaPolygonSlicer::SplitTriangleType VyaPolygonSlicer::IsContiguousTriangle(SplitTriangleType type,
                                                                           uint64_t triangleA,
                                                                           uint64_t triangleB) const
{
    if (triangleA == triangleB)
        return SplitNone;
    if (IsCorner(type))
        return IsContiguousTriangleByVertex(type, triangleA, triangleB);
    if (IsEdge(type))
        return IsContiguousTriangleByEdge(type, triangleA, triangleB);
    return SplitNone;
}

VyaPolygonSlicer::ContiguousTriangle VyaPolygonSlicer::GetContiguousTriangle(uint64_t triangle,
                                                                             SplitTriangleType type,
                                                                             const TriangleSet& used,
                                                                             const PointIndexPair& use) const
{
    const ContiguousTriangle none{kNoIndex, SplitNone};
    if (!IsCorner(type) && !IsEdge(type))
        return none;
    const int corner = IsCorner(type) ? type - SplitVertex0 : type - SplitEdge01;
    const auto [first, last] = TrianglesAt(VertexAt(triangle, corner));
    for (const uint64_t* at = first; at != last; ++at)
    {
        const uint64_t candidate = *at;
        if (candidate == triangle || used.count(candidate) || IsOnPlainTriangle(candidate))
            continue;
        const SplitTriangleType shared = IsContiguousTriangle(type, triangle, candidate);
        if (shared == SplitNone)
            continue;
        // Skip a candidate whose way out is the point where the walk entered
        // `triangle`: the walk would turn back.
        const SplitTriangleType out = GetOtherCrossType(candidate, shared);
        const PointIndexPair outPoint = GetUsePointIndexPair(candidate, out);
        if (IsCorner(out) && (use == outPoint || use == PointIndexPair{kNoIndex, outPoint.first}))
            continue;
        if (IsEdge(out) && (use == outPoint || use == PointIndexPair{outPoint.second, outPoint.first}))
            continue;
        return {candidate, shared};
    }
    return none;
}

VyaPolygonSlicer::ContiguousTriangle VyaPolygonSlicer::GetContiguousTriangleOnPlain(uint64_t triangle,
                                                                                    SplitTriangleType type,
                                                                                    const TriangleSet& used,
                                                                                    uint64_t previous) const
{
    const ContiguousTriangle none{kNoIndex, SplitNone};
    if (!IsCorner(type))
        return none;
    const uint64_t vertex = VertexAt(triangle, type - SplitVertex0);
    const auto [first, last] = TrianglesAt(vertex);
    for (const uint64_t* at = first; at != last; ++at)
    {
        const uint64_t candidate = *at;
        if (candidate == triangle || used.count(candidate) || !IsOnPlainTriangle(candidate))
            continue;
        const UsedEdgeType edges = GetUsedEdge(candidate);
        if (edges == 7)
            continue;
        int k = 0;
        while (k < 3 && VertexAt(candidate, k) != vertex)
            ++k;
        if (k == 3)
            continue;
        if (EdgeBit(edges, k) && EdgeBit(edges, k + 2))
            continue; // no outline edge at the vertex
        // Both sides at the vertex on the outline: the outline turns at the
        // vertex inside the candidate, whose own walk passes it there, so it
        // is not entered here (where regions touch at a vertex, it belongs to
        // the other region's outline).
        if (!EdgeBit(edges, k) && !EdgeBit(edges, k + 2))
            continue;
        SplitTriangleType middle = SplitNone;
        SplitTriangleType exit = SplitNone;
        GetOtherVertexIndex(CornerType(k), edges, middle, exit);
        // The outline would lead back where the walk came from when its first
        // side in the candidate is the side the walk arrived along. (Where it
        // only ends there, the outline closes: the two triangles of a flat
        // quad hold its whole outline.)
        const SplitTriangleType reached = middle != SplitNone ? middle : exit;
        if (IsCorner(reached) && VertexAt(candidate, reached - SplitVertex0) == previous)
            continue;
        return {candidate, CornerType(k)};
    }
    return none;
}

int VyaPolygonSlicer::PushInfo(Chain& chain, const SplitInfo& info, Registries& registries) const
{
    const int position = static_cast<int>(chain.size());
    const bool fromFirst = info.m_type0 != SplitNone;
    const uint64_t triangle = fromFirst ? info.m_nTriangle0 : info.m_nTriangle1;
    const SplitTriangleType type = fromFirst ? info.m_type0 : info.m_type1;
    if (IsCorner(type))
    {
        const int earlier = registries.vertices.Emplace(VertexAt(triangle, type - SplitVertex0), position);
        if (earlier >= 0)
            return earlier;
    }
    else if (IsEdge(type))
    {
        const int k = type - SplitEdge01;
        const int earlier =
            registries.edges.Emplace(EdgeKey(MakeEdge(VertexAt(triangle, k), VertexAt(triangle, k + 1))), position);
        if (earlier >= 0)
            return earlier;
    }
    chain.push_back(info);
    return -1;
}

void VyaPolygonSlicer::CutRoop(int position, SplitInfo& info, Registries& registries, Chain& chain,
                               ChainArray& results) const
{
    const size_t r = static_cast<size_t>(position);
    const SplitInfo earlier = chain[r];
    Chain loop;
    loop.reserve(chain.size() - r);
    loop.push_back(SplitInfo{info.m_nTriangle0, earlier.m_nTriangle1, info.m_type0, earlier.m_type1});
    info.m_nTriangle0 = earlier.m_nTriangle0;
    info.m_type0 = earlier.m_type0;
    loop.insert(loop.end(), chain.begin() + static_cast<std::ptrdiff_t>(r) + 1, chain.end());
    chain.resize(r);
    results.emplace_back(std::move(loop), true);
    registries.vertices.ForgetFrom(position);
    registries.edges.ForgetFrom(position);
    if (info.m_type0 != SplitNone || info.m_type1 != SplitNone)
        PushInfo(chain, info, registries);
}

void VyaPolygonSlicer::ReverseSplitInfoArray(Chain& chain, Registries& registries)
{
    std::reverse(chain.begin(), chain.end());
    for (SplitInfo& info : chain)
    {
        std::swap(info.m_nTriangle0, info.m_nTriangle1);
        std::swap(info.m_type0, info.m_type1);
    }
    const int last = static_cast<int>(chain.size()) - 1;
    registries.vertices.Reverse(last);
    registries.edges.Reverse(last);
}

size_t VyaPolygonSlicer::WalkStepLimit() const
{
    // A walk leaves the triangles it passes through in the used set, so it
    // takes about one step per triangle on a mesh and under three on
    // scrambled triangle soups. A step that cuts off a loop does not use up
    // its triangle, though, so nothing in the walk itself bounds it; this
    // limit, far above any real walk, ends the chain where it stands.
    return 16 * (m_crossingTriangles.size() + m_onPlainTriangles.size() + 1);
}

VyaPolygonSlicer::ChainArray VyaPolygonSlicer::GetSlicePolyline(uint64_t start, TriangleSet& used)
{
    ChainArray results;
    if (used.count(start))
        return results;
    if (CrossTypeOf(start) == EdgeOnPlain && IsUsedEdgeTriangle(start))
    {
        used.insert(start);
        return results;
    }

    Chain chain;
    Registries registries;
    bool closed = false;

    const auto [first, second] = GetSplitTriangleTypePair(start);
    PointIndexPair use = GetUsePointIndexPair(start, second);
    ContiguousTriangle next = GetContiguousTriangle(start, first, used, use);
    while (next.second != SplitNone && CrossTypeOf(start) == EdgeOnPlain && CrossTypeOf(next.first) == EdgeOnPlain &&
           HasSameOnPlainEdge(start, next.first))
    {
        used.insert(next.first);
        next = GetContiguousTriangle(start, first, used, use);
    }

    const SplitInfo begin{next.first, start, next.second, first};
    PushInfo(chain, begin, registries);
    SplitInfo cur = begin;

    for (size_t step = 0, limit = WalkStepLimit(); step < limit; ++step)
    {
        if (cur != begin)
        {
            used.insert(cur.m_nTriangle0);
            if (CrossTypeOf(cur.m_nTriangle1) == EdgeOnPlain)
                AddOnPlainEdge(cur.m_nTriangle1);
            const SplitTriangleType out = GetOtherCrossType(cur.m_nTriangle1, cur.m_type1);
            if (IsSameSplitPoint(begin.m_nTriangle0, begin.m_type0, cur.m_nTriangle1, out))
            {
                // Back at the start: close the chain through the last triangle,
                // which counts as walked. The neighbour the start was given
                // need not be that triangle: where more than two triangles
                // meet at the start point, it may carry another loop.
                used.insert(cur.m_nTriangle1);
                if (CrossTypeOf(begin.m_nTriangle1) == EdgeOnPlain)
                    AddOnPlainEdge(begin.m_nTriangle1);
                chain[0].m_nTriangle0 = cur.m_nTriangle1;
                chain[0].m_type0 = out;
                closed = true;
                break;
            }
        }
        if (cur.m_nTriangle1 == begin.m_nTriangle0 && cur.m_nTriangle0 != begin.m_nTriangle1)
        {
            // Entered the start's neighbour from another side.
            used.insert(begin.m_nTriangle0);
            if (CrossTypeOf(begin.m_nTriangle1) == EdgeOnPlain)
                AddOnPlainEdge(begin.m_nTriangle1);
            closed = true;
            break;
        }

        const uint64_t t = cur.m_nTriangle1;
        const SplitTriangleType out = GetOtherCrossType(t, cur.m_type1);
        use = GetUsePointIndexPair(t, cur.m_type1);
        next = GetContiguousTriangle(t, out, used, use);
        if (next.second != SplitNone && CrossTypeOf(next.first) == EdgeOnPlain &&
            (IsUsedEdgeTriangle(next.first) || (CrossTypeOf(t) == EdgeOnPlain && HasSameOnPlainEdge(t, next.first))))
        {
            // A twin over an on-plane edge already produced: pass it by.
            used.insert(next.first);
            continue;
        }

        SplitInfo point{t, next.first, out, next.second};
        const int repeated = PushInfo(chain, point, registries);
        if (repeated >= 0)
        {
            // The loop cut off closes through t, and the point that goes on
            // no longer names it: t counts as walked here, or a later walk
            // would start in it and give its piece a second time.
            used.insert(t);
            CutRoop(repeated, point, registries, chain, results);
        }

        if (next.second == SplitNone)
        {
            if (chain.empty())
                return results;
            used.insert(point.m_nTriangle0);
            if (chain[0].m_type0 == SplitNone)
                break; // both ends are dead ends
            ReverseSplitInfoArray(chain, registries);
            cur = chain.back();
            if (CrossTypeOf(cur.m_nTriangle0) == EdgeOnPlain)
                AddOnPlainEdge(cur.m_nTriangle0);
            continue;
        }
        cur = point;
    }

    if (!chain.empty())
        results.emplace_back(std::move(chain), closed);
    return results;
}

VyaPolygonSlicer::ChainArray VyaPolygonSlicer::GetSlicePolylineOnPlain(uint64_t start, TriangleSet& used)
{
    ChainArray results;
    if (used.count(start))
        return results;
    const UsedEdgeType outline = GetUsedEdge(start);
    if (outline == 7)
        return results;
    if (outline == 0)
    {
        // A lone on-plane triangle: its own outline.
        Chain corners;
        for (int k = 0; k < 3; ++k)
            corners.push_back(SplitInfo{start, kNoIndex, CornerType(k), SplitNone});
        results.emplace_back(std::move(corners), true);
        return results;
    }

    // The start corner, from which the outline inside the start triangle is
    // walked; the triangle before it must not begin along that outline's
    // first side.
    static constexpr int kStartCorner[8] = {0, 0, 1, 0, 2, 2, 1, 0};
    const SplitTriangleType startCorner = CornerType(kStartCorner[outline]);
    SplitTriangleType startMiddle = SplitNone;
    SplitTriangleType startExit = SplitNone;
    GetOtherVertexIndex(startCorner, outline, startMiddle, startExit);
    const uint64_t previous =
        VertexAt(start, (startMiddle != SplitNone ? startMiddle : startExit) - SplitVertex0);

    Chain chain;
    Registries registries;
    bool closed = false;

    ContiguousTriangle next = GetContiguousTriangleOnPlain(start, startCorner, used, previous);
    SplitInfo begin{next.first, start, next.second, startCorner};
    PushInfo(chain, begin, registries);
    SplitInfo cur = begin;

    for (size_t step = 0, limit = WalkStepLimit(); step < limit; ++step)
    {
        if (cur != begin)
            used.insert(cur.m_nTriangle0);

        const uint64_t t = cur.m_nTriangle1;
        SplitTriangleType middle = SplitNone;
        SplitTriangleType exit = SplitNone;
        GetOtherVertexIndex(cur.m_type1, GetUsedEdge(t), middle, exit);
        if (middle != SplitNone)
        {
            // A middle corner the chain has passed already (the outline
            // touches itself there): the chain since then is a loop of its own.
            SplitInfo corner{t, kNoIndex, middle, SplitNone};
            const int again = PushInfo(chain, corner, registries);
            if (again >= 0)
            {
                CutRoop(again, corner, registries, chain, results);
                if (again == 0 && !chain.empty())
                    begin = chain.front();
            }
        }

        if (t == begin.m_nTriangle0 && cur.m_nTriangle0 != begin.m_nTriangle1)
        {
            used.insert(begin.m_nTriangle0);
            closed = true;
            break;
        }

        // The outline's vertex before the exit: the middle corner, or the entry.
        const SplitTriangleType before = middle != SplitNone ? middle : cur.m_type1;
        const uint64_t arrivedFrom = IsCorner(before) ? VertexAt(t, before - SplitVertex0) : kNoIndex;
        next = GetContiguousTriangleOnPlain(t, exit, used, arrivedFrom);
        SplitInfo point{t, next.first, exit, next.second};
        const int repeated = PushInfo(chain, point, registries);
        if (repeated >= 0)
        {
            used.insert(t); // as in the crossing walk: the cut loop closes through t
            CutRoop(repeated, point, registries, chain, results);
            // A loop cut off at the first point takes the start with it: the
            // chain now starts at the point that goes on (where outlines
            // touch at a vertex, into the other outline).
            if (repeated == 0 && !chain.empty())
                begin = chain.front();
        }

        if (next.second == SplitNone)
        {
            // The chain goes on from its other end, unless that end is a dead
            // end too or leads into a triangle already walked (a loop cut off
            // at the chain's first point closed through it).
            if (chain.empty() || chain[0].m_type0 == SplitNone || used.count(chain[0].m_nTriangle0))
                break;
            ReverseSplitInfoArray(chain, registries);
            cur = chain.back();
            continue;
        }
        cur = point;
    }

    if (!chain.empty())
        results.emplace_back(std::move(chain), closed);
    return results;
}

} // namespace Vy

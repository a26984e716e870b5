// Stitching of a body tessellation: the faces that share a B-rep edge are
// made to use the same vertices along it.
//
// For each edge, the vertices of all co-edge lists along it are swept in
// the order of their parameters on the edge curve and gathered into
// clusters; a cluster never reaches past the midpoint between a member and
// the member's successor on its own co-edge, and a move that would fold a
// triangle or pull a segment off the curve by more than the tolerance
// starts a new cluster instead. Each cluster's vertices move onto one point
// of the curve and are joined; a face that has no vertex in a cluster gets
// one by splitting its triangle on the segment that spans the cluster. Where
// two faces' triangles now overlap along the seam, the slivers go. Finally
// very short sides collapse and degenerate triangles and fins (a face
// covering a triangle both ways) are removed.
//
// Everything is walked in a fixed order (faces in body order, edges in the
// order they are first met, stitch items sorted stably), so two runs give
// identical arrays.

#include "core/tessellation/VyaMeshBody.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/tessellation/CurvePolyline.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymTEdge.h"
#include "core/nurbs/MergeTable.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_Line.h"

namespace Vy {

namespace {

using MeshVertex = VyaMeshPrimitive::MeshVertex;
using MeshVertexList = VyaMeshFace::MeshVertexList;
using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

// One face mesh as stitching sees it: its arrays and, for each vertex
// index, the co-edge nodes of this face that carry it.
struct StitchFace
{
    boost::intrusive_ptr<VyaMeshFace> mesh;
    std::vector<TriangleIndex>* triangles = nullptr;
    std::vector<TriangleIndex>* normalIndices = nullptr;
    std::vector<TriangleIndex>* textureIndices = nullptr;
    VyaMeshPrimitive::VertexArray* points = nullptr;
    VyaMeshPrimitive::NormalArray* normals = nullptr;
    VyaMeshPrimitive::UVArray* uvs = nullptr;
    VyaMeshPrimitive::UVArray* textureUVs = nullptr;
    std::unordered_multimap<size_t, MeshVertex*> nodesOfVertex;
};

struct EdgeEntry
{
    StitchFace* face;
    MeshVertexList* list;
};

struct StitchItem
{
    size_t entry;
    MeshVertexList::iterator node;
};

struct Cluster
{
    ON_3dPoint point;
    std::vector<StitchItem> members;
};

const ON_3dPoint& PointOf(const StitchFace& face, size_t vertex) { return face.points->at(vertex); }

bool IsMoveAcceptable(const EdgeEntry& entry, MeshVertexList::iterator node, double d, const ON_3dPoint& P,
                      const VyaNurbsCurve& K)
{
    const double a = 0.1 * d;
    const double f = node->m_dParameter;
    const size_t v = node->m_nVertexIndex;
    const auto segmentStaysOnCurve = [&](const MeshVertex& other) {
        const ON_3dPoint M = 0.5 * (P + PointOf(*entry.face, other.m_nVertexIndex));
        double t = 0.0;
        if (K.CalcLocalClosestPointByBezier(a, M, 0.5 * (f + other.m_dParameter), &t) &&
            M.DistanceTo(K.GetPointByBezier(t)) > d)
            return false;
        return true;
    };
    if (node != entry.list->begin() && !segmentStaysOnCurve(*std::prev(node)))
        return false;
    if (std::next(node) != entry.list->end() && !segmentStaysOnCurve(*std::next(node)))
        return false;
    for (size_t t : node->m_triangles)
    {
        if (t >= entry.face->triangles->size())
            continue;
        const TriangleIndex& tri = (*entry.face->triangles)[t];
        ON_3dPoint corner[3];
        bool holds = false;
        for (size_t k = 0; k < 3; ++k)
        {
            corner[k] = PointOf(*entry.face, tri[k]);
            holds = holds || tri[k] == v;
        }
        if (!holds)
            continue;
        const ON_3dVector before = ON_CrossProduct(corner[1] - corner[0], corner[2] - corner[1]);
        for (size_t k = 0; k < 3; ++k)
            if (tri[k] == v)
                corner[k] = P;
        const ON_3dVector after = ON_CrossProduct(corner[1] - corner[0], corner[2] - corner[1]);
        if (before * after < 0.0)
            return false;
    }
    return true;
}

// The one triangle both lists name; false when there is none or more.
bool CommonTriangle(const std::vector<size_t>& a, const std::vector<size_t>& b, size_t& common)
{
    bool found = false;
    if (a.size() * b.size() < 10001)
    {
        for (size_t x : a)
            for (size_t y : b)
            {
                if (x != y)
                    continue;
                if (found && common != x)
                    return false;
                common = x;
                found = true;
            }
        return found;
    }
    std::vector<size_t> sa(a), sb(b), both;
    std::sort(sa.begin(), sa.end());
    std::sort(sb.begin(), sb.end());
    sa.erase(std::unique(sa.begin(), sa.end()), sa.end());
    sb.erase(std::unique(sb.begin(), sb.end()), sb.end());
    std::set_intersection(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(both));
    if (both.size() != 1)
        return false;
    common = both.front();
    return true;
}

// Splits the triangle of `face` on the segment from q to its successor at
// vertex a, and puts a node for a into the list between them.
bool InsertEdgeVertex(StitchFace& face, size_t a, MeshVertexList& list, MeshVertexList::iterator q)
{
    if (q == list.end() || std::next(q) == list.end())
        return false;
    const MeshVertexList::iterator e = std::next(q);
    const size_t d = q->m_nVertexIndex;
    const size_t f = e->m_nVertexIndex;
    size_t c = 0;
    if (!CommonTriangle(q->m_triangles, e->m_triangles, c) || c >= face.triangles->size() ||
        c >= face.normalIndices->size() || 3 * c + 2 >= face.uvs->size())
        return false;
    const TriangleIndex old = (*face.triangles)[c];
    int u = -1, v = -1, b = -1;
    for (int k = 0; k < 3; ++k)
    {
        if (old[static_cast<size_t>(k)] == d && u < 0)
            u = k;
        else if (old[static_cast<size_t>(k)] == f && v < 0)
            v = k;
    }
    if (u < 0 || v < 0)
        return false;
    b = 3 - u - v;
    if (b < 0 || b > 2)
        return false;
    const size_t U = static_cast<size_t>(u), Vc = static_cast<size_t>(v), B = static_cast<size_t>(b);
    const size_t w = old[B];

    const ON_3dPoint Pd = PointOf(face, d);
    const ON_3dPoint Pf = PointOf(face, f);
    const ON_3dPoint Pa = PointOf(face, a);
    const ON_3dPoint Pw = PointOf(face, w);
    const double length = Pd.DistanceTo(Pf);
    if (length < 1e-12)
        return false;
    const double C = Pd.DistanceTo(Pa) / length;

    // Normal, UV and texture UV of the new corner, interpolated along the side.
    const TriangleIndex oldNormals = (*face.normalIndices)[c];
    ON_3dVector normal = (1.0 - C) * face.normals->at(oldNormals[U]) + C * face.normals->at(oldNormals[Vc]);
    normal.Unitize();
    const size_t newNormal = face.normals->size();
    face.normals->push_back(normal);
    const ON_2dPoint oldUV[3] = {(*face.uvs)[3 * c], (*face.uvs)[3 * c + 1], (*face.uvs)[3 * c + 2]};
    const ON_2dPoint newUV((1.0 - C) * oldUV[U].x + C * oldUV[Vc].x, (1.0 - C) * oldUV[U].y + C * oldUV[Vc].y);
    const bool textured = face.textureIndices && face.textureUVs && c < face.textureIndices->size();
    TriangleIndex oldTexture;
    size_t newTexture = 0;
    if (textured)
    {
        oldTexture = (*face.textureIndices)[c];
        const ON_2dPoint& tu = face.textureUVs->at(oldTexture[U]);
        const ON_2dPoint& tv = face.textureUVs->at(oldTexture[Vc]);
        newTexture = face.textureUVs->size();
        face.textureUVs->emplace_back((1.0 - C) * tu.x + C * tv.x, (1.0 - C) * tu.y + C * tv.y);
    }

    // c keeps u, its corner v becomes a; the new triangle T is the old c
    // with its corner u made a.
    (*face.triangles)[c][Vc] = a;
    (*face.normalIndices)[c][Vc] = newNormal;
    (*face.uvs)[3 * c + Vc] = newUV;
    TriangleIndex added = old;
    added[U] = a;
    TriangleIndex addedNormals = oldNormals;
    addedNormals[U] = newNormal;
    const size_t T = face.triangles->size();
    face.triangles->push_back(added);
    face.normalIndices->push_back(addedNormals);
    for (size_t k = 0; k < 3; ++k)
        face.uvs->push_back(k == U ? newUV : oldUV[k]);
    if (textured)
    {
        (*face.textureIndices)[c][Vc] = newTexture;
        TriangleIndex addedTexture = oldTexture;
        addedTexture[U] = newTexture;
        face.textureIndices->push_back(addedTexture);
    }

    const MeshVertexList::iterator node = list.insert(e, MeshVertex{a, -1.0, {c, T}});
    face.nodesOfVertex.emplace(a, &*node);
    const auto [fFrom, fTo] = face.nodesOfVertex.equal_range(f);
    for (auto it = fFrom; it != fTo; ++it)
    {
        auto& triangles = it->second->m_triangles;
        const auto found = std::find(triangles.begin(), triangles.end(), c);
        if (found != triangles.end())
            *found = T;
    }
    const auto [wFrom, wTo] = face.nodesOfVertex.equal_range(w);
    for (auto it = wFrom; it != wTo; ++it)
        it->second->m_triangles.push_back(T);

    // The new vertex must not fold the two triangles over each other.
    const ON_3dVector V = Pd - Pw, W = Pf - Pw, X = Pa - Pw;
    const ON_3dVector G1 = ON_CrossProduct(V, X), G2 = ON_CrossProduct(X, W), G = ON_CrossProduct(V, W);
    if (G1 * G < 0.0 || G2 * G < 0.0)
        face.points->at(a) = ON_Line(Pd, Pf).ClosestPointTo(Pa);
    return true;
}

bool StitchEdge(double d, double c, VymEdge& edge, std::vector<EdgeEntry>& entries, MergeTable& vertexTable)
{
    if (entries.size() < 2)
        return true;
    const auto curve = edge.GetCurve();
    if (!curve || !GetPolylineAndUpdatePrimitive(d, c, curve, nullptr, nullptr))
        return false;
    const auto K = std::dynamic_pointer_cast<const VyaNurbsCurve>(curve->GetPrimitive());
    if (!K || K->GetPolyline().empty())
        return false;

    std::vector<StitchItem> items;
    for (size_t j = 0; j < entries.size(); ++j)
        for (auto node = entries[j].list->begin(); node != entries[j].list->end(); ++node)
            items.push_back({j, node});
    std::stable_sort(items.begin(), items.end(), [](const StitchItem& x, const StitchItem& y) {
        return x.node->m_dParameter < y.node->m_dParameter;
    });
    const auto position = [&](const StitchItem& item) -> const ON_3dPoint& {
        return PointOf(*entries[item.entry].face, item.node->m_nVertexIndex);
    };

    // Clustering sweep.
    std::vector<Cluster> clusters(1);
    double e = 2.0;
    double s = 0.0;
    for (size_t qi = 0; qi < items.size(); ++qi)
    {
        const StitchItem& q = items[qi];
        const double f = q.node->m_dParameter;
        for (;;)
        {
            Cluster& cluster = clusters.back();
            if (cluster.members.empty())
                cluster.point = position(q);
            bool joins = false;
            ON_3dPoint point = cluster.point;
            if (e > f)
            {
                if (f > s + 1e-12)
                {
                    if (clusters.size() > 1)
                    {
                        if (f == 1.0)
                            point = position(q);
                        else
                        {
                            const double n = static_cast<double>(cluster.members.size() + 1);
                            double m = f;
                            ON_3dVector A(position(q));
                            for (const StitchItem& member : cluster.members)
                            {
                                m += member.node->m_dParameter;
                                A = A + ON_3dVector(position(member));
                            }
                            m /= n;
                            const ON_3dPoint mean(A.x / n, A.y / n, A.z / n);
                            double t = 0.0;
                            point = K->CalcLocalClosestPointByBezier(0.1 * d, mean, m, &t) ? K->GetPointByBezier(t)
                                                                                              : mean;
                        }
                    }
                    joins = IsMoveAcceptable(entries[q.entry], q.node, d, point, *K);
                    for (size_t k = 0; joins && k < cluster.members.size(); ++k)
                        joins = IsMoveAcceptable(entries[cluster.members[k].entry], cluster.members[k].node, d,
                                                 point, *K);
                }
                else
                    joins = true;
            }
            if (!joins)
            {
                clusters.emplace_back();
                e = 2.0;
                s = f;
                continue;
            }
            cluster.point = point;
            cluster.members.push_back(q);
            // The cluster stops short of the midpoint to q's successor.
            const auto successor = std::next(q.node);
            if (successor != entries[q.entry].list->end())
                for (size_t r = qi + 1; r < items.size() && items[r].node->m_dParameter <= e; ++r)
                {
                    const double t = items[r].node->m_dParameter;
                    if (t < f + 1e-12 || items[r].entry != q.entry || items[r].node != successor)
                        continue;
                    e = std::min(e, 0.5 * (t + f));
                    break;
                }
            break;
        }
    }

    // Moves and joins.
    for (const Cluster& cluster : clusters)
    {
        if (cluster.members.size() < 2)
            continue;
        const size_t first = cluster.members.front().node->m_nVertexIndex;
        for (const StitchItem& member : cluster.members)
        {
            entries[member.entry].face->points->at(member.node->m_nVertexIndex) = cluster.point;
            vertexTable.Join(first, member.node->m_nVertexIndex);
        }
    }

    // A face without a vertex in a cluster gets one.
    std::vector<MeshVertexList::iterator> last(entries.size());
    std::vector<bool> seen(entries.size(), false);
    for (const Cluster& cluster : clusters)
    {
        if (cluster.members.empty())
            continue;
        const size_t a = cluster.members.front().node->m_nVertexIndex;
        for (size_t j = 0; j < entries.size(); ++j)
        {
            const auto own = std::find_if(cluster.members.begin(), cluster.members.end(),
                                          [j](const StitchItem& item) { return item.entry == j; });
            if (own != cluster.members.end())
            {
                last[j] = own->node;
                seen[j] = true;
            }
            else if (seen[j] && InsertEdgeVertex(*entries[j].face, a, *entries[j].list, last[j]))
                last[j] = std::next(last[j]);
        }
    }
    return true;
}

} // namespace

bool VyaMeshBody::Stitch()
{
    // 1. Stitch records and the edge table (edges in the order first met).
    std::vector<std::unique_ptr<StitchFace>> records;
    InsertionOrderedMap<VymEdge, std::vector<EdgeEntry>> edges;
    for (auto& [face, mesh] : m_faces)
    {
        auto record = std::make_unique<StitchFace>();
        record->mesh = mesh;
        const auto normalIndices = mesh->GetModifiableNormalIndexArray();
        if (!normalIndices)
            throw std::bad_variant_access();
        record->normalIndices = &std::get<kPerCorner>(*normalIndices);
        const auto triangles = mesh->GetModifiableVertexIndexArray();
        const auto points = mesh->GetModifiableVertexArray();
        const auto normals = mesh->GetModifiableNormalArray();
        const auto uvs = mesh->GetModifiableUVArray();
        if (!triangles || !points || !normals || !uvs)
            continue;
        record->triangles = triangles.get();
        record->points = points.get();
        record->normals = normals.get();
        record->uvs = uvs.get();
        const auto textureIndices = mesh->GetModifiableTextureUVIndexArray();
        const auto textureUVs = mesh->GetModifiableTextureUVArray();
        record->textureIndices = textureIndices.get();
        record->textureUVs = textureUVs.get();
        for (auto& [tedge, list] : mesh->GetModifiableTessellatedTEdges())
        {
            if (!list)
                continue;
            for (MeshVertex& node : *list)
                record->nodesOfVertex.emplace(node.m_nVertexIndex, &node);
            if (const auto edge = tedge->GetEdge())
                edges[edge.get()].push_back({record.get(), list.get()});
        }
        records.push_back(std::move(record));
    }

    // 2, 3. Each edge, then the slivers its joins leave along the seam, at
    // the tolerance the faces were cut at.
    const double tolerance = FaceTolerance();
    const auto points = GetVertexArray();
    MergeTable vertexTable(points ? points->size() : 0);
    std::unordered_map<const StitchFace*, std::vector<size_t>> deletions;
    for (auto& [edge, entries] : edges)
    {
        if (!StitchEdge(tolerance, m_dCircleDivisionTolerance, *edge, entries, vertexTable) || entries.size() != 2)
            continue;
        std::unordered_map<size_t, size_t> representative;
        for (const EdgeEntry& entry : entries)
            for (const MeshVertex& node : *entry.list)
                representative[node.m_nVertexIndex] = vertexTable.Find(node.m_nVertexIndex);
        const auto rep = [&](size_t vertex, size_t& out) {
            const auto it = representative.find(vertex);
            if (it == representative.end())
                return false;
            out = it->second;
            return true;
        };
        std::map<std::pair<size_t, size_t>, int> sides;
        for (const EdgeEntry& entry : entries)
            for (const TriangleIndex& tri : *entry.face->triangles)
                for (size_t k = 0; k < 3; ++k)
                {
                    size_t a = 0, b = 0;
                    if (rep(tri[k], a) && rep(tri[(k + 1) % 3], b))
                        ++sides[std::minmax(a, b)];
                }
        for (const EdgeEntry& entry : entries)
            for (size_t t = 0; t < entry.face->triangles->size(); ++t)
            {
                const TriangleIndex& tri = (*entry.face->triangles)[t];
                size_t r[3];
                if (!rep(tri[0], r[0]) || !rep(tri[1], r[1]) || !rep(tri[2], r[2]))
                    continue;
                for (size_t k = 0; k < 3; ++k)
                    if (sides[std::minmax(r[k], r[(k + 1) % 3])] >= 3)
                    {
                        deletions[entry.face].push_back(t);
                        break;
                    }
            }
    }

    // 4. Slivers go, each list sorted and without repeats.
    for (const auto& record : records)
    {
        const auto found = deletions.find(record.get());
        if (found == deletions.end())
            continue;
        std::vector<size_t>& list = found->second;
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        record->mesh->DeleteFacetFaces(list);
    }

    // 5. Short sides anywhere on the body collapse, with the stitch joins.
    const auto normals = GetNormalArray();
    MergeTable normalTable(normals ? normals->size() : 0);
    const double shortLength = ShortSideLength();
    for (auto& [face, mesh] : m_faces)
        mesh->CreateShortSegmentMergeTable(shortLength, vertexTable, normalTable);
    for (auto& [face, mesh] : m_faces)
        mesh->ApplyMergeTable(vertexTable, normalTable);

    // 6. Degenerate triangles go, face by face.
    RemoveDegenerateMesh();

    // 7. So do fins: where the collapse left one circle of a face a segment
    // and the other a point (a hole about as wide as the tolerance), the
    // face between them becomes two triangles on the same corners, one each
    // way, enclosing nothing and doubling the side they stand on. No face
    // covers a triangle both ways otherwise.
    for (auto& [face, mesh] : m_faces)
    {
        const auto triangles = mesh->GetVertexIndexArray();
        if (!triangles)
            continue;
        std::map<std::array<size_t, 3>, std::vector<size_t>> byCorners;
        for (size_t t = 0; t < triangles->size(); ++t)
        {
            std::array<size_t, 3> corners{(*triangles)[t][0], (*triangles)[t][1], (*triangles)[t][2]};
            std::sort(corners.begin(), corners.end());
            byCorners[corners].push_back(t);
        }
        // A triangle turned the other way is an odd permutation of the corners.
        const auto turned = [&](size_t a, size_t b) {
            const TriangleIndex& x = (*triangles)[a];
            const TriangleIndex& y = (*triangles)[b];
            for (size_t k = 0; k < 3; ++k)
                if (x[k] == y[0] && x[(k + 1) % 3] == y[2] && x[(k + 2) % 3] == y[1])
                    return true;
            return false;
        };
        std::vector<size_t> fins;
        for (const auto& [corners, list] : byCorners)
            if (list.size() == 2 && turned(list[0], list[1]))
                fins.insert(fins.end(), list.begin(), list.end());
        if (!fins.empty())
        {
            std::sort(fins.begin(), fins.end());
            mesh->DeleteFacetFaces(fins);
        }
    }
    return true;
}

} // namespace Vy

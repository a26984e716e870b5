#pragma once
// DoublyConnectedEdgeList: a half-edge structure for triangle sets and planar
// subdivisions. Vertices, half edges and faces come from object pools owned
// by a Factory; the factory's three lists hold them in creation order (a
// record's m_nId is its position there) and every link between records is a
// plain, non-owning pointer. Records live exactly as long as their factory.
//
// A traits type chooses what a vertex carries (a point, or a mesh vertex
// index) and the kind of face:
//     Polygon_DoublyConnectedEdgeList_traits<ON_3dPoint>   points, polygon faces
//     Triangle_DoublyConnectedEdgeList_traits<ON_3dPoint>  points, triangle faces
//     Triangle_DoublyConnectedEdgeList_traits<size_t>      mesh vertex indices
//     Triangle_DoublyConnectedEdgeList_traits<ON_2dPoint>  the Delaunay triangulator's
//
// CreateFromTriangles builds the structure from vertex-index triples, pairing
// the two half edges of every vertex pair used by two triangles as twins (by
// the unordered pair, whatever the directions). One thread at a time per
// factory; distinct factories are independent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <algorithm>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/pool/object_pool.hpp>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy::DoublyConnectedEdgeList {

// Vertices carry a point; faces are polygons (any number of half edges).
template <class Value>
struct Polygon_DoublyConnectedEdgeList_traits
{
    using value_type = Value;
    static constexpr bool kTriangleFaces = false;
};

// Vertices carry a point or, for an integral Value, a mesh vertex index;
// faces are triangles.
template <class Value>
struct Triangle_DoublyConnectedEdgeList_traits
{
    using value_type = Value;
    static constexpr bool kTriangleFaces = true;
};

template <class Traits>
constexpr bool kIndexValues = std::is_integral_v<typename Traits::value_type>;

template <class Traits>
struct HalfEdgeT;

template <class Traits>
struct VertexT
{
    typename Traits::value_type m_value{};
    HalfEdgeT<Traits>* m_pHalfEdge = nullptr; // one outgoing half edge, null until one exists
    uint64_t m_nUser = 0;                     // the triangulator keeps its caller's tag here
    uint64_t m_nId = 0;                       // position in the factory's vertex list
};

template <class Traits>
struct TriangleFaceT
{
    HalfEdgeT<Traits>* m_pHalfEdge = nullptr; // first of its three half edges
    void* m_pUser = nullptr;                  // the triangulator's
    bool m_bFlag = false;                     // the triangulator's
    uint64_t m_nId = 0;
};

template <class Traits>
struct PolygonFaceT
{
    HalfEdgeT<Traits>* m_pHalfEdge = nullptr; // a half edge of its boundary cycle
    std::list<uint64_t> m_entries;
    void* m_pUser0 = nullptr;
    void* m_pUser1 = nullptr;
    uint64_t m_nId = 0;
};

template <class Traits>
using FaceT = std::conditional_t<Traits::kTriangleFaces, TriangleFaceT<Traits>, PolygonFaceT<Traits>>;

template <class Traits>
struct HalfEdgeT
{
    VertexT<Traits>* m_pOrigin = nullptr;
    HalfEdgeT* m_pTwin = nullptr;   // null on a boundary
    FaceT<Traits>* m_pFace = nullptr;
    HalfEdgeT* m_pNext = nullptr;
    HalfEdgeT* m_pPrev = nullptr;
    int32_t m_nMark = 0;            // the triangulator marks its constraint edges here
    uint64_t m_nId = 0;             // position in the factory's half-edge list

    // Makes `vertex` the origin of this half edge and this half edge the
    // vertex's outgoing one. The previous origin, when this was its outgoing
    // half edge, falls back to twin.next when that leaves it, else to null.
    void SetOrigin(VertexT<Traits>* vertex)
    {
        if (m_pOrigin && m_pOrigin->m_pHalfEdge == this)
        {
            HalfEdgeT* other = m_pTwin ? m_pTwin->m_pNext : nullptr;
            m_pOrigin->m_pHalfEdge = (other && other->m_pOrigin == m_pOrigin) ? other : nullptr;
        }
        m_pOrigin = vertex;
        vertex->m_pHalfEdge = this;
    }
};

template <class Traits>
class Factory : private boost::noncopyable
{
public:
    using Vertex = VertexT<Traits>;
    using HalfEdge = HalfEdgeT<Traits>;
    using Face = FaceT<Traits>;
    using Value = typename Traits::value_type;

    Factory() = default;
    virtual ~Factory() = default;

    Vertex* CreateVertex(const Value& value)
    {
        RoomForOneMore(m_vertices);
        Vertex* vertex = Construct(m_vertexPool);
        vertex->m_value = value;
        vertex->m_nId = m_vertices.size();
        m_vertices.push_back(vertex);
        return vertex;
    }

    // One vertex per point, in order; then room for the 2n faces and 6n half
    // edges of a triangulation of the points.
    void CreateVertices(const std::vector<Value>& points)
    {
        m_vertices.reserve(m_vertices.size() + points.size());
        for (const Value& point : points)
            CreateVertex(point);
        m_faces.reserve(2 * points.size());
        m_halfEdges.reserve(6 * points.size());
    }

    HalfEdge* CreateHalfEdge(Vertex* origin)
    {
        RoomForOneMore(m_halfEdges);
        HalfEdge* halfEdge = Construct(m_halfEdgePool);
        halfEdge->m_nId = m_halfEdges.size();
        m_halfEdges.push_back(halfEdge);
        halfEdge->SetOrigin(origin);
        return halfEdge;
    }

    // A face on the cycle h0 -> h1 -> h2 -> h0.
    Face* CreateFace(const std::array<HalfEdge*, 3>& h)
    {
        RoomForOneMore(m_faces);
        Face* face = Construct(m_facePool);
        face->m_nId = m_faces.size();
        m_faces.push_back(face);
        face->m_pHalfEdge = h[0];
        for (int i = 0; i < 3; ++i)
        {
            h[i]->m_pFace = face;
            h[i]->m_pNext = h[(i + 1) % 3];
            h[(i + 1) % 3]->m_pPrev = h[i];
        }
        return face;
    }

    // Read directly by users; non-owning, valid while the factory lives.
    std::vector<Vertex*> m_vertices;
    std::vector<HalfEdge*> m_halfEdges;
    std::vector<Face*> m_faces;

private:
    // Room for one more pointer before its record is taken from the pool, so
    // that the append cannot fail and leave a record unlisted. The room grows
    // by doubling: growing it by one each time copied the whole list on
    // every append, which made a list of n records cost n squared.
    template <class Record>
    static void RoomForOneMore(std::vector<Record*>& list)
    {
        if (list.size() == list.capacity())
            list.reserve(std::max<size_t>(2 * list.capacity(), 32));
    }

    template <class Record>
    static Record* Construct(boost::object_pool<Record>& pool)
    {
        Record* record = pool.construct();
        if (!record)
            throw std::bad_alloc();
        return record;
    }

    boost::object_pool<Vertex> m_vertexPool;
    boost::object_pool<HalfEdge> m_halfEdgePool;
    boost::object_pool<Face> m_facePool;
};

// Builds `factory` from `triangles` (its lists are emptied first; records made
// before stay allocated until the factory dies). Point traits: vertex k is
// points[k], made for every point; a corner index not below the point count
// raises std::out_of_range "vertex index out of range" (nothing is
// linked then). Index traits: `points` is ignored; a vertex is made on the
// first use of each mesh index, ids in order of first appearance.
// Returns false, leaving the records made so far, when a vertex pair is used
// by a third triangle.
template <class Traits>
bool CreateFromTriangles(const std::vector<typename Traits::value_type>& points,
                         const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles, Factory<Traits>& factory)
{
    using Vertex = VertexT<Traits>;
    using HalfEdge = HalfEdgeT<Traits>;
    factory.m_vertices.clear();
    factory.m_halfEdges.clear();
    factory.m_faces.clear();

    std::unordered_map<size_t, Vertex*> byMeshIndex;
    if constexpr (!kIndexValues<Traits>)
    {
        for (const auto& t : triangles)
            for (int i = 0; i < 3; ++i)
                if (t[i] >= points.size())
                    throw std::out_of_range("vertex index out of range");
        factory.CreateVertices(points);
    }
    else
    {
        (void)points;
    }
    const auto vertexOf = [&](size_t index) -> Vertex* {
        if constexpr (kIndexValues<Traits>)
        {
            auto [it, inserted] = byMeshIndex.try_emplace(index, nullptr);
            if (inserted)
                it->second = factory.CreateVertex(static_cast<typename Traits::value_type>(index));
            return it->second;
        }
        else
        {
            return factory.m_vertices[index];
        }
    };

    std::map<std::pair<uint64_t, uint64_t>, std::array<HalfEdge*, 2>> edges;
    for (const auto& t : triangles)
    {
        std::array<HalfEdge*, 3> h{};
        for (int i = 0; i < 3; ++i)
        {
            Vertex* from = vertexOf(t[i]);
            Vertex* to = vertexOf(t[(i + 1) % 3]);
            h[i] = factory.CreateHalfEdge(from);
            const auto key = std::minmax(from->m_nId, to->m_nId);
            auto& slots = edges.try_emplace(std::make_pair(key.first, key.second), std::array<HalfEdge*, 2>{})
                              .first->second;
            if (!slots[0])
                slots[0] = h[i];
            else if (slots[1])
                return false;
            else
            {
                slots[1] = h[i];
                slots[0]->m_pTwin = h[i];
                h[i]->m_pTwin = slots[0];
            }
        }
        factory.CreateFace(h);
    }
    return true;
}

} // namespace Vy::DoublyConnectedEdgeList

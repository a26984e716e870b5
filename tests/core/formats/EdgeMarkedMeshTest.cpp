// Edge-marked meshes: their archive record after the mesh's own, hostile
// records refused, and the marked edges after triangles are deleted.
#include "core/formats/EdgeMarkedMesh.h"

#include "mesh/VymArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<BYTE>;
using Edges = std::vector<EdgeMarkedMesh::MarkedEdge>;

template <class Write>
Bytes Store(Write&& write)
{
    CMemFile file;
    {
        Vy::VymArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.GetData();
}

template <class T>
void Append(Bytes& bytes, T value)
{
    BYTE raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// A document reads its model record before any mesh, which fixes the
// archive's object schema; a plain mesh first does the same here.
Bytes StoreAfterPlainMesh(CObject* object)
{
    boost::intrusive_ptr<Vy::VyaMesh> plain(new Vy::VyaMesh);
    return Store([&](CArchive& ar) {
        ar.WriteObject(plain.get());
        ar.WriteObject(object);
    });
}

boost::intrusive_ptr<EdgeMarkedMesh> LoadAfterPlainMesh(const Bytes& bytes)
{
    CMemFile file(bytes);
    Vy::VymArchive ar(&file, CArchive::load);
    boost::intrusive_ptr<Vy::VyaMesh> plain(static_cast<Vy::VyaMesh*>(ar.ReadObject(Vy::VyaMesh::GetThisClass())));
    return boost::intrusive_ptr<EdgeMarkedMesh>(
        static_cast<EdgeMarkedMesh*>(ar.ReadObject(RUNTIME_CLASS(EdgeMarkedMesh))));
}

boost::intrusive_ptr<EdgeMarkedMesh> Square()
{
    boost::intrusive_ptr<EdgeMarkedMesh> mesh(new EdgeMarkedMesh);
    mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(
        Vy::VyaMeshPrimitive::VertexArray{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    mesh->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(
        Vy::VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {0, 2, 3}}));
    return mesh;
}

Bytes ColourBytes(const ON_Color& colour)
{
    return Store([&](CArchive& ar) { Vy::operator<<(ar, colour); });
}

} // namespace

TEST(EdgeMarkedMesh, StartsEmptyWithOpaqueGreenMarks)
{
    EdgeMarkedMesh mesh;
    EXPECT_TRUE(mesh.m_markedEdges.empty());
    EXPECT_EQ(mesh.m_markColor, ON_Color(0, 255, 0, 255));
    EXPECT_STREQ(mesh.GetRuntimeClass()->m_lpszClassName, "EdgeMarkedMesh");
    EXPECT_EQ(mesh.GetRuntimeClass()->m_pBaseClass, Vy::VyaMesh::GetThisClass());
    EXPECT_EQ(CRuntimeClass::FromName("EdgeMarkedMesh"), RUNTIME_CLASS(EdgeMarkedMesh));
}

// The record is the mesh's own, then the count, the pairs as stored (not
// reordered) and the colour; it reads back the same.
TEST(EdgeMarkedMesh, ArchiveRecordFollowsTheMeshRecord)
{
    auto mesh = Square();
    mesh->m_markedEdges = {{3, 1}, {0, 2}};
    mesh->m_markColor = ON_Color(10, 20, 30, 40);
    boost::intrusive_ptr<Vy::VyaMesh> plain(new Vy::VyaMesh);
    plain->SetVertexArray(mesh->GetModifiableVertexArray());
    plain->SetVertexIndexArray(mesh->GetModifiableVertexIndexArray());

    const Bytes marked = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    const Bytes base = Store([&](CArchive& ar) { ar.WriteObject(plain.get()); });

    Bytes expected;
    Append(expected, WORD(0xFFFF));
    Append(expected, WORD(0));    // schema
    Append(expected, WORD(14));
    for (char c : std::string("EdgeMarkedMesh"))
        expected.push_back(BYTE(c));
    const size_t baseHeader = 2 + 2 + 2 + 7;   // the plain mesh's class record
    expected.insert(expected.end(), base.begin() + baseHeader, base.end());
    for (uint64_t v : {2, 3, 1, 0, 2})
        Append(expected, v);
    const Bytes colour = ColourBytes(mesh->m_markColor);
    expected.insert(expected.end(), colour.begin(), colour.end());
    EXPECT_EQ(marked, expected);

    const auto read = LoadAfterPlainMesh(StoreAfterPlainMesh(mesh.get()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->m_markedEdges, (Edges{{3, 1}, {0, 2}}));
    EXPECT_EQ(read->m_markColor, ON_Color(10, 20, 30, 40));
    EXPECT_EQ(*read->GetVertexArray(), *mesh->GetVertexArray());
}

TEST(EdgeMarkedMesh, NoMarkedEdgesStoreACountOfZeroAndKeepTheColour)
{
    auto mesh = Square();
    mesh->m_markColor = ON_Color(1, 2, 3, 4);
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    const Bytes colour = ColourBytes(mesh->m_markColor);
    ASSERT_GT(bytes.size(), colour.size() + 8);
    uint64_t count = 99;
    std::memcpy(&count, bytes.data() + bytes.size() - colour.size() - 8, 8);
    EXPECT_EQ(count, 0u);

    const auto read = LoadAfterPlainMesh(StoreAfterPlainMesh(mesh.get()));
    EXPECT_TRUE(read->m_markedEdges.empty());
    EXPECT_EQ(read->m_markColor, ON_Color(1, 2, 3, 4));
}

// A count larger than the bytes left is refused before anything is reserved;
// an edge naming a vertex the mesh does not have is refused; a record cut in
// the colour fails.
TEST(EdgeMarkedMesh, HostileRecordsAreRefused)
{
    auto mesh = Square();
    mesh->m_markedEdges = {{0, 1}, {2, 3}};
    const Bytes good = StoreAfterPlainMesh(mesh.get());
    const size_t colourSize = ColourBytes(mesh->m_markColor).size();
    const size_t countAt = good.size() - colourSize - 2 * 16 - 8;
    const size_t secondEdgeAt = countAt + 8 + 16;

    auto withValue = [&](size_t at, uint64_t value) {
        Bytes bytes = good;
        std::memcpy(bytes.data() + at, &value, 8);
        return bytes;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        int cause;
    };
    const Case cases[] = {
        {"count of 2^62", withValue(countAt, uint64_t(1) << 62), CArchiveException::endOfFile},
        {"count of 2^64-1", withValue(countAt, ~uint64_t(0)), CArchiveException::endOfFile},
        {"count one too many", withValue(countAt, 3), CArchiveException::endOfFile},
        {"index equal to the vertex count", withValue(secondEdgeAt, 4), CArchiveException::badIndex},
        {"index far out", withValue(secondEdgeAt + 8, uint64_t(1) << 40), CArchiveException::badIndex},
        {"cut in the colour", Bytes(good.begin(), good.end() - 1), CArchiveException::endOfFile},
    };
    EXPECT_EQ(LoadAfterPlainMesh(good)->m_markedEdges, (Edges{{0, 1}, {2, 3}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            LoadAfterPlainMesh(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
    }
}

// Marked edges that a remaining triangle still has go (one per triangle
// edge occurrence); others stay, sorted; a pair stored larger-first never
// matches a triangle edge.
TEST(EdgeMarkedMesh, DeleteFacetFacesKeepsOnlyEdgesNoTriangleHas)
{
    struct Case
    {
        const char* what;
        std::vector<size_t> deleted;
        Edges marked;
        Edges expected;
        size_t left;
    };
    // Square: triangles (0,1,2) and (0,2,3); the diagonal (0,2) is shared.
    const Case cases[] = {
        {"edge of a remaining triangle dropped", {0}, {{2, 3}, {0, 3}}, {}, 1},
        {"edge of the deleted triangle stays", {1}, {{2, 3}, {1, 2}}, {{2, 3}}, 1},
        {"larger-first pair always stays", {}, {{3, 2}, {1, 0}, {2, 3}}, {{1, 0}, {3, 2}}, 2},
        {"twice marked, one triangle left: once", {0}, {{0, 3}, {0, 3}}, {{0, 3}}, 1},
        {"twice marked, shared by two triangles: gone", {}, {{0, 2}, {0, 2}}, {}, 2},
        {"no faces deleted still sorts", {}, {{1, 3}, {0, 1}, {1, 3}}, {{1, 3}, {1, 3}}, 2},
        {"all faces deleted keeps every edge", {0, 1}, {{2, 0}, {0, 2}}, {{0, 2}, {2, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mesh = Square();
        mesh->m_markedEdges = c.marked;
        EXPECT_EQ(mesh->DeleteFacetFaces(c.deleted), c.left);
        EXPECT_EQ(mesh->m_markedEdges, c.expected);
    }
}

// A copy of the mesh is the mesh with its marks: the duplicate keeps every
// marked edge as stored and the mark colour.
TEST(EdgeMarkedMesh, ACopyKeepsTheMarksAndTheirColour)
{
    auto mesh = Square();
    mesh->m_markedEdges = {{3, 2}, {0, 1}};
    mesh->m_markColor = ON_Color(10, 20, 30, 40);
    const auto copy = boost::dynamic_pointer_cast<EdgeMarkedMesh>(mesh->Duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_markedEdges, mesh->m_markedEdges);
    EXPECT_EQ(copy->m_markColor, mesh->m_markColor);
    EXPECT_EQ(*copy->GetVertexArray(), *mesh->GetVertexArray());
}

// Operations that renumber the vertices keep each mark on the points it
// joined; a mark whose vertex goes with no triangle left goes with it.
// Every index left names a vertex, so the mesh stores and reads back.
TEST(EdgeMarkedMesh, RenumberedVerticesKeepTheMarksOnTheirPoints)
{
    using Points = std::vector<std::pair<ON_3dPoint, ON_3dPoint>>;
    struct Case
    {
        const char* what;
        Vy::VyaMeshPrimitive::VertexArray vertices;
        Vy::VyaMeshPrimitive::TriangleIndexArray triangles;
        Edges marked;
        void (*operation)(EdgeMarkedMesh&);
        Points expected;
    };
    const ON_3dPoint o(0, 0, 0), x(1, 0, 0), xy(1, 1, 0), y(0, 1, 0), stray(9, 9, 9);
    const Case cases[] = {
        {"unused vertices deleted",
         {o, stray, x, xy, y},
         {{0, 2, 3}, {0, 3, 4}},
         {{2, 3}, {4, 0}, {1, 2}},
         [](EdgeMarkedMesh& m) { m.DeleteUnusedVertices(); },
         {{x, xy}, {y, o}}},
        {"equal vertices merged",
         {xy, x, o, o, xy, y, stray},
         {{2, 1, 0}, {3, 4, 5}},
         {{4, 5}, {1, 3}, {5, 6}},
         [](EdgeMarkedMesh& m) { m.MergeSameData(); },
         {{xy, y}, {x, o}}},
        {"faces deleted, then unused vertices",
         {o, x, xy, y},
         {{0, 1, 2}, {0, 2, 3}},
         {{2, 3}, {1, 2}},
         [](EdgeMarkedMesh& m) {
             m.DeleteFacetFaces({1});
             m.DeleteUnusedVertices();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<EdgeMarkedMesh> mesh(new EdgeMarkedMesh);
        mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(c.vertices));
        mesh->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(c.triangles));
        mesh->m_markedEdges = c.marked;
        c.operation(*mesh);
        const auto& vertices = *mesh->GetVertexArray();
        Points marked;
        for (const auto& [first, second] : mesh->m_markedEdges) {
            ASSERT_LT(first, vertices.size());
            ASSERT_LT(second, vertices.size());
            marked.emplace_back(vertices[first], vertices[second]);
        }
        EXPECT_EQ(marked, c.expected);
        const auto loaded = LoadAfterPlainMesh(StoreAfterPlainMesh(mesh.get()));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->m_markedEdges, mesh->m_markedEdges);
    }
}

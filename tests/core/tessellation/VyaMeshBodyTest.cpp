/*
 * Checks how a body's mesh is put together from the meshes of its faces, and how each face mesh
 * keeps its triangles, normals, UVs and co-edge lists in step. Most tests build small triangle
 * fans by hand, keep them in the body mesh with AddFace and call Merge, which moves them onto one
 * shared set of arrays. Expected corner points have to be read before Merge, since it renumbers
 * the indices. Other tests add faces to the body itself and run Tessellate, counting through an
 * observer what was kept, failed or finished. The last group edits a single fan whose boundary
 * lists also name the triangles at each vertex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/nurbs/MergeTable.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VyaMeshFace.h"
#include "core/tessellation/VyaTessellateObserver.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/geometry/TriangleCollision.h"
#include "mesh/VyaMesh.h"
#include "mesh/VyaMeshDegenJudge.h"
#include "tests/core/model/BrepFixtures.h"
#include "tests/core/tessellation/MeshTessellationTestAccess.h"

namespace Vy {

namespace {

using Test::MakeSquare;
using Test::Square;
using Test::WorkBody;
using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
using TriangleIndexArray = VyaMeshPrimitive::TriangleIndexArray;
using MeshVertexList = VyaMeshFace::MeshVertexList;

// Builds a co-edge list with one node per vertex index, in the order given. The two vectors are
// matched by position; nodes past the end of `triangles` keep an empty triangle list, so the
// argument may be left out or be shorter.
std::shared_ptr<MeshVertexList> Nodes(const std::vector<size_t>& vertices,
                                      const std::vector<std::vector<size_t>>& triangles = {})
{
    auto list = std::make_shared<MeshVertexList>();
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        VyaMeshPrimitive::MeshVertex node;
        node.m_nVertexIndex = vertices[i];
        if (i < triangles.size())
            node.m_triangles = triangles[i];
        list->push_back(node);
    }
    return list;
}

std::vector<size_t> VertexIndices(const MeshVertexList& list)
{
    std::vector<size_t> out;
    for (const auto& node : list)
        out.push_back(node.m_nVertexIndex);
    return out;
}

// A fan of `count` triangles round vertex 0 at x offset `x`, with per-corner
// normal indices (one normal per vertex) and a co-edge list along its rim.
boost::intrusive_ptr<VyaMeshFace> FanMesh(const Square& square, double x, size_t count)
{
    // A fan of n triangles needs n + 2 vertices: the hub at index 0 and n + 1 rim vertices at 1 to
    // n + 1. With count 2 that is 4 vertices and the triangles (0, 1, 2) and (0, 2, 3).
    boost::intrusive_ptr<VyaMeshFace> mesh(new VyaMeshFace(square.face, 0.1, 0.5, 8.0));
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto normals = std::make_shared<VyaMeshPrimitive::NormalArray>();
    auto triangles = std::make_shared<TriangleIndexArray>();
    // The variant is built holding the per-corner alternative, because std::get below throws if
    // another one is active.
    auto normalIndices = std::make_shared<VyaMeshPrimitive::IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerCorner>);
    vertices->push_back(ON_3dPoint(x, 0, 0));
    normals->push_back(ON_3dVector(0, 0, 1));
    for (size_t i = 0; i <= count; ++i)
    {
        vertices->push_back(ON_3dPoint(x + 1.0 + double(i), 1.0, 0));
        normals->push_back(ON_3dVector(0, 0, 1));
    }
    for (size_t i = 0; i < count; ++i)
    {
        // Neighbouring triangles share a rim vertex. The normal triple is the same as the vertex
        // triple because vertices and normals were pushed in pairs.
        triangles->push_back(TriangleIndex(0, i + 1, i + 2));
        std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices).push_back(TriangleIndex(0, i + 1, i + 2));
    }
    mesh->SetVertexArray(vertices);
    mesh->SetNormalArray(normals);
    mesh->SetVertexIndexArray(triangles);
    mesh->SetNormalIndexArray(normalIndices);
    std::vector<size_t> rim;
    for (size_t i = 1; i <= count + 1; ++i)
        rim.push_back(i);
    // The rim is filed under the square's first co-edge only as a key: the fan's points do not lie
    // on the square's boundary, so only the indices in this list mean anything.
    mesh->GetModifiableTessellatedTEdges().Set(square.t[0].get(), Nodes(rim));
    return mesh;
}

// The corner points of every triangle of `mesh`, read through its arrays.
std::vector<ON_3dPoint> CornerPoints(const VyaMeshPrimitive& mesh)
{
    // Gives positions rather than indices, so that lists taken before and after a merge can be
    // compared although every index may have changed. A mesh without an index array gives an empty
    // list.
    std::vector<ON_3dPoint> points;
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles)
        return points;
    for (const auto& t : *triangles)
        for (size_t c = 0; c < 3; ++c)
            points.push_back(mesh.GetVertexArray()->at(t[c]));
    return points;
}

// Fixture with an empty body, two separate square faces and a body mesh without face meshes. The
// squares are not shapes of the body until a test calls AddShape. The members are initialised in
// the order declared, so the model has to stay first and the body has to come before the mesh.
class BodyMeshTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = WorkBody(*model);
    Square a = MakeSquare(*model);
    Square b = MakeSquare(*model);
    boost::intrusive_ptr<VyaMeshBody> mesh{new VyaMeshBody(body, 0.1, 0.75, 8.0)};
};

TEST_F(BodyMeshTest, WithoutFaceMeshesItIsEmptyAndHasNoIndexArrays)
{
    EXPECT_EQ(mesh->GetBody(), body.get());
    EXPECT_EQ(mesh->GetDistTole(), 0.1);
    EXPECT_EQ(mesh->GetCreaseAngle(), 0.75);
    EXPECT_TRUE(mesh->IsEmpty());
    EXPECT_FALSE(mesh->IsNormalPerVertex());
    EXPECT_FALSE(mesh->IsColorPerVertex());
    EXPECT_EQ(mesh->GetVertexIndexArray(), nullptr);
    EXPECT_EQ(mesh->GetNormalIndexArray(), nullptr);
    EXPECT_EQ(mesh->GetColorIndexArray(), nullptr);
    EXPECT_EQ(mesh->GetTessellatedFace(a.face), nullptr);
    // With no face meshes there is nothing to merge, and Merge says so by returning false.
    EXPECT_FALSE(VyaMeshTessellationTestAccess::Merge(*mesh));
}

TEST_F(BodyMeshTest, MergingSharesOneSetOfArraysAndRebasesEveryIndex)
{
    const auto fa = FanMesh(a, 0.0, 2);   // 4 vertices, 2 triangles
    const auto fb = FanMesh(b, 10.0, 3);  // 5 vertices, 3 triangles
    // Taken now, while each face still has its own arrays; after the merge these are the proof
    // that the renumbered triangles still reach the same points.
    const std::vector<ON_3dPoint> cornersA = CornerPoints(*fa);
    const std::vector<ON_3dPoint> cornersB = CornerPoints(*fb);
    VyaMeshTessellationTestAccess::AddFace(*mesh, a.face.get(), fa);
    VyaMeshTessellationTestAccess::AddFace(*mesh, b.face.get(), fb);
    ASSERT_TRUE(VyaMeshTessellationTestAccess::Merge(*mesh));

    ASSERT_EQ(mesh->GetVertexArray()->size(), 9u);
    ASSERT_EQ(mesh->GetNormalArray()->size(), 9u);
    for (const auto& face : {fa, fb})
    {
        // These compare pointers, not contents: the faces must hold the very arrays of the body
        // mesh, not equal copies.
        EXPECT_EQ(face->GetVertexArray(), mesh->GetVertexArray());
        EXPECT_EQ(face->GetNormalArray(), mesh->GetNormalArray());
        EXPECT_EQ(face->GetColorArray(), mesh->GetColorArray());
    }
    // Every triangle still has its own corners.
    EXPECT_EQ(CornerPoints(*fa), cornersA);
    EXPECT_EQ(CornerPoints(*fb), cornersB);
    // The first face brings 4 vertices, so each index of the second moves up by 4: its triangle
    // (0, 1, 2) becomes (4, 5, 6), its last normal triple (0, 3, 4) becomes (4, 7, 8), and its rim
    // 1 to 4 becomes 5 to 8. The first face keeps its numbers.
    EXPECT_EQ((*fb->GetVertexIndexArray())[0], TriangleIndex(4, 5, 6));
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*fb->GetNormalIndexArray())[2], TriangleIndex(4, 7, 8));
    EXPECT_EQ(VertexIndices(**fb->GetTessellatedTEdges().Find(b.t[0].get())), (std::vector<size_t>{5, 6, 7, 8}));
    EXPECT_EQ(VertexIndices(**fa->GetTessellatedTEdges().Find(a.t[0].get())), (std::vector<size_t>{1, 2, 3}));

    // The body's index arrays are the faces' concatenated, in face order.
    const auto all = mesh->GetVertexIndexArray();
    ASSERT_TRUE(all);
    TriangleIndexArray expected = *fa->GetVertexIndexArray();
    expected.insert(expected.end(), fb->GetVertexIndexArray()->begin(), fb->GetVertexIndexArray()->end());
    EXPECT_EQ(*all, expected);
    EXPECT_TRUE(mesh->IsNormalPerVertex());
    const auto normals = mesh->GetNormalIndexArray();
    ASSERT_TRUE(normals);
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*normals).size(), 5u);
    EXPECT_EQ(mesh->GetColorIndexArray(), nullptr);
    EXPECT_FALSE(mesh->IsEmpty());
    EXPECT_EQ(mesh->GetTessellatedFace(b.face), fb);
}

// A body's mesh makes its index arrays anew on each call: the routines that
// walk them must hold what they were given. A crossing of the two faces' fans
// is found the same in the body's mesh as in a plain mesh of the same arrays,
// below and above the size where the search goes over a grid (the sanitizer
// run sees a walk over an array already freed).
TEST_F(BodyMeshTest, ItsIndexArraysMadeOnEachCallAreWalkedSafely)
{
    for (const size_t count : {size_t{3}, size_t{3000}}) {
        // This local hides the fixture's member of the same name, hence `this->body` in its own
        // initialiser.
        boost::intrusive_ptr<VyaMeshBody> body{new VyaMeshBody(this->body, 0.1, 0.75, 8.0)};
        const auto flat = FanMesh(a, 0.0, count);
        const auto tilted = FanMesh(b, 0.0, count);
        // Tilt the second fan about the x axis through y = 1 so that it cuts the first.
        for (ON_3dPoint& p : *tilted->GetModifiableVertexArray())
            p = ON_3dPoint(p.x + 0.25, 1.0 + 0.5 * (p.y - 1.0), 0.5 - p.y * 0.75);
        // The tilt takes the hub from y = 0 to z = 0.5 and the rim from y = 1 to z = -0.25, so
        // each tilted triangle passes through the plane z = 0 in which the flat fan lies.
        VyaMeshTessellationTestAccess::AddFace(*body, a.face.get(), flat);
        VyaMeshTessellationTestAccess::AddFace(*body, b.face.get(), tilted);
        ASSERT_TRUE(VyaMeshTessellationTestAccess::Merge(*body));

        boost::intrusive_ptr<VyaMeshPrimitive> plain(new VyaMesh);
        // The plain mesh gets copies of both arrays, so it holds its index array for as long as it
        // lives, unlike the body mesh.
        plain->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(*body->GetVertexArray()));
        plain->SetVertexIndexArray(std::make_shared<TriangleIndexArray>(*body->GetVertexIndexArray()));

        CollisionPairList inBody, inPlain;
        CollectSelfCollisions(body, inBody);
        CollectSelfCollisions(plain, inPlain);
        // Both lists are sorted so that the comparison does not depend on the order in which the
        // pairs were found.
        std::sort(inBody.begin(), inBody.end());
        std::sort(inPlain.begin(), inPlain.end());
        // Without this check two empty lists would pass as equal.
        EXPECT_FALSE(inPlain.empty()) << count;
        EXPECT_EQ(inBody, inPlain) << count;
    }
}

TEST_F(BodyMeshTest, FacesAreWalkedInTheOrderTheyWereKeptNotByAddress)
{
    // Whichever of the two faces lies lower in memory, one of the two orders
    // differs from address order.
    for (const bool aFirst : {true, false})
    {
        boost::intrusive_ptr<VyaMeshBody> ordered(new VyaMeshBody(body, 0.1, 0.75, 8.0));
        const auto fa = FanMesh(a, 0.0, 1);
        const auto fb = FanMesh(b, 10.0, 2);
        const Square& first = aFirst ? a : b;
        const Square& second = aFirst ? b : a;
        // Only the order of the two calls changes; each face keeps its own fan, a with one
        // triangle and b with two.
        VyaMeshTessellationTestAccess::AddFace(*ordered, first.face.get(), aFirst ? fa : fb);
        VyaMeshTessellationTestAccess::AddFace(*ordered, second.face.get(), aFirst ? fb : fa);
        ASSERT_TRUE(VyaMeshTessellationTestAccess::Merge(*ordered));
        const auto& faces = ordered->GetAllTessellatedFaces();
        ASSERT_EQ(faces.size(), 2u);
        EXPECT_EQ(faces.begin()->first, first.face.get());
        // The first face kept owns the first vertices.
        EXPECT_EQ((*faces.begin()->second->GetVertexIndexArray())[0][0], 0u) << "a first: " << aFirst;
        EXPECT_EQ(ordered->GetVertexIndexArray()->size(), 3u);
    }
}

TEST_F(BodyMeshTest, ErasingAFaceDropsOnlyItsTrianglesAndIndexArraysCannotBeSet)
{
    const auto fa = FanMesh(a, 0.0, 2);
    const auto fb = FanMesh(b, 10.0, 3);
    VyaMeshTessellationTestAccess::AddFace(*mesh, a.face.get(), fa);
    VyaMeshTessellationTestAccess::AddFace(*mesh, b.face.get(), fb);
    ASSERT_TRUE(VyaMeshTessellationTestAccess::Merge(*mesh));
    const auto vertices = mesh->GetVertexArray();

    // The call has no effect: the count stays at the faces' 2 + 3 = 5 triangles instead of
    // becoming 1.
    mesh->SetVertexIndexArray(std::make_shared<TriangleIndexArray>(1, TriangleIndex(0, 0, 0)));
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 5u);

    const Square other = MakeSquare(*model);
    mesh->EraseTessellatedFace(other.face);   // not in the map: nothing happens
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 5u);
    EXPECT_EQ(mesh->GetTessellatedFace(other.face), nullptr);

    mesh->EraseTessellatedFace(a.face);
    EXPECT_EQ(mesh->GetTessellatedFace(a.face), nullptr);
    EXPECT_EQ(*mesh->GetVertexIndexArray(), *fb->GetVertexIndexArray());
    // Erasing a face leaves the shared vertex array as it is, with the erased face's points still
    // in it. The other face's indices, which start at 4, therefore stay valid without renumbering.
    EXPECT_EQ(mesh->GetVertexArray(), vertices);
    EXPECT_EQ(mesh->GetVertexArray()->size(), 9u);
}

TEST_F(BodyMeshTest, RemovingDegenerateTrianglesCleansEachFaceMesh)
{
    const auto fa = FanMesh(a, 0.0, 2);
    const auto fb = FanMesh(b, 10.0, 3);
    (*fb->GetModifiableVertexIndexArray())[1] = TriangleIndex(0, 2, 2);
    VyaMeshTessellationTestAccess::AddFace(*mesh, a.face.get(), fa);
    VyaMeshTessellationTestAccess::AddFace(*mesh, b.face.get(), fb);
    // Called without a merge, so each face still has its own arrays. The triangle (0, 2, 3) of the
    // second fan was overwritten with (0, 2, 2), which names a vertex twice; it goes together with
    // its normal triple, leaving 2 + 2 triangles in all.
    EXPECT_TRUE(mesh->RemoveDegenerateMesh());
    EXPECT_EQ(fa->GetVertexIndexArray()->size(), 2u);
    EXPECT_EQ(fb->GetVertexIndexArray()->size(), 2u);
    EXPECT_EQ(IndexArraySize(*fb->GetNormalIndexArray()), 2u);
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 4u);
}

// Counts the calls made during a tessellation and keeps the failure texts. The comma expressions
// add to the counter and then return true, whatever the count.
class RecordingObserver final : public VyaTessellateObserver
{
public:
    bool OnFinish(double, VymBody*) override { return ++finished, true; }
    bool OnFaceTessellated(VymFace*, unsigned, size_t) override { return ++kept, true; }
    void OnFailed(const std::wstring& text) override { failures.push_back(text); }

    int finished = 0;
    int kept = 0;
    std::vector<std::wstring> failures;
};

TEST_F(BodyMeshTest, ABodyWithoutFacesGivesNoTessellation)
{
    RecordingObserver observer;
    // Nothing to mesh is not reported as a failure: the call returns false, and neither OnFailed
    // nor OnFinish is called. The body's own Tessellate answers the same case with a null mesh.
    EXPECT_FALSE(mesh->Tessellate(&observer));
    EXPECT_EQ(observer.finished, 0);
    EXPECT_TRUE(observer.failures.empty());
    EXPECT_EQ(body->Tessellate(0.1, 0.5, 8.0, nullptr), nullptr);
}

TEST_F(BodyMeshTest, FailedFacesAreReportedOneByOneAndLeftOut)
{
    // a: no surface; b: no loop. Neither gives a face mesh.
    a.face->EraseSurface();
    b.face->ClearLoops();
    body->AddShape(a.face);
    body->AddShape(b.face);
    RecordingObserver observer;
    // One failed face does not stop the walk, so both are reported; the result is false because no
    // face was kept, and OnFinish is not called.
    EXPECT_FALSE(mesh->Tessellate(&observer));
    EXPECT_EQ(observer.failures, (std::vector<std::wstring>{L"Failed to tessellate face.", L"Failed to tessellate face."}));
    EXPECT_EQ(observer.finished, 0);
    EXPECT_EQ(observer.kept, 0);

    // With a good face added, the body is tessellated from it alone.
    Square c = MakeSquare(*model);
    body->AddShape(c.face);
    // The body still holds the two bad faces, so a new run reports both again, yet it succeeds
    // because one face mesh was kept.
    const boost::intrusive_ptr<VyaMeshBody> again(new VyaMeshBody(body, 0.1, 0.75, 8.0));
    RecordingObserver second;
    EXPECT_TRUE(again->Tessellate(&second));
    EXPECT_EQ(second.failures.size(), 2u);
    EXPECT_EQ(second.kept, 1);
    EXPECT_EQ(second.finished, 1);
    EXPECT_EQ(again->GetAllTessellatedFaces().size(), 1u);
    EXPECT_TRUE(again->GetTessellatedFace(c.face));
    EXPECT_FALSE(again->GetTessellatedFace(a.face));
}

TEST_F(BodyMeshTest, AnAbortStopsAfterTheFirstKeptFace)
{
    body->AddShape(a.face);
    body->AddShape(b.face);
    RecordingObserver observer;
    // The flag is set before the run starts, yet the first face is still meshed and stored. The
    // exception comes before OnFaceTessellated is called for it, which is why the mesh holds one
    // face while `kept` stays 0.
    observer.m_bAbort = true;
    EXPECT_THROW(mesh->Tessellate(&observer), VymTessellationAbortException);
    EXPECT_EQ(mesh->GetAllTessellatedFaces().size(), 1u) << "the face finished first is kept";
    EXPECT_EQ(observer.kept, 0);
    EXPECT_EQ(observer.finished, 0);
}

// Adds one fan of four triangles, (0, 1, 2), (0, 2, 3), (0, 3, 4) and (0, 4, 5), which is not put
// into the body mesh unless a test does so.
class FaceMeshTest : public BodyMeshTest
{
protected:
    // Triangles 0..3 of a fan; co-edge t[0] along the rim, t[1] a single vertex.
    boost::intrusive_ptr<VyaMeshFace> face = FanMesh(a, 0.0, 4);

    void SetUp() override
    {
        // Replaces the list FanMesh stored for this co-edge, which had no triangles. Each node now
        // names the triangles that meet at its vertex: vertex 2 is a corner of triangles 0 and 1,
        // while the end vertices 1 and 5 have one triangle each.
        face->GetModifiableTessellatedTEdges().Set(a.t[0].get(),
                                                   Nodes({1, 2, 3, 4, 5}, {{0}, {0, 1}, {1, 2}, {2, 3}, {3}}));
        face->GetModifiableTessellatedTEdges().Set(a.t[1].get(), Nodes({5}, {{3}}));
    }

    std::vector<std::vector<size_t>> TrianglesOnRim() const
    {
        std::vector<std::vector<size_t>> out;
        for (const auto& node : **face->GetTessellatedTEdges().Find(a.t[0].get()))
            out.push_back(node.m_triangles);
        return out;
    }
};

TEST_F(FaceMeshTest, TessellatedEdgeListsTheVerticesOfTheFirstCoEdgeWithMoreThanOne)
{
    const auto rim = face->GetTessellatedEdge(a.e[0]);
    ASSERT_TRUE(rim);
    EXPECT_EQ(*rim, (std::vector<size_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(face->GetTessellatedEdge(a.e[1]), nullptr);   // one vertex only
    EXPECT_EQ(face->GetTessellatedEdge(a.e[2]), nullptr);   // no list here
    EXPECT_EQ(face->GetTessellatedEdge(nullptr), nullptr);
}

TEST_F(FaceMeshTest, DeletingTrianglesRenumbersTheCoEdgeTriangleLists)
{
    // Any order and repeats; 9 is beyond the mesh.
    EXPECT_EQ(face->DeleteFacetFaces({2, 0, 2, 9}), 2u);
    // With triangles 0 and 2 gone, 1 becomes 0 and 3 becomes 1. Vertex 3 had {1, 2} and is left
    // with {0}; vertex 1 had only triangle 0, so its list is empty, but the node itself stays.
    EXPECT_EQ(TrianglesOnRim(), (std::vector<std::vector<size_t>>{{}, {0}, {0}, {1}, {1}}));
    EXPECT_EQ(*face->GetVertexIndexArray(), (TriangleIndexArray{TriangleIndex(0, 2, 3), TriangleIndex(0, 4, 5)}));
}

TEST_F(FaceMeshTest, RemovingDegenerateTrianglesDropsTheirUVsAndRepeatedBoundaryVertices)
{
    // Short side 2-3 collapsed: triangle 1 (0, 2, 3) degenerates, and the rim
    // then names vertex 2 twice in a row.
    auto uvs = std::make_shared<VyaMeshPrimitive::UVArray>();
    // Four triangles with three corners each give 12 UVs. Each x is its own corner number, so a
    // moved UV shows where it came from.
    for (size_t corner = 0; corner < 12; ++corner)
        uvs->push_back(ON_2dPoint(double(corner), 0));
    face->SetUVArray(uvs);
    (*face->GetModifiableVertexIndexArray())[1] = TriangleIndex(0, 2, 2);
    (*face->GetModifiableVertexIndexArray())[2] = TriangleIndex(0, 2, 4);
    // A reference to the list the mesh holds, not a copy, so the checks after the cleaning see the
    // changed list.
    auto& rim = **face->GetModifiableTessellatedTEdges().Find(a.t[0].get());
    std::next(rim.begin(), 2)->m_nVertexIndex = 2;

    ASSERT_TRUE(face->RemoveDegenerateMesh());
    EXPECT_EQ(face->GetVertexIndexArray()->size(), 3u);
    ASSERT_EQ(face->GetUVArray()->size(), 9u);
    EXPECT_EQ((*face->GetUVArray())[3].x, 6.0);   // triangle 2's first corner moved up
    // The rim was 1, 2, 2, 4, 5 before the cleaning, and one of the two neighbouring 2s is
    // dropped. In the triangle lists the old triangles 2 and 3 are now called 1 and 2.
    EXPECT_EQ(VertexIndices(rim), (std::vector<size_t>{1, 2, 4, 5}));
    EXPECT_EQ(TrianglesOnRim(), (std::vector<std::vector<size_t>>{{0}, {0}, {1, 2}, {2}}));
}

TEST_F(FaceMeshTest, ShortSidesAreCollapsedWithTheirNormals)
{
    // Vertex 3 moved next to vertex 2: side 2-3 of triangle 1 is short.
    (*face->GetModifiableVertexArray())[3] = (*face->GetVertexArray())[2] + ON_3dVector(0.001, 0, 0);
    // The gap of 0.001 is below the limit of 0.01, so vertex 3 is replaced by vertex 2 in
    // triangles, normals and rim. This step only renames: triangle 1 stays as (0, 2, 2) and the
    // rim names 2 twice, which is the state RemoveDegenerateMesh cleans up.
    VyaMeshTessellationTestAccess::MergeShortSides(*face, 0.01);
    EXPECT_EQ((*face->GetVertexIndexArray())[1], TriangleIndex(0, 2, 2));
    EXPECT_EQ((*face->GetVertexIndexArray())[2], TriangleIndex(0, 2, 4));
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*face->GetNormalIndexArray())[1], TriangleIndex(0, 2, 2));
    EXPECT_EQ(*face->GetTessellatedEdge(a.e[0]), (std::vector<size_t>{1, 2, 2, 4, 5}));
    // Long sides stay apart.
    EXPECT_EQ((*face->GetVertexIndexArray())[0], TriangleIndex(0, 1, 2));
}

TEST_F(FaceMeshTest, AFaceAnswersTheBoxOfItsMeshInTheBodyTessellation)
{
    body->AddShape(a.face);
    auto proxy = model->Create<VymMesh>();
    proxy->SetPrimitive(mesh);
    // Filed under the distance and circle-division tolerances the mesh was made with.
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8.0), proxy);
    ON_BoundingBox box;
    ASSERT_TRUE(a.face->CalcBoundingBoxFromProxyMesh(box));   // no face mesh: the surface's box
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 0));
    // The proxy holds this same mesh object, so a face mesh added now is found by the next call
    // without registering the proxy again.
    VyaMeshTessellationTestAccess::AddFace(*mesh, a.face.get(), face);
    ASSERT_TRUE(a.face->CalcBoundingBoxFromProxyMesh(box));
    EXPECT_EQ(box.m_max, ON_3dPoint(5, 1, 0));   // the fan's rim ends at x = 1 + 4
    body->RemoveAllProxyMeshes();
}

} // namespace
} // namespace Vy

// Degenerate triangles, facet deletion and unused vertices.
#include <gtest/gtest.h>

#include "mesh/VyaMeshDegenJudge.h"
#include "tests/mesh/MeshFixtures.h"

namespace Vy::Test {
namespace {

using Table = std::vector<int32_t>;

// Exposes the protected hook, to drive it with a judge of the test's own.
struct JudgedMesh : VyaMesh
{
    using VyaMeshPrimitive::OnRemoveDegenerateMesh;
};

TEST(MeshDegenerate, RemovesTrianglesWithRepeatedIndicesOnly)
{
    boost::intrusive_ptr<JudgedMesh> mesh(new JudgedMesh);
    // Ten equal points give every triangle zero area, so a check by position would remove all
    // five.
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(10, ON_3dPoint(1, 1, 1)));
    mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        std::vector<TI>{{0, 1, 2}, {3, 3, 4}, {5, 6, 7}, {8, 9, 8}, {1, 2, 3}}));
    // The values differ from one another and from their positions, so the survivors show which
    // entries were taken out.
    mesh->SetNormalIndexArray(PerTriangle({5, 9, 2, 7, 1}));
    auto colours = PerCorner({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    mesh->SetColorIndexArray(colours);
    mesh->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        std::vector<TI>{{10, 0, 0}, {11, 0, 0}, {12, 0, 0}, {13, 0, 0}, {14, 0, 0}}));

    // The judge is sized to the five triangles before the call, and the mesh fills its table.
    VyaMeshDegenJudge judge(5);
    ASSERT_TRUE(mesh->OnRemoveDegenerateMesh(judge, true));
    // Three different indices at equal points stay: the test looks at indices.
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (std::vector<TI>{{0, 1, 2}, {5, 6, 7}, {1, 2, 3}}));
    // The table maps each old triangle to its new number, -1 meaning removed. Triangles 1 {3, 3,
    // 4} and 3 {8, 9, 8} go, so 2 becomes 1 and 4 becomes 2.
    EXPECT_EQ(judge.GetTable(), (Table{0, -1, 1, -1, 2}));
    EXPECT_EQ(PerTriangleList(*mesh->GetNormalIndexArray()), (std::vector<size_t>{5, 2, 1}));
    // Read through the test's own pointer: the colour array is shortened in place, so every holder
    // of it sees the change.
    EXPECT_EQ(PerCornerList(*colours), (std::vector<TI>{{0, 0, 0}, {2, 2, 2}, {4, 4, 4}}));
    EXPECT_EQ(mesh->GetTextureUVIndexArray()->size(), 3u);
    EXPECT_EQ((*mesh->GetTextureUVIndexArray())[1][0], 12u);
    // After the removal the judge still answers by old triangle number, true meaning degenerate.
    EXPECT_TRUE(judge(size_t(3)));
    EXPECT_FALSE(judge(size_t(4)));
}

TEST(MeshDegenerate, SharedIndexArrayLosesEachRemovedEntryOnce)
{
    auto mesh = MakeMesh(std::vector<ON_3dPoint>(5), {{0, 1, 2}, {1, 1, 2}, {2, 3, 4}});
    auto shared = PerTriangle({7, 8, 9});
    // Both slots hold one array. Handling it once per slot would erase position 1 twice, turning
    // {7, 8, 9} into {7, 9} and then {7}.
    mesh->SetNormalIndexArray(shared);
    mesh->SetColorIndexArray(shared);
    ASSERT_TRUE(mesh->RemoveDegenerateMesh());
    EXPECT_EQ(PerTriangleList(*shared), (std::vector<size_t>{7, 9}));
}

TEST(MeshDegenerate, CleanMeshOnlyPassesTheVertexIndices)
{
    auto mesh = MakeUnitCube();
    // A normal index array of the wrong length would be visible if it were touched.
    mesh->SetNormalIndexArray(PerTriangle({1, 2}));
    // True means the mesh could be examined, not that something was removed; without vertex
    // indices, below, the result is false.
    EXPECT_TRUE(mesh->RemoveDegenerateMesh());
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 12u);
    EXPECT_EQ(PerTriangleList(*mesh->GetNormalIndexArray()).size(), 2u);

    mesh->SetVertexIndexArray(nullptr);
    EXPECT_FALSE(mesh->RemoveDegenerateMesh());
}

TEST(MeshDegenJudge, TableFromAListAndPositionalAnswers)
{
    VyaMeshDegenJudge judge(5);
    // True before any triangle is listed, so this answer alone does not prove that one is marked.
    EXPECT_TRUE(judge.IsExistDegen());
    EXPECT_FALSE(VyaMeshDegenJudge(0).IsExistDegen());

    // The list may be unsorted, repeat itself and run past the table: the second 3 changes nothing
    // and 9 is ignored.
    judge.SetDegenTriangles({3, 1, 3, 9});
    EXPECT_EQ(judge.GetTable(), (Table{0, -1, 1, -1, 2}));

    judge.SetMode(VyaMeshDegenJudge::eUseTable);
    std::vector<bool> answers;
    // The judge counts its calls here, three corners to a triangle, and the equal points play no
    // part. Calls 3 to 5 belong to triangle 1, which is marked, so only they answer true.
    for (int i = 0; i < 9; ++i)
        answers.push_back(judge(ON_2dPoint(0, 0)));
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, true, true, true, false, false, false}));

    // The count of calls carries over between passes, so it is set back before the judge is used
    // again.
    judge.ResetIndex();
    VyaMeshPrimitive::MeshVertex record{7, 0.5, {4, 1, 3}};
    EXPECT_FALSE(judge(record));
    // The record's triangles are renumbered through the table: 4 becomes 2, while 1 and 3 are
    // removed and drop out. One triangle is left, and the record is kept.
    EXPECT_EQ(record.m_triangles, (std::vector<size_t>{2}));
    EXPECT_EQ(record.m_dParameter, 0.5);
    VyaMeshPrimitive::MeshVertex same{7, -1.0, {0}};
    // True although triangle 0 survives and stays in the list, so a true answer does not mean that
    // the record ran out of triangles.
    EXPECT_TRUE(judge(same));
    EXPECT_EQ(same.m_triangles, (std::vector<size_t>{0}));
}

TEST(MeshFacetDeletion, RemovesListedTrianglesFromEveryPerTriangleArray)
{
    struct Case
    {
        const char* name;
        std::vector<size_t> list;
        std::vector<size_t> kept;
    };
    // Each list names triangles by their numbers before the deletion. In {3, 1, 3}, erasing one by
    // one without allowing for the shift would hit the wrong triangles, and 17 lies past the five
    // and must be skipped.
    const Case cases[] = {
        {"empty list", {}, {0, 1, 2, 3, 4}},
        {"ascending", {1, 3}, {0, 2, 4}},
        {"any order and repeats", {3, 1, 3}, {0, 2, 4}},
        {"descending", {2, 0}, {1, 3, 4}},
        {"beyond the count", {4, 17}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        std::vector<TI> triangles;
        std::vector<ON_2dPoint> corners;
        for (size_t t = 0; t < 5; ++t)
        {
            // Every value encodes its triangle t, so a misplaced entry shows up. The largest index
            // is 24, within the 30 vertices.
            triangles.push_back({t, t + 10, t + 20});
            for (int k = 0; k < 3; ++k)
                corners.push_back(ON_2dPoint(double(t), double(k)));
        }
        auto mesh = MakeMesh(std::vector<ON_3dPoint>(30), triangles);
        mesh->SetNormalIndexArray(PerTriangle({0, 1, 2, 3, 4}));
        mesh->SetColorIndexArray(PerCorner(triangles));
        mesh->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(corners));

        // The result is the number of triangles left, not the number deleted: {4, 17} gives 4.
        EXPECT_EQ(mesh->DeleteFacetFaces(c.list), c.kept.size()) << c.name;
        std::vector<TI> expectedTriangles;
        std::vector<ON_2dPoint> expectedCorners;
        for (size_t t : c.kept)
        {
            expectedTriangles.push_back({t, t + 10, t + 20});
            for (int k = 0; k < 3; ++k)
                expectedCorners.push_back(ON_2dPoint(double(t), double(k)));
        }
        EXPECT_EQ(*mesh->GetVertexIndexArray(), expectedTriangles) << c.name;
        // Normal index t was set to t, so the kept triangle numbers are also the expected array.
        EXPECT_EQ(PerTriangleList(*mesh->GetNormalIndexArray()), c.kept) << c.name;
        EXPECT_EQ(PerCornerList(*mesh->GetColorIndexArray()), expectedTriangles) << c.name;
        EXPECT_EQ(*mesh->GetUVArray(), expectedCorners) << c.name;
        // Deleting facets leaves the vertices alone, even those no triangle uses any more;
        // DeleteUnusedVertices drops them.
        EXPECT_EQ(mesh->GetVertexArray()->size(), 30u) << c.name;
    }
}

TEST(MeshFacetDeletion, UVArrayNotPerCornerIsLeftAlone)
{
    auto mesh = MakeMesh(std::vector<ON_3dPoint>(3), {{0, 1, 2}, {0, 1, 2}});
    // Two triangles have six corners, so five entries cannot be one per corner and there is no
    // telling which belong to triangle 0.
    mesh->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(5));
    EXPECT_EQ(mesh->DeleteFacetFaces({0}), 1u);
    EXPECT_EQ(mesh->GetUVArray()->size(), 5u);
}

TEST(MeshFacetDeletion, TextureListSharedWithTheUVArrayStaysWhole)
{
    auto mesh = MakeMesh(std::vector<ON_3dPoint>(3), {{0, 1, 2}, {0, 1, 2}});
    // Six entries fit one per corner, so as the UV array this list must shrink. As the texture
    // list it is reached through indices, and shrinking it would break them. The mesh therefore
    // ends up with a separate UV array of three.
    auto texture = std::make_shared<VyaMeshPrimitive::UVArray>(6);
    mesh->SetUVArray(texture);
    mesh->SetTextureUVArray(texture);
    mesh->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        std::vector<TI>{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_EQ(mesh->DeleteFacetFaces({1}), 1u);
    EXPECT_EQ(texture->size(), 6u);
    EXPECT_EQ(mesh->GetUVArray()->size(), 3u);
    EXPECT_EQ(*mesh->GetTextureUVIndexArray(), (std::vector<TI>{{0, 1, 2}}));
}

TEST(MeshUnusedVertices, DropsUnusedVerticesAndRenumbers)
{
    const ON_3dPoint A(1, 0, 0), B(2, 0, 0), C(3, 0, 0), D(4, 0, 0);
    auto mesh = MakeMesh({A, B, C, D}, {{3, 1, 3}});
    mesh->DeleteUnusedVertices();
    // The used vertices keep their order: B moves from 1 to 0 and D from 3 to 1, so {3, 1, 3}
    // becomes {1, 0, 1}.
    EXPECT_EQ(*mesh->GetVertexArray(), (std::vector<ON_3dPoint>{B, D}));
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (std::vector<TI>{{1, 0, 1}}));
}

TEST(MeshUnusedVertices, ArraysParallelToTheVerticesShrinkWithThem)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 2, 3}});
    auto uv = std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    mesh->SetUVArray(uv);
    mesh->SetTextureUVArray(uv);
    // Texture indices that are the vertex index array itself make the texture list parallel to the
    // vertices, so both must be renumbered together.
    mesh->SetTextureUVIndexArray(mesh->GetModifiableVertexIndexArray());
    mesh->DeleteUnusedVertices();
    EXPECT_EQ(*mesh->GetUVArray(), (std::vector<ON_2dPoint>{{0, 0}, {2, 2}, {3, 3}}));
    // One array in two slots is compacted once and stays shared; a second pass would apply old
    // positions to a list already shortened to three.
    EXPECT_EQ(mesh->GetTextureUVArray(), mesh->GetUVArray());

    // Texture coordinates with indices of their own are not parallel: untouched.
    auto other = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 2, 3}});
    // Four entries match the four vertices, so length alone does not make the list parallel; the
    // separate index array decides.
    other->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(4));
    other->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        std::vector<TI>{{3, 2, 1}}));
    other->DeleteUnusedVertices();
    EXPECT_EQ(other->GetTextureUVArray()->size(), 4u);
    EXPECT_EQ((*other->GetTextureUVIndexArray())[0], TI(3, 2, 1));
}

TEST(MeshUnusedVertices, SharedVertexArrayIsCompactedOnceForAllItsMeshes)
{
    auto first = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1, 1}});
    auto second = MakeMesh({}, {{3, 3, 3}});
    second->SetVertexArray(first->GetModifiableVertexArray());
    // The uses of all the meshes count before anything is dropped. Looking at the first mesh alone
    // would drop vertex 3, which the second needs; together only vertex 2 goes, and 3 becomes 2.
    VyaMeshPrimitive::DeleteUnusedVertices({first, second});
    EXPECT_EQ(*first->GetVertexArray(), (std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}));
    EXPECT_EQ(first->GetVertexArray(), second->GetVertexArray());
    EXPECT_EQ((*first->GetVertexIndexArray())[0], TI(0, 1, 1));
    EXPECT_EQ((*second->GetVertexIndexArray())[0], TI(2, 2, 2));
}

TEST(MeshUnusedVertices, IndexBeyondTheVertexArrayIsRefusedUnchanged)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 5}});
    // The bad index must be found before anything is written, so that a caller who catches the
    // exception still has the mesh as it was.
    EXPECT_THROW(mesh->DeleteUnusedVertices(), std::out_of_range);
    EXPECT_EQ(mesh->GetVertexArray()->size(), 2u);
    EXPECT_EQ((*mesh->GetVertexIndexArray())[0], TI(0, 1, 5));
}

} // namespace
} // namespace Vy::Test

/*
 * Checks the portion classes for meshes, point sets and raster images, then the record functions
 * that use them. Two templates build a portion from a plain element list and read the list back
 * out of a result, and the fixture supplies triangle strips whose counts and edges can be worked
 * out by hand. The early tests call portions directly; the later ones combine selection records,
 * and the last derives an instance path from the shape's parents.
 */
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvRasterImage3DSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "mesh/VyaMesh.h"

#include <boost/multi_array.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Vy;

namespace {

using Edge = PairSorted<unsigned>;

template <class P>
std::shared_ptr<P> Portion(std::vector<typename P::Element> elements)
{
    auto p = std::make_shared<P>();
    p->m_elements = std::move(elements);
    return p;
}

// The reference leads into the portion, so a result passed as a temporary may be read just within
// the same full expression. A failed cast does not stop the test; the static empty vector keeps
// the reference valid in that case.
template <class P>
const std::vector<typename P::Element>& ElementsOf(const std::shared_ptr<VyvSelectionPortion>& portion)
{
    auto typed = std::dynamic_pointer_cast<P>(portion);
    EXPECT_TRUE(typed) << "the result has the class of the portion it was called on";
    static const std::vector<typename P::Element> none;
    return typed ? typed->m_elements : none;
}

// Returns the message, or an empty string when nothing was thrown, so that a missing throw fails
// the comparison with the expected text. Exceptions of other types pass through.
std::string RuntimeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

class PortionTest : public ::testing::Test {
protected:
    // A strip of triangles (0, 1, 2), (1, 3, 2), (2, 3, 4), ... over 2 + n vertices.
    boost::intrusive_ptr<VymMesh> Strip(size_t triangles)
    {
        auto vertices = std::make_shared<VyaMesh::VertexArray>();
        for (size_t i = 0; i < triangles + 2; ++i)
            vertices->emplace_back(double(i), double(i % 2), 0.0);
        auto indices = std::make_shared<VyaMesh::TriangleIndexArray>();
        // Odd triangles swap their last two indices so that neighbours wind the same way: i = 1
        // gives (1, 3, 2), not (1, 2, 3).
        for (size_t i = 0; i < triangles; ++i)
            indices->push_back(i % 2 == 0 ? VyaMesh::TriangleIndex(i, i + 1, i + 2)
                                           : VyaMesh::TriangleIndex(i, i + 2, i + 1));
        boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
        primitive->SetVertexArray(vertices);
        primitive->SetVertexIndexArray(indices);
        auto shape = model->Create<VymMesh>();
        shape->SetPrimitive(primitive);
        return shape;
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};

} // namespace

TEST_F(PortionTest, ReversesCountWithinTheShape)
{
    auto mesh4 = Strip(4);
    auto mesh3 = Strip(3);
    struct Case {
        std::vector<unsigned> elements;
        boost::intrusive_ptr<VymMesh> mesh;
        std::vector<unsigned> reverse;
    };
    const Case cases[] = {
        {{}, mesh4, {0, 1, 2, 3}},
        {{0, 1, 2, 3}, mesh4, {}},
        {{1, 5}, mesh3, {0, 2}}, // ids beyond the mesh are ignored
    };
    for (const Case& c : cases) {
        auto reverse = Portion<VyvMeshSelectionTrianglePortion>(c.elements)->SetReverse(c.mesh);
        EXPECT_EQ(ElementsOf<VyvMeshSelectionTrianglePortion>(reverse), c.reverse);
        EXPECT_EQ(reverse->IsEmpty(c.mesh), c.reverse.empty());
    }
    // Vertices of a strip of 3 triangles: 5.
    auto vertices = Portion<VyvMeshSelectionVertexPortion>({0, 4})->SetReverse(mesh3);
    EXPECT_EQ(ElementsOf<VyvMeshSelectionVertexPortion>(vertices), (std::vector<unsigned>{1, 2, 3}));
}

TEST_F(PortionTest, EdgeReverseIsTheRestOfTheMeshsOwnEdges)
{
    // Two triangles (0, 1, 2) and (1, 3, 2): five edges, vertices 0 and 3 never joined.
    auto mesh = Strip(2);
    // Edge (1, 2) belongs to both triangles but counts once: six triangle sides make five edges,
    // and taking two away leaves three.
    auto reverse = Portion<VyvMeshSelectionEdgePortion>({Edge(0, 1), Edge(1, 2)})->SetReverse(mesh);
    EXPECT_EQ(ElementsOf<VyvMeshSelectionEdgePortion>(reverse),
              (std::vector<Edge>{Edge(0, 2), Edge(1, 3), Edge(2, 3)}));
    auto all = Portion<VyvMeshSelectionEdgePortion>({})->SetReverse(mesh);
    EXPECT_EQ(ElementsOf<VyvMeshSelectionEdgePortion>(all).size(), 5u);
}

TEST_F(PortionTest, MergesKeepTheCallersClassAndRefuseOtherElementTypes)
{
    auto triangles = Portion<VyvMeshSelectionTrianglePortion>({1, 2});
    auto vertices = Portion<VyvMeshSelectionVertexPortion>({2, 3});
    auto edges = Portion<VyvMeshSelectionEdgePortion>({Edge(0, 1)});

    // Triangle and vertex portions both hold unsigned ids, so they merge, and the result takes the
    // class of the left operand.
    EXPECT_EQ(ElementsOf<VyvMeshSelectionTrianglePortion>(triangles->SetUnion(vertices)),
              (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(ElementsOf<VyvMeshSelectionTrianglePortion>(triangles->SetSymmetricDifference(vertices)),
              (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(RuntimeErrorOf([&] { triangles->SetUnion(edges); }), "invalid selection portion");
    EXPECT_EQ(RuntimeErrorOf([&] { edges->SetSymmetricDifference(triangles); }), "invalid selection portion");
    // Only the element type is compared.
    EXPECT_TRUE(triangles->IsSame(Portion<VyvMeshSelectionVertexPortion>({1, 2})));
    EXPECT_FALSE(triangles->IsSame(vertices));
    // Unlike the merges, the comparison answers false for another element type and does not throw.
    EXPECT_FALSE(triangles->IsSame(edges));
    EXPECT_EQ(triangles->GetMinimumCountToUseVbo(), 341u);
    EXPECT_EQ(edges->GetMinimumCountToUseVbo(), 512u);
    EXPECT_EQ(Portion<VyvPointSetSelectionPortion>({})->GetMinimumCountToUseVbo(), 1024u);
}

TEST_F(PortionTest, ReverseOnTheWrongKindOfShapeNamesThePortion)
{
    auto points = model->Create<VymPointSet>();
    auto mesh = Strip(1);
    EXPECT_EQ(RuntimeErrorOf([&] { Portion<VyvMeshSelectionTrianglePortion>({})->SetReverse(points); }),
              "invalid VyvMeshSelectionTrianglePortion");
    EXPECT_EQ(RuntimeErrorOf([&] { Portion<VyvMeshSelectionEdgePortion>({})->SetReverse(points); }),
              "invalid VyvMeshSelectionEdgePortion");
    EXPECT_EQ(RuntimeErrorOf([&] { Portion<VyvMeshSelectionVertexPortion>({})->SetReverse(points); }),
              "invalid VyvMeshSelectionVertexPortion");
    EXPECT_EQ(RuntimeErrorOf([&] { Portion<VyvPointSetSelectionPortion>({})->SetReverse(mesh); }),
              "invalid VyvPointSetSelectionPortion");
    // This raster portion has neither slice ids nor a segment table. The next test sets one of
    // them and passes a null shape without an error.
    EXPECT_EQ(RuntimeErrorOf([&] { Portion<VyvRasterImage3DSelectionPortion>({})->SetReverse(mesh); }),
              "invalid VyvRasterImage3DSelectionPortion");
}

TEST_F(PortionTest, RasterReverseCoversEveryCellOrEverySegment)
{
    auto cells = Portion<VyvRasterImage3DSelectionPortion>({0, 5});
    // A 2 by 3 array has six cells, numbered 0 to 5; without 0 and 5 the reverse is 1 to 4.
    cells->m_pSliceIds = std::make_shared<VyvRasterImage3DSelectionPortion::SliceIds>(boost::extents[2][3]);
    cells->m_plane.SetWidth(7.0);
    auto reverse = cells->SetReverse(nullptr);
    EXPECT_EQ(ElementsOf<VyvRasterImage3DSelectionPortion>(reverse), (std::vector<unsigned>{1, 2, 3, 4}));
    auto raster = std::dynamic_pointer_cast<VyvRasterImage3DSelectionPortion>(reverse);
    ASSERT_TRUE(raster);
    // Compares pointers: the reverse shares the slice id array with its source. The width of 7 set
    // above shows that the plane is carried over too.
    EXPECT_EQ(raster->m_pSliceIds, cells->m_pSliceIds);
    EXPECT_EQ(raster->m_plane.Width(), 7.0);

    auto segments = Portion<VyvRasterImage3DSelectionPortion>({5});
    segments->m_pSegmentTable = std::make_shared<VyvRasterImage3DSelectionPortion::SegmentTable>();
    segments->m_pSegmentTable->cells = {10, 11, 20, 30, 31, 32};
    // Each entry pairs a segment id with the position of its first cell, and the next entry's
    // position ends the range: segment 2 has positions 0 and 1, segment 5 position 2, segment 9
    // positions 3 to 5. The reverse runs over these ids, not over a count, so {5} gives {2, 9}.
    segments->m_pSegmentTable->index = {{2, 0}, {5, 2}, {9, 3}};
    EXPECT_EQ(ElementsOf<VyvRasterImage3DSelectionPortion>(segments->SetReverse(nullptr)),
              (std::vector<unsigned>{2, 9}));

    const auto& table = *segments->m_pSegmentTable;
    const auto cellsOf = [&](unsigned segment) {
        auto range = table.FindCellRange(segment);
        return std::vector<std::uint32_t>(range.first, range.second);
    };
    EXPECT_EQ(cellsOf(2), (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(cellsOf(9), (std::vector<std::uint32_t>{30, 31, 32})); // the last runs to the end
    EXPECT_TRUE(cellsOf(4).empty());
    // An absent segment yields two equal iterators at the end of the cells, so a loop over the
    // range does nothing.
    EXPECT_EQ(table.FindCellRange(4).first, table.cells.end());
}

TEST_F(PortionTest, SelectionsOfRealPortionsCombineAsTheTablesSay)
{
    auto mesh = Strip(4);
    const auto part = [&](std::vector<unsigned> ids) {
        return VyvSelectionInfo({}, mesh, Portion<VyvMeshSelectionTrianglePortion>(std::move(ids)));
    };
    // Copies the ids. An empty list or a whole record gives an empty vector, so a wrong result
    // fails the comparison instead of dereferencing a null portion.
    const auto idsOf = [](const std::vector<VyvSelectionInfo>& s) {
        EXPECT_EQ(s.size(), 1u);
        return s.empty() || !s[0].m_portion ? std::vector<unsigned>{}
                                            : ElementsOf<VyvMeshSelectionTrianglePortion>(s[0].m_portion);
    };

    std::vector<VyvSelectionInfo> selection{VyvSelectionInfo({}, mesh)};
    AddSymmetricDifference(part({0}), selection);
    EXPECT_EQ(idsOf(selection), (std::vector<unsigned>{1, 2, 3}));

    // Here the ids are listed in full and the whole record toggles them: their reverse is empty,
    // so the entry goes.
    std::vector<VyvSelectionInfo> full{part({0, 1, 2, 3})};
    AddSymmetricDifference(VyvSelectionInfo({}, mesh), full);
    EXPECT_TRUE(full.empty());

    std::vector<VyvSelectionInfo> out;
    SetSymmetricDifference({part({1, 2})}, {part({2, 3})}, out);
    EXPECT_EQ(idsOf(out), (std::vector<unsigned>{1, 3}));
}

TEST_F(PortionTest, SetOperationsMayWriteIntoOneOfTheirInputs)
{
    auto a = Strip(1);
    auto b = Strip(1);
    auto c = Strip(1);
    std::vector<VyvSelectionInfo> s{VyvSelectionInfo({}, a), VyvSelectionInfo({}, b)};
    // The addresses of the shapes are in no known order, and the set functions work on sorted
    // lists.
    std::sort(s.begin(), s.end());
    std::vector<VyvSelectionInfo> t{VyvSelectionInfo({}, b), VyvSelectionInfo({}, c)};
    std::sort(t.begin(), t.end());

    std::vector<VyvSelectionInfo> expected;
    SetUnion(s, t, expected);
    // The left input is also the output here, and the difference below does the same with the
    // right one. A copy is used because s is needed again.
    std::vector<VyvSelectionInfo> u = s;
    SetUnion(u, t, u);
    EXPECT_EQ(u, expected);

    std::vector<VyvSelectionInfo> expectedDifference;
    SetSymmetricDifference(s, t, expectedDifference);
    std::vector<VyvSelectionInfo> d = t;
    SetSymmetricDifference(s, d, d);
    EXPECT_EQ(d, expectedDifference);
    // Shape b is whole in both lists and cancels; a and c remain.
    EXPECT_EQ(d.size(), 2u);
}

TEST_F(PortionTest, InstancePathFollowsTheFirstParentsAndTellsWhenThereAreSeveral)
{
    // root -> assembly -> moved -> assembly2 -> plain -> body, and a second
    // parent instance of assembly2 elsewhere.
    auto shape = Strip(1);
    auto body = model->Create<VymBody>();
    body->AddShape(shape);
    auto plain = model->Create<VymInstance>();
    plain->SetChildBody(body);
    auto inner = model->Create<VymAssembly>();
    inner->AddChildInstance(plain, false);
    auto moved = model->Create<VymInstance>();
    ON_Xform shift = ON_Xform::IdentityTransformation;
    shift.Translation(1, 2, 3);
    moved->SetTransform(shift);
    moved->SetChildAssembly(inner);
    auto top = model->Create<VymAssembly>();
    top->AddChildInstance(moved, false);
    auto root = model->Create<VymInstance>();
    root->SetTransform(shift);
    root->SetChildAssembly(top);

    VyvSelectionInfo info({}, shape);
    EXPECT_TRUE(info.AutoSetInstancePath());
    // The chain has three instances, but plain, which has no transform set and holds the body
    // directly, is not in the path. The outermost instance comes first.
    ASSERT_EQ(info.m_instancePath.size(), 2u);
    EXPECT_EQ(info.m_instancePath[0], root);
    EXPECT_EQ(info.m_instancePath[1], moved);

    auto other = model->Create<VymInstance>();
    other->SetChildAssembly(inner);
    // The assembly inner now has two parent instances, so the call returns false, yet the path
    // still has two entries: false tells of the ambiguity, not of an empty result.
    EXPECT_FALSE(info.AutoSetInstancePath());
    EXPECT_EQ(info.m_instancePath.size(), 2u);

    VyvSelectionInfo loose({}, model->Create<VymMesh>());
    // The stale entry shows that the call replaces the path; a mesh in no body ends with an empty
    // path and true.
    loose.m_instancePath.push_back(root);
    EXPECT_TRUE(loose.AutoSetInstancePath());
    EXPECT_TRUE(loose.m_instancePath.empty());
}

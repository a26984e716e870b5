// Edges, vertices and carriers on their own: ends, boxes, transforms, names.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/StringUtil.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/BrepFixtures.h"

namespace Vy::Test {
namespace {

// Runs edges, vertices and the curve and surface carriers behind them without going through a
// face. The fixture is a unit square in which edge i runs from corner i to corner i + 1, the last
// one back to corner 0. Transform takes a set of parts already moved: one set passed through
// several calls makes up a single move, so a vertex or geometry reached by more than one path
// shifts once.
class EdgeTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
};

TEST_F(EdgeTest, OtherSideIsTheOppositeEndOrEndZero)
{
    auto stranger = model->Create<VymVertex>();
    EXPECT_EQ(s.e[0]->GetOtherSide(s.v[0]), s.v[1]);
    EXPECT_EQ(s.e[0]->GetOtherSide(s.v[1]), s.v[0]);
    // A vertex that is not an end gives end zero, not null, so the result alone does not tell a
    // stranger from v[1].
    EXPECT_EQ(s.e[0]->GetOtherSide(stranger), s.v[0]);
}

TEST_F(EdgeTest, BoxIsTheCurveGeometryOnly)
{
    ON_BoundingBox box;
    ASSERT_TRUE(s.e[1]->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 0));
    // First the carrier has no geometry, then the edge has no carrier. Neither case falls back to
    // the end vertices, which still have points.
    s.c[1]->SetPrimitive(nullptr);
    EXPECT_FALSE(s.e[1]->CalcBoundingBox(box));
    s.e[1]->EraseCurve();
    EXPECT_FALSE(s.e[1]->CalcBoundingBox(box));
}

TEST_F(EdgeTest, EdgeWithoutCurveMovesItsVertices)
{
    s.e[0]->EraseCurve();
    ON_Xform shift;
    shift.Translation(0, 0, 2);
    std::set<void*> done;
    EXPECT_TRUE(s.e[0]->Transform(shift, done));
    EXPECT_EQ(s.v[0]->GetPoint(), ON_3dPoint(0, 0, 2));
    EXPECT_EQ(s.v[1]->GetPoint(), ON_3dPoint(1, 0, 2));
}

TEST_F(EdgeTest, VertexSharedByThreeEdgesMovesOnce)
{
    auto third = MakeEdge(*model, s.v[0], s.v[2]);
    ON_Xform shift;
    shift.Translation(1, 0, 0);
    std::set<void*> done;
    // v[0] is an end of all three edges; without the shared set it would land at x = 3 instead of
    // 1. v[2] is reached through the third edge alone, from (1, 1, 0) to (2, 1, 0).
    for (const auto& edge : {s.e[0], s.e[3], third})
        EXPECT_TRUE(edge->Transform(shift, done));
    EXPECT_EQ(s.v[0]->GetPoint(), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(s.v[2]->GetPoint(), ON_3dPoint(2, 1, 0));
}

TEST_F(EdgeTest, EdgesSharingCurveGeometryMoveItOnce)
{
    s.c[2]->SetPrimitive(s.c[0]->GetModifiablePrimitive());
    // Read after SetPrimitive, so that a change counted there cannot satisfy the check at the end.
    const int64_t counted = s.c[2]->GetChangedCount();
    ON_Xform shift;
    shift.Translation(0, 5, 0);
    std::set<void*> done;
    EXPECT_TRUE(s.e[0]->Transform(shift, done));
    EXPECT_TRUE(s.e[2]->Transform(shift, done));
    EXPECT_EQ(s.c[0]->GetPrimitive()->PointAtStart(), ON_3dPoint(0, 5, 0));
    // The second carrier was still told that its geometry is being changed.
    EXPECT_GT(s.c[2]->GetChangedCount(), counted);
}

TEST_F(EdgeTest, SurfacesSharingGeometryMoveItOnce)
{
    auto other = model->Create<VymSurface>();
    other->SetPrimitive(s.surface->GetModifiablePrimitive());
    ON_Xform shift;
    shift.Translation(0, 0, 1);
    std::set<void*> done;
    EXPECT_TRUE(s.surface->Transform(shift, done));
    EXPECT_TRUE(other->Transform(shift, done));
    // Three calls with one set add up to one shift: z is 1, not 3.
    EXPECT_TRUE(s.surface->Transform(shift, done));
    ON_BoundingBox box;
    ASSERT_TRUE(other->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 1));
    auto bare = model->Create<VymSurface>();
    EXPECT_TRUE(bare->Transform(shift, done));
    EXPECT_FALSE(bare->CalcBoundingBox(box));
}

TEST_F(EdgeTest, UVCurveBoxLiesInTheParameterPlane)
{
    ON_BoundingBox box;
    // uv[2] runs backwards in u, from (1, 1) to (0, 1); the box still has the smaller values in
    // m_min.
    ASSERT_TRUE(s.uv[2]->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 1, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 0));
    auto bare = model->Create<VymUVCurve>();
    EXPECT_FALSE(bare->CalcBoundingBox(box));
}

TEST(VymVertexTest, NewVertexSitsAtTheOriginWithAPointBox)
{
    auto model = VymModel::CreateModel();
    auto vertex = model->Create<VymVertex>();
    EXPECT_EQ(vertex->GetPoint(), ON_3dPoint(0, 0, 0));
    vertex->SetPoint(ON_3dPoint(1, 2, 3));
    ON_BoundingBox box;
    ASSERT_TRUE(vertex->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 3));
}

class BrepNameTest : public ::testing::Test
{
protected:
    // The language outlives a test, so it is put back here, which also happens when an ASSERT ends
    // the test body early.
    void TearDown() override { SetResourceLanguage(saved); }
    ResourceLanguage saved = GetResourceLanguage();
};

TEST_F(BrepNameTest, NamesFollowTheLanguage)
{
    auto model = VymModel::CreateModel();
    auto face = model->Create<VymFace>();
    auto edge = model->Create<VymEdge>();
    auto vertex = MakeVertex(*model, ON_3dPoint(1, 2.5, -3));
    vertex->SetName(L"ignored");
    auto surface = model->Create<VymSurface>();
    struct Case
    {
        ResourceLanguage language;
        std::wstring face;
        std::wstring edge;
        std::wstring vertexLabel;
    };
    const std::vector<Case> cases = {
        {ResourceLanguage::English, L"Face", L"Edge", L"Vertex: (1, 2.5, -3)"},
        {ResourceLanguage::Japanese, L"\u30D5\u30A7\u30FC\u30B9", L"\u30A8\u30C3\u30B8", L"\u9802\u70B9: (1, 2.5, -3)"},
    };
    for (const Case& c : cases)
    {
        SetResourceLanguage(c.language);
        EXPECT_EQ(face->GetShapeName(), c.face);
        EXPECT_EQ(edge->GetShapeName(), c.edge);
        EXPECT_EQ(vertex->GetLabelName(), c.vertexLabel);
        // For the vertex, the label follows the language but the shape name does not.
        EXPECT_EQ(vertex->GetShapeName(), L"Vertex");
        EXPECT_EQ(surface->GetShapeName(), L"Surface");
    }
    SetResourceLanguage(ResourceLanguage::English);
    std::wstring guid;
    ASSERT_EQ(UuidToStringW(&face->GetUUID(), &guid), RPC_S_OK);
    EXPECT_EQ(face->GetLabelName(), L"Face: " + guid);
    // Coordinates print with six significant digits and switch to an exponent for very small or
    // large values: 1234567 becomes 1.23457e+06.
    vertex->SetPoint(ON_3dPoint(0.1234567, 1e-7, 1234567));
    EXPECT_EQ(vertex->GetLabelName(), L"Vertex: (0.123457, 1e-07, 1.23457e+06)");
}

} // namespace
} // namespace Vy::Test

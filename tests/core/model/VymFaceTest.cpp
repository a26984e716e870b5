// Faces and loops: reversal, boxes, the walk, transforms.
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tessellation/VyaMeshBody.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/BrepFixtures.h"

namespace Vy::Test {
namespace {

// What reversal may change: the co-edge order, the flags and the UV curves'
// ends.
struct LoopState
{
    std::vector<const VymTEdge*> order;
    std::vector<bool> reverse;
    std::vector<ON_3dPoint> uvStart;
    std::vector<ON_3dPoint> uvEnd;

    bool operator==(const LoopState&) const = default;
};

LoopState StateOf(const VymLoop& loop)
{
    LoopState state;
    for (const auto& tedge : loop.GetTEdges())
    {
        state.order.push_back(tedge.get());
        state.reverse.push_back(tedge->IsReverse3D());
        const auto primitive = tedge->GetUVCurve()->GetPrimitive();
        state.uvStart.push_back(primitive->PointAtStart());
        state.uvEnd.push_back(primitive->PointAtEnd());
    }
    return state;
}

class FaceReverseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.t[2]->SetDegenerate(true);
        s.t[3]->SetReverse3D(true);
    }

    // The point of the face's surface at a (u, v) point of a UV curve.
    ON_3dPoint OnSurface(const ON_3dPoint& uv) const { return s.surface->GetPrimitive()->PointAt(uv.x, uv.y); }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
};

TEST_F(FaceReverseTest, ReversedFaceRunsItsLoopsTheOtherWayOnMirroredUVCurves)
{
    ASSERT_TRUE(s.face->Reverse());
    const LoopState state = StateOf(*s.loop);
    EXPECT_EQ(state.order, (std::vector<const VymTEdge*>{s.t[3].get(), s.t[2].get(), s.t[1].get(), s.t[0].get()}));
    // t[3] was reversed, t[2] is degenerate and keeps its flag.
    EXPECT_EQ(state.reverse, (std::vector<bool>{false, false, true, true}));
    // t[i] ran from corner i to corner i+1 in (u, v); mirrored (u -> -u) and
    // reversed it runs from the mirror of corner i+1 to that of corner i.
    for (size_t k = 0; k < 4; ++k)
    {
        const size_t i = 3 - k;
        const ON_3dPoint& a = kSquareCorners[i];
        const ON_3dPoint& b = kSquareCorners[(i + 1) % 4];
        EXPECT_EQ(state.uvStart[k], ON_3dPoint(-b.x, b.y, 0)) << i;
        EXPECT_EQ(state.uvEnd[k], ON_3dPoint(-a.x, a.y, 0)) << i;
        // The reversed surface carries the mirrored UV curves onto the same
        // points in space.
        EXPECT_EQ(OnSurface(state.uvStart[k]), b) << i;
        EXPECT_EQ(OnSurface(state.uvEnd[k]), a) << i;
    }
    const auto surface = s.surface->GetPrimitive();
    EXPECT_EQ(surface->Domain(0), ON_Interval(-1, 0));
    EXPECT_EQ(surface->Domain(1), ON_Interval(0, 1));
    EXPECT_EQ(surface->NormalAt(-0.5, 0.5), ON_3dVector(0, 0, -1)) << "the face now faces the other way";
    EXPECT_EQ(BrepLinkProblems(AllOf(s)), "");
}

TEST_F(FaceReverseTest, ReversingTwiceRestoresEveryLoop)
{
    const LoopState before = StateOf(*s.loop);
    ASSERT_TRUE(s.face->Reverse());
    EXPECT_NE(StateOf(*s.loop), before);
    ASSERT_TRUE(s.face->Reverse());
    EXPECT_EQ(StateOf(*s.loop), before);
    const auto surface = s.surface->GetPrimitive();
    EXPECT_EQ(surface->Domain(0), ON_Interval(0, 1));
    EXPECT_EQ(surface->NormalAt(0.5, 0.5), ON_3dVector(0, 0, 1));
    EXPECT_EQ(surface->PointAt(0.25, 0.75), ON_3dPoint(0.25, 0.75, 0));
}

TEST_F(FaceReverseTest, FaceWithoutSurfaceRefusesAndChangesNothing)
{
    s.face->EraseSurface();
    const LoopState before = StateOf(*s.loop);
    const int64_t count = s.face->GetChangedCount();
    EXPECT_FALSE(s.face->Reverse());
    EXPECT_EQ(StateOf(*s.loop), before);
    EXPECT_EQ(s.face->GetChangedCount(), count);
}

TEST_F(FaceReverseTest, EveryReversedPartIsToldBeforeItChanges)
{
    auto body = WorkBody(*model);
    body->AddShape(s.face);
    ON_BoundingBox box;
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));
    const int64_t surfaceCount = s.surface->GetChangedCount();
    const int64_t uvCount = s.uv[0]->GetChangedCount();
    const int64_t bodyCount = body->GetChangedCount();
    const auto shared = s.surface->GetPrimitive();
    ASSERT_TRUE(s.face->Reverse());
    EXPECT_EQ(s.surface->GetPrimitive(), shared) << "the surface is reversed in place";
    EXPECT_GT(s.surface->GetChangedCount(), surfaceCount);
    EXPECT_GE(s.uv[0]->GetChangedCount(), uvCount + 2) << "mirrored, then reversed";
    EXPECT_GT(body->GetChangedCount(), bodyCount);
}

TEST_F(FaceReverseTest, SurfaceWithoutGeometryLeavesTheRestOfTheReversal)
{
    s.surface->SetPrimitive(nullptr);
    ASSERT_TRUE(s.face->Reverse());
    EXPECT_EQ(StateOf(*s.loop).order,
              (std::vector<const VymTEdge*>{s.t[3].get(), s.t[2].get(), s.t[1].get(), s.t[0].get()}));
}

TEST_F(FaceReverseTest, LoopReversalReversesUVCurvesWithoutMirroring)
{
    s.loop->Reverse();
    const LoopState state = StateOf(*s.loop);
    EXPECT_EQ(state.order, (std::vector<const VymTEdge*>{s.t[3].get(), s.t[2].get(), s.t[1].get(), s.t[0].get()}));
    EXPECT_EQ(state.reverse, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(state.uvStart[3], kSquareCorners[1]);
    EXPECT_EQ(state.uvEnd[3], kSquareCorners[0]);
    // Every co-edge went out and in again: erasing the middle one works.
    s.loop->EraseTEdge(s.t[1]);
    EXPECT_EQ(StateOf(*s.loop).order, (std::vector<const VymTEdge*>{s.t[3].get(), s.t[2].get(), s.t[0].get()}));
}

TEST(VymFaceTest, BoxesComeFromTheSurface)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    ON_BoundingBox box;
    ASSERT_TRUE(s.face->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 0));

    s.surface->SetPrimitive(nullptr);
    EXPECT_FALSE(s.face->CalcBoundingBox(box));
    s.face->EraseSurface();
    ON_BoundingBox untouched(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    EXPECT_FALSE(s.face->CalcBoundingBox(untouched));
    EXPECT_EQ(untouched.m_min, ON_3dPoint(7, 7, 7));
}

TEST(VymFaceTest, BoxFromProxyMeshFallsBackToTheSurfaceWithoutATessellation)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    Square s = MakeSquare(*model);
    ON_BoundingBox box;
    ASSERT_TRUE(s.face->CalcBoundingBoxFromProxyMesh(box));   // in no body
    body->AddShape(s.face);
    ASSERT_TRUE(s.face->CalcBoundingBoxFromProxyMesh(box));   // no proxy mesh
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8.0), MakeBoxMesh(*model, ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6)));
    ASSERT_TRUE(s.face->CalcBoundingBoxFromProxyMesh(box));   // not a body tessellation
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 0));
}

TEST(VymFaceTest, BoxFromABodyTessellationWithoutThisFaceIsTheSurfaceBox)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    Square s = MakeSquare(*model);
    body->AddShape(s.face);
    auto proxy = model->Create<VymMesh>();
    proxy->SetPrimitive(boost::intrusive_ptr<VyaMesh>(new VyaMeshBody(body, 0.1, 0.5, 8.0)));
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8.0), proxy);
    ON_BoundingBox box;
    ASSERT_TRUE(s.face->CalcBoundingBoxFromProxyMesh(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 0));
}

TEST(VymFaceTest, HasInnerLoopWhenItHasMoreThanTheOuterLoop)
{
    auto model = VymModel::CreateModel();
    auto face = model->Create<VymFace>();
    EXPECT_FALSE(face->HasInnerLoop());
    face->AddLoop(model->Create<VymLoop>());
    EXPECT_FALSE(face->HasInnerLoop());
    face->AddLoop(model->Create<VymLoop>());
    EXPECT_TRUE(face->HasInnerLoop());
}

class NameRecorder final : public VyaVisitor
{
public:
    bool Visit(boost::intrusive_ptr<VymObject> object) override
    {
        names.emplace_back(object->GetRuntimeClass()->m_lpszClassName);
        return true;
    }
    void PostVisit(boost::intrusive_ptr<VymObject>) override {}
    std::vector<std::string> names;
};

TEST(VymFaceTest, WalkGoesSurfaceFirstThenLoopsDownToVertices)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    NameRecorder recorder;
    s.face->Traverse(recorder);
    // Shared vertices are reached once through each edge.
    ASSERT_EQ(recorder.names.size(), 3u + 4u * 6u);
    const std::vector<std::string> start(recorder.names.begin(), recorder.names.begin() + 10);
    EXPECT_EQ(start, (std::vector<std::string>{"VymFace", "VymSurface", "VymLoop", "VymTEdge", "VymUVCurve", "VymEdge",
                                               "VymCurve", "VymVertex", "VymVertex", "VymTEdge"}));
}

ON_Xform Shift(double dx)
{
    ON_Xform xform;
    xform.Translation(dx, 0, 0);
    return xform;
}

// Two squares side by side sharing the edge x = 1: b's first co-edge uses
// a's second edge.
struct SharedEdge
{
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    Square a = MakeSquare(*model);
    Square b = MakeSquare(*model);

    SharedEdge() { b.t[0]->SetEdge(a.e[1]); }
};

TEST(VymFaceTest, SharedEdgeMovesOncePerDoneSet)
{
    for (const bool oneSet : {true, false})
    {
        SCOPED_TRACE(oneSet ? "one set" : "two sets");
        SharedEdge w;
        std::set<void*> first;
        std::set<void*> second;
        EXPECT_TRUE(w.a.face->Transform(Shift(1), first));
        EXPECT_TRUE(w.b.face->Transform(Shift(1), oneSet ? first : second));
        const double moves = oneSet ? 1.0 : 2.0;
        // v[1], v[2] of a belong to the shared edge.
        EXPECT_EQ(w.a.v[1]->GetPoint(), ON_3dPoint(1 + moves, 0, 0));
        EXPECT_EQ(w.a.c[1]->GetPrimitive()->PointAtEnd(), ON_3dPoint(1 + moves, 1, 0));
        // Unshared parts move once either way.
        EXPECT_EQ(w.a.v[0]->GetPoint(), ON_3dPoint(1, 0, 0));
        EXPECT_EQ(w.b.v[0]->GetPoint(), ON_3dPoint(1, 0, 0));
        // UV curves live in the parameter plane and stay.
        EXPECT_EQ(w.a.uv[1]->GetPrimitive()->PointAtStart(), kSquareCorners[1]);
        ON_BoundingBox box;
        ASSERT_TRUE(w.a.face->CalcBoundingBox(box));
        EXPECT_EQ(box.m_min, ON_3dPoint(1, 0, 0));
    }
}

// Points of a face's surface at the starts of its UV curves, one per co-edge.
std::vector<ON_3dPoint> SurfacePointsAtUVStarts(const Square& s)
{
    std::vector<ON_3dPoint> points;
    for (const auto& tedge : s.loop->GetTEdges())
    {
        const ON_3dPoint uv = tedge->GetUVCurve()->GetPrimitive()->PointAtStart();
        points.push_back(s.surface->GetPrimitive()->PointAt(uv.x, uv.y));
    }
    std::sort(points.begin(), points.end());
    return points;
}

// A mirror turns a surface's own normal (the cross product of its parameter
// directions) against the solid; the face must come out still facing the
// mirrored side, with its boundary where the mirrored edges are. Two faces
// whose surfaces share one geometry turn it once.
TEST(VymFaceTest, AMirrorKeepsEveryFaceFacingTheMirroredSide)
{
    ON_Xform mirror;
    mirror.Scale(-1.0, 1.0, 1.0);
    for (const bool sharedGeometry : {false, true})
    {
        SCOPED_TRACE(sharedGeometry ? "surfaces share one geometry" : "own geometry");
        SharedEdge w;
        if (sharedGeometry)
            w.b.surface->SetPrimitive(w.a.surface->GetModifiablePrimitive());
        auto body = WorkBody(*w.model);
        body->AddShape(w.a.face);
        body->AddShape(w.b.face);
        EXPECT_TRUE(body->Transform(mirror));
        for (const Square* s : {&w.a, &w.b})
        {
            const auto surface = s->surface->GetPrimitive();
            const ON_Interval u = surface->Domain(0);
            const ON_Interval v = surface->Domain(1);
            const ON_3dVector normal = surface->NormalAt(u.Mid(), v.Mid());
            EXPECT_NEAR(normal.z, 1.0, 1e-12) << "a +z face mirrored in x still faces +z";
            std::vector<ON_3dPoint> corners;
            for (const auto& vertex : s->v)
                corners.push_back(vertex->GetPoint());
            std::sort(corners.begin(), corners.end());
            EXPECT_EQ(SurfacePointsAtUVStarts(*s), corners) << "the UV curves trace the mirrored boundary";
        }
    }
}

TEST(VymFaceTest, FaceWithoutSurfaceMovesItsEdges)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    s.face->EraseSurface();
    std::set<void*> done;
    EXPECT_TRUE(s.face->Transform(Shift(2), done));
    EXPECT_EQ(s.v[2]->GetPoint(), ON_3dPoint(3, 1, 0));
    // A second call with the same set does nothing.
    EXPECT_TRUE(s.face->Transform(Shift(2), done));
    EXPECT_EQ(s.v[2]->GetPoint(), ON_3dPoint(3, 1, 0));
}

TEST(VymFaceTest, BodyTransformMovesEachSharedPartOnce)
{
    SharedEdge w;
    auto body = WorkBody(*w.model);
    body->AddShape(w.a.face);
    body->AddShape(w.b.face);
    // b's surface shares a's geometry.
    w.b.surface->SetPrimitive(w.a.surface->GetModifiablePrimitive());
    EXPECT_TRUE(body->Transform(Shift(3)));
    EXPECT_EQ(w.a.v[1]->GetPoint(), ON_3dPoint(4, 0, 0));
    ON_BoundingBox box;
    ASSERT_TRUE(w.b.face->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(3, 0, 0));
}

} // namespace
} // namespace Vy::Test

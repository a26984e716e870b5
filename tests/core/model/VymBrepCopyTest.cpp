// Deep copies of B-rep objects: one map keeps every shared part shared, and
// a part that cannot be copied fails the copy of its owner.
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/VyuDuplicateMap.h"
#include "tests/core/model/BrepFixtures.h"

namespace Vy::Test {
namespace {

// Copies faces, edges, surfaces and bodies from one model into another and checks that the copies
// are linked like the originals but contain none of their objects. Duplicate(target) makes a copy
// on its own, while Duplicate(map, target) notes its copies in the map, so that a later call with
// the same map uses them again. As turns the general object that Duplicate returns into the class
// the test needs. The fixture supplies a source model with one square face and an empty target
// model.
template <class T>
boost::intrusive_ptr<T> As(const boost::intrusive_ptr<VymModelObject>& object)
{
    return RuntimeClassDownCast<T>(object);
}

class BrepCopyTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> source = VymModel::CreateModel();
    boost::intrusive_ptr<VymModel> target = VymModel::CreateModel();
    Square s = MakeSquare(*source);
};

TEST_F(BrepCopyTest, CopiedSquareHasItsOwnPartsLinkedLikeTheSource)
{
    s.face->SetName(L"copy me");
    // The two flags sit on different co-edges, so a copy that changed the order or set a flag on
    // all four would fail in the loop below.
    s.t[1]->SetReverse3D(true);
    s.t[3]->SetDegenerate(true);
    WorkBody(*source)->AddShape(s.face);
    auto copy = As<VymFace>(s.face->Duplicate(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), L"copy me");
    EXPECT_EQ(copy->GetParentBody(), nullptr);

    // Face, surface and loop make 3, and each of the four sides adds a co-edge, an edge, a vertex,
    // a curve and a UV curve: 3 + 4 * 5 = 23. One vertex copy per edge end would give 27.
    const auto reached = Reachable(*copy);
    EXPECT_EQ(reached.size(), 23u);   // four shared vertices copied once each
    EXPECT_EQ(BrepLinkProblems(reached), "");
    const auto sourceParts = Reachable(*s.face);
    const std::set<boost::intrusive_ptr<VymObject>> sourceSet(sourceParts.begin(), sourceParts.end());
    for (const auto& part : reached)
    {
        EXPECT_EQ(sourceSet.count(part), 0u);
        EXPECT_EQ(static_cast<VymModelObject*>(part.get())->GetModel(), target.get());
    }

    ASSERT_EQ(copy->GetLoops().size(), 1u);
    const auto& tedges = copy->GetLoops().front()->GetTEdges();
    ASSERT_EQ(tedges.size(), 4u);
    size_t i = 0;
    for (const auto& tedge : tedges)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(tedge->IsReverse3D(), i == 1);
        EXPECT_EQ(tedge->IsDegenerate(), i == 3);
        const auto edge = tedge->GetEdge();
        EXPECT_EQ(edge->GetVertex(0)->GetPoint(), kSquareCorners[i]);
        EXPECT_NE(edge->GetCurve()->GetPrimitive(), s.c[i]->GetPrimitive());
        // Side i runs from corner i to corner i + 1, and the modulo closes the ring: side 3 ends
        // at corner 0.
        EXPECT_EQ(edge->GetCurve()->GetPrimitive()->PointAtEnd(), kSquareCorners[(i + 1) % 4]);
        EXPECT_NE(tedge->GetUVCurve()->GetPrimitive(), s.uv[i]->GetPrimitive());
        ++i;
    }
    EXPECT_NE(copy->GetSurface()->GetPrimitive(), s.surface->GetPrimitive());

    // Put into a body, the copy and every part below it belong to that body.
    auto body = WorkBody(*target);
    body->AddShape(copy);
    for (const auto& part : Reachable(*copy))
        EXPECT_EQ(static_cast<VymBodyObject*>(part.get())->GetBodyBelongTo(), body.get());
}

TEST_F(BrepCopyTest, EdgeSharedByTwoFacesIsCopiedOnceWithBothCoEdges)
{
    Square b = MakeSquare(*source);
    // The first co-edge of b now uses the edge of the second co-edge of s. Both faces must be
    // copied with one map to meet again in one copied edge, which lists the co-edge of the face
    // copied first, then the other.
    b.t[0]->SetEdge(s.e[1]);
    VyuDuplicateMap map;
    auto copyA = As<VymFace>(s.face->Duplicate(map, target));
    auto copyB = As<VymFace>(b.face->Duplicate(map, target));
    ASSERT_TRUE(copyA && copyB);
    const auto tedgeA = *std::next(copyA->GetLoops().front()->GetTEdges().begin());
    const auto tedgeB = copyB->GetLoops().front()->GetTEdges().front();
    ASSERT_EQ(tedgeA->GetEdge(), tedgeB->GetEdge());
    const auto& users = tedgeA->GetEdge()->GetTEdges();
    EXPECT_EQ(std::vector<const VymTEdge*>(users.begin(), users.end()),
              (std::vector<const VymTEdge*>{tedgeA.get(), tedgeB.get()}));
}

TEST_F(BrepCopyTest, ClosedEdgeCopyHasOneVertexAtBothEnds)
{
    auto edge = source->Create<VymEdge>();
    edge->SetVertex(0, s.v[0]);
    edge->SetVertex(1, s.v[0]);
    auto copy = As<VymEdge>(edge->Duplicate(target));
    ASSERT_TRUE(copy && copy->GetVertex(0));
    EXPECT_EQ(copy->GetVertex(0), copy->GetVertex(1));
    EXPECT_NE(copy->GetVertex(0), s.v[0]);
    // One vertex has two entries here, since it lists the edge once for each end.
    EXPECT_EQ(copy->GetVertex(0)->GetEdges().size(), 2u);
}

TEST_F(BrepCopyTest, SharedPrimitiveIsCopiedOncePerMap)
{
    // e[0] and e[2] run along lines of one shared geometry.
    s.c[2]->SetPrimitive(s.c[0]->GetModifiablePrimitive());
    s.surface->SetPrimitive(s.surface->GetModifiablePrimitive());
    VyuDuplicateMap map;
    auto first = As<VymEdge>(s.e[0]->Duplicate(map, target));
    auto second = As<VymEdge>(s.e[2]->Duplicate(map, target));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetCurve()->GetPrimitive(), second->GetCurve()->GetPrimitive());
    EXPECT_NE(first->GetCurve()->GetPrimitive(), s.c[0]->GetPrimitive());

    // No map is passed, so nothing is known of the copies above and the geometry is copied afresh.
    auto again = As<VymEdge>(s.e[2]->Duplicate(target));
    ASSERT_TRUE(again);
    EXPECT_NE(again->GetCurve()->GetPrimitive(), first->GetCurve()->GetPrimitive());
}

TEST_F(BrepCopyTest, SurfacesSharingGeometryShareItsCopy)
{
    auto other = source->Create<VymSurface>();
    other->SetPrimitive(s.surface->GetModifiablePrimitive());
    VyuDuplicateMap map;
    auto first = As<VymSurface>(s.surface->Duplicate(map, target));
    auto second = As<VymSurface>(other->Duplicate(map, target));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetPrimitive(), second->GetPrimitive());
    // Copying a surface goes down to its geometry, not up to the face that uses it.
    EXPECT_EQ(first->GetFace(), nullptr);
}

// A plane surface whose duplication fails.
class UncopyablePlane final : public ON_PlaneSurface
{
public:
    using ON_PlaneSurface::ON_PlaneSurface;
    ON_Surface* DuplicateSurface() const override { return nullptr; }
};

// Returning null from DuplicateCurve is the failure. The inherited constructors take 3D or 2D
// points, so this class can spoil an edge curve as well as a UV curve.
class UncopyableLine final : public ON_LineCurve
{
public:
    using ON_LineCurve::ON_LineCurve;
    ON_Curve* DuplicateCurve() const override { return nullptr; }
};

TEST_F(BrepCopyTest, PartThatCannotBeCopiedFailsTheFace)
{
    struct Case
    {
        const char* name;
        std::function<void(Square&)> spoil;
    };
    const std::vector<Case> cases = {
        {"surface", [](Square& q) { q.surface->SetPrimitive(std::make_shared<UncopyablePlane>(ON_Plane::World_xy)); }},
        {"edge curve", [](Square& q) { q.c[2]->SetPrimitive(std::make_shared<UncopyableLine>(ON_3dPoint(0, 0, 0),
                                                                                               ON_3dPoint(1, 0, 0))); }},
        {"UV curve", [](Square& q) { q.uv[3]->SetPrimitive(std::make_shared<UncopyableLine>(ON_2dPoint(0, 0),
                                                                                              ON_2dPoint(1, 0))); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case spoils one part of a fresh square. A failure at any depth must come up as a
        // null face, not as a face with that part left out.
        Square q = MakeSquare(*source);
        c.spoil(q);
        EXPECT_EQ(q.face->Duplicate(target), nullptr);
    }
}

TEST_F(BrepCopyTest, BodyCopyTakesTheFaceAndSetsEveryBodyLink)
{
    auto body = WorkBody(*source);
    body->AddShape(s.face);
    // Here the links to the body must come with the copy itself, without a separate AddShape.
    auto copy = As<VymBody>(body->Duplicate(target));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->GetShapes().size(), 1u);
    auto face = As<VymFace>(boost::intrusive_ptr<VymModelObject>(copy->GetShapes().front()));
    ASSERT_TRUE(face);
    const auto reached = Reachable(*face);
    EXPECT_EQ(BrepLinkProblems(reached), "");
    for (const auto& part : reached)
        EXPECT_EQ(static_cast<VymBodyObject*>(part.get())->GetBodyBelongTo(), copy.get());
}

} // namespace
} // namespace Vy::Test

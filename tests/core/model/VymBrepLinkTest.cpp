// The B-rep link protocol: every attach, detach and move keeps both sides of
// each link consistent and the body links right; destruction in any order
// leaves no link to a dead object.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/model/BrepFixtures.h"

namespace Vy::Test {
namespace {

// Two squares: `a` in the work body, `b` in a second body.
struct World
{
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = WorkBody(*model);
    boost::intrusive_ptr<VymBody> other = model->Create<VymBody>();
    Square a = MakeSquare(*model);
    Square b = MakeSquare(*model);
    // Objects made by an edit stay alive here until the case ends. The expect step finds them by
    // index: extra[0] is the first one made.
    std::vector<boost::intrusive_ptr<VymObject>> extra;

    World()
    {
        body->AddShape(a.face);
        other->AddShape(b.face);
    }

    template <class T>
    boost::intrusive_ptr<T> Make()
    {
        auto object = model->Create<T>();
        extra.push_back(object);
        return object;
    }

    std::vector<boost::intrusive_ptr<VymObject>> All() const
    {
        auto all = AllOf(a);
        const auto more = AllOf(b);
        all.insert(all.end(), more.begin(), more.end());
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    bool InShapes(const VymBody& owner, const VymShape* shape) const { return CountOf(owner.GetShapes(), shape) == 1; }
};

// Works for lists of raw pointers and of smart pointers alike, as &*entry is the object's address
// in both. The order is kept, so one comparison checks members and order. Entries must not be
// null, since each is dereferenced.
template <class T>
std::vector<const void*> Addresses(const std::list<T>& list)
{
    std::vector<const void*> out;
    for (const auto& entry : list)
        out.push_back(&*entry);
    return out;
}

// One row of the table: edit changes a fresh World and expect looks at the result. The runner
// checks the general link rules between the two, so expect covers only what is special to the
// case.
struct LinkCase
{
    const char* name;
    std::function<void(World&)> edit;
    std::function<void(World&)> expect;
};

// Covers the loop and what hangs below it. Face and surface are left out because a loop can move
// or be erased without them. A null body means that the parts must belong to none.
void ExpectSquareIn(const Square& s, VymBody* body)
{
    EXPECT_EQ(s.loop->GetBodyBelongTo(), body);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.t[i]->GetBodyBelongTo(), body);
        EXPECT_EQ(s.uv[i]->GetBodyBelongTo(), body);
        EXPECT_EQ(s.e[i]->GetBodyBelongTo(), body);
        EXPECT_EQ(s.c[i]->GetBodyBelongTo(), body);
        EXPECT_EQ(s.v[i]->GetBodyBelongTo(), body);
    }
}

const std::vector<LinkCase> kLinkCases = {
    {"a loop given to another face moves there with everything below it",
     [](World& w) { w.b.face->AddLoop(w.a.loop); },
     [](World& w) {
         EXPECT_TRUE(w.a.face->GetLoops().empty());
         EXPECT_EQ(Addresses(w.b.face->GetLoops()), (std::vector<const void*>{w.b.loop.get(), w.a.loop.get()}));
         EXPECT_EQ(w.a.loop->GetFace(), w.b.face.get());
         ExpectSquareIn(w.a, w.other.get());
     }},
    {"a loop added twice to its face stays once, at the end",
     [](World& w) {
         // A second loop is needed to see the move: the order goes from a.loop, new loop to new
         // loop, a.loop. With a single loop, first and last would be the same.
         w.a.face->AddLoop(w.Make<VymLoop>());
         w.a.face->AddLoop(w.a.loop);
     },
     [](World& w) {
         ASSERT_EQ(w.a.face->GetLoops().size(), 2u);
         EXPECT_EQ(w.a.face->GetLoops().back(), w.a.loop);
     }},
    {"an erased loop and everything below it belong to no body",
     [](World& w) { w.a.face->EraseLoop(w.a.loop); },
     [](World& w) {
         EXPECT_TRUE(w.a.face->GetLoops().empty());
         EXPECT_EQ(w.a.loop->GetFace(), nullptr);
         ExpectSquareIn(w.a, nullptr);
     }},
    {"erasing another face's loop changes nothing",
     [](World& w) { w.a.face->EraseLoop(w.b.loop); },
     [](World& w) {
         EXPECT_EQ(w.b.loop->GetFace(), w.b.face.get());
         EXPECT_EQ(w.b.face->GetLoops().size(), 1u);
     }},
    {"clearing the loops unlinks them all",
     [](World& w) {
         w.a.face->AddLoop(w.Make<VymLoop>());
         w.a.face->ClearLoops();
     },
     [](World& w) {
         EXPECT_TRUE(w.a.face->GetLoops().empty());
         EXPECT_EQ(w.a.loop->GetFace(), nullptr);
     }},
    {"a co-edge given to another loop moves there with its edge",
     [](World& w) { w.b.loop->AddTEdge(w.a.t[0]); },
     [](World& w) {
         EXPECT_EQ(Addresses(w.a.loop->GetTEdges()),
                   (std::vector<const void*>{w.a.t[1].get(), w.a.t[2].get(), w.a.t[3].get()}));
         EXPECT_EQ(w.b.loop->GetTEdges().back(), w.a.t[0]);
         EXPECT_EQ(w.a.t[0]->GetLoop(), w.b.loop.get());
         EXPECT_EQ(w.a.t[0]->GetBodyBelongTo(), w.other.get());
         // Edge and UV curve hang below the co-edge and follow it to the other body; e[0] has no
         // second co-edge that could keep it in the first.
         EXPECT_EQ(w.a.e[0]->GetBodyBelongTo(), w.other.get());
         EXPECT_EQ(w.a.uv[0]->GetBodyBelongTo(), w.other.get());
     }},
    {"a co-edge added again to its loop moves to the end",
     [](World& w) { w.a.loop->AddTEdge(w.a.t[0]); },
     [](World& w) {
         EXPECT_EQ(Addresses(w.a.loop->GetTEdges()),
                   (std::vector<const void*>{w.a.t[1].get(), w.a.t[2].get(), w.a.t[3].get(), w.a.t[0].get()}));
     }},
    {"erasing a middle co-edge keeps the others in order",
     [](World& w) { w.a.loop->EraseTEdge(w.a.t[2]); },
     [](World& w) {
         EXPECT_EQ(Addresses(w.a.loop->GetTEdges()),
                   (std::vector<const void*>{w.a.t[0].get(), w.a.t[1].get(), w.a.t[3].get()}));
         EXPECT_EQ(w.a.t[2]->GetLoop(), nullptr);
         EXPECT_EQ(w.a.t[2]->GetBodyBelongTo(), nullptr);
         EXPECT_EQ(w.a.e[2]->GetBodyBelongTo(), nullptr);
     }},
    {"clearing the co-edges unlinks them all",
     [](World& w) { w.a.loop->ClearTEdges(); },
     [](World& w) {
         EXPECT_TRUE(w.a.loop->GetTEdges().empty());
         for (const auto& tedge : w.a.t)
             EXPECT_EQ(tedge->GetLoop(), nullptr);
     }},
    {"a surface given to another face leaves the first face",
     [](World& w) { w.b.face->SetSurface(w.a.surface); },
     [](World& w) {
         EXPECT_EQ(w.a.face->GetSurface(), nullptr);
         EXPECT_EQ(w.b.face->GetSurface(), w.a.surface);
         EXPECT_EQ(w.a.surface->GetFace(), w.b.face.get());
         EXPECT_EQ(w.a.surface->GetBodyBelongTo(), w.other.get());
         // A face has room for one surface, so the earlier surface of b is pushed out and belongs
         // to nothing.
         EXPECT_EQ(w.b.surface->GetFace(), nullptr);
         EXPECT_EQ(w.b.surface->GetBodyBelongTo(), nullptr);
     }},
    {"setting a face's own surface again keeps it",
     [](World& w) { w.a.face->SetSurface(w.a.surface); },
     [](World& w) {
         // Old and new surface are the same object here. Unlinking the old one after linking the
         // new one would cut the very surface that was passed.
         EXPECT_EQ(w.a.face->GetSurface(), w.a.surface);
         EXPECT_EQ(w.a.surface->GetFace(), w.a.face.get());
     }},
    {"a face's surface added to a body leaves the face",
     [](World& w) { w.body->AddShape(w.a.surface); },
     [](World& w) {
         // A surface is held either by a face or by a body's shape list. Joining the list cuts the
         // link to the face, even though that face is in the same body.
         EXPECT_EQ(w.a.face->GetSurface(), nullptr);
         EXPECT_EQ(w.a.surface->GetFace(), nullptr);
         EXPECT_EQ(w.a.surface->GetParentBody(), w.body.get());
         EXPECT_EQ(w.a.surface->GetBodyBelongTo(), w.body.get());
         EXPECT_TRUE(w.InShapes(*w.body, w.a.surface.get()));
     }},
    {"a body's surface given to a face leaves the body",
     [](World& w) {
         auto loose = w.Make<VymSurface>();
         w.other->AddShape(loose);
         w.a.face->SetSurface(loose);
     },
     [](World& w) {
         auto loose = boost::intrusive_ptr<VymSurface>(static_cast<VymSurface*>(w.extra[0].get()));
         EXPECT_FALSE(w.InShapes(*w.other, loose.get()));
         EXPECT_EQ(loose->GetParentBody(), nullptr);
         EXPECT_EQ(loose->GetFace(), w.a.face.get());
         EXPECT_EQ(loose->GetBodyBelongTo(), w.body.get());
         EXPECT_EQ(w.a.surface->GetFace(), nullptr);
     }},
    {"an erased surface belongs to nothing",
     [](World& w) { w.a.face->EraseSurface(); },
     [](World& w) {
         EXPECT_EQ(w.a.face->GetSurface(), nullptr);
         EXPECT_EQ(w.a.surface->GetFace(), nullptr);
         EXPECT_EQ(w.a.surface->GetBodyBelongTo(), nullptr);
     }},
    {"an edge added to a body drops its co-edges",
     [](World& w) { w.other->AddShape(w.a.e[0]); },
     [](World& w) {
         // Adding an edge to a body cuts it off from its co-edges, so t[0] is left without an
         // edge. The curve stays with the edge and goes along to the new body.
         EXPECT_EQ(w.a.t[0]->GetEdge(), nullptr);
         EXPECT_TRUE(w.a.e[0]->GetTEdges().empty());
         EXPECT_EQ(w.a.e[0]->GetParentBody(), w.other.get());
         EXPECT_EQ(w.a.e[0]->GetBodyBelongTo(), w.other.get());
         EXPECT_EQ(w.a.c[0]->GetBodyBelongTo(), w.other.get());
     }},
    {"a co-edge may use an edge of a body, which stays in the body",
     [](World& w) {
         auto loose = w.Make<VymEdge>();
         w.other->AddShape(loose);
         w.a.t[0]->SetEdge(loose);
     },
     [](World& w) {
         const auto* loose = static_cast<VymEdge*>(w.extra[0].get());
         EXPECT_TRUE(w.InShapes(*w.other, loose));
         // Unlike AddShape, SetEdge does not cut the other side, and the edge remains in the list
         // of other. Its two links then differ, because the body of a co-edge goes before the
         // parent body.
         EXPECT_EQ(loose->GetParentBody(), w.other.get());
         EXPECT_EQ(loose->GetBodyBelongTo(), w.body.get());
         EXPECT_TRUE(w.a.e[0]->GetTEdges().empty());
         EXPECT_EQ(w.a.e[0]->GetBodyBelongTo(), nullptr);
     }},
    {"an edge shared by two faces follows its first co-edge that has a body",
     [](World& w) {
         w.b.t[0]->SetEdge(w.a.e[0]);
         w.body->EraseShape(w.a.face);
     },
     [](World& w) {
         // The co-edges are listed as a.t[0], b.t[0]. Erasing face a leaves the first without a
         // body, so the edge takes the body of the second, which is other. b.e[0] lost its only
         // co-edge to the SetEdge call and belongs to none.
         EXPECT_EQ(Addresses(w.a.e[0]->GetTEdges()), (std::vector<const void*>{w.a.t[0].get(), w.b.t[0].get()}));
         EXPECT_EQ(w.a.e[0]->GetBodyBelongTo(), w.other.get());
         EXPECT_EQ(w.a.c[0]->GetBodyBelongTo(), w.other.get());
         EXPECT_EQ(w.b.e[0]->GetBodyBelongTo(), nullptr);
     }},
    {"setting a co-edge's own edge again lists it once",
     [](World& w) { w.a.t[0]->SetEdge(w.a.e[0]); },
     [](World& w) { EXPECT_EQ(Addresses(w.a.e[0]->GetTEdges()), (std::vector<const void*>{w.a.t[0].get()})); }},
    {"removing an edge's last co-edge leaves the edge, its curve and vertices without body",
     [](World& w) { w.a.t[0]->EraseEdge(); },
     [](World& w) {
         EXPECT_EQ(w.a.t[0]->GetEdge(), nullptr);
         EXPECT_TRUE(w.a.e[0]->GetTEdges().empty());
         EXPECT_EQ(w.a.e[0]->GetBodyBelongTo(), nullptr);
         EXPECT_EQ(w.a.c[0]->GetBodyBelongTo(), nullptr);
         // Both vertices list e[0] first.
         EXPECT_EQ(w.a.v[0]->GetBodyBelongTo(), nullptr);
         EXPECT_EQ(w.a.v[1]->GetBodyBelongTo(), nullptr);
         // v[0] is also used by e[3], which still has a body, yet it got none above: a vertex
         // follows the first edge in its list and does not search on, as an edge does among its
         // co-edges. v[2] lies between e[1] and e[2], so it is not affected.
         EXPECT_EQ(w.a.v[2]->GetBodyBelongTo(), w.body.get());
     }},
    {"a vertex added to a body leaves every edge end",
     [](World& w) { w.other->AddShape(w.a.v[0]); },
     [](World& w) {
         // Corner 0 is the start of e[0] and the end of e[3], so both of these ends must be
         // cleared, while e[0] keeps its far end.
         EXPECT_EQ(w.a.e[0]->GetVertex(0), nullptr);
         EXPECT_EQ(w.a.e[3]->GetVertex(1), nullptr);
         EXPECT_EQ(w.a.e[0]->GetVertex(1), w.a.v[1]);
         EXPECT_TRUE(w.a.v[0]->GetEdges().empty());
         EXPECT_EQ(w.a.v[0]->GetBodyBelongTo(), w.other.get());
     }},
    {"an edge that takes a body's vertex takes it out of the body",
     [](World& w) {
         auto loose = w.Make<VymVertex>();
         w.other->AddShape(loose);
         w.a.e[0]->SetVertex(0, loose);
     },
     [](World& w) {
         const auto* loose = static_cast<VymVertex*>(w.extra[0].get());
         // A vertex is taken out of the body's list, whereas an edge given to a co-edge stays in
         // it.
         EXPECT_FALSE(w.InShapes(*w.other, loose));
         EXPECT_EQ(loose->GetParentBody(), nullptr);
         EXPECT_EQ(loose->GetBodyBelongTo(), w.body.get());
         EXPECT_EQ(Addresses(w.a.v[0]->GetEdges()), (std::vector<const void*>{w.a.e[3].get()}));
     }},
    {"a closed edge is listed twice by its vertex",
     [](World& w) {
         // Start and end are the same vertex. The vertex lists the edge once per end, so that
         // replacing one end can remove one entry and leave the other.
         auto closed = w.Make<VymEdge>();
         closed->SetVertex(0, w.a.v[2]);
         closed->SetVertex(1, w.a.v[2]);
     },
     [](World& w) {
         EXPECT_EQ(CountOf(w.a.v[2]->GetEdges(), w.extra[0].get()), 2u);
     }},
    {"erasing a closed edge's vertex clears both ends and both entries",
     [](World& w) {
         auto closed = w.Make<VymEdge>();
         closed->SetVertex(0, w.a.v[2]);
         closed->SetVertex(1, w.a.v[2]);
         closed->EraseVertex(w.a.v[2]);
     },
     [](World& w) {
         const auto* closed = static_cast<VymEdge*>(w.extra[0].get());
         EXPECT_EQ(closed->GetVertex(0), nullptr);
         EXPECT_EQ(closed->GetVertex(1), nullptr);
         EXPECT_EQ(CountOf(w.a.v[2]->GetEdges(), closed), 0u);
         // e[1] and e[2] meet in v[2] and stay listed; only the two entries of the closed edge go.
         EXPECT_EQ(w.a.v[2]->GetEdges().size(), 2u);
     }},
    {"a vertex replaced at one end leaves only that entry",
     [](World& w) { w.a.e[1]->SetVertex(0, w.a.v[3]); },
     [](World& w) {
         // e[1] ran from v[1] to v[2]. With its start moved to v[3], v[1] keeps e[0] alone, and
         // v[3] lists e[1] once beside e[2] and e[3].
         EXPECT_EQ(Addresses(w.a.v[1]->GetEdges()), (std::vector<const void*>{w.a.e[0].get()}));
         EXPECT_EQ(CountOf(w.a.v[3]->GetEdges(), w.a.e[1].get()), 1u);
     }},
    {"a curve given to another edge leaves the first edge",
     [](World& w) { w.a.e[1]->SetCurve(w.a.c[0]); },
     [](World& w) {
         // The move touches both edges: e[0] loses its curve, and c[1], which e[1] had before, is
         // left without an edge and a body.
         EXPECT_EQ(w.a.e[0]->GetCurve(), nullptr);
         EXPECT_EQ(w.a.c[0]->GetEdge(), w.a.e[1].get());
         EXPECT_EQ(w.a.c[1]->GetEdge(), nullptr);
         EXPECT_EQ(w.a.c[1]->GetBodyBelongTo(), nullptr);
     }},
    {"a UV curve given to another co-edge leaves the first co-edge",
     [](World& w) { w.b.t[1]->SetUVCurve(w.a.uv[0]); },
     [](World& w) {
         EXPECT_EQ(w.a.t[0]->GetUVCurve(), nullptr);
         EXPECT_EQ(w.a.uv[0]->GetTEdge(), w.b.t[1].get());
         EXPECT_EQ(w.a.uv[0]->GetBodyBelongTo(), w.other.get());
         EXPECT_EQ(w.b.uv[1]->GetTEdge(), nullptr);
     }},
    {"a face erased from its body takes everything out of the body",
     [](World& w) { w.body->EraseShape(w.a.face); },
     [](World& w) {
         EXPECT_EQ(w.a.face->GetBodyBelongTo(), nullptr);
         EXPECT_EQ(w.a.surface->GetBodyBelongTo(), nullptr);
         ExpectSquareIn(w.a, nullptr);
     }},
    {"a face moved to another body takes everything along",
     [](World& w) { w.other->AddShape(w.a.face); },
     [](World& w) {
         EXPECT_FALSE(w.InShapes(*w.body, w.a.face.get()));
         EXPECT_EQ(w.a.surface->GetBodyBelongTo(), w.other.get());
         ExpectSquareIn(w.a, w.other.get());
     }},
};

// Each row gets a new World, so rows do not depend on each other or on their order.
// BrepLinkProblems gives an empty text when the links agree. The first call rules out a bad start,
// so a problem found after the edit comes from the edit.
TEST(BrepLinkProtocol, EveryEditKeepsEveryLinkConsistent)
{
    for (const LinkCase& c : kLinkCases)
    {
        SCOPED_TRACE(c.name);
        World w;
        ASSERT_EQ(BrepLinkProblems(w.All()), "");
        c.edit(w);
        EXPECT_EQ(BrepLinkProblems(w.All()), "");
        c.expect(w);
    }
}

// An edge has ends 0 and 1, so 2 is the first bad index. The last two checks show that the refused
// calls changed nothing: the links still agree and e[0] keeps its start vertex.
TEST(BrepLinkProtocol, NullArgumentsAndBadEndsAreRefused)
{
    World w;
    EXPECT_THROW(w.a.face->AddLoop(nullptr), std::invalid_argument);
    EXPECT_THROW(w.a.face->SetSurface(nullptr), std::invalid_argument);
    EXPECT_THROW(w.a.loop->AddTEdge(nullptr), std::invalid_argument);
    EXPECT_THROW(w.a.t[0]->SetEdge(nullptr), std::invalid_argument);
    EXPECT_THROW(w.a.t[0]->SetUVCurve(nullptr), std::invalid_argument);
    EXPECT_THROW(w.a.e[0]->SetVertex(0, nullptr), std::invalid_argument);
    EXPECT_THROW(w.a.e[0]->SetCurve(nullptr), std::invalid_argument);
    EXPECT_THROW(w.a.e[0]->SetVertex(2, w.a.v[0]), std::out_of_range);
    // size_t{2} selects the overload that takes an end; the other one takes the vertex itself.
    EXPECT_THROW(w.a.e[0]->EraseVertex(size_t{2}), std::out_of_range);
    EXPECT_THROW(w.a.e[0]->GetVertex(2), std::out_of_range);
    EXPECT_EQ(BrepLinkProblems(w.All()), "");
    EXPECT_EQ(w.a.e[0]->GetVertex(0), w.a.v[0]);
}

TEST(BrepLinkProtocol, ChangeBelowAFaceReachesItsBodyAndModel)
{
    World w;
    ON_BoundingBox box;
    ASSERT_TRUE(w.body->GetBoundingBox(box, false, false));
    const int64_t bodyCount = w.body->GetChangedCount();
    const int64_t modelCount = w.model->GetChangedCount();
    const int64_t vertexCount = w.a.v[2]->GetChangedCount();
    w.a.v[2]->SetPoint(ON_3dPoint(1, 1, 1));
    // The edit counts exactly once at the vertex. Body and model only have to grow, so the test
    // leaves open how many notices reach them.
    EXPECT_EQ(w.a.v[2]->GetChangedCount(), vertexCount + 1);
    EXPECT_GT(w.body->GetChangedCount(), bodyCount);
    EXPECT_GT(w.model->GetChangedCount(), modelCount);
    // The face's box is its surface's, which the point does not move; the
    // body's cache was dropped all the same and is computed again.
    w.a.surface->SetPrimitive(std::make_shared<ON_PlaneSurface>(ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, 1))));
    ASSERT_TRUE(w.body->GetBoundingBox(box, false, false));
    EXPECT_DOUBLE_EQ(box.m_min.z, 5.0);
}

// Release order over the square's handles; every object not kept dies when
// the last holder goes. Survivors must never point at a dead object.
std::string DanglingLinks(const std::vector<boost::intrusive_ptr<VymObject>>& kept)
{
    // What the kept handles reach counts as alive, and anything else as dead. Links are tested by
    // looking up their address in this set, so a link to a dead object is reported without being
    // followed.
    std::set<const void*> alive;
    for (const auto& object : kept)
    {
        for (const auto& reached : Reachable(*object))
            alive.insert(reached.get());
    }
    std::string out;
    // A null link passes, since that is what a part should have once its owner is gone.
    auto check = [&](const void* target, const VymObject* from, const char* what) {
        if (target && !alive.count(target))
            out += std::string(from->GetRuntimeClass()->m_lpszClassName) + " " + what + "\n";
    };
    for (const void* address : alive)
    {
        auto* object = static_cast<VymModelObject*>(const_cast<void*>(address));
        // The branches look at links that lead from a part up to its users, because those can be
        // left behind when the user dies. Edges and vertices can have several users, so their
        // whole lists are gone through.
        if (auto* loop = RuntimeClassDownCast<VymLoop>(object))
            check(loop->GetFace(), loop, "names a dead face");
        else if (auto* tedge = RuntimeClassDownCast<VymTEdge>(object))
            check(tedge->GetLoop(), tedge, "names a dead loop");
        else if (auto* edge = RuntimeClassDownCast<VymEdge>(object))
        {
            for (const VymTEdge* user : edge->GetTEdges())
                check(user, edge, "lists a dead co-edge");
        }
        else if (auto* vertex = RuntimeClassDownCast<VymVertex>(object))
        {
            for (const VymEdge* user : vertex->GetEdges())
                check(user, vertex, "lists a dead edge");
        }
        else if (auto* surface = RuntimeClassDownCast<VymSurface>(object))
            check(surface->GetFace(), surface, "names a dead face");
        else if (auto* curve = RuntimeClassDownCast<VymCurve>(object))
            check(curve->GetEdge(), curve, "names a dead edge");
        else if (auto* uv = RuntimeClassDownCast<VymUVCurve>(object))
            check(uv->GetTEdge(), uv, "names a dead co-edge");
    }
    return out;
}

TEST(BrepLinkProtocol, DestructionInAnyOrderLeavesNoLinkToTheDead)
{
    // Which handle survives, by position in AllOf's order: face, surface,
    // loop, then per i: t, e, v, c, uv.
    const std::vector<std::vector<size_t>> keptSets = {
        {2}, {3}, {4}, {5}, {6}, {7}, {1}, {3, 5}, {7, 8}, {4, 9}, {5, 10}, {1, 7, 15},
    };
    // Positions are face 0, surface 1, loop 2, then five per side, so side i starts at 3 + 5 * i.
    // {4, 9} keeps e[0] and e[1], which share a vertex, and {5, 10} keeps v[0] and v[1], the two
    // ends of e[0]. The 15 in the last set is 3 + 5 * 2 + 2, the vertex v[2].
    for (const auto& keptSet : keptSets)
    {
        for (const bool forward : {true, false})
        {
            SCOPED_TRACE(::testing::Message() << "kept " << keptSet.front() << (forward ? " forward" : " backward"));
            auto model = VymModel::CreateModel();
            auto body = WorkBody(*model);
            std::vector<boost::intrusive_ptr<VymObject>> handles;
            {
                // The square's own handles must go at the end of this block. If they lived on,
                // resetting the copies in handles would destroy nothing.
                Square s = MakeSquare(*model);
                body->AddShape(s.face);
                handles = AllOf(s);
            }
            std::vector<boost::intrusive_ptr<VymObject>> kept;
            for (size_t index : keptSet)
                kept.push_back(handles[index]);
            // The body holds the face, and through it the parts below, so it has to let go before
            // they can die.
            body->EraseAllShapes();
            // Forward releases the face first and uv[3] last; backward does the opposite. The
            // test's handles to the owners thus go both before and after those to their parts.
            if (forward)
                for (auto& handle : handles)
                    handle.reset();
            else
                for (auto it = handles.rbegin(); it != handles.rend(); ++it)
                    it->reset();
            EXPECT_EQ(DanglingLinks(kept), "");
            std::vector<boost::intrusive_ptr<VymObject>> survivors;
            for (const auto& object : kept)
            {
                const auto reached = Reachable(*object);
                survivors.insert(survivors.end(), reached.begin(), reached.end());
            }
            EXPECT_EQ(BrepLinkProblems(survivors), "");
        }
    }
}

TEST(BrepLinkProtocol, CarriersOutlivingTheirOwnersCanBeGivenToNewOwners)
{
    auto model = VymModel::CreateModel();
    boost::intrusive_ptr<VymUVCurve> uv;
    boost::intrusive_ptr<VymCurve> curve;
    boost::intrusive_ptr<VymLoop> loop;
    {
        Square s = MakeSquare(*model);
        // These three handles keep the UV curve, the curve and the loop alive when the square goes
        // out of scope.
        uv = s.uv[0];
        curve = s.c[0];
        loop = s.loop;
    }
    // The face died: its loop is loose; erasing the co-edges kills t[0] and
    // e[0], whose carriers live on here.
    EXPECT_EQ(loop->GetFace(), nullptr);
    loop->ClearTEdges();
    EXPECT_EQ(uv->GetTEdge(), nullptr);
    EXPECT_EQ(curve->GetEdge(), nullptr);

    // A carrier given to a new owner is first taken from its old one, so a link left over from a
    // dead owner would do harm in the calls below.
    auto tedge = model->Create<VymTEdge>();
    tedge->SetUVCurve(uv);
    auto edge = model->Create<VymEdge>();
    edge->SetCurve(curve);
    EXPECT_EQ(uv->GetTEdge(), tedge.get());
    EXPECT_EQ(curve->GetEdge(), edge.get());
}

TEST(BrepLinkProtocol, DeadCoEdgeLeavesItsSharedEdge)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    auto extra = MakeTEdge(*model, s.e[0], Line2d(0, 0, 1, 0));
    ASSERT_EQ(s.e[0]->GetTEdges().size(), 2u);
    // The loop and the handle in s both hold t[0], and it dies only after both let go. The edge's
    // list of co-edges does not keep it alive.
    s.loop->ClearTEdges();
    s.t[0].reset();
    EXPECT_EQ(Addresses(s.e[0]->GetTEdges()), (std::vector<const void*>{extra.get()}));
    extra.reset();
    EXPECT_TRUE(s.e[0]->GetTEdges().empty());
}

TEST(BrepLinkProtocol, DeadEdgeLeavesItsVertices)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    // Holders are released from the top down: face, loop, co-edges. While t[0] lived it would hold
    // e[0], and resetting the edge's handle would not destroy it.
    s.face.reset();
    s.loop.reset();
    for (auto& tedge : s.t)
        tedge.reset();
    s.e[0].reset();
    EXPECT_EQ(Addresses(s.v[0]->GetEdges()), (std::vector<const void*>{s.e[3].get()}));
    EXPECT_EQ(Addresses(s.v[1]->GetEdges()), (std::vector<const void*>{s.e[1].get()}));
    EXPECT_EQ(s.c[0]->GetEdge(), nullptr);
}

TEST(BrepLinkProtocol, BodyThatDiesLeavesNoBodyLinkBelowItsShapes)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    // A bare edge with a curve and one end vertex stands beside the face, so the test covers a
    // shallow shape as well as a deep one.
    auto edgeShape = model->Create<VymEdge>();
    auto curve = model->Create<VymCurve>();
    edgeShape->SetCurve(curve);
    auto vertex = model->Create<VymVertex>();
    edgeShape->SetVertex(0, vertex);
    {
        auto body = model->Create<VymBody>();
        body->AddShape(s.face);
        body->AddShape(edgeShape);
        // These checks make sure that the links were set. Without them the null checks at the end
        // could pass on links that never existed.
        ASSERT_EQ(s.v[0]->GetBodyBelongTo(), body.get());
        ASSERT_EQ(curve->GetBodyBelongTo(), body.get());
    }
    EXPECT_EQ(s.face->GetParentBody(), nullptr);
    // Clearing only the links of the two shapes would leave the parts below them with a pointer to
    // the dead body, so each part is looked at.
    std::vector<boost::intrusive_ptr<VymObject>> all = AllOf(s);
    all.insert(all.end(), {edgeShape, curve, vertex});
    for (const auto& object : all)
        EXPECT_EQ(static_cast<VymBodyObject*>(object.get())->GetBodyBelongTo(), nullptr)
            << object->GetRuntimeClass()->m_lpszClassName;
}

} // namespace
} // namespace Vy::Test

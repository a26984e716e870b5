// Object base: change notices through member wrappers, the graph walk and
// the down-cast by run-time class.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymMemberWrapper.h"
#include "core/model/VymUserObject.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// An object with one wrapped member that records what its owner saw when
// the notice came.
class ProbeObject : public VymObject
{
public:
    // The wrapper needs its owner to send notices to. The base part of the object is already built
    // when this is passed on.
    ProbeObject() : m_value(this, 5) {}
    VymMemberWrapper<int> m_value;
    // One entry for each OnPreModify call, so its size is also the number of notices that ran the
    // hook.
    std::vector<int> seenAtNotice;

protected:
    // Reads through Get, which is no change; a modifying access here would raise a new notice from
    // within the notice.
    void OnPreModify() override { seenAtNotice.push_back(m_value.Get()); }
    void OnTraverseChildren(VyaVisitor&) const override {}
};

TEST(VymMemberWrapperTest, NoticeComesBeforeTheWriteAndCountsStartAtOne)
{
    ProbeObject probe;
    // The owner and the wrapper keep separate counts, both starting at 1, so a later 2 means
    // exactly one change.
    EXPECT_EQ(probe.GetChangedCount(), 1);
    EXPECT_EQ(probe.m_value.GetChangedCount(), 1u);
    probe.m_value.Set(7);
    EXPECT_EQ(probe.seenAtNotice, std::vector<int>{5}) << "the owner is told before the value changes";
    EXPECT_EQ(probe.m_value.Get(), 7);
    EXPECT_EQ(probe.GetChangedCount(), 2);
    EXPECT_EQ(probe.m_value.GetChangedCount(), 2u);
}

TEST(VymMemberWrapperTest, EveryModifiableAccessCountsEvenWhenOnlyRead)
{
    ProbeObject probe;
    // The wrapper cannot see whether the caller writes through what it hands out, so the access
    // itself is counted, even for a plain read like this one.
    const int read = probe.m_value.GetModifiable();
    EXPECT_EQ(read, 5);
    EXPECT_EQ(probe.GetChangedCount(), 2);
    EXPECT_EQ(probe.m_value.GetChangedCount(), 2u);
    (void)probe.m_value.Get();
    EXPECT_EQ(probe.GetChangedCount(), 2) << "Get is not a change";
}

TEST(VymMemberWrapperTest, SelfAssignmentStillNotifiesAndCounts)
{
    ProbeObject probe;
    // Set does not compare the old and new values: writing 5 over 5 still takes both counts from 1
    // to 2.
    probe.m_value.Set(probe.m_value.Get());
    EXPECT_EQ(probe.m_value.Get(), 5);
    EXPECT_EQ(probe.GetChangedCount(), 2);
    EXPECT_EQ(probe.m_value.GetChangedCount(), 2u);
}

TEST(VymMemberWrapperTest, IncChangedCountLeavesTheOwnerAlone)
{
    ProbeObject probe;
    // Steps only the wrapper's own count, from 1 to 2; no notice goes out, so the owner's count
    // and its hook stay untouched.
    probe.m_value.IncChangedCount();
    EXPECT_EQ(probe.m_value.GetChangedCount(), 2u);
    EXPECT_EQ(probe.GetChangedCount(), 1);
    EXPECT_TRUE(probe.seenAtNotice.empty());
}

TEST(VymObjectTest, IncChangedCountSkipsOnPreModifyButNotifyModifyRunsIt)
{
    ProbeObject probe;
    probe.IncChangedCount();
    EXPECT_EQ(probe.GetChangedCount(), 2);
    EXPECT_TRUE(probe.seenAtNotice.empty());
    // NotifyModify raises the count and also runs the hook: the count goes 1, 2, 3 over the two
    // calls, but only the second one leaves an entry.
    probe.NotifyModify();
    EXPECT_EQ(probe.GetChangedCount(), 3);
    EXPECT_EQ(probe.seenAtNotice.size(), 1u);
}

TEST(VymObjectTest, EveryObjectGetsItsOwnRandomGuid)
{
    ProbeObject a;
    ProbeObject b;
    EXPECT_FALSE(ON_UuidIsNil(a.GetUUID()));
    EXPECT_NE(a.GetUUID(), b.GetUUID());
    // The top four bits of Data3 hold the GUID version, and 4 stands for a random one: 0x4ABC
    // shifted right by 12 gives 4.
    EXPECT_EQ(a.GetUUID().Data3 >> 12, 4u);
}

// How one Set travels up: which counts rise by how much.
struct ChangeCase
{
    const char* name;
    // Receives all four objects so that the cases share one signature; each case touches only one
    // of them.
    std::function<void(VymModel&, VymBody&, VymShape&, VymInstance&)> change;
    // The deltas are exact, so an extra notice on the way up fails the test just as a lost one
    // does.
    int64_t shapeDelta;
    int64_t bodyDelta;
    int64_t modelDelta;
    int64_t instanceDelta;
};

TEST(VymObjectTest, ChangeNoticesRaiseTheCountsUpTheChain)
{
    // A shape change passes through its body to the model and adds one to each. Renaming the body
    // or the model adds two to that object itself, the notice plus its own step, though the body
    // still adds only one to the model. The root instance is not on the way up from shape or body,
    // so it rises only for its own change.
    const std::vector<ChangeCase> cases = {
        {"shape colour", [](VymModel&, VymBody&, VymShape& s, VymInstance&) { s.SetColor(ON_Color(1, 2, 3)); },
         1, 1, 1, 0},
        {"shape visibility", [](VymModel&, VymBody&, VymShape& s, VymInstance&) { s.SetVisible(false); }, 1, 1, 1,
         0},
        {"body name", [](VymModel&, VymBody& b, VymShape&, VymInstance&) { b.SetName(L"b"); }, 0, 2, 1, 0},
        {"instance name", [](VymModel&, VymBody&, VymShape&, VymInstance& i) { i.SetName(L"i"); }, 0, 0, 1, 1},
        {"model name", [](VymModel& m, VymBody&, VymShape&, VymInstance&) { m.SetName(L"m"); }, 0, 0, 2, 0},
    };
    for (const ChangeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh model for each case keeps the changes of one case out of the next.
        auto model = VymModel::CreateModel();
        auto body = WorkBody(*model);
        auto shape = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
        body->AddShape(shape);
        auto instance = model->GetRootInstance();
        // The baselines are read after AddShape, which is a change too and must not be counted in
        // the deltas.
        const int64_t shape0 = shape->GetChangedCount();
        const int64_t body0 = body->GetChangedCount();
        const int64_t model0 = model->GetChangedCount();
        const int64_t instance0 = instance->GetChangedCount();
        c.change(*model, *body, *shape, *instance);
        EXPECT_EQ(shape->GetChangedCount() - shape0, c.shapeDelta);
        EXPECT_EQ(body->GetChangedCount() - body0, c.bodyDelta);
        EXPECT_EQ(model->GetChangedCount() - model0, c.modelDelta);
        EXPECT_EQ(instance->GetChangedCount() - instance0, c.instanceDelta);
    }
}

TEST(VymObjectTest, OneSetOnAFreshObjectGivesTheDocumentedCounts)
{
    auto model = VymModel::CreateModel();
    auto instance = model->Create<VymInstance>();
    auto body = model->Create<VymBody>();
    auto mesh = model->Create<VymMesh>();
    // Made straight from its run-time class instead of through CreateModel, so no setup work has
    // raised its count above 1. The cast is unchecked and relies on the class named in the same
    // line.
    boost::intrusive_ptr<VymModel> bare(static_cast<VymModel*>(RUNTIME_CLASS(VymModel)->CreateObject()));
    ASSERT_EQ(instance->GetChangedCount(), 1);
    ASSERT_EQ(bare->GetChangedCount(), 1);

    instance->SetName(L"once");
    body->SetName(L"once");
    bare->SetName(L"once");
    // One call steps two counts: the mesh's own, and that of its primitive, which lets a user of
    // the primitive tell this change from a change of colour.
    mesh->SetPrimitive(boost::intrusive_ptr<VyaMesh>(new VyaMesh));
    EXPECT_EQ(instance->GetChangedCount(), 2);
    // From 1 by two steps to 3, the same delta of two that the body name case expects.
    EXPECT_EQ(body->GetChangedCount(), 3) << "the body adds its own step";
    EXPECT_EQ(bare->GetChangedCount(), 3) << "the model adds its own step";
    EXPECT_EQ(mesh->GetChangedCount(), 2);
    EXPECT_EQ(mesh->GetPrimitiveChangedCount(), 2u);
}

TEST(VymObjectTest, ObjectWithoutModelOrBodyRaisesOnlyItsOwnCounts)
{
    // Outlives the model in the inner block, so the mesh ends up with neither model nor body to
    // pass a notice to.
    boost::intrusive_ptr<VymMesh> orphan;
    {
        auto model = VymModel::CreateModel();
        orphan = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    }
    ASSERT_EQ(orphan->GetModel(), nullptr);
    ASSERT_EQ(orphan->GetBodyBelongTo(), nullptr);
    const int64_t before = orphan->GetChangedCount();
    const unsigned primitiveBefore = orphan->GetPrimitiveChangedCount();
    // Clearing the primitive counts like any other write, and the notice has to end at the mesh
    // because both upward pointers are null.
    orphan->SetPrimitive(nullptr);
    EXPECT_EQ(orphan->GetChangedCount(), before + 1);
    EXPECT_EQ(orphan->GetPrimitiveChangedCount(), primitiveBefore + 1);
}

TEST(RuntimeClassDownCastTest, FollowsTheRunTimeClassChain)
{
    auto model = VymModel::CreateModel();
    auto mesh = model->Create<VymMesh>();
    auto uncopied = model->Create<UncopiedShape>();
    auto body = WorkBody(*model);

    EXPECT_EQ(RuntimeClassDownCast<VymMesh>(mesh.get()), mesh.get());
    // A cast to a base class succeeds too: the check walks from the object's own class up through
    // its bases, not just for an exact match.
    EXPECT_EQ(RuntimeClassDownCast<VymShadingShape>(mesh.get()), mesh.get());
    EXPECT_EQ(RuntimeClassDownCast<VymShape>(mesh.get()), mesh.get());
    EXPECT_EQ(RuntimeClassDownCast<VymMesh>(uncopied.get()), nullptr) << "a shape that is not a mesh";
    EXPECT_EQ(RuntimeClassDownCast<VymShape>(uncopied.get()), uncopied.get());
    EXPECT_EQ(RuntimeClassDownCast<VymShape>(body.get()), nullptr);
    // The static_cast gives the null a type from which the template can deduce its source class.
    EXPECT_EQ(RuntimeClassDownCast<VymMesh>(static_cast<VymModelObject*>(nullptr)), nullptr);

    const boost::intrusive_ptr<VymModelObject> asObject = mesh;
    // The smart pointer form returns a counted pointer to the same object, or an empty one when
    // the class does not match or the source is empty.
    const boost::intrusive_ptr<VymMesh> back = RuntimeClassDownCast<VymMesh>(asObject);
    EXPECT_EQ(back, mesh);
    EXPECT_FALSE(RuntimeClassDownCast<VymBody>(asObject));
    EXPECT_FALSE(RuntimeClassDownCast<VymMesh>(boost::intrusive_ptr<VymModelObject>()));
}

// Records the walk as "+Class" on Visit and "-Class" on PostVisit.
class TraceVisitor final : public VyaVisitor
{
public:
    // The return value decides whether the walk goes on to the children of this object.
    bool Visit(boost::intrusive_ptr<VymObject> object) override
    {
        trace.push_back(std::string("+") + object->GetRuntimeClass()->m_lpszClassName);
        // With stopAt left null the comparison holds for each visited object, so the whole tree is
        // walked.
        return object.get() != stopAt;
    }
    void PostVisit(boost::intrusive_ptr<VymObject> object) override
    {
        // PostVisit also comes for an object whose Visit returned false, so each plus in the trace
        // has its matching minus.
        trace.push_back(std::string("-") + object->GetRuntimeClass()->m_lpszClassName);
    }
    std::vector<std::string> trace;
    const VymObject* stopAt = nullptr;
};

TEST(VymObjectTest, TraverseWalksTheTreeInOrderAndHonoursVisit)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    auto mesh = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    body->AddShape(mesh);
    // The proxy mesh gives the second mesh pair in the trace, after the body's ordinary shapes.
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8.0), model->Create<VymMesh>());
    // User objects are walked after the root instance and its whole subtree, so this one comes
    // last before the model closes.
    model->AddUserObject(model->Create<VymUserObject>());

    TraceVisitor full;
    model->Traverse(full);
    const std::vector<std::string> expected = {
        "+VymModel", "+VymInstance", "+VymAssembly", "+VymInstance", "+VymBody", "+VymMesh", "-VymMesh",
        "+VymMesh",  "-VymMesh",     "-VymBody",     "-VymInstance", "-VymAssembly", "-VymInstance",
        "+VymUserObject", "-VymUserObject", "-VymModel"};
    EXPECT_EQ(full.trace, expected);

    TraceVisitor pruned;
    // The plain pointer stays valid because the model goes on owning the assembly during the walk.
    pruned.stopAt = model->GetRootInstance()->GetChildAssembly().get();
    model->Traverse(pruned);
    // The assembly opens and closes at once, without the work instance below it, while the rest of
    // the walk, user object included, goes on as before.
    const std::vector<std::string> prunedExpected = {"+VymModel",     "+VymInstance",   "+VymAssembly",
                                                     "-VymAssembly",  "-VymInstance",   "+VymUserObject",
                                                     "-VymUserObject", "-VymModel"};
    EXPECT_EQ(pruned.trace, prunedExpected);
}

} // namespace
} // namespace Vy::Test

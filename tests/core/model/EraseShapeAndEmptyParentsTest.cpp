#include "core/model/EraseShapeAndEmptyParents.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/core/model/ModelFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace Vy;
using boost::intrusive_ptr;

intrusive_ptr<VymAssembly> RootAssembly(const VymModel& model)
{
    return model.GetRootInstance()->GetChildAssembly();
}

// instance -> assembly -> instance -> body, appended under `parent`; the body
// is returned, nothing else is referenced by the caller.
intrusive_ptr<VymBody> AddNestedBody(VymModel& model, VymAssembly& parent)
{
    auto outer = model.Create<VymInstance>();
    auto assembly = model.Create<VymAssembly>();
    auto inner = model.Create<VymInstance>();
    auto body = model.Create<VymBody>();
    inner->SetChildBody(body);
    assembly->AddChildInstance(inner, false);
    outer->SetChildAssembly(assembly);
    parent.AddChildInstance(outer, false);
    return body;
}

intrusive_ptr<VymMesh> AddBox(VymModel& model, VymBody& body)
{
    auto mesh = Vy::Test::MakeBoxMesh(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    body.AddShape(mesh);
    return mesh;
}

TEST(EraseShapeAndEmptyParentsTest, TheOnlyShapeOfANestedBranchTakesTheBranchUpToTheAssemblyThatKeepsAChild)
{
    // root assembly -> [work body, outer -> assembly -> [inner -> body(shape),
    //                                                     sibling -> assembly -> instance -> deep body(deep shape)]]
    // The test keeps only the shapes and the first body, so each step must
    // hold what it detaches.
    auto model = VymModel::CreateModel();
    auto body = AddNestedBody(*model, *RootAssembly(*model));
    auto shape = AddBox(*model, *body);
    intrusive_ptr<VymAssembly> middle(body->GetParentInstances().front()->GetParentAssembly());
    auto deepShape = AddBox(*model, *AddNestedBody(*model, *middle));
    middle = nullptr;
    ASSERT_EQ(RootAssembly(*model)->GetChildInstances().size(), 2u);

    // The deep branch goes up to the middle assembly, which keeps `body`.
    EraseShapeAndEmptyParents(deepShape);
    EXPECT_EQ(deepShape->GetParentBody(), nullptr);
    ASSERT_EQ(body->GetParentInstances().size(), 1u);
    middle = body->GetParentInstances().front()->GetParentAssembly();
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->GetChildInstances().size(), 1u);
    EXPECT_EQ(RootAssembly(*model)->GetChildInstances().size(), 2u);
    middle = nullptr;

    // The last shape of the branch takes it all; the root keeps the work body.
    EraseShapeAndEmptyParents(shape);
    EXPECT_TRUE(body->GetParentInstances().empty());
    ASSERT_EQ(RootAssembly(*model)->GetChildInstances().size(), 1u);
    EXPECT_EQ(RootAssembly(*model)->GetChildInstances().front()->GetChildBody().get(), model->GetWorkBody());
}

TEST(EraseShapeAndEmptyParentsTest, OneOfTwoShapesGoesAlone)
{
    auto model = VymModel::CreateModel();
    auto body = AddNestedBody(*model, *RootAssembly(*model));
    auto first = AddBox(*model, *body);
    auto second = AddBox(*model, *body);
    EraseShapeAndEmptyParents(first);
    ASSERT_EQ(body->GetShapes().size(), 1u);
    EXPECT_EQ(body->GetShapes().front(), second);
    EXPECT_EQ(body->GetParentInstances().size(), 1u);
    EXPECT_EQ(RootAssembly(*model)->GetChildInstances().size(), 2u);
}

TEST(EraseShapeAndEmptyParentsTest, TheLastShapeOfTheModelLeavesTheRootInstanceWithoutAChild)
{
    auto model = VymModel::CreateModel();
    auto shape = AddBox(*model, *Vy::Test::WorkBody(*model));
    EraseShapeAndEmptyParents(shape);
    ASSERT_TRUE(model->GetRootInstance());
    EXPECT_FALSE(model->GetRootInstance()->GetChildAssembly());
    EXPECT_FALSE(model->GetRootInstance()->GetChildBody());
    EXPECT_EQ(model->GetWorkBody(), nullptr);
    ON_BoundingBox box;
    EXPECT_FALSE(model->GetBoundingBox(box, false, false));

    // An import that appends under the root assembly afterwards gets a new one.
    auto assembly = GetOrCreateRootAssembly(*model);
    ASSERT_TRUE(assembly);
    EXPECT_EQ(model->GetRootInstance()->GetChildAssembly(), assembly);
    EXPECT_EQ(GetOrCreateRootAssembly(*model), assembly);
    auto body = AddNestedBody(*model, *assembly);
    AddBox(*model, *body);
    EXPECT_TRUE(model->GetBoundingBox(box, false, false));
}

// A command that lists the model's bodies keeps the work body alive past the
// removal of its last shape: the model must not go on naming the detached
// body as its work body, or shapes added to it afterwards would be out of
// the tree (not drawn, not saved) and a saved model would carry it along.
TEST(EraseShapeAndEmptyParentsTest, AWorkBodyHeldElsewhereIsNoLongerTheModelsWorkBody)
{
    auto model = VymModel::CreateModel();
    auto held = Vy::Test::WorkBody(*model);
    auto shape = AddBox(*model, *held);
    EraseShapeAndEmptyParents(shape);
    EXPECT_TRUE(held->GetParentInstances().empty());
    EXPECT_EQ(model->GetWorkBody(), nullptr);

    VymBody* work = GetOrCreateWorkBody(*model);
    ASSERT_TRUE(work);
    EXPECT_NE(work, held.get());
    ASSERT_EQ(work->GetParentInstances().size(), 1u);
    EXPECT_EQ(work->GetParentInstances().front()->GetParentAssembly(), RootAssembly(*model).get());
}

TEST(EraseShapeAndEmptyParentsTest, ARootInstanceHoldingABodyKeepsItUnderTheNewAssembly)
{
    auto model = VymModel::CreateModel();
    auto body = model->Create<VymBody>();
    model->GetRootInstance()->SetChildBody(body);
    auto assembly = GetOrCreateRootAssembly(*model);
    ASSERT_TRUE(assembly);
    ASSERT_EQ(assembly->GetChildInstances().size(), 1u);
    EXPECT_EQ(assembly->GetChildInstances().front()->GetChildBody(), body);
}

TEST(EraseShapeAndEmptyParentsTest, ABodySharedByInstancesInSeveralAssembliesLeavesThemAll)
{
    auto model = VymModel::CreateModel();
    auto body = AddNestedBody(*model, *RootAssembly(*model));
    auto shape = AddBox(*model, *body);
    // A second instance of the same body in an assembly of its own, and a
    // third beside the first.
    auto otherOuter = model->Create<VymInstance>();
    auto otherAssembly = model->Create<VymAssembly>();
    auto otherInner = model->Create<VymInstance>();
    otherInner->SetChildBody(body);
    otherAssembly->AddChildInstance(otherInner, false);
    otherOuter->SetChildAssembly(otherAssembly);
    RootAssembly(*model)->AddChildInstance(otherOuter, false);
    auto sibling = model->Create<VymInstance>();
    sibling->SetChildBody(body);
    intrusive_ptr<VymAssembly>(body->GetParentInstances().front()->GetParentAssembly())->AddChildInstance(sibling, false);
    otherOuter = nullptr;
    otherAssembly = nullptr;
    otherInner = nullptr;
    sibling = nullptr;
    ASSERT_EQ(body->GetParentInstances().size(), 3u);
    ASSERT_EQ(RootAssembly(*model)->GetChildInstances().size(), 3u);

    EraseShapeAndEmptyParents(shape);
    EXPECT_TRUE(body->GetParentInstances().empty());
    // Only the work body's instance is left under the root.
    ASSERT_EQ(RootAssembly(*model)->GetChildInstances().size(), 1u);
    EXPECT_EQ(RootAssembly(*model)->GetChildInstances().front()->GetChildBody().get(), model->GetWorkBody());
}

TEST(EraseShapeAndEmptyParentsTest, AShapeWithoutBodyOrNullIsLeftAlone)
{
    auto model = VymModel::CreateModel();
    auto loose = Vy::Test::MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    EXPECT_NO_THROW(EraseShapeAndEmptyParents(loose));
    EXPECT_NO_THROW(EraseShapeAndEmptyParents(nullptr));
    EXPECT_EQ(RootAssembly(*model)->GetChildInstances().size(), 1u);
}

} // namespace

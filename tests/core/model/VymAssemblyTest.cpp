// Assemblies and instances: the link protocol and the boxes of the tree.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// The helpers create everything in the fixture's model. Instances get names so that the order of
// children can be compared as a list of strings.
class AssemblyTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymInstance> NamedInstance(const wchar_t* name)
    {
        auto instance = model->Create<VymInstance>();
        instance->SetName(name);
        return instance;
    }

    std::vector<std::wstring> ChildNames(const VymAssembly& assembly) const
    {
        std::vector<std::wstring> names;
        for (const auto& child : assembly.GetChildInstances())
            names.push_back(child->GetName());
        return names;
    }

    // An instance holding a body with one box shape.
    boost::intrusive_ptr<VymInstance> BoxInstance(const ON_3dPoint& min, const ON_3dPoint& max)
    {
        auto body = model->Create<VymBody>();
        // The local body pointer ends with this function; the instance returned keeps the body and
        // its mesh alive.
        body->AddShape(MakeBoxMesh(*model, min, max));
        auto instance = model->Create<VymInstance>();
        instance->SetChildBody(body);
        return instance;
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};

TEST_F(AssemblyTest, AddChildInstanceOrdersByFrontOrBack)
{
    struct Case
    {
        bool firstAtFront;
        bool secondAtFront;
        std::vector<std::wstring> expected;
    };
    // The second flag alone decides: y goes before x if it is true and after it otherwise. The
    // first flag has no effect, because x enters an empty list.
    const std::vector<Case> cases = {
        {true, true, {L"y", L"x"}},
        {false, false, {L"x", L"y"}},
        {false, true, {L"y", L"x"}},
        {true, false, {L"x", L"y"}},
    };
    for (const Case& c : cases)
    {
        auto assembly = model->Create<VymAssembly>();
        assembly->AddChildInstance(NamedInstance(L"x"), c.firstAtFront);
        assembly->AddChildInstance(NamedInstance(L"y"), c.secondAtFront);
        EXPECT_EQ(ChildNames(*assembly), c.expected) << c.firstAtFront << c.secondAtFront;
    }
}

TEST_F(AssemblyTest, AddingAChildOfAnotherAssemblyMovesIt)
{
    auto a = model->Create<VymAssembly>();
    auto b = model->Create<VymAssembly>();
    auto x = NamedInstance(L"x");
    a->AddChildInstance(NamedInstance(L"keep"), false);
    a->AddChildInstance(x, false);
    // An instance has one parent assembly at most, so adding it to b also has to take it out of a;
    // otherwise it would stand in both lists with a single parent pointer.
    b->AddChildInstance(x, true);
    EXPECT_EQ(ChildNames(*a), std::vector<std::wstring>{L"keep"});
    EXPECT_EQ(ChildNames(*b), std::vector<std::wstring>{L"x"});
    EXPECT_EQ(x->GetParentAssembly(), b.get());

    b->AddChildInstance(NamedInstance(L"z"), false);
    b->AddChildInstance(x, false);   // the same assembly again: moves to the back
    // Before the second add the order was x, z. The instance is taken out and appended again, so
    // it appears once and not twice.
    EXPECT_EQ(ChildNames(*b), (std::vector<std::wstring>{L"z", L"x"}));
}

TEST_F(AssemblyTest, EraseChildInstanceDetachesOnlyItsOwnChildren)
{
    auto a = model->Create<VymAssembly>();
    auto b = model->Create<VymAssembly>();
    auto x = NamedInstance(L"x");
    auto y = NamedInstance(L"y");
    a->AddChildInstance(x, false);
    a->AddChildInstance(y, false);
    b->EraseChildInstance(x);   // not b's child: nothing changes
    EXPECT_EQ(x->GetParentAssembly(), a.get());
    a->EraseChildInstance(x);
    EXPECT_EQ(ChildNames(*a), std::vector<std::wstring>{L"y"});
    EXPECT_EQ(x->GetParentAssembly(), nullptr);
    a->AddChildInstance(x, true);   // and it can be attached again
    EXPECT_EQ(ChildNames(*a), (std::vector<std::wstring>{L"x", L"y"}));
    // Has to clear the parent pointer of each child as well as the list, since y lives on through
    // the local pointer.
    a->EraseAllChildInstances();
    EXPECT_TRUE(a->GetChildInstances().empty());
    EXPECT_EQ(y->GetParentAssembly(), nullptr);
}

TEST_F(AssemblyTest, SetChildBodyDetachesTheChildAssemblyFirst)
{
    auto instance = model->Create<VymInstance>();
    auto assembly = model->Create<VymAssembly>();
    auto body = model->Create<VymBody>();
    instance->SetChildAssembly(assembly);
    // The link is kept on both sides: the instance refers to its child, and the child lists its
    // parent instances.
    EXPECT_EQ(assembly->GetParentInstances(), VymAssembly::ParentList{instance.get()});
    instance->SetChildBody(body);
    // An instance holds either an assembly or a body, never both, so setting the body drops the
    // assembly and removes the instance from the assembly's parent list.
    EXPECT_FALSE(instance->GetChildAssembly());
    EXPECT_TRUE(assembly->GetParentInstances().empty());
    EXPECT_EQ(instance->GetChildBody(), body);
    EXPECT_EQ(body->GetParentInstances(), VymBody::ParentList{instance.get()});

    instance->SetChildBody(body);   // the same body again stays attached once
    EXPECT_EQ(body->GetParentInstances(), VymBody::ParentList{instance.get()});
    instance->EraseChild();
    EXPECT_FALSE(instance->GetChildBody());
    EXPECT_TRUE(body->GetParentInstances().empty());
}

TEST_F(AssemblyTest, BodyUnderTwoInstancesKeepsTheOtherParent)
{
    auto body = model->Create<VymBody>();
    auto first = model->Create<VymInstance>();
    auto second = model->Create<VymInstance>();
    first->SetChildBody(body);
    second->SetChildBody(body);
    // A body can be shared by several instances and lists them in the order they were attached.
    EXPECT_EQ(body->GetParentInstances(), (VymBody::ParentList{first.get(), second.get()}));
    first->EraseChild();
    EXPECT_EQ(body->GetParentInstances(), VymBody::ParentList{second.get()});
    // The body's list holds plain pointers that do not keep the instance alive, so this reset
    // destroys it. If it did not detach its child, the list would keep a pointer to freed memory.
    second.reset();   // a dying instance detaches its child
    EXPECT_TRUE(body->GetParentInstances().empty());
}

TEST_F(AssemblyTest, DyingAssemblyClearsTheParentOfChildrenThatLiveOn)
{
    auto x = NamedInstance(L"x");
    {
        // The inner scope drops the only owner of the assembly while x lives on outside.
        auto doomed = model->Create<VymAssembly>();
        doomed->AddChildInstance(x, false);
    }
    // A parent pointer left behind here would be followed by the next AddChildInstance, which
    // takes a child from its old parent before linking it to the new one.
    EXPECT_EQ(x->GetParentAssembly(), nullptr);
    auto other = model->Create<VymAssembly>();
    other->AddChildInstance(x, false);
    EXPECT_EQ(x->GetParentAssembly(), other.get());
    EXPECT_EQ(ChildNames(*other), std::vector<std::wstring>{L"x"});
}

TEST_F(AssemblyTest, HiddenInstanceHidesItsBoxFromVisibleQueriesOnly)
{
    auto instance = BoxInstance(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    instance->SetVisible(false);
    ON_BoundingBox box;
    // The second argument asks for visible content only. With it set a hidden instance gives no
    // box, whatever the third argument is.
    EXPECT_FALSE(instance->CalcBoundingBox(box, true, false));
    EXPECT_FALSE(instance->CalcBoundingBox(box, true, true));
    ASSERT_TRUE(instance->CalcBoundingBox(box, false, false));
    EXPECT_EQ(box.Max(), ON_3dPoint(1, 1, 1));

    auto empty = model->Create<VymInstance>();
    // False means that there is no box at all, so callers have to check the result before using
    // the output.
    EXPECT_FALSE(empty->CalcBoundingBox(box, false, false)) << "no child";
    EXPECT_FALSE(model->Create<VymAssembly>()->CalcBoundingBox(box, false, false)) << "no children";
}

TEST_F(AssemblyTest, AssemblyBoxIsTheUnionAndTransformsApplyFromTheLeafUp)
{
    auto assembly = model->Create<VymAssembly>();
    assembly->AddChildInstance(BoxInstance(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), false);
    assembly->AddChildInstance(BoxInstance(ON_3dPoint(2, 2, 2), ON_3dPoint(3, 3, 3)), false);
    assembly->AddChildInstance(model->Create<VymInstance>(), false);   // gives no box
    ON_BoundingBox box;
    ASSERT_TRUE(assembly->CalcBoundingBox(box, false, false));
    EXPECT_EQ(box.Min(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.Max(), ON_3dPoint(3, 3, 3));

    auto parent = model->Create<VymInstance>();
    parent->SetChildAssembly(assembly);
    ON_Xform shift;
    shift.Translation(10, 0, 0);
    parent->SetTransform(shift);
    ASSERT_TRUE(parent->CalcBoundingBox(box, false, false));
    EXPECT_EQ(box.Min(), ON_3dPoint(10, 0, 0));
    // The union runs from 0 to 3 on each axis; the shift adds 10 to x alone, giving 10 to 13.
    EXPECT_EQ(box.Max(), ON_3dPoint(13, 3, 3));

    // Nested transforms apply from the leaf up: scale the first box by 2
    // below, then shift by 10 above; the other order would give x in [20, 22].
    ON_Xform scale = ON_Xform::IdentityTransformation;
    // Only the first three diagonal entries are set. The last one stays 1 from the identity,
    // because scaling all four would cancel out in homogeneous coordinates.
    scale.m_xform[0][0] = scale.m_xform[1][1] = scale.m_xform[2][2] = 2.0;
    assembly->GetChildInstances().front()->SetTransform(scale);
    (*std::next(assembly->GetChildInstances().begin()))->SetVisible(false);
    // With the second box hidden, the first box grows from [0, 1] to [0, 2] and moves to x in [10,
    // 12].
    ASSERT_TRUE(parent->CalcBoundingBox(box, true, false));
    EXPECT_EQ(box.Min(), ON_3dPoint(10, 0, 0));
    EXPECT_EQ(box.Max(), ON_3dPoint(12, 2, 2));
    ASSERT_TRUE(parent->CalcBoundingBox(box, false, false)) << "the hidden one counts without visibleOnly";
    // The scaled first box reaches 2 and the unscaled second one reaches 3, so the union again
    // ends at 3, or 13 in x after the shift.
    EXPECT_EQ(box.Max(), ON_3dPoint(13, 3, 3));
}

// Freeing a nesting far deeper than any document holds goes level by level
// in a loop: each level freed inside the one above would take a stack frame
// chain per level and overflow the thread's stack (a document may nest 9,000
// levels; instrumented frames are several times larger). Every object is
// freed and leaves the model's registry.
TEST_F(AssemblyTest, FreeingAVeryDeepNestingNeedsNoStackPerLevel)
{
    // Taken before the nesting is built, because the new model already has objects of its own
    // registered.
    const size_t before = model->GetRegisteredObjectCount();
    {
        auto top = model->Create<VymAssembly>();
        // Walks down as the chain grows, while top keeps the first level. At the end of the scope
        // this pointer goes first and frees nothing, since the deepest assembly is still held by
        // its instance; releasing top then drops the whole chain at once.
        boost::intrusive_ptr<VymAssembly> assembly = top;
        for (int level = 0; level < 100000; ++level)
        {
            auto instance = model->Create<VymInstance>();
            assembly->AddChildInstance(instance, false);
            auto next = model->Create<VymAssembly>();
            // The new assembly is linked before the walking pointer moves on to it, so from then
            // on the chain itself holds it.
            instance->SetChildAssembly(next);
            assembly = next;
        }
        assembly->AddChildInstance(BoxInstance(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), false);
        // Each of the 100,000 levels adds an instance and an assembly, which makes 200,000; the
        // top assembly and the leaf's objects push the count above that.
        EXPECT_GT(model->GetRegisteredObjectCount(), before + 200000);
    }
    EXPECT_EQ(model->GetRegisteredObjectCount(), before);
}

} // namespace
} // namespace Vy::Test

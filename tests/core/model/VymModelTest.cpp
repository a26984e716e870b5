// The model: default tree, registry, listeners, user objects and boxes.
#include <memory>

#include <gtest/gtest.h>

#include "core/model/VymUserObject.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// Exercises a model through its public calls: building the default tree, registering objects,
// notifying listeners, owning user objects and boxing the tree. The tests begin with CreateModel,
// whose root instance, assembly, work instance and work body are the four registered objects
// behind the expected counts. A RecordingListener attached to a model stores the kind and address
// of each notice, so a test can still ask about an object that is already gone. Objects are
// reference counted, so the scopes and the order in which the tests drop references decide whether
// an object or its model dies first.
TEST(VymModelTest, CreateModelHoldsTheDefaultTree)
{
    auto model = VymModel::CreateModel();
    EXPECT_EQ(model->GetName(), L"Model");
    EXPECT_TRUE(model->GetUserObjects().empty());

    auto root = model->GetRootInstance();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), L"Root Instance");
    EXPECT_FALSE(root->GetChildBody());
    auto assembly = root->GetChildAssembly();
    ASSERT_TRUE(assembly);
    // Children are handed out as counted pointers, while the parent list holds plain ones, so a
    // parent link does not keep the parent alive.
    EXPECT_EQ(assembly->GetParentInstances(), VymAssembly::ParentList{root.get()});
    ASSERT_EQ(assembly->GetChildInstances().size(), 1u);
    auto work = assembly->GetChildInstances().front();
    EXPECT_EQ(work->GetName(), L"Work body");
    EXPECT_EQ(work->GetParentAssembly(), assembly.get());
    auto body = work->GetChildBody();
    ASSERT_TRUE(body);
    // GetWorkBody is a shortcut to the same body that the walk from the root reaches, not a second
    // one.
    EXPECT_EQ(body.get(), model->GetWorkBody());
    EXPECT_EQ(body->GetName(), L"");
    EXPECT_EQ(body->GetParentInstances(), VymBody::ParentList{work.get()});

    // Root instance, assembly, work instance and body make four; the model itself is not in its
    // own registry.
    EXPECT_EQ(model->GetRegisteredObjectCount(), 4u);
    for (const VymModelObject* object :
         {static_cast<VymModelObject*>(root.get()), static_cast<VymModelObject*>(assembly.get()),
          static_cast<VymModelObject*>(work.get()), static_cast<VymModelObject*>(body.get())})
    {
        EXPECT_TRUE(model->IsRegistered(object));
        EXPECT_EQ(object->GetModel(), model.get());
    }
}

TEST(VymModelTest, CreationAndDeletionAreRegisteredAnnouncedAndCounted)
{
    auto model = VymModel::CreateModel();
    auto listener = std::make_shared<RecordingListener>();
    model->AddEventListener(listener);
    int64_t count = model->GetChangedCount();

    auto shape = model->Create<VymMesh>();
    EXPECT_TRUE(model->IsRegistered(shape.get()));
    EXPECT_TRUE(listener->Saw(RecordingListener::Created, shape.get()));
    EXPECT_GT(model->GetChangedCount(), count);

    count = model->GetChangedCount();
    // Kept only as a value to compare with: after the reset below the object is gone and the
    // pointer must not be followed.
    const VymModelObject* address = shape.get();
    shape.reset();
    EXPECT_TRUE(listener->Saw(RecordingListener::Deleted, address));
    EXPECT_FALSE(model->IsRegistered(address));
    EXPECT_GT(model->GetChangedCount(), count);
    // The mesh made five registered objects, and its deletion brings the count back to the four of
    // the default tree.
    EXPECT_EQ(model->GetRegisteredObjectCount(), 4u);
}

TEST(VymModelTest, CreateFromPrototypeMakesTheSameClass)
{
    auto model = VymModel::CreateModel();
    auto other = VymModel::CreateModel();
    auto prototype = model->Create<UncopiedShape>();
    // The prototype supplies only the class to make. The new object belongs to the model that was
    // asked, not to the prototype's, and gets a GUID of its own.
    auto made = other->Create(prototype);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(UncopiedShape));
    EXPECT_EQ(made->GetModel(), other.get());
    EXPECT_TRUE(other->IsRegistered(made.get()));
    EXPECT_NE(made->GetUUID(), prototype->GetUUID());
    // Without a prototype there is no class to make, so the result is an empty pointer and not an
    // exception.
    EXPECT_FALSE(other->Create(nullptr));
}

TEST(VymModelTest, ListenerAddedTwiceHearsEachEventOnce)
{
    auto model = VymModel::CreateModel();
    auto listener = std::make_shared<RecordingListener>();
    model->AddEventListener(listener);
    model->AddEventListener(listener);
    // A null listener is ignored; the creation below would otherwise have to call through it.
    model->AddEventListener(nullptr);
    auto shape = model->Create<VymMesh>();
    EXPECT_EQ(listener->Count(RecordingListener::Created), 1u);
}

TEST(VymModelTest, ListenersAreCalledInTheOrderTheyWereAdded)
{
    std::vector<int> order;   // outlives the model, whose last notices land here too
    auto model = VymModel::CreateModel();
    std::vector<std::shared_ptr<RecordingListener>> listeners;
    for (int i = 0; i < 5; ++i)
    {
        listeners.push_back(std::make_shared<RecordingListener>());
        // The index is captured by value, so each listener keeps its own number, while all of them
        // append to the one shared vector.
        listeners.back()->reaction = [&order, i](RecordingListener::Kind, VymModelObject*) { order.push_back(i); };
        model->AddEventListener(listeners.back());
    }
    auto shape = model->Create<VymMesh>();
    // One creation gives one notice to each listener, so five entries in ascending order also show
    // that none was called twice.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(VymModelTest, RemovalDuringANoticeTakesEffectFromTheNextNotification)
{
    auto model = VymModel::CreateModel();
    auto first = std::make_shared<RecordingListener>();
    auto second = std::make_shared<RecordingListener>();
    // The first listener removes itself and the second on its first notice.
    first->reaction = [&](RecordingListener::Kind, VymModelObject*) {
        // Both removals run while the model is still going through its listeners, so the list of
        // the running notification must not change under it.
        model->RemoveEventListener(first.get());
        model->RemoveEventListener(second.get());
    };
    model->AddEventListener(first);
    model->AddEventListener(second);

    auto a = model->Create<VymMesh>();
    EXPECT_EQ(first->Count(RecordingListener::Created), 1u);
    EXPECT_EQ(second->Count(RecordingListener::Created), 1u) << "removed, but later in this notification's order";

    auto b = model->Create<VymMesh>();
    // Gives a deletion notice as well as the creation above; both lists must stay at the single
    // event from the first mesh.
    a.reset();
    EXPECT_EQ(first->events.size(), 1u);
    EXPECT_EQ(second->events.size(), 1u);
}

TEST(VymModelTest, ModelDropsItsReferenceToARemovedListener)
{
    auto model = VymModel::CreateModel();
    auto listener = std::make_shared<RecordingListener>();
    // The weak pointer watches the listener without keeping it alive, so it expires once the model
    // lets go.
    std::weak_ptr<RecordingListener> watch = listener;
    model->AddEventListener(listener);
    model->RemoveEventListener(listener.get());
    // From here the model holds the last reference. Removal has only marked the listener, and the
    // creation below is the notification that finally releases it.
    listener.reset();
    EXPECT_FALSE(watch.expired()) << "removal waits for the next notification";
    auto shape = model->Create<VymMesh>();
    EXPECT_TRUE(watch.expired());
}

TEST(VymModelTest, ObjectOutlivingItsModelIsReportedAndForgetsTheModel)
{
    auto listener = std::make_shared<RecordingListener>();
    // Declared outside the inner block so that this reference outlives the model.
    boost::intrusive_ptr<VymMesh> shape;
    const VymModelObject* bodyAddress = nullptr;
    {
        auto model = VymModel::CreateModel();
        model->AddEventListener(listener);
        shape = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
        // Destroyed before the model, because locals die in reverse order, which leaves the tree
        // as the body's only owner.
        auto body = WorkBody(*model);
        body->AddShape(shape);
        bodyAddress = body.get();
    }
    EXPECT_TRUE(listener->Saw(RecordingListener::Deleted, bodyAddress)) << "the tree dies while the model is whole";
    // An object still referenced from outside is reported as Remained instead of Deleted, and its
    // pointers to the model and the body are cleared so that none dangles.
    EXPECT_TRUE(listener->Saw(RecordingListener::Remained, shape.get()));
    EXPECT_FALSE(listener->Saw(RecordingListener::Deleted, shape.get()));
    EXPECT_EQ(shape->GetModel(), nullptr);
    EXPECT_EQ(shape->GetParentBody(), nullptr);
    EXPECT_EQ(shape->GetBodyBelongTo(), nullptr);

    // The baseline is taken after the model's death, so the colour change and the deletion that
    // follow must add nothing to it.
    const size_t before = listener->events.size();
    shape->SetColor(ON_Color(1, 1, 1));
    shape.reset();
    EXPECT_EQ(listener->events.size(), before) << "an orphan's changes and deletion reach no model";
}

TEST(VymModelTest, ListenerMayDropTheLastReferenceToARemainingObject)
{
    auto listener = std::make_shared<RecordingListener>();
    // The pointer sits in a shared slot so that the reaction and the test see the same reference;
    // a captured copy would keep the mesh alive.
    auto held = std::make_shared<boost::intrusive_ptr<VymMesh>>();
    listener->reaction = [held](RecordingListener::Kind kind, VymModelObject* object) {
        // Resetting the slot destroys the mesh inside the callback, so the model must not touch an
        // object again after reporting it.
        if (kind == RecordingListener::Remained && object == held->get())
            held->reset();
    };
    {
        auto model = VymModel::CreateModel();
        model->AddEventListener(listener);
        *held = model->Create<VymMesh>();
    }
    EXPECT_FALSE(*held);
    EXPECT_EQ(listener->Count(RecordingListener::Remained), 1u);
}

TEST(VymModelTest, UserObjectsMoveBetweenModelsAndAreErased)
{
    auto first = VymModel::CreateModel();
    auto second = VymModel::CreateModel();
    auto a = first->Create<VymUserObject>();
    auto b = first->Create<VymUserObject>();
    first->AddUserObject(a);
    first->AddUserObject(b);
    EXPECT_EQ(a->GetParentModel(), first.get());

    // A user object has one parent model at a time: adding it here also takes it out of the first
    // model's list.
    second->AddUserObject(a);
    EXPECT_EQ(first->GetUserObjects(), VymModel::UserObjectList{b});
    EXPECT_EQ(second->GetUserObjects(), VymModel::UserObjectList{a});
    EXPECT_EQ(a->GetParentModel(), second.get());

    // With b alone in the list the order cannot show; what this pins down is that adding it again
    // leaves one entry, not two.
    first->AddUserObject(b);   // again in the same model: moves to the back
    EXPECT_EQ(first->GetUserObjects(), VymModel::UserObjectList{b});

    first->EraseUserObject(a);   // not in this list: nothing happens
    EXPECT_EQ(second->GetUserObjects().size(), 1u);
    second->EraseUserObject(a);
    EXPECT_TRUE(second->GetUserObjects().empty());
    EXPECT_EQ(a->GetParentModel(), nullptr);

    // The test still holds b, so the object survives the erase and its cleared parent pointer can
    // be read.
    first->EraseAllUserObjects();
    EXPECT_TRUE(first->GetUserObjects().empty());
    EXPECT_EQ(b->GetParentModel(), nullptr);
}

TEST(VymModelTest, UserObjectOutlivingItsModelCanJoinAnotherModel)
{
    boost::intrusive_ptr<VymUserObject> kept;
    {
        auto model = VymModel::CreateModel();
        kept = model->Create<VymUserObject>();
        model->AddUserObject(kept);
    }
    // The dying model clears the parent pointer. A stale one would make the next AddUserObject try
    // to leave a model that no longer exists.
    EXPECT_EQ(kept->GetParentModel(), nullptr);
    auto other = VymModel::CreateModel();
    other->AddUserObject(kept);
    EXPECT_EQ(other->GetUserObjects(), VymModel::UserObjectList{kept});
}

TEST(VymModelTest, InitializeAgainReplacesTheTree)
{
    auto model = VymModel::CreateModel();
    auto listener = std::make_shared<RecordingListener>();
    model->AddEventListener(listener);
    const VymInstance* oldRoot = model->GetRootInstance().get();
    // The GUID is copied now because the root dies in Initialize. Comparing addresses would prove
    // little, since the new root may be given the freed one.
    const GUID oldRootId = oldRoot->GetUUID();
    // This reference keeps the old body alive through Initialize, so its address cannot be reused
    // and comparing addresses is sound here.
    const auto oldBody = WorkBody(*model);
    model->AddUserObject(model->Create<VymUserObject>());
    model->Initialize();
    EXPECT_NE(model->GetRootInstance()->GetUUID(), oldRootId);
    EXPECT_NE(model->GetWorkBody(), oldBody.get());
    EXPECT_TRUE(listener->Saw(RecordingListener::Deleted, oldRoot)) << "the old tree was released";
    EXPECT_TRUE(oldBody->GetParentInstances().empty());
    EXPECT_TRUE(model->GetUserObjects().empty());
    // Four objects of the new tree plus the held body make five; the old user object had no other
    // owner and is gone.
    EXPECT_EQ(model->GetRegisteredObjectCount(), 5u) << "the new tree and the old body we hold";
}

TEST(VymModelTest, WorkBodyIsForgottenWhenTheBodyDies)
{
    auto model = VymModel::CreateModel();
    auto work = model->GetRootInstance()->GetChildAssembly()->GetChildInstances().front();
    // Drops the last reference to the body. GetWorkBody returns a plain pointer, so the model has
    // to clear it when the body dies.
    work->EraseChild();
    EXPECT_EQ(model->GetWorkBody(), nullptr);
}

TEST(VymModelTest, BoundingBoxFollowsEveryChangeOfTheModel)
{
    auto model = VymModel::CreateModel();
    ON_BoundingBox box;
    EXPECT_FALSE(model->GetBoundingBox(box, false, false)) << "the work body has no shapes";

    auto shape = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    WorkBody(*model)->AddShape(shape);
    // The four variants run through both flags: 0 is false and false, 1 false and true, 2 true and
    // false, 3 true and true. For a visible shape they agree.
    for (int variant = 0; variant < 4; ++variant)
    {
        ASSERT_TRUE(model->GetBoundingBox(box, variant >= 2, variant % 2 == 1)) << variant;
        EXPECT_EQ(box.Max(), ON_3dPoint(1, 2, 3));
    }

    ON_Xform shift;
    shift.Translation(5, 0, 0);
    // The box from (0,0,0) to (1,2,3) moves by 5 in x and becomes (5,0,0) to (6,2,3); a box
    // remembered from the loop above would be stale.
    model->GetRootInstance()->SetTransform(shift);
    ASSERT_TRUE(model->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.Min(), ON_3dPoint(5, 0, 0));

    shape->SetVisible(false);
    // With the first flag set, hidden shapes are left out, and nothing remains to box. With it
    // clear, the hidden shape still counts.
    EXPECT_FALSE(model->GetBoundingBox(box, true, false));
    ASSERT_TRUE(model->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.Max(), ON_3dPoint(6, 2, 3));
}

TEST(VymModelTest, BoundingBoxWithoutRootInstanceFails)
{
    auto model = VymModel::CreateModel();
    WorkBody(*model)->AddShape(MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    ON_BoundingBox box;
    // Shows that a box exists first, so the later failure can only come from the missing root.
    ASSERT_TRUE(model->GetBoundingBox(box, false, false));
    model->SetRootInstance(nullptr);
    EXPECT_FALSE(model->GetBoundingBox(box, false, false));
}

} // namespace
} // namespace Vy::Test

// Deep copies: one map keeps shared parts shared, failures are reported.
#include <memory>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymUserObject.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// Checks that Duplicate makes deep copies of model objects in another model while keeping the
// sharing found in the source. A VyuDuplicateMap records finished copies by their source, so a
// part reached twice through one map gives one copy; a call without a map shares parts just within
// that call. Links upward, such as a shape's body, are set when the parent is copied too. Where a
// copy fails partway, the map keeps the finished parts alive. As narrows a returned copy to the
// type whose getters a test needs.
template <class T>
boost::intrusive_ptr<T> As(const boost::intrusive_ptr<VymModelObject>& object)
{
    return RuntimeClassDownCast<T>(object);
}

class DuplicateTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> source = VymModel::CreateModel();
    boost::intrusive_ptr<VymModel> target = VymModel::CreateModel();
};

TEST_F(DuplicateTest, OneMapGivesOneCopyAndTwoCallsGiveTwo)
{
    auto mesh = MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    VyuDuplicateMap map;
    auto first = mesh->Duplicate(map, target);
    auto again = mesh->Duplicate(map, target);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, again);
    // Each call without a map makes a new copy. Both results live until the comparison ends, so
    // the second cannot reuse the first one's address and look equal.
    EXPECT_NE(mesh->Duplicate(target), mesh->Duplicate(target));
    EXPECT_EQ(first->GetModel(), target.get());
    EXPECT_TRUE(target->IsRegistered(first.get()));
    EXPECT_NE(first->GetUUID(), mesh->GetUUID());
}

TEST_F(DuplicateTest, NullTargetCopiesIntoTheSourceModel)
{
    auto mesh = source->Create<VymMesh>();
    auto copy = mesh->Duplicate(nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetModel(), source.get());
}

TEST_F(DuplicateTest, ShapeCopyTakesItsValuesButNoBody)
{
    auto mesh = MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    mesh->SetColor(ON_Color(10, 20, 30));
    mesh->SetName(L"hull");
    mesh->SetVisible(false);
    // The source mesh is put in a body before it is copied; otherwise the null parents checked
    // below would prove nothing.
    WorkBody(*source)->AddShape(mesh);
    auto copy = As<VymMesh>(mesh->Duplicate(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetColor(), ON_Color(10, 20, 30));
    EXPECT_EQ(copy->GetName(), L"hull");
    EXPECT_FALSE(copy->IsVisible());
    EXPECT_EQ(copy->GetParentBody(), nullptr);
    EXPECT_EQ(copy->GetBodyBelongTo(), nullptr);
    ASSERT_TRUE(copy->GetPrimitive());
    EXPECT_NE(copy->GetPrimitive(), mesh->GetPrimitive());
    // The copy goes down through the primitive to its arrays; with a shared vertex array, editing
    // the points of one mesh would move the other.
    EXPECT_NE(copy->GetPrimitive()->GetVertexArray(), mesh->GetPrimitive()->GetVertexArray());
    ON_BoundingBox box;
    ASSERT_TRUE(copy->CalcBoundingBox(box));
    EXPECT_EQ(box.Max(), ON_3dPoint(1, 2, 3));
}

TEST_F(DuplicateTest, BodyUnderTwoInstancesIsCopiedOnceAndKeepsBothParents)
{
    auto body = source->Create<VymBody>();
    body->AddShape(MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    auto assembly = source->Create<VymAssembly>();
    for (int i = 0; i < 2; ++i)
    {
        auto instance = source->Create<VymInstance>();
        // Both instances hold the same body, so copying the assembly reaches it twice: the first
        // visit copies it, the second must find that copy again.
        instance->SetChildBody(body);
        ON_Xform shift;
        shift.Translation(i, 0, 0);
        instance->SetTransform(shift);
        assembly->AddChildInstance(instance, false);
    }
    auto copy = As<VymAssembly>(assembly->Duplicate(target));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->GetChildInstances().size(), 2u);
    auto first = copy->GetChildInstances().front();
    auto second = copy->GetChildInstances().back();
    EXPECT_EQ(first->GetParentAssembly(), copy.get());
    ASSERT_TRUE(first->GetChildBody());
    EXPECT_EQ(first->GetChildBody(), second->GetChildBody());
    EXPECT_NE(first->GetChildBody(), body);
    EXPECT_EQ(first->GetChildBody()->GetParentInstances(), (VymBody::ParentList{first.get(), second.get()}));
    // The second instance was made with i = 1, so its shift along x, in row 0 and column 3, is 1.
    // Each instance keeps its own transform although the body is shared.
    EXPECT_EQ(second->GetTransform()->m_xform[0][3], 1.0);
    EXPECT_EQ(first->GetChildBody()->GetShapes().size(), 1u);
    EXPECT_TRUE(copy->GetParentInstances().empty()) << "parents are not copied";
}

TEST_F(DuplicateTest, WholeTreeCopyLandsInTheTargetModel)
{
    auto body = WorkBody(*source);
    body->SetName(L"hull body");
    body->AddShape(MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8), source->Create<VymMesh>());
    // Taken before copying because the target already holds its own default tree, which must not
    // count as copied objects.
    const size_t before = target->GetRegisteredObjectCount();
    auto root = As<VymInstance>(source->GetRootInstance()->Duplicate(target));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), L"Root Instance");
    auto work = root->GetChildAssembly()->GetChildInstances().front();
    EXPECT_EQ(work->GetName(), L"Work body");
    auto bodyCopy = work->GetChildBody();
    EXPECT_EQ(bodyCopy->GetName(), L"hull body");
    EXPECT_EQ(bodyCopy->GetShapes().front()->GetBodyBelongTo(), bodyCopy.get());
    ASSERT_EQ(bodyCopy->GetProxyMeshes().size(), 1u);
    EXPECT_EQ(bodyCopy->GetProxyMeshes().begin()->second->GetBodyBelongTo(), bodyCopy.get());
    // The six new objects are the root instance, its assembly, the work instance, the body, the
    // mesh shape and the proxy mesh.
    EXPECT_EQ(target->GetRegisteredObjectCount(), before + 6);
}

TEST_F(DuplicateTest, ShapesSharingAMaterialShareItsCopy)
{
    auto material = source->Create<VymMaterial>();
    auto a = source->Create<VymMesh>();
    auto b = source->Create<VymMesh>();
    a->SetMaterial(material);
    b->SetMaterial(material);
    // The map is the link between the two Duplicate calls: the first records the material's copy,
    // the second picks it up. Without it each mesh would get its own.
    VyuDuplicateMap map;
    auto copyA = As<VymMesh>(a->Duplicate(map, target));
    auto copyB = As<VymMesh>(b->Duplicate(map, target));
    ASSERT_TRUE(copyA && copyB);
    ASSERT_TRUE(copyA->GetMaterial());
    EXPECT_EQ(copyA->GetMaterial(), copyB->GetMaterial());
    EXPECT_NE(copyA->GetMaterial(), material);
    EXPECT_EQ(copyA->GetMaterial()->GetModel(), target.get());
}

TEST_F(DuplicateTest, ShapeThatIsNeverCopiedIsLeftOutOfTheBodyCopy)
{
    auto body = source->Create<VymBody>();
    body->AddShape(source->Create<UncopiedShape>());
    body->AddShape(MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    auto copy = As<VymBody>(body->Duplicate(target));
    ASSERT_TRUE(copy) << "only the uncopied shape is lost, not the body";
    ASSERT_EQ(copy->GetShapes().size(), 1u);
    EXPECT_EQ(copy->GetShapes().front()->GetRuntimeClass(), RUNTIME_CLASS(VymMesh));
}

TEST_F(DuplicateTest, FailedCopyIsReleasedAndReported)
{
    auto listener = std::make_shared<RecordingListener>();
    target->AddEventListener(listener);
    auto body = source->Create<VymBody>();
    body->AddShape(source->Create<FailingCopyShape>());
    // The mesh comes after the failing shape, so its copy shows that the body goes on after a
    // failure. Created events are 3 in the first call and 2 in the second; stopping at the failure
    // would give 2 + 2 = 4.
    body->AddShape(source->Create<VymMesh>());
    // The map must live past the counts below: it holds the mesh copy, whose Deleted event would
    // otherwise make 5 instead of 4.
    VyuDuplicateMap map;
    EXPECT_FALSE(body->Duplicate(map, target));
    EXPECT_FALSE(body->Duplicate(map, target)) << "a failure is not recorded; the next request tries again";
    EXPECT_EQ(listener->Count(RecordingListener::Created), 5u)
        << "body, failing shape and mesh; then body and failing shape again (the mesh copy comes from the map)";
    EXPECT_EQ(listener->Count(RecordingListener::Deleted), 4u) << "the failed body and shape copies die at once";
}

TEST_F(DuplicateTest, CopyRecordedInTheMapOutlivesAFailedParent)
{
    // The first body's copy fails after its mesh (and that mesh's material)
    // were copied and recorded; the second body asks the same map for the
    // material again and must get a live object.
    auto material = source->Create<VymMaterial>();
    auto failing = source->Create<VymBody>();
    auto mesh = source->Create<VymMesh>();
    mesh->SetMaterial(material);
    failing->AddShape(mesh);
    failing->AddShape(source->Create<FailingCopyShape>());
    auto good = source->Create<VymBody>();
    auto other = source->Create<VymMesh>();
    other->SetMaterial(material);
    good->AddShape(other);

    auto listener = std::make_shared<RecordingListener>();
    target->AddEventListener(listener);
    VyuDuplicateMap map;
    // The failed body's copy is gone after this call, so the map is what keeps the mesh copy and
    // its material copy alive for the next one.
    ASSERT_FALSE(failing->Duplicate(map, target));
    auto copy = As<VymBody>(good->Duplicate(map, target));
    ASSERT_TRUE(copy);
    auto materialCopy = As<VymMesh>(copy->GetShapes().front())->GetMaterial();
    ASSERT_TRUE(materialCopy);
    EXPECT_FALSE(listener->Saw(RecordingListener::Deleted, materialCopy.get()));
    EXPECT_EQ(materialCopy->GetModel(), target.get());
}

TEST_F(DuplicateTest, UserObjectCopyJoinsNoList)
{
    auto object = source->Create<VymUserObject>();
    // The source object sits in its model's list, so the null parent and the target's empty list
    // show that membership is not copied with the object.
    source->AddUserObject(object);
    auto copy = As<VymUserObject>(object->Duplicate(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetParentModel(), nullptr);
    EXPECT_TRUE(target->GetUserObjects().empty());
}

TEST_F(DuplicateTest, ArraysSharedBetweenMeshesStayShared)
{
    auto first = MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    auto second = source->Create<VymMesh>();
    boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
    // The two meshes have different primitives that share just the vertex array, so sharing must
    // be tracked for arrays too, not only for objects and primitives.
    primitive->SetVertexArray(first->GetModifiablePrimitive()->GetModifiableVertexArray());
    second->SetPrimitive(primitive);
    auto body = source->Create<VymBody>();
    body->AddShape(first);
    body->AddShape(second);
    auto copy = As<VymBody>(body->Duplicate(target));
    ASSERT_TRUE(copy);
    auto copyFirst = As<VymMesh>(copy->GetShapes().front());
    auto copySecond = As<VymMesh>(copy->GetShapes().back());
    EXPECT_EQ(copyFirst->GetPrimitive()->GetVertexArray(), copySecond->GetPrimitive()->GetVertexArray());
    EXPECT_NE(copyFirst->GetPrimitive()->GetVertexArray(), first->GetPrimitive()->GetVertexArray());
}

} // namespace
} // namespace Vy::Test

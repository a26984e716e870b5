/*
 * Checks which objects the collecting visitors gather from a model and in what order.
 * CollectFixture links two bodies under the root, Traverse walks the tree with a visitor, and
 * GetElements then gives the objects met. The plain collector takes each object of its kind,
 * derived classes included, while the visible one passes over hidden shapes and whatever hangs
 * below a hidden instance.
 */
#include "core/model/VyaElementCollectVisitor.h"

#include <gtest/gtest.h>

#include "core/model/VymPointSet.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// Work body: mesh, point set, proxy mesh; a second instance of a body with a
// mesh of its own.
struct CollectFixture
{
    CollectFixture()
    {
        body->AddShape(mesh);
        body->AddShape(points);
        body->AddProxyMesh(ProxyMeshMapKey(0.1, 8.0), proxy);
        auto other = model->Create<VymBody>();
        other->AddShape(otherMesh);
        otherInstance->SetChildBody(other);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(otherInstance, false);
    }
    // Has to stay the first member: members are initialised in declaration order, and the ones
    // below dereference the model. The constructor body links them afterwards.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = WorkBody(*model);
    boost::intrusive_ptr<VymMesh> mesh = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    boost::intrusive_ptr<VymPointSet> points = model->Create<VymPointSet>();
    boost::intrusive_ptr<VymMesh> proxy = model->Create<VymMesh>();
    boost::intrusive_ptr<VymMesh> otherMesh = MakeBoxMesh(*model, ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1));
    boost::intrusive_ptr<VymInstance> otherInstance = model->Create<VymInstance>();
};

TEST(VyaElementCollectVisitorTest, CollectsEveryObjectOfTheKindInWalkOrder)
{
    CollectFixture f;
    VyaElementCollectVisitor<VymMesh> meshes;
    f.model->Traverse(meshes);
    const std::vector<boost::intrusive_ptr<VymMesh>> expectedMeshes = {f.mesh, f.proxy, f.otherMesh};
    EXPECT_EQ(meshes.GetElements(), expectedMeshes) << "shapes first, then proxy meshes, bodies in child order";

    VyaElementCollectVisitor<VymShape> shapes;
    f.model->Traverse(shapes);
    const std::vector<boost::intrusive_ptr<VymShape>> expectedShapes = {f.mesh, f.points, f.proxy, f.otherMesh};
    EXPECT_EQ(shapes.GetElements(), expectedShapes) << "derived classes count as the base kind";
}

TEST(VyaElementCollectVisitorTest, HiddenShapesAndEverythingBelowAHiddenInstanceAreSkipped)
{
    CollectFixture f;
    f.mesh->SetVisible(false);
    f.otherInstance->SetVisible(false);

    VyaVisibleElementCollectVisitor<VymMesh> visible;
    f.model->Traverse(visible);
    // The proxy mesh remains although another mesh of the same body is hidden, so hiding a shape
    // does not hide its body. The other mesh is itself visible but is lost with its hidden
    // instance.
    const std::vector<boost::intrusive_ptr<VymMesh>> expectedVisible = {f.proxy};
    EXPECT_EQ(visible.GetElements(), expectedVisible);

    VyaElementCollectVisitor<VymMesh> all;
    f.model->Traverse(all);
    EXPECT_EQ(all.GetElements().size(), 3u) << "the plain collector ignores visibility";
}

} // namespace
} // namespace Vy::Test

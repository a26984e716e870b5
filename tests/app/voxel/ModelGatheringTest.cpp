// The walk that finds the shapes of a model that are neither B-rep faces nor
// meshes: tree order, appending, shared bodies, what it passes over.
#include "app/voxel/ModelGathering.h"

#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymRasterImage3D.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

namespace {

using ShapeList = std::vector<boost::intrusive_ptr<Vy::VymShape>>;

struct GatheringModel : ::testing::Test
{
    template <class T>
    boost::intrusive_ptr<T> AddToWorkBody()
    {
        auto shape = model->Create<T>();
        model->GetWorkBody()->AddShape(shape);
        return shape;
    }
    // A new instance at the back of the root assembly holding `body`.
    void AddInstanceOf(const boost::intrusive_ptr<Vy::VymBody>& body)
    {
        auto instance = model->Create<Vy::VymInstance>();
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        instance->SetChildBody(body);
    }

    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
};

} // namespace

// Meshes and faces are passed over, hidden shapes are not, and the rest keep
// the body's order; what `out` held before stays in front.
TEST_F(GatheringModel, AppendsEveryOtherShapeInBodyOrder)
{
    auto mesh = AddToWorkBody<Vy::VymMesh>();
    auto points = AddToWorkBody<Vy::VymPointSet>();
    AddToWorkBody<Vy::VymFace>();
    auto image = AddToWorkBody<Vy::VymRasterImage3D>();
    auto line = AddToWorkBody<Vy::VymPolyline>();
    line->SetVisible(false);
    model->GetRootInstance()->GetChildAssembly()->GetChildInstances().front()->SetVisible(false);

    ShapeList out{mesh};
    CollectNonFacetShapes(model, out);
    EXPECT_EQ(out, (ShapeList{mesh, points, image, line}));
}

// Depth first through nested assemblies; a body under two instances counts
// twice; proxy meshes and a model without a root give nothing.
TEST_F(GatheringModel, WalksTheTreeDepthFirstAndCountsSharedBodiesTwice)
{
    auto first = AddToWorkBody<Vy::VymPointSet>();
    const boost::intrusive_ptr<Vy::VymBody> work = model->GetWorkBody();
    work->AddProxyMesh({}, model->Create<Vy::VymMesh>());

    auto nested = model->Create<Vy::VymInstance>();
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(nested, false);
    auto assembly = model->Create<Vy::VymAssembly>();
    nested->SetChildAssembly(assembly);
    auto inner = model->Create<Vy::VymInstance>();
    assembly->AddChildInstance(inner, false);
    auto innerBody = model->Create<Vy::VymBody>();
    inner->SetChildBody(innerBody);
    auto second = model->Create<Vy::VymPolyline>();
    innerBody->AddShape(second);

    AddInstanceOf(work);

    ShapeList out;
    CollectNonFacetShapes(model, out);
    EXPECT_EQ(out, (ShapeList{first, second, first}));

    model->SetRootInstance(nullptr);
    ShapeList none;
    CollectNonFacetShapes(model, none);
    CollectNonFacetShapes(nullptr, none);
    EXPECT_TRUE(none.empty());
}

// The primitives of a command's mesh shapes as one mesh.
#include "core/model/MergeMeshShapes.h"

#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "tests/core/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vy::VymMesh;
using Shapes = std::vector<boost::intrusive_ptr<VymMesh>>;

size_t Triangles(const Vy::VyaMeshPrimitive& mesh) { return mesh.GetVertexIndexArray()->size(); }

} // namespace

// Shapes without a primitive do not count: none leaves null, one hands on the
// shape's own primitive, more a new primitive with every triangle in order
// and the shared corners welded.
TEST(MergeMeshShapes, NoneOneOrAllPrimitivesInOrder)
{
    const auto model = Vy::VymModel::CreateModel();
    const auto a = Vy::Test::MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const auto touching = Vy::Test::MakeBoxMesh(*model, ON_3dPoint(1, 0, 0), ON_3dPoint(2, 1, 1));
    const auto empty = model->Create<VymMesh>();

    EXPECT_FALSE(Vy::MergeMeshShapePrimitives({}));
    EXPECT_FALSE(Vy::MergeMeshShapePrimitives({nullptr, empty}));

    const auto one = Vy::MergeMeshShapePrimitives({empty, a, nullptr});
    EXPECT_EQ(one.get(), a->GetPrimitive().get()) << "shared, not copied";

    const auto both = Vy::MergeMeshShapePrimitives({a, empty, touching});
    ASSERT_TRUE(both);
    EXPECT_NE(both.get(), a->GetPrimitive().get());
    EXPECT_NE(both.get(), touching->GetPrimitive().get());
    ASSERT_EQ(Triangles(*both), 24u);
    EXPECT_EQ(both->GetVertexArray()->size(), 8u + 8u - 4u) << "the four shared corners once";
    const auto& first = (*a->GetPrimitive()->GetVertexArray())[(*a->GetPrimitive()->GetVertexIndexArray())[0][0]];
    EXPECT_EQ((*both->GetVertexArray())[(*both->GetVertexIndexArray())[0][0]], first) << "a's triangles first";
}

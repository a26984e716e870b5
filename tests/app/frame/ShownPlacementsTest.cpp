// Placed copies of a mesh: where a body's mesh lies as its instance shows it.
#include "app/frame/ShownPlacements.h"
#include "mesh/VyaMesh.h"
#include "tests/support/TestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

namespace {

using Vy::VyaMeshPrimitive;

// A closed box (0..1, 0..2, 0..3) facing out, with a normal per triangle.
TestMeshes::MeshPtr NormalBox()
{
    const TestMeshes::MeshPtr box = TestMeshes::MakeMesh({}, {});
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)));
    box->CreateNormalPerTriangle();
    return box;
}

// The normal a triangle's normal index names.
ON_3dVector TriangleNormal(const VyaMeshPrimitive& mesh, size_t t)
{
    const auto& indices = *mesh.GetNormalIndexArray();
    const size_t index = indices.index() == VyaMeshPrimitive::kPerTriangle
                             ? std::get<VyaMeshPrimitive::kPerTriangle>(indices)[t]
                             : std::get<VyaMeshPrimitive::kPerCorner>(indices)[t][0];
    return (*mesh.GetNormalArray())[index];
}

ON_Xform Scaling(double x, double y, double z)
{
    ON_Xform scaling = ON_Xform::IdentityTransformation;
    scaling.m_xform[0][0] = x;
    scaling.m_xform[1][1] = y;
    scaling.m_xform[2][2] = z;
    return scaling;
}

} // namespace

// The copy has arrays of its own, its corners where the placement puts
// them, and faces out with normals along its corners' turn: moved, mirrored
// (the triangles turned) and flattened (no inverse to move normals by: each
// triangle gets its own). The mesh copied stays as it was.
TEST(PlacedCopy, LiesWhereThePlacementPutsItFacingOut)
{
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved.m_xform[0][3] = 1e5;
    moved.m_xform[2][3] = -3.0;
    const struct {
        const char* name;
        ON_Xform placement;
        double volume;
    } cases[] = {{"identity", ON_Xform::IdentityTransformation, 6.0},
                 {"moved", moved, 6.0},
                 {"mirrored", Scaling(-1, 1, 1), 6.0},
                 {"mirrored twice and stretched", Scaling(-2, -1, 1), 12.0},
                 {"flattened", Scaling(1, 1, 0), 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestMeshes::MeshPtr box = NormalBox();
        const auto vertices = *box->GetVertexArray();
        const auto triangles = *box->GetVertexIndexArray();
        const auto placed = PlacedCopy(*box, c.placement);
        ASSERT_TRUE(placed);
        EXPECT_EQ(*box->GetVertexArray(), vertices);
        EXPECT_EQ(*box->GetVertexIndexArray(), triangles);
        EXPECT_NE(placed->GetVertexArray(), box->GetVertexArray());
        EXPECT_NE(placed->GetNormalArray(), box->GetNormalArray());

        ON_BoundingBox expected(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
        expected.Transform(c.placement);
        ON_BoundingBox bounds;
        placed->CalcBoundingBox(bounds);
        EXPECT_EQ(bounds.m_min, expected.m_min);
        EXPECT_EQ(bounds.m_max, expected.m_max);
        EXPECT_NEAR(placed->CalcVolume(expected.Center()), c.volume, 1e-9);
        const auto& corners = *placed->GetVertexArray();
        const auto& placedTriangles = *placed->GetVertexIndexArray();
        ASSERT_EQ(placedTriangles.size(), triangles.size());
        for (size_t t = 0; t < placedTriangles.size(); ++t) {
            const auto& tri = placedTriangles[t];
            const ON_3dVector turn =
                ON_CrossProduct(corners[tri[1]] - corners[tri[0]], corners[tri[2]] - corners[tri[0]]);
            if (turn.Length() > 0) {
                EXPECT_GT(ON_DotProduct(turn, TriangleNormal(*placed, t)), 0.0) << t;
            }
        }
    }
}

TEST(PlacedCopy, APlacementThatIsNotFiniteIsRefused)
{
    ON_Xform broken = ON_Xform::IdentityTransformation;
    broken.m_xform[1][3] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(PlacedCopy(*NormalBox(), broken), std::runtime_error);
}

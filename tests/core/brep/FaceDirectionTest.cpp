// Face direction alignment: faces meeting at an edge end up running it in
// opposite directions; each component keeps its first face.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/FaceDirection.h"
#include "tests/core/brep/BrepShapes.h"

namespace Vy::Test {
namespace {

// Which faces of the polyhedron were flipped, from the first co-edge's flag
// (a flip toggles every flag of a face).
std::vector<bool> FlagsOfFirstCoEdges(const Polyhedron& p)
{
    std::vector<bool> flags;
    for (const auto& face : p.faces)
        flags.push_back(face->GetLoops().front()->GetTEdges().front()->IsReverse3D());
    return flags;
}

TEST(AlignFaceDirection, TwoFacesOnOneEdgeAgreeAndTheFirstFaceStays)
{
    // Two squares sharing the edge 1-2; the second runs it the same way as
    // the first unless its vertex list is reversed.
    const std::vector<ON_3dPoint> points{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                         ON_3dPoint(0, 1, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0)};
    struct Case
    {
        std::vector<size_t> second;
        bool flipped;
    };
    for (const Case& c : {Case{{1, 2, 5, 4}, true}, Case{{1, 4, 5, 2}, false}})
    {
        auto model = VymModel::CreateModel();
        auto body = WorkBody(*model);
        Polyhedron p = MakePolyhedron(*model, points, {{0, 1, 2, 3}, c.second}, body);
        const auto before = FlagsOfFirstCoEdges(p);
        EXPECT_TRUE(AlignFaceDirection(body));
        const auto after = FlagsOfFirstCoEdges(p);
        EXPECT_EQ(after[0], before[0]) << "the first face of the shape list is the seed";
        // Reversal reorders the loop, so look at the shared edge itself.
        const auto& users = p.Edge(1, 2)->GetTEdges();
        ASSERT_EQ(users.size(), 2u);
        EXPECT_NE(users.front()->IsReverse3D(), users.back()->IsReverse3D());
        EXPECT_EQ(p.faces[1]->GetLoops().front()->GetTEdges().size(), 4u);
        const ON_Interval domain = p.faces[1]->GetSurface()->GetPrimitive()->Domain(0);
        EXPECT_EQ(domain[1] <= 0.0, c.flipped) << "a flipped face has its surface reversed in u";
    }
}

TEST(AlignFaceDirection, ACubeWithScatteredWrongFacesBecomesConsistentAndAGoodOneStaysAsItIs)
{
    for (unsigned wrong : {0u, 0b000110u, 0b101010u, 0b111110u})
    {
        auto model = VymModel::CreateModel();
        auto body = WorkBody(*model);
        std::vector<std::vector<size_t>> faces = kCubeFaces;
        for (size_t f = 0; f < faces.size(); ++f)
        {
            if (wrong & (1u << f))
                std::reverse(faces[f].begin(), faces[f].end());
        }
        Polyhedron p = MakePolyhedron(*model, kCubePoints, faces, body);
        const auto before = FlagsOfFirstCoEdges(p);
        AlignFaceDirection(body);
        EXPECT_TRUE(IsConsistentlyOriented(p)) << wrong;
        if (wrong == 0)
        {
            EXPECT_EQ(FlagsOfFirstCoEdges(p), before) << "a consistent shell is left alone";
        }
        // The seed (bottom face, index 0) is never flipped, so the faces end
        // as they would be without the wrong ones.
        EXPECT_EQ(FlagsOfFirstCoEdges(p)[0], before[0]);
    }
}

TEST(AlignFaceDirection, SeparateShellsAreSettledEachFromItsFirstFace)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    // The first shell's faces come second in the shape list for the second
    // cube: its first face there is reversed and must stay reversed.
    std::vector<std::vector<size_t>> reversedFirst = kCubeFaces;
    std::reverse(reversedFirst[0].begin(), reversedFirst[0].end());
    Polyhedron a = MakePolyhedron(*model, kCubePoints, kCubeFaces, body);
    Polyhedron b = MakePolyhedron(*model, kCubePoints, reversedFirst, body);
    const bool seedB = FlagsOfFirstCoEdges(b)[0];
    AlignFaceDirection(body);
    EXPECT_TRUE(IsConsistentlyOriented(a));
    EXPECT_TRUE(IsConsistentlyOriented(b));
    EXPECT_EQ(FlagsOfFirstCoEdges(b)[0], seedB);
    // b now runs inwards: every face but the seed was flipped.
    EXPECT_EQ(b.faces[1]->GetSurface()->GetPrimitive()->Domain(0)[1] <= 0.0, true);
}

TEST(AlignFaceDirection, DegenerateAndEdgelessCoEdgesConnectNothingAndAnEmptyBodyIsFine)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    EXPECT_TRUE(AlignFaceDirection(body));
    EXPECT_TRUE(AlignFaceDirection(nullptr));

    const std::vector<ON_3dPoint> points{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                         ON_3dPoint(0, 1, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0)};
    Polyhedron p = MakePolyhedron(*model, points, {{0, 1, 2, 3}, {1, 2, 5, 4}}, body);
    // The only link between the faces becomes degenerate in the second face.
    for (VymTEdge* tedge : std::vector<VymTEdge*>(p.Edge(1, 2)->GetTEdges().begin(), p.Edge(1, 2)->GetTEdges().end()))
    {
        if (tedge->GetLoop()->GetFace() == p.faces[1].get())
            tedge->SetDegenerate(true);
    }
    const auto before = FlagsOfFirstCoEdges(p);
    AlignFaceDirection(body);
    EXPECT_EQ(FlagsOfFirstCoEdges(p), before);
}

TEST(AlignFaceDirection, AStripOfAlternatingFacesIsSettledAlongItsWholeLength)
{
    // Each face flipped relative to its predecessor: every second one must
    // be turned, reached only through the one before it.
    const size_t n = 200;
    std::vector<ON_3dPoint> points;
    for (size_t i = 0; i <= n; ++i)
    {
        points.emplace_back(double(i), 0, 0);
        points.emplace_back(double(i), 1, 0);
    }
    std::vector<std::vector<size_t>> faces;
    for (size_t i = 0; i < n; ++i)
    {
        std::vector<size_t> quad{2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1};
        if (i % 2)
            std::reverse(quad.begin(), quad.end());
        faces.push_back(quad);
    }
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    Polyhedron p = MakePolyhedron(*model, points, faces, body);
    AlignFaceDirection(body);
    EXPECT_TRUE(IsConsistentlyOriented(p));
}

} // namespace
} // namespace Vy::Test

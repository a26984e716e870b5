#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <utility>
#include <stdexcept>

#include "app/heal/HealPhaseObserver.h"
#include "app/heal/OuterShellExtraction.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "app/heal/VoxelGrid.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "mesh/VyaMesh.h"
#include "ui/CancelException.h"
#include "volume/polygonize/PolygonizeStrings.h"
#include "volume/polygonize/ExecutePolygonizeThread.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/UiBackEnd.h"
#include "tests/app/heal/HealTestMeshes.h"

namespace {

using namespace HealTest;

// The volume a healer hands out must still belong to a model after the call:
// the later steps create their volumes through that model.
TEST(PolygonHealer, TheVolumeOutlivesTheCallWithItsModel)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    for (int type : {HealerType::PolygonHealerBinary, HealerType::PolygonHealerDistanceOffset,
                     HealerType::PolygonHealerDistance}) {
        const std::unique_ptr<PolygonHealer> healer = CreatePolygonHealer(type, {12, 12, 12}, box);
        const ImagePtr volume = healer->Voxelize();
        ASSERT_TRUE(volume) << "healer type " << type;
        EXPECT_NE(volume->GetModel(), nullptr) << "healer type " << type;
        EXPECT_EQ(volume->VoxelShape(), (std::array<size_t, 3>{24, 24, 24})) << "the margins on each side";
    }
    EXPECT_THROW(CreatePolygonHealer(3, {12, 12, 12}, box), std::runtime_error);
}

// Every healer reads the caller's mesh and leaves it as it was: the same
// array objects holding the same vertices, triangles and normals, whether the
// healer ran to its end or was only asked for its volume, and no result
// holds an array of the input (an edit of a result, such as the normals the
// heal command gives it, would reach the caller's mesh).
TEST(PolygonHealer, EveryHealerLeavesTheCallersMeshAsItWas)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const MeshPtr input = WithoutTriangles(MakeSphere(ON_3dPoint(0.5, 0.5, 0.5), 0.6, 3), {0, 5, 9});
    input->CreateNormalPerTriangle();
    const auto vertices = input->GetVertexArray();
    const auto triangles = input->GetVertexIndexArray();
    const auto normals = input->GetNormalArray();
    ASSERT_TRUE(vertices && triangles && normals);
    const Vy::VyaMeshPrimitive::VertexArray vertexValues = *vertices;
    const Vy::VyaMeshPrimitive::TriangleIndexArray triangleValues = *triangles;
    const Vy::VyaMeshPrimitive::NormalArray normalValues = *normals;
    for (int type : {HealerType::PolygonHealerBinary, HealerType::PolygonHealerDistanceOffset,
                     HealerType::PolygonHealerDistance}) {
        for (bool wholeHeal : {false, true}) {
            PolygonHealer::MeshList results;
            {
                const std::unique_ptr<PolygonHealer> healer = CreatePolygonHealer(type, {16, 16, 16}, input);
                if (wholeHeal)
                    results = healer->Heal();
                else
                    ASSERT_TRUE(healer->Voxelize());
            }
            const std::string label = "healer type " + std::to_string(type) + (wholeHeal ? ", heal" : ", volume");
            EXPECT_EQ(input->GetVertexArray(), vertices) << label;
            EXPECT_EQ(input->GetVertexIndexArray(), triangles) << label;
            EXPECT_EQ(input->GetNormalArray(), normals) << label;
            EXPECT_TRUE(*vertices == vertexValues) << label;
            EXPECT_TRUE(*triangles == triangleValues) << label;
            EXPECT_TRUE(*normals == normalValues) << label;
            EXPECT_EQ(results.empty(), !wholeHeal) << label;
            for (const auto& result : results) {
                EXPECT_NE(result->GetVertexArray(), vertices) << label;
                EXPECT_NE(result->GetVertexIndexArray(), triangles) << label;
            }
        }
    }
}

// The healer's grid for a mesh and counts, with a float volume holding the
// exact unsigned distance at every voxel centre.
ImagePtr DistancesEverywhere(const boost::intrusive_ptr<Vy::VymModel>& model, const MeshPtr& mesh,
                             const std::array<int, 3>& counts)
{
    ON_BoundingBox box;
    mesh->CalcBoundingBox(box);
    const PaddedGrid padded = CalcPaddedGrid(box, counts, {kHealMargin, kHealMargin, kHealMargin});
    ImagePtr image = model->Create<Vy::VymRasterImage3D>();
    image->SetOrigin(padded.origin);
    image->SetVectors(padded.x, padded.y, padded.z);
    const std::array<size_t, 3> extents{counts[0] + 2u * kHealMargin, counts[1] + 2u * kHealMargin,
                                        counts[2] + 2u * kHealMargin};
    FloatVolume values = MakeFirstIndexFastestVolume<float>(extents);
    const VoxelGrid grid = VoxelGrid::Of(*image, extents);
    const TriangleDistanceTree tree(mesh, DistanceMode::Unsigned);
    for (size_t z = 0; z < extents[2]; ++z)
        for (size_t y = 0; y < extents[1]; ++y)
            for (size_t x = 0; x < extents[0]; ++x)
                values[x][y][z] = static_cast<float>(tree.Distance(grid.Center(x, y, z)));
    image->GetModifiableAnyVolumes() = std::move(values);
    return image;
}

// The triangles of a mesh as corner positions, in order.
std::vector<std::array<ON_3dPoint, 3>> TrianglePositions(const Vy::VyaMeshPrimitive& mesh)
{
    std::vector<std::array<ON_3dPoint, 3>> out;
    const auto& v = *mesh.GetVertexArray();
    for (const auto& t : *mesh.GetVertexIndexArray())
        out.push_back({v[t[0]], v[t[1]], v[t[2]]});
    return out;
}

// The distance-offset healer measures its distances only near the mesh and
// makes only the outer part of the surface at its level; what it keeps is
// the very surface (triangles, their corners and their order) that the
// outer-shell selection keeps of the whole surface marching cubes give over
// the exact distances of every voxel, on one thread and on several: of a
// sphere with holes overlapping a box, of a block with a cavity (and the
// offset's sheets inside its walls), and of a block beside a hollow block
// with a third block in its cavity (several bodies: the selection keeps the
// third as well). A surface of one piece holds only the vertices its
// triangles use.
TEST(PolygonHealer, TheDistanceOffsetSurfaceIsTheOuterShellOfTheDistancesEverywhere)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const MeshPtr sphere = MakeSphere(ON_3dPoint(0.4, 0.3, 0.5), 1.0, 3);
    struct Case
    {
        const char* name;
        MeshPtr input;
        std::array<int, 3> counts;
        size_t pieces;
    };
    const Case cases[] = {
        {"sphere with holes and a box",
         MergedMesh({WithoutTriangles(sphere, {3, 40, 41}), MakeBox(ON_3dPoint(0.9, -0.2, 0), ON_3dPoint(2.1, 0.6, 0.9))}),
         {37, 23, 29}, 1},
        {"block with a cavity",
         MergedMesh({MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 2, 2)), MakeCavity(ON_3dPoint(1, 0.6, 0.5), ON_3dPoint(2, 1.4, 1.5))}),
         {45, 30, 30}, 1},
        {"block beside a hollow block with a block inside",
         MergedMesh({MakeBox(ON_3dPoint(-3, 0, 0), ON_3dPoint(-0.5, 2.5, 2.5)), MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2)),
                     MakeCavity(ON_3dPoint(0.4, 0.4, 0.4), ON_3dPoint(1.6, 1.6, 1.6)),
                     MakeBox(ON_3dPoint(0.8, 0.8, 0.8), ON_3dPoint(1.2, 1.2, 1.2))}),
         {50, 25, 25}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = Vy::VymModel::CreateModel();
        const ImagePtr dense = DistancesEverywhere(model, c.input, c.counts);
        VyDicom::PolygonizeOptions options;
        options.iso = CalcDistanceOffsetLevel(dense);
        options.cornerMargin = 1e-3;
        std::wstring error;
        const MeshPtr surface = VyDicom::ExecutePolygonizeThread(dense, options, &error);
        ASSERT_TRUE(surface);
        boost::intrusive_ptr<Vy::VyaMesh> shared(new Vy::VyaMesh);
        surface->ShallowCopy(shared);
        std::array<uint64_t, 2> shellCounts{0, 0};
        const auto expected = ExtractOuterShells({shared}, shellCounts);
        ASSERT_EQ(expected.size(), c.pieces);
        ASSERT_GT(shellCounts[0], c.pieces) << "the whole surface has sheets the selection drops";

        const int threads = omp_get_max_threads();
        for (const int team : {1, std::max(threads, 4)}) {
            SCOPED_TRACE(team);
            omp_set_num_threads(team);
            const PolygonHealer::MeshList healed =
                CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, c.counts, c.input)->Heal();
            omp_set_num_threads(threads);
            ASSERT_EQ(healed.size(), expected.size());
            for (size_t i = 0; i < healed.size(); ++i)
                EXPECT_TRUE(TrianglePositions(*healed[i]) == TrianglePositions(*expected[i])) << "piece " << i;
            if (healed.size() == 1) {
                std::vector<bool> used(healed[0]->GetVertexArray()->size(), false);
                for (const auto& t : *healed[0]->GetVertexIndexArray())
                    used[t[0]] = used[t[1]] = used[t[2]] = true;
                EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
            }
        }
    }
}

// Every vertex of the distance-offset surface of a cube lies at the level
// from the cube, less only what the linear interpolation along a voxel edge
// takes off where the distance bends (round edges and corners), also beyond
// the cube's corners, where no plane through the voxel centres cuts the cube.
TEST(PolygonHealer, TheDistanceOffsetSurfaceKeepsItsLevelAtTheCorners)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const ON_3dPoint lo(0.0, 0.0, 0.0);
    const ON_3dPoint hi(1.0, 1.0, 1.0);
    const std::array<int, 3> counts{20, 20, 20};
    const PolygonHealer::MeshList healed =
        CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, counts, MakeBox(lo, hi))->Heal();
    ASSERT_EQ(healed.size(), 1u);
    const PaddedGrid padded = CalcPaddedGrid(ON_BoundingBox(lo, hi), counts, {kHealMargin, kHealMargin, kHealMargin});
    const double voxel = padded.x.x / (counts[0] + 2 * kHealMargin);
    const double level = 0.6 * std::sqrt(3.0) * voxel;
    double nearest = level;
    // The corners of the triangles only: the piece shares the vertex array of
    // the whole surface, which holds the dropped inner shell too.
    const auto& vertices = *healed.front()->GetVertexArray();
    for (const auto& t : *healed.front()->GetVertexIndexArray())
        for (size_t corner : t.m_nIndex) {
            const ON_3dPoint& p = vertices[corner];
            const double d = -BoxSignedDistance(p, lo, hi);
            nearest = std::min(nearest, d);
            ASSERT_LE(d, level * (1.0 + 1e-6)) << p.x << " " << p.y << " " << p.z;   // the distances are floats
        }
    EXPECT_GT(nearest, 0.9 * level);
}

// The three healers on a box of side 10 with a closed cavity of side 4 (its
// faces turned inward): each takes its surface at its own level (the binary
// one a voxel out, where its drawn voxels end; the distance one on the mesh;
// the distance-offset one 0.6 voxel diagonals out), oriented outward, and
// only the binary and the distance-offset healers lose the cavity (filled, or
// dropped as an inner shell).
TEST(PolygonHealer, EachHealerTakesItsSurfaceAtItsOwnLevel)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const MeshPtr cavity = MakeBox(ON_3dPoint(3, 3, 3), ON_3dPoint(7, 7, 7));
    for (auto& t : *cavity->GetModifiableVertexIndexArray())
        std::swap(t.m_nIndex[1], t.m_nIndex[2]);
    const MeshPtr hollow(new Vy::VyaMesh);
    ASSERT_TRUE(Vy::VyaMeshPrimitive::Merge(hollow, {MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10)), cavity},
                                            nullptr, nullptr, nullptr));

    // Grid of 40 voxels plus the margins.
    const double voxel = (10 + 2 * 6 * 1.005 * 10 / 40) / 52;
    struct Case
    {
        int type;
        double growth;   // of the surface beyond the box on each side
        bool cavityFilled;
    };
    // The distance healer signs a closed cavity voxel by voxel near its walls
    // (the classifier calls it enclosed, like the wall around it), so what
    // remains of it is neither the whole cavity nor nothing: only its outer
    // surface and orientation are checked.
    const Case cases[] = {
        {HealerType::PolygonHealerBinary, voxel, true},
        {HealerType::PolygonHealerDistance, 0.0, false},
        {HealerType::PolygonHealerDistanceOffset, 0.6 * std::sqrt(3.0) * voxel, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::unique_ptr<PolygonHealer> healer = CreatePolygonHealer(c.type, {40, 40, 40}, hollow);
        const PolygonHealer::MeshList results = healer->Heal();
        ASSERT_FALSE(results.empty());
        double volume = 0.0;
        ON_BoundingBox box;
        bool nearCavity = false;
        for (const MeshPtr& mesh : results) {
            volume += mesh->CalcVolume(ON_3dPoint(0, 0, 0));
            // Only the corners of triangles: pieces may share a larger array.
            const auto& vertices = *mesh->GetVertexArray();
            for (const auto& t : *mesh->GetVertexIndexArray())
                for (size_t corner : t.m_nIndex) {
                    const ON_3dPoint& p = vertices[corner];
                    box.Set(p, box.IsValid());
                    nearCavity = nearCavity || (p.x > 2 && p.x < 8 && p.y > 2 && p.y < 8 && p.z > 2 && p.z < 8);
                }
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(box.m_min[i], -c.growth, 0.1 * voxel);
            EXPECT_NEAR(box.m_max[i], 10 + c.growth, 0.1 * voxel);
        }
        const double side = 10 + 2 * c.growth;
        if (c.cavityFilled) {
            EXPECT_FALSE(nearCavity);
            EXPECT_NEAR(volume, side * side * side, 0.01 * side * side * side);
        } else {
            EXPECT_GT(volume, 0.0) << "the outer surface faces outward";
            EXPECT_LE(volume, side * side * side + 0.01 * side * side * side);
        }
    }
}

// A heal that cannot finish tells its caller why: a Stop pressed in a
// progress dialog is a CancelException, a step that failed raises its own
// text (here the distance tree's, for a mesh without triangles), never an
// empty result that looks like "nothing left".
TEST(PolygonHealer, AStopAndAFailureReachTheCallerAsExceptions)
{
    {
        // Stop pressed in every display with a Stop button as soon as it
        // shows: a grid large enough that neither the distances nor the
        // marching cubes end before their display first looks.
        auto ui = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(ui);
        ui->RequestStop();
        const auto healer = CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, {200, 200, 200},
                                                MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 4));
        EXPECT_THROW(healer->Heal(), VyUI::CancelException);
    }
    {
        ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
        const MeshPtr empty = MakeMesh({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 1)}, {});
        const auto healer = CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, {12, 12, 12}, empty);
        try {
            healer->Heal();
            ADD_FAILURE() << "a failed voxelisation gave a result";
        } catch (const VyUI::CancelException&) {
            ADD_FAILURE() << "a failure was taken for a stop";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ポリゴンが空です");
        }
    }
}

// The marching cubes' failures reach the caller as exceptions of their
// kind: a stop (no mesh, no text), memory that ran out (its fixed English
// text, which the job tells in its own words), any other text.
TEST(PolygonHealer, APolygonisationFailureBecomesAnExceptionOfItsKind)
{
    struct Exposed : PolygonHealer
    {
        using PolygonHealer::PolygonizedOrThrow;
    };
    EXPECT_THROW(Exposed::PolygonizedOrThrow(nullptr, L""), VyUI::CancelException);
    EXPECT_THROW(Exposed::PolygonizedOrThrow(nullptr, VyDicom::kMemoryNotEnough), std::bad_alloc);
    try {
        Exposed::PolygonizedOrThrow(nullptr, L"unsupported voxel type");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unsupported voxel type");
    }
    const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    EXPECT_EQ(Exposed::PolygonizedOrThrow(box, L""), box);
}

// The phase observer hears the distance-offset heal's phases in pipeline
// order, each begun and ended once.
TEST(PolygonHealer, TheObserverHearsEveryPhaseInOrder)
{
    struct Recorder : HealPhaseObserver
    {
        std::vector<std::string> events;
        void OnPhaseBegin(HealPhase phase) override { events.push_back(std::string("+") + HealPhaseName(phase)); }
        void OnPhaseEnd(HealPhase phase) override { events.push_back(std::string("-") + HealPhaseName(phase)); }
    } recorder;
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const auto healer = CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, {20, 20, 20},
                                            MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    healer->SetPhaseObserver(&recorder);
    EXPECT_EQ(healer->Heal().size(), 1u);
    const std::vector<std::string> expected{"+distance",       "-distance",   "+marching cubes",
                                            "-marching cubes", "+outer shell", "-outer shell"};
    EXPECT_EQ(recorder.events, expected);
}

} // namespace

// The conversion of a voxel volume back to polygons from its menu item: the
// normal sampler between and beyond voxels, the iso value from the voxel
// palette's threshold, the three methods on a cube and a ball, and the mesh
// in the other view's model.
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "app/voxel/VoxelToPolygonCommand.h"
#include "core/drawer/MeshDefectFinders.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/voxel/VoxelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using VoxelTest::MakeFilledImage;

// Between voxel centres the sample is the trilinear mix; beyond the last
// centre it is the last voxel's, before the first the first's; within half a
// voxel of the low border the mix goes on beyond the first voxel.
TEST(VoxelNormalSamplerTest, BetweenAndBeyondVoxels)
{
    boost::multi_array<ON_3fVector, 3> volume = MakeFirstIndexFastestVolume<ON_3fVector>({3, 2, 2});
    for (size_t y = 0; y < 2; ++y)
        for (size_t z = 0; z < 2; ++z) {
            volume[0][y][z] = ON_3fVector(1, 0, 0);
            volume[1][y][z] = ON_3fVector(0, 1, 0);
            volume[2][y][z] = ON_3fVector(0, 0, 1);
        }
    const VoxelNormalSampler sampler(volume);
    struct Case
    {
        double x;
        ON_3fVector expected;
    };
    const Case cases[] = {
        {0.0, {1, 0, 0}}, {0.25, {0.75f, 0.25f, 0}}, {1.0, {0, 1, 0}},  {1.5, {0, 0.5f, 0.5f}},
        {2.0, {0, 0, 1}}, {7.0, {0, 0, 1}},          {-3.0, {1, 0, 0}}, {-0.5, {1.5f, -0.5f, 0}},
    };
    for (const Case& c : cases) {
        const ON_3fVector s = sampler.Sample(c.x, 0.5, 0.5);
        EXPECT_NEAR(s.x, c.expected.x, 1e-6) << c.x;
        EXPECT_NEAR(s.y, c.expected.y, 1e-6) << c.x;
        EXPECT_NEAR(s.z, c.expected.z, 1e-6) << c.x;
    }
    EXPECT_THROW(VoxelNormalSampler(MakeFirstIndexFastestVolume<ON_3fVector>({1, 2, 2})), std::runtime_error);
}

namespace {

constexpr size_t kVoxels = 16;

class VoxelToPolygonEndToEnd : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(true);
        other = Open<Tarnwick_BREPView>(true);
        frame.MDIActivate(view->GetParent());
    }
    // Shows the image in the view as an import does (quantizer, palette).
    void Show(const VoxelTest::ImagePtr& image, bool fromPolygons)
    {
        document.GetVymModel()->GetWorkBody()->AddShape(image);
        UpdateVoxelDisplay(view, fromPolygons, true);
    }
    // Solid voxels 4 .. 11 of 16 along each axis over the unit box, at the
    // palette's threshold of 128.
    void ShowCube()
    {
        Show(MakeFilledImage<unsigned char>(document.GetVymModel(), {kVoxels, kVoxels, kVoxels},
                                            [](size_t x, size_t y, size_t z) {
                                                const auto in = [](size_t i) { return i >= 4 && i < 12; };
                                                return in(x) && in(y) && in(z) ? 255 : 0;
                                            }),
             false);
        SetThreshold(128);
    }
    void SetThreshold(int level)
    {
        VyUI::VoxelDialog::PresetData preset;
        GetMainVoxelPalette().GetParameter(preset);
        preset.bCheckV = 1;
        preset.nV = level;
        GetMainVoxelPalette().SetParameter(preset);
    }
    // Runs the conversion with the method; the mesh it put into the other
    // view's model (null when there is none or more than one).
    boost::intrusive_ptr<const Vy::VyaMesh> Convert(int method)
    {
        ui->QueueDialogAnswer(IDOK, {{VoxelToPolygonDialog::IDC_METHOD, Method(method)}});
        const std::vector<std::wstring> messages = Run(*view, 33075);
        EXPECT_EQ(messages.size(), 1u) << method;
        const auto& shapes = other->GetModel()->GetWorkBody()->GetShapes();
        if (shapes.size() != 1)
            return nullptr;
        const auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(shapes.front().get());
        return mesh ? mesh->GetPrimitive() : nullptr;
    }
    static std::wstring Method(int method)
    {
        const wchar_t* names[] = {L"Marching Cubes", L"Marching Tetrahedra 2分割", L"Marching Tetrahedra 4分割"};
        return names[method];
    }

    CTarnwickView* view = nullptr;
    Tarnwick_BREPView* other = nullptr;
};

size_t FreeEdges(const boost::intrusive_ptr<const Vy::VyaMesh>& mesh)
{
    return CollectFreeEdges(boost::const_pointer_cast<Vy::VyaMesh>(mesh), nullptr);
}

} // namespace

// A cube of solid voxels 4 .. 11 of 16 over the unit box: each method makes
// a closed surface in the other view's model, halfway between the last
// solid and the first empty voxel centres at the palette's threshold of 128
// (a quarter of the box in from each side).
TEST_F(VoxelToPolygonEndToEnd, EachMethodClosesACubeWhereItsVoxelsEnd)
{
    ShowCube();
    for (int method = 0; method < 3; ++method) {
        const auto mesh = Convert(method);
        ASSERT_TRUE(mesh) << method;
        EXPECT_EQ(FreeEdges(mesh), 0u) << method;
        ON_BoundingBox box;
        ASSERT_TRUE(mesh->CalcBoundingBox(box));
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(box.m_min[a], 0.25, 1e-3) << method << " axis " << a;
            EXPECT_NEAR(box.m_max[a], 0.75, 1e-3) << method << " axis " << a;
        }
        EXPECT_TRUE(document.GetVymModel()->GetWorkBody()->GetShapes().size() == 1) << "the volume stays";
    }
}

// The surface goes into the other view's model under no placement, made
// where the view shows the volume: a volume moved or mirrored by the
// placement of its instance gives the cube there, closed and facing out, by
// every method.
TEST_F(VoxelToPolygonEndToEnd, TheSurfaceLiesWhereTheVolumeIsShown)
{
    ShowCube();
    ON_Xform moved;
    moved.Translation(1e5, 20, -30);
    ON_Xform mirror = ON_Xform::IdentityTransformation;
    mirror.m_xform[0][0] = -1;
    mirror.m_xform[0][3] = -50;
    const auto instance = document.GetVymModel()->GetWorkBody()->GetParentInstances().front();
    for (const ON_Xform& placement : {moved, mirror}) {
        instance->SetTransform(placement);
        ON_BoundingBox expected(ON_3dPoint(0.25, 0.25, 0.25), ON_3dPoint(0.75, 0.75, 0.75));
        expected.Transform(placement);
        for (int method = 0; method < 3; ++method) {
            SCOPED_TRACE(std::string(placement == moved ? "moved" : "mirrored") + ", method " +
                         std::to_string(method));
            const auto mesh = Convert(method);
            ASSERT_TRUE(mesh);
            EXPECT_EQ(FreeEdges(mesh), 0u);
            ON_BoundingBox box;
            ASSERT_TRUE(mesh->CalcBoundingBox(box));
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(box.m_min[a], expected.m_min[a], 1e-3) << "axis " << a;
                EXPECT_NEAR(box.m_max[a], expected.m_max[a], 1e-3) << "axis " << a;
            }
            // Six times the enclosed volume, measured from the cube's centre.
            const ON_3dPoint centre = expected.Center();
            double volume6 = 0.0;
            for (const auto& t : *mesh->GetVertexIndexArray()) {
                const auto& v = *mesh->GetVertexArray();
                volume6 += ON_DotProduct(v[t[0]] - centre, ON_CrossProduct(v[t[1]] - centre, v[t[2]] - centre));
            }
            EXPECT_GT(volume6, 0.0) << "the surface faces in";
        }
    }
}

// A volume one voxel thick has nothing to polygonise between voxel centres
// (without the marching cubes' air layer; a normal volume has no normals to
// sample either way): the command says why, in the program's language, and
// the other view gets nothing.
TEST_F(VoxelToPolygonEndToEnd, AVolumeOneVoxelThickIsToldAndGivesNoMesh)
{
    const struct
    {
        const char* what;
        bool normals;
        int method;
    } cases[] = {{"bytes, tetrahedra", false, 1}, {"normals, marching cubes", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto body = document.GetVymModel()->GetWorkBody();
        body->EraseAllShapes();
        if (c.normals)
            Show(MakeFilledImage<ON_3fVector>(document.GetVymModel(), {4, 4, 1},
                                              [](size_t, size_t, size_t) { return ON_3fVector(0, 0, 1); }),
                 false);
        else
            Show(MakeFilledImage<unsigned char>(document.GetVymModel(), {4, 4, 1},
                                                [](size_t x, size_t, size_t) { return x < 2 ? 255 : 0; }),
                 false);
        SetThreshold(128);
        const size_t before = ui->GetMessageTexts().size();
        ui->QueueDialogAnswer(IDOK, {{VoxelToPolygonDialog::IDC_METHOD, Method(c.method)}});
        Run(*view, 33075);
        const auto messages = ui->GetMessageTexts();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), VoxelToPolygonText::kTooFewVoxels);
        EXPECT_TRUE(other->GetModel()->GetWorkBody()->GetShapes().empty());
    }
}

// A 16-bit ball whose values fall off from the centre: a higher threshold
// gives a smaller ball, each of the three methods a closed one whose
// vertices lie where the values cross the threshold.
TEST_F(VoxelToPolygonEndToEnd, TheThresholdPicksTheBallsRadiusForEveryMethod)
{
    const double centre = 0.5;
    Show(MakeFilledImage<unsigned short>(document.GetVymModel(), {kVoxels, kVoxels, kVoxels},
                                         [&](size_t x, size_t y, size_t z) {
                                             const double d =
                                                 std::hypot((x + 0.5) / kVoxels - centre, (y + 0.5) / kVoxels - centre,
                                                            (z + 0.5) / kVoxels - centre);
                                             return static_cast<unsigned short>(std::max(0.0, 10000 * (1 - 2 * d)));
                                         }),
         false);
    for (const int level : {2000, 6000}) {
        SetThreshold(level);
        const double radius = (1 - level / 10000.0) / 2;
        for (int method = 0; method < 3; ++method) {
            const auto mesh = Convert(method);
            ASSERT_TRUE(mesh) << level << " " << method;
            EXPECT_EQ(FreeEdges(mesh), 0u) << level << " " << method;
            double nearest = 1e9, farthest = 0.0;
            for (const ON_3dPoint& p : *mesh->GetVertexArray()) {
                const double d = p.DistanceTo(ON_3dPoint(centre, centre, centre));
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
            EXPECT_GT(nearest, radius - 1.0 / kVoxels) << level << " " << method;
            EXPECT_LT(farthest, radius + 1.0 / kVoxels) << level << " " << method;
        }
    }
}

// A volume of one slice leaves the tetrahedra (which have no air layer
// around the volume) no cell to work in: the user is told why nothing was
// made, instead of the command ending without a word; marching cubes,
// with its air layer, still closes the slab.
TEST_F(VoxelToPolygonEndToEnd, ASingleSliceSaysWhyTheTetrahedraMakeNothing)
{
    Show(MakeFilledImage<unsigned char>(document.GetVymModel(), {kVoxels, kVoxels, 1},
                                        [](size_t x, size_t y, size_t) { return x > 3 && y > 3 ? 255 : 0; }),
         false);
    SetThreshold(128);
    for (int method = 1; method < 3; ++method) {
        ui->QueueDialogAnswer(IDOK, {{VoxelToPolygonDialog::IDC_METHOD, Method(method)}});
        const std::vector<std::wstring> messages = Run(*view, 33075);
        ASSERT_EQ(messages.size(), 1u) << method;
        EXPECT_NE(messages[0].find(L"ボクセル"), std::wstring::npos) << method;
        EXPECT_TRUE(other->GetModel()->GetWorkBody()->GetShapes().empty()) << method;
    }
    const auto slab = Convert(0);
    ASSERT_TRUE(slab);
    EXPECT_EQ(FreeEdges(slab), 0u);
}

// A distance volume holding lengths scaled by s (by powers of two, which
// floats hold exactly) shown at the same level of its palette gives the same
// surface: the level's value and every voxel's go with s, and so must the
// margin that keeps the iso value off the voxels' own values. A margin of a
// fixed 1e-6 moved the surface of the volume scaled by 2^-10 by 0.0045 of
// the box (7 % of a voxel), and that of 2^10 by 4.4e-6.
TEST_F(VoxelToPolygonEndToEnd, ADistanceVolumeScaledGivesTheSameSurfaceAtTheSameLevel)
{
    const auto surface = [&](double scale) {
        for (const auto& shape : std::vector(document.GetVymModel()->GetWorkBody()->GetShapes().begin(),
                                             document.GetVymModel()->GetWorkBody()->GetShapes().end()))
            document.GetVymModel()->GetWorkBody()->EraseShape(shape);
        Show(MakeFilledImage<float>(document.GetVymModel(), {kVoxels, kVoxels, kVoxels},
                                    [&](size_t x, size_t y, size_t z) {
                                        const double d = std::hypot((x + 0.5) / kVoxels - 0.5,
                                                                    (y + 0.5) / kVoxels - 0.5,
                                                                    (z + 0.5) / kVoxels - 0.5);
                                        return static_cast<float>(static_cast<float>(0.35 - d) * scale);
                                    }),
             true);
        SetThreshold(30000);
        return Convert(0);
    };
    const auto base = surface(1.0);
    ASSERT_TRUE(base);
    for (const double scale : {std::ldexp(1.0, -10), std::ldexp(1.0, 10)}) {
        SCOPED_TRACE(scale);
        const auto twin = surface(scale);
        ASSERT_TRUE(twin);
        ASSERT_EQ(twin->GetVertexArray()->size(), base->GetVertexArray()->size());
        double farthest = 0;
        for (size_t v = 0; v < base->GetVertexArray()->size(); ++v)
            farthest = std::max(farthest, (*twin->GetVertexArray())[v].DistanceTo((*base->GetVertexArray())[v]));
        EXPECT_LT(farthest, 1e-12);
    }
}

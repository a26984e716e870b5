#include "core/volumedisplay/VolumeDrawing.h"

#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymModel.h"
#include "core/voxel/VymOctree.h"
#include "core/model/VymRasterImage3D.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/volumedisplay/VolumeDisplayCaches.h"
#include "core/volumedisplay/VyvVoxelRenderer.h"
#include "tests/core/render/RenderFixture.h"
#include "tests/core/render/ScreenPixels.h"
#include "tests/core/voxel/OctreeTestTrees.h"
#include "tests/core/voxel/VoxelTestSupport.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Vy;
using Vy::Test::MakeArray;
using Vy::Test::MakeRaster;
using VyTest::ReadPixelRGBA;

namespace {

class VolumeDrawer : public VyvModelDrawer
{
public:
    VolumeDrawer() { Initialize(); }
};

// A raster of unit voxels in a body of the model, drawn by the drawer with
// one pixel per world unit.
class VolumeDrawing : public VyTest::BitmapFrame
{
protected:
    void SetUp() override
    {
        VyTest::BitmapFrame::SetUp();
        glClearColor(0, 0, 0, 1);
        context.DisableLighting();
        context.SetModelViewMatrix(ON_Xform::IdentityTransformation);
        const float ambient[4] = {1, 1, 1, 1};
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        instance->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        drawer->SetShowBoundingBox(false);
        EnableVolumeRendering();
    }
    void TearDown() override
    {
        drawer->Terminate(&context);
        SetVolumeTextureLimits(std::nullopt);
        VyvVoxelRenderer::SetTextureByteLimit(0);
        VyTest::BitmapFrame::TearDown();
    }

    // An n voxel raster filling the frame's width and height, depth inside
    // the view volume.
    template <class T>
    boost::intrusive_ptr<VymRasterImage3D> AddRaster(const std::array<size_t, 3>& n, double value)
    {
        auto raster = MakeRaster(model, MakeArray<T>(n, [&](size_t, size_t, size_t) { return value; }));
        raster->SetOrigin(ON_3dPoint(0, 0, -0.5));
        raster->SetVectors(ON_3dVector(kWidth, 0, 0), ON_3dVector(0, kHeight, 0), ON_3dVector(0, 0, 1));
        body->AddShape(raster);
        return raster;
    }

    // An octree of 4 x 4 x 4 cells of distinct values filling the frame like
    // the rasters above.
    boost::intrusive_ptr<VymOctree> AddOctree()
    {
        auto octree = model->Create<VymOctree>();
        octree->SetOctreeVoxel(Vy::Test::Pitch(1.0f), Vy::Test::OctantsFromDense(2, [](size_t x, size_t y, size_t z) {
                                   return std::optional<float>(float(1 + x + 4 * y + 16 * z));
                               }));
        octree->SetVectors(ON_3dVector(kWidth, 0, 0), ON_3dVector(0, kHeight, 0), ON_3dVector(0, 0, 1));
        octree->SetOrigin(ON_3dPoint(0, 0, -0.5));
        body->AddShape(octree);
        return octree;
    }

    void Draw()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawer->Draw(model, &context, nullptr);
        glFinish();
    }

    std::array<size_t, 3> Uploaded(const boost::intrusive_ptr<VymRasterImage3D>& raster) const
    {
        const auto renderer = drawer->GetVoxelRenderer(raster);
        return renderer ? renderer->GetVolumeDataSize() : std::array<size_t, 3>{};
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = model->Create<VymBody>();
    boost::intrusive_ptr<VymInstance> instance = model->Create<VymInstance>();
    std::shared_ptr<VolumeDrawer> drawer = std::make_shared<VolumeDrawer>();
};

bool Near(const std::array<int, 4>& pixel, int r, int g, int b)
{
    return std::abs(pixel[0] - r) <= 3 && std::abs(pixel[1] - g) <= 3 && std::abs(pixel[2] - b) <= 3;
}

VyvModelDrawer::ColorTable OpaqueTable(const ON_Color& everywhere)
{
    VyvModelDrawer::ColorTable table;
    table.fill(everywhere);
    return table;
}

} // namespace

TEST_F(VolumeDrawing, ARasterWithItsDefaultEmptyLabelsIsVolumeRendered)
{
    const auto raster = AddRaster<unsigned char>({4, 4, 4}, 9);
    auto table = OpaqueTable(ON_Color(0, 0, 0, 255));
    table[9] = ON_Color(200, 50, 0, 255);
    drawer->SetVolumeColorTable(table);
    Draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(Near(ReadPixelRGBA(32, 24), 200, 50, 0));
    EXPECT_EQ(Uploaded(raster), (std::array<size_t, 3>{4, 4, 4}));
    // A second drawing uploads nothing new and shows the same.
    Draw();
    EXPECT_TRUE(Near(ReadPixelRGBA(32, 24), 200, 50, 0));
}

// A volume of 0.8 x 0.6 at 1e6, where single precision keeps 1/16, seen at
// 60 pixels per unit: the renderer's cube joins the model-view matrix in
// double precision, so the picture is the one the volume gives at the
// origin.
TEST_F(VolumeDrawing, AVolumeFarFromTheOriginIsRenderedWhereItLies)
{
    const auto raster = MakeRaster(model, MakeArray<unsigned char>({4, 4, 1}, [](size_t x, size_t y, size_t) {
                                       return double(1 + x + 4 * y);
                                   }));
    body->AddShape(raster);
    VyvModelDrawer::ColorTable table = OpaqueTable(ON_Color(0, 0, 0, 255));
    for (int v = 1; v <= 16; ++v)
        table[v] = ON_Color(15 * v, 255 - 15 * v, 40, 255);
    drawer->SetVolumeColorTable(table);
    const auto picture = [&](const ON_3dVector& offset) {
        raster->SetOrigin(ON_3dPoint(0.1, 0.1, -0.005) + offset);
        raster->SetVectors(ON_3dVector(0.8, 0, 0), ON_3dVector(0, 0.6, 0), ON_3dVector(0, 0, 0.01));
        ON_Xform follow;
        follow.Translation(-offset.x, -offset.y, -offset.z);
        context.SetModelViewMatrix(ON_Xform(60.0) * follow);
        Draw();
        return VyTest::ScreenPixels::Read(kWidth, kHeight);
    };
    const auto near = picture(ON_3dVector(0, 0, 0));
    const auto far = picture(ON_3dVector(1e6 + 1.0 / 3.0, 1e6 + 1.0 / 3.0, 1e6 + 1.0 / 3.0));
    ASSERT_GT(near.InkAbove(0).count, 1000);
    VyTest::ExpectSameInk(far.InkAbove(0), near.InkAbove(0));
    // The same colour at the middle of each voxel.
    for (int v = 0; v < 16; ++v) {
        const int x = int(60 * (0.1 + 0.2 * (v % 4 + 0.5)));
        const int y = int(60 * (0.1 + 0.15 * (v / 4 + 0.5)));
        const auto p = near.At(x, kHeight - 1 - y), q = far.At(x, kHeight - 1 - y);
        EXPECT_TRUE(Near({q[0], q[1], q[2], q[3]}, p[0], p[1], p[2])) << v;
    }
}

TEST_F(VolumeDrawing, TheFirstUploadHalvesTheLargestAxisUntilTheTextureFits)
{
    SetVolumeTextureLimits(VolumeTextureLimits{8, 0.0});
    const auto raster = AddRaster<unsigned char>({16, 16, 8}, 1);
    Draw();
    EXPECT_EQ(Uploaded(raster), (std::array<size_t, 3>{8, 8, 8}));
}

TEST_F(VolumeDrawing, TheFirstUploadKeepsWithinSeventyPercentOfTheVideoMemory)
{
    // 4096 bytes against 70 % of 0.004 MiB: one halving is enough.
    SetVolumeTextureLimits(VolumeTextureLimits{2048, 0.004});
    const auto raster = AddRaster<unsigned char>({16, 16, 16}, 1);
    Draw();
    EXPECT_EQ(Uploaded(raster), (std::array<size_t, 3>{8, 16, 16}));
}

TEST_F(VolumeDrawing, OutOfMemoryOnUploadReducesOneMoreLevelAndTriesAgain)
{
    SetVolumeTextureLimits(VolumeTextureLimits{2048, 0.0});
    VyvVoxelRenderer::SetTextureByteLimit(1024);
    const auto raster = AddRaster<unsigned char>({16, 16, 16}, 9);
    auto table = OpaqueTable(ON_Color(0, 0, 0, 255));
    table[9] = ON_Color(0, 220, 0, 255);
    drawer->SetVolumeColorTable(table);
    Draw();
    EXPECT_EQ(Uploaded(raster), (std::array<size_t, 3>{8, 8, 16}));
    EXPECT_TRUE(Near(ReadPixelRGBA(32, 24), 0, 220, 0));
    // Later changes are uploaded at the level found.
    VyvVoxelRenderer::SetTextureByteLimit(0);
    GetModifiableVolumeArray<unsigned char>(*raster)[3][3][3] = 9;
    Draw();
    EXPECT_EQ(Uploaded(raster), (std::array<size_t, 3>{8, 8, 16}));
    EXPECT_FALSE(IsVolumeRenderingDisabled());
}

TEST_F(VolumeDrawing, ChangingTheVolumeToSixteenBitsAtTheSameExtentsSendsTheWholeTable)
{
    const auto raster = AddRaster<unsigned char>({4, 4, 4}, 0x12);
    auto table = OpaqueTable(ON_Color(255, 0, 0, 255));
    table[0x12] = ON_Color(0, 0, 255, 255);
    table[0x1234] = ON_Color(0, 255, 0, 255);
    drawer->SetVolumeColorTable(table);
    Draw();
    EXPECT_TRUE(Near(ReadPixelRGBA(32, 24), 0, 0, 255));
    raster->GetModifiableAnyVolumes() = MakeArray<unsigned short>({4, 4, 4}, [](size_t, size_t, size_t) {
        return double(0x1234);
    });
    Draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(Near(ReadPixelRGBA(32, 24), 0, 255, 0)) << ReadPixelRGBA(32, 24)[0];
}

TEST_F(VolumeDrawing, ARendererExistsOnlyForVolumeRenderedShapes)
{
    const auto raster = AddRaster<unsigned char>({4, 4, 4}, 1);
    EXPECT_FALSE(drawer->GetVoxelRenderer(raster));
    Draw();
    ASSERT_TRUE(drawer->GetVoxelRenderer(raster));
    const auto before = drawer->GetStatus()->m_nVolumeColorChangedCount;
    EXPECT_TRUE(drawer->GetModifiableVoxelRenderer(raster));
    EXPECT_EQ(drawer->GetStatus()->m_nVolumeColorChangedCount, before + 1);
    drawer->SetDrawSliceType(Slice::Type(0));
    EXPECT_FALSE(drawer->GetVoxelRenderer(raster));
}

TEST_F(VolumeDrawing, ASliceShowsItsCellsInTheVolumeColoursAndFollowsTableChanges)
{
    auto raster = MakeRaster(model, MakeArray<unsigned char>({4, 3, 1}, [](size_t x, size_t y, size_t) {
                                 return double(1 + x + 4 * y);
                             }));
    raster->SetOrigin(ON_3dPoint(0, 0, -0.5));
    raster->SetVectors(ON_3dVector(kWidth, 0, 0), ON_3dVector(0, kHeight, 0), ON_3dVector(0, 0, 1));
    body->AddShape(raster);
    drawer->SetDrawSliceType(Slice::Type(0));
    drawer->SetDrawSliceRasterImage3DPlane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)),
                                           Slice::Axis(2));
    auto table = OpaqueTable(ON_Color(0, 0, 0, 255));
    for (int i = 1; i <= 12; ++i)
        table[i] = ON_Color(20 * i, 255 - 20 * i, 7, 255);
    drawer->SetVolumeColorTable(table);
    Draw();
    const auto cell = [&](int u, int v) { return ReadPixelRGBA(8 + 16 * u, 8 + 16 * v); };
    for (int v = 0; v < 3; ++v)
        for (int u = 0; u < 4; ++u)
            EXPECT_TRUE(Near(cell(u, v), 20 * (1 + u + 4 * v), 255 - 20 * (1 + u + 4 * v), 7)) << u << ", " << v;
    EXPECT_FALSE(drawer->GetVoxelRenderer(raster));

    // A new table renews the picture of the same slice.
    table[6] = ON_Color(0, 0, 250, 255);
    drawer->SetVolumeColorTable(table);
    Draw();
    EXPECT_TRUE(Near(cell(1, 1), 0, 0, 250));
    // The half-transparent border colour of the last frame does not fade
    // the slice.
    EXPECT_TRUE(Near(cell(0, 0), 20, 235, 7));
    // Transparent entries stay invisible once alpha counts.
    table[6] = ON_Color(0, 0, 250, 0);
    drawer->SetVolumeColorTable(table);
    drawer->SetIgnoreAlphaForSliceVoxel(false);
    Draw();
    EXPECT_TRUE(Near(cell(1, 1), 0, 0, 0));
    EXPECT_TRUE(Near(cell(2, 1), 140, 115, 7));
}

// The slice plane stays in the world while the instance moves the shape
// along it: the next frame cuts the other layer, as a fresh drawer does.
TEST_F(VolumeDrawing, ASliceFollowsAMovedInstance)
{
    auto raster = MakeRaster(model, MakeArray<unsigned char>({4, 3, 2}, [](size_t x, size_t y, size_t z) {
                                 return double(1 + x + 4 * y + 12 * z);
                             }));
    raster->SetOrigin(ON_3dPoint(0, 0, -0.5));
    raster->SetVectors(ON_3dVector(kWidth, 0, 0), ON_3dVector(0, kHeight, 0), ON_3dVector(0, 0, 1));
    body->AddShape(raster);
    drawer->SetDrawSliceType(Slice::Type(0));
    drawer->SetDrawSliceRasterImage3DPlane(
        ON_Plane(ON_3dPoint(0, 0, 0.25), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), Slice::Axis(2));
    auto table = OpaqueTable(ON_Color(0, 0, 0, 255));
    table[1] = ON_Color(200, 30, 30, 255);
    table[13] = ON_Color(30, 30, 200, 255);
    drawer->SetVolumeColorTable(table);
    Draw();
    // Layer 1 (z in [0, 0.5)) is cut.
    EXPECT_TRUE(Near(ReadPixelRGBA(8, 8), 30, 30, 200));
    ON_Xform up;
    up.Translation(0, 0, 0.5);
    instance->SetTransform(up);
    Draw();
    // The shape now spans z in [0, 1): the plane at 0.25 cuts layer 0.
    EXPECT_TRUE(Near(ReadPixelRGBA(8, 8), 200, 30, 30));
    instance->SetTransform(boost::none);
    Draw();
    EXPECT_TRUE(Near(ReadPixelRGBA(8, 8), 30, 30, 200));
}

TEST(VolumeClipping, TheGLPlanesKeepTheBoxGrownAndTheStoredPlanesLieOnItsFaces)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, MakeArray<unsigned char>({2, 2, 2}, [](size_t, size_t, size_t) { return 1.0; }));
    raster->SetVectors(ON_3dVector(10, 0, 0), ON_3dVector(0, 20, 0), ON_3dVector(0, 0, 30));
    ClippingDisplayCache cache;
    cache.SetClippingPlanes(*raster);
    const auto& first = cache.m_clipEquations[0];
    EXPECT_NEAR(first[0] * -0.0001 + first[3], 0.0, 1e-12);
    EXPECT_NEAR(cache.m_planes[0].origin.x, 0.0, 1e-12);
    const auto& last = cache.m_clipEquations[5];
    EXPECT_NEAR(last[2] * 30.0003 + last[3], 0.0, 1e-9);
    EXPECT_NEAR(cache.m_planes[5].origin.z, 30.0, 1e-12);
    EXPECT_EQ(cache.m_planes[5].zaxis, ON_3dVector(0, 0, -1));
}

namespace {

class Doubling : public VyvModelDrawer::VoxelQuantizer
{
public:
    explicit Doubling(bool eightBit) : m_eightBit(eightBit) {}
    bool IsSkipQuantizedVolume() const override { return m_eightBit; }
    unsigned Quantize(float v) const override { return unsigned(2 * v); }

private:
    bool m_eightBit;
};

} // namespace

TEST_F(VolumeDrawing, OctreesAreVolumeRenderedThroughASixteenBitQuantizerOnly)
{
    const auto octree = AddOctree();
    drawer->SetVoxelQuantizer(std::make_shared<Doubling>(true));
    Draw();
    EXPECT_FALSE(drawer->GetVoxelRenderer(octree));
    drawer->SetVoxelQuantizer(std::make_shared<Doubling>(false));
    Draw();
    const auto renderer = drawer->GetVoxelRenderer(octree);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->GetVolumeDataSize(), (std::array<size_t, 3>{4, 4, 4}));
    EXPECT_FALSE(renderer->IsVolume8Bit());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The cell lines of a volume-rendered octree follow the octree: moved after
// its first drawing, its lines are drawn at its new place, not at the old one
// (the volume itself is invisible here: every colour is transparent).
TEST_F(VolumeDrawing, OctreeCellLinesFollowAMovedOctree)
{
    const auto octree = AddOctree();
    drawer->SetVoxelQuantizer(std::make_shared<Doubling>(false));
    drawer->SetVolumeColorTable(OpaqueTable(ON_Color(0, 0, 0, 0)));
    // The brightest of the columns around x, half-way up the first row of cells.
    const auto lineNear = [](int x) {
        int most = 0;
        for (int c = x - 1; c <= x + 1; ++c)
            most = std::max(most, ReadPixelRGBA(c, 6)[0]);
        return most;
    };
    Draw();
    ASSERT_TRUE(drawer->GetVoxelRenderer(octree));
    EXPECT_GT(lineNear(16), 20);
    EXPECT_LT(lineNear(24), 10);

    octree->SetOrigin(ON_3dPoint(8, 0, -0.5));
    Draw();
    EXPECT_GT(lineNear(24), 20) << "a line where a cell of the moved octree ends";
    EXPECT_LT(lineNear(16), 10) << "no line where a cell ended before the move";
}

// While screening, the renderer draws the layers the operator answers, but
// no more than it has: an answer past them took the renderer beyond its
// layers (100000 for 1000 took 135 s a drawing here), and answers that do
// not fit an int (an int's -1 returned as unsigned, 2^31 - 1) drew no layer
// at all or failed every drawing for want of memory.
TEST_F(VolumeDrawing, ScreeningDrawsNoMoreLayersThanTheRendererHas)
{
    AddRaster<unsigned char>({4, 4, 4}, 9);
    auto table = OpaqueTable(ON_Color(0, 0, 0, 255));
    table[9] = ON_Color(200, 50, 0, 255);
    drawer->SetVolumeColorTable(table);
    struct Answer : VyvModelDrawer::ScreeningOperator
    {
        unsigned answer;
        mutable unsigned total = 0;
        explicit Answer(unsigned a) : answer(a) {}
        unsigned GetScreeningCount(int kind, bool, unsigned layers) const override
        {
            if (kind == 2)
                total = layers;
            return answer;
        }
    };
    drawer->SetScreening(true);
    for (unsigned answer : {1u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        auto screening = std::make_shared<Answer>(answer);
        drawer->SetScreeningOperator(screening);
        EXPECT_NO_THROW(Draw()) << answer;
        EXPECT_TRUE(Near(ReadPixelRGBA(32, 24), 200, 50, 0)) << answer;
        EXPECT_EQ(screening->total, 1000u) << answer;
    }
    drawer->SetScreeningOperator(std::make_shared<Answer>(0));
    Draw();
    EXPECT_TRUE(Near(ReadPixelRGBA(32, 24), 0, 0, 0)) << "no layer asked for, none drawn";
}

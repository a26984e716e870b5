#include "core/volumedisplay/VolumeDrawing.h"

#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/render/VyvModelDrawer.h"
#include "core/volumedisplay/VyvVoxelRenderer.h"
#include "tests/core/render/RenderFixture.h"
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

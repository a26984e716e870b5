/*
 * Draws small volumes with VyvVoxelRenderer and compares the pixels at voxel centres with the
 * colours expected from the tables. RendererFrame fixes the GL state and the matrices, so a
 * voxel's column and row lead straight to a pixel. A drawing test uploads values, then a colour
 * table, then labels or a clip box where it needs them, and calls Exec before it samples the
 * frame. Other tests check how errors are reported and whether the surrounding GL state survives a
 * draw.
 */
#include "core/volumedisplay/VyvVoxelRenderer.h"

#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLProgramObject.h"
#include "core/render/VyvGLSLShaderObject.h"
#include "tests/core/render/RenderFixture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Vy;
using VyTest::ReadPixelRGBA;

namespace {

// The renderer's unit cube fills the 64 x 48 frame, its depth inside the
// orthographic view volume.
class RendererFrame : public VyTest::BitmapFrame
{
protected:
    void SetUp() override
    {
        // Comes first because the GL calls below need a current context.
        VyTest::BitmapFrame::SetUp();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        // A full ambient light makes the shading factor 1: colours show as
        // the tables give them.
        const float ambient[4] = {1, 1, 1, 1};
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The scale reaches the vertices first and the shift second: a cube from 0 to 1 becomes 64
        // x 48 x 1, and its depth then runs from -0.5 to 0.5.
        glTranslatef(0, 0, -0.5f);
        glScalef(float(kWidth), float(kHeight), 1);
        // glGetError hands back one recorded error per call, so it is repeated until none is left.
        // An error from the setup could otherwise be blamed on the renderer.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override
    {
        // GL objects must be deleted while their context is current, so the renderer goes before
        // the base fixture is torn down.
        renderer.reset();
        // The limit is static and outlives the renderer; without this, the 100 bytes set by one
        // test would carry over into the next.
        VyvVoxelRenderer::SetTextureByteLimit(0);
        VyTest::BitmapFrame::TearDown();
    }

    // Colour of the centre of voxel column x, row y of an n[0] x n[1] volume.
    std::array<int, 4> AtVoxel(const std::array<size_t, 3>& n, size_t x, size_t y)
    {
        // With 5 x 3 voxels, column 1 gives 1.5 / 5 * 64 = 19.2, so pixel 19, and row 1 gives 1.5
        // / 3 * 48 = 24.
        return ReadPixelRGBA(int((x + 0.5) / double(n[0]) * kWidth), int((y + 0.5) / double(n[1]) * kHeight));
    }

    void Exec()
    {
        // Clearing the colour is enough between draws, since SetUp switched the depth test off.
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->Exec(&context);
        glFinish();
    }

    // Made with the fixture object, before SetUp runs, so a test never inherits volumes or tables
    // from another one.
    std::unique_ptr<VyvVoxelRenderer> renderer = std::make_unique<VyvVoxelRenderer>(8, false, 0.0f);
};

// An opaque 8-bit table: entry v has red v, green 255 - v.
boost::array<ON_Color, 256> Ramp8()
{
    boost::array<ON_Color, 256> table;
    for (int v = 0; v < 256; ++v)
        table[v] = ON_Color(v, 255 - v, 0, 255);
    return table;
}

// Allows 3 steps per channel for rounding on the way to the frame; alpha is not compared.
bool Near(const std::array<int, 4>& pixel, int r, int g, int b)
{
    return std::abs(pixel[0] - r) <= 3 && std::abs(pixel[1] - g) <= 3 && std::abs(pixel[2] - b) <= 3;
}

} // namespace

TEST_F(RendererFrame, OddEightBitRowsAreReadTightlyPacked)
{
    // Five voxels per row: with the default 4-byte row alignment every row
    // after the first would be read shifted.
    const std::array<size_t, 3> n = {5, 3, 2};
    // The value ignores z, so it does not matter which slice ends up in front. The largest is 40 *
    // 4 + 10 * 2 = 180, which fits a byte, and neighbours differ by at least 10, well beyond the
    // tolerance of Near.
    std::vector<std::uint8_t> values(30);
    for (size_t z = 0; z < 2; ++z)
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 5; ++x)
                values[x + 5 * (y + 3 * z)] = std::uint8_t(40 * x + 10 * y);
    renderer->SetVolumes(values.data(), n);
    renderer->SetVolumeColors(Ramp8());
    Exec();
    for (size_t y = 0; y < 3; ++y)
        for (size_t x = 0; x < 5; ++x)
            EXPECT_TRUE(Near(AtVoxel(n, x, y), int(40 * x + 10 * y), 255 - int(40 * x + 10 * y), 0))
                << x << ", " << y << ": " << AtVoxel(n, x, y)[0];
}

TEST_F(RendererFrame, SegmentCodesHideKeepOrReplaceTheVolumeColour)
{
    const std::array<size_t, 3> n = {4, 4, 4};
    const std::vector<std::uint8_t> values(64, 100);
    const std::vector<std::uint8_t> labels(64, 1);
    renderer->SetVolumes(values.data(), n);
    renderer->SetVolumeColors(Ramp8());
    renderer->SetSegments(labels.data(), n);
    struct Case {
        int code;
        std::array<int, 3> rgb;
    };
    // The code travels in the alpha of the segment colour. Expected here: 40 and 150 leave the
    // black background, 141 keeps the volume's (100, 155, 0), 251 shows the segment's own blue,
    // 255 and 0 give white.
    for (const Case c : {Case{40, {0, 0, 0}}, Case{150, {0, 0, 0}}, Case{141, {100, 155, 0}},
                         Case{251, {0, 0, 200}}, Case{255, {255, 255, 255}}, Case{0, {255, 255, 255}}}) {
        boost::array<ON_Color, 256> segments;
        segments.fill(ON_Color(0, 0, 200, 141));
        // All labels are 1, so this entry decides the picture. The labels stay uploaded while the
        // table changes from case to case.
        segments[1] = ON_Color(0, 0, 200, c.code);
        renderer->SetSegmentColors(segments);
        Exec();
        EXPECT_TRUE(Near(AtVoxel(n, 1, 1), c.rgb[0], c.rgb[1], c.rgb[2])) << c.code;
        EXPECT_EQ(renderer->GetProgramKind(), 5);
    }
}

TEST_F(RendererFrame, EmptyLabelsLeaveTheVolumeVisible)
{
    const std::array<size_t, 3> n = {4, 4, 4};
    const std::vector<std::uint8_t> values(64, 100);
    // A real address, so that the zero extents, and not a null pointer, mark the labels as empty.
    const std::uint8_t none = 0;
    renderer->SetVolumes(values.data(), n);
    renderer->SetVolumeColors(Ramp8());
    // Labels of a segment array without voxels: no texture is specified.
    renderer->SetSegments(&none, {0, 0, 0});
    Exec();
    EXPECT_TRUE(Near(AtVoxel(n, 2, 2), 100, 155, 0));
    EXPECT_EQ(renderer->GetSegmentDataSize(), (std::array<size_t, 3>{0, 0, 0}));
    // The same kind as for a volume that never had labels; with labels present it is 5.
    EXPECT_EQ(renderer->GetProgramKind(), 2);
}

TEST_F(RendererFrame, BoxClippingCutsAtVoxelFaces)
{
    const std::array<size_t, 3> n = {4, 4, 4};
    const std::vector<std::uint8_t> values(64, 100);
    renderer->SetVolumes(values.data(), n);
    renderer->SetVolumeColors(Ramp8());
    // -1 leaves a side uncut. Columns from 2 on remain, and rows below 3: row 2 is still drawn and
    // row 3 is not, so the last index is exclusive.
    const int first[3] = {2, -1, -1}, last[3] = {-1, 3, -1};
    renderer->SetBoxClippingData(first, last);
    Exec();
    EXPECT_TRUE(Near(AtVoxel(n, 1, 1), 0, 0, 0));
    EXPECT_TRUE(Near(AtVoxel(n, 2, 1), 100, 155, 0));
    EXPECT_TRUE(Near(AtVoxel(n, 3, 2), 100, 155, 0));
    EXPECT_TRUE(Near(AtVoxel(n, 3, 3), 0, 0, 0));
}

TEST_F(RendererFrame, SixteenBitDataOfTheSameExtentsGetsASixteenBitTexture)
{
    // The first draw puts an 8-bit volume of these extents in place, so equal extents alone must
    // not let the old texture be kept for the 16-bit data.
    const std::array<size_t, 3> n = {4, 4, 4};
    const std::vector<std::uint8_t> bytes(64, 7);
    renderer->SetVolumes(bytes.data(), n);
    renderer->SetVolumeColors(Ramp8());
    Exec();
    const std::vector<std::uint16_t> words(64, 0x1234);
    renderer->SetVolumes(words.data(), n);
    auto table = std::make_unique<boost::array<ON_Color, 65536>>();
    // Red everywhere but at 0x1234 (4660): a value cut down to one of its bytes, 0x12 or 0x34,
    // would show red instead of green.
    table->fill(ON_Color(255, 0, 0, 255));
    (*table)[0x1234] = ON_Color(0, 255, 0, 255);
    renderer->SetVolumeColors(*table);
    Exec();
    EXPECT_TRUE(Near(AtVoxel(n, 1, 2), 0, 255, 0)) << AtVoxel(n, 1, 2)[0];
}

TEST_F(RendererFrame, TexturesAboveTheLimitReportOutOfMemory)
{
    VyvVoxelRenderer::SetTextureByteLimit(100);
    const std::vector<std::uint8_t> values(128, 1);
    try {
        // 4 * 4 * 8 = 128 bytes exceed the limit of 100, while the 64 bytes of the later call fit.
        // That call also shows that the renderer stays usable after the refusal.
        renderer->SetVolumes(values.data(), {4, 4, 8});
        ADD_FAILURE() << "no exception";
    } catch (const VyvGLException& e) {
        EXPECT_EQ(e.GetGLError(), GL_OUT_OF_MEMORY);
    }
    EXPECT_NO_THROW(renderer->SetVolumes(values.data(), {4, 4, 4}));
    EXPECT_EQ(renderer->GetVolumeDataSize(), (std::array<size_t, 3>{4, 4, 4}));
}

TEST_F(RendererFrame, AStaleGLErrorIsNotTakenForAFailedShaderBuild)
{
    const std::vector<std::uint8_t> values(64, 100);
    renderer->SetVolumes(values.data(), {4, 4, 4});
    renderer->SetVolumeColors(Ramp8());
    // Raised after the setters, so that it is still pending when Exec builds its program; the
    // glClear in between does not remove it.
    glEnable(0xFFFF); // GL_INVALID_ENUM, left pending
    EXPECT_NO_THROW(Exec());
    EXPECT_EQ(renderer->GetProgramKind(), 2);
}

TEST_F(RendererFrame, AFailedExecLeavesNoStateBehindAndCanBeRetried)
{
    const std::vector<std::uint8_t> values(64, 100);
    renderer->SetVolumes(values.data(), {4, 4, 4});
    renderer->SetVolumeColors(Ramp8());
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    VyvGLSLProgramObject other;
    other.Attach(std::make_shared<VyvGLSLVertexShader>("void main() { gl_Position = ftransform(); }"));
    other.Link();
    other.Use();
    // Exec is called directly and throws while the other program is in use. One attribute level
    // left behind per failure would add up to 40, beyond the 16 levels that GL guarantees.
    for (int i = 0; i < 40; ++i)
        EXPECT_THROW(renderer->Exec(&context), std::runtime_error);
    GLint after = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
    EXPECT_EQ(after, depth);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The caller's program must still be current after the failures, not 0 or one of the
    // renderer's own.
    EXPECT_EQ(GLuint(current), other.GetHandle());
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    other.Disable();
    EXPECT_NO_THROW(Exec());
    EXPECT_TRUE(Near(AtVoxel({4, 4, 4}, 2, 2), 100, 155, 0));
}

TEST_F(RendererFrame, ZeroLayersDrawNothingAndRestoreTheState)
{
    const std::vector<std::uint8_t> values(64, 100);
    renderer->SetVolumes(values.data(), {4, 4, 4});
    renderer->SetVolumeColors(Ramp8());
    renderer->SetNumberOfLayers(0);
    // Blending off and culling on are set on purpose, so that a change made by Exec and not undone
    // would show even when no layer is drawn.
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    Exec();
    EXPECT_TRUE(Near(AtVoxel({4, 4, 4}, 2, 2), 0, 0, 0));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // The cast picks the element type, which a bare nullptr lacks. Null data empties the volume
    // whatever extents come with it.
    renderer->SetVolumes(static_cast<const std::uint8_t*>(nullptr), {4, 4, 4});
    EXPECT_EQ(renderer->GetVolumeDataSize(), (std::array<size_t, 3>{0, 0, 0}));
}

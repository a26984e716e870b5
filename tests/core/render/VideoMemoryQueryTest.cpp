/*
 * Checks that a failed video memory query returns -1, prints one error line and leaves the
 * caller's number unchanged.
 */
#include "RenderFixture.h"

#include "core/render/VideoMemoryQuery.h"

using namespace Vy;

TEST(VideoMemoryQuery, WithoutAnAdapterObjectTheCallerKeepsItsValue)
{
    VyTest::BitmapSurface surface(4, 4);
    VyvRenderingContext context(true, 0, nullptr);
    ASSERT_TRUE(context.BeginDraw(&surface.dc, true));
    double megabytes = 512.0;
    // Captured so that the message can be compared whole.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetVideoMemorySize(&megabytes), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Failed to create required object\n");
    EXPECT_EQ(megabytes, 512.0);
    context.EndDraw(&surface.dc, false);
}

#include "RenderFixture.h"
#include "ScreenPixels.h"

#include "core/render/VyvVboHeader.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <vector>

using namespace Vy;
using VyTest::BitmapFrame;
using VyTest::ScreenPixels;

namespace {

class CurveFrame : public BitmapFrame {
protected:
    void SetUp() override
    {
        BitmapFrame::SetUp();
        context.DisableDepthTest();
        glColor4f(1, 1, 1, 1);
    }
    static ScreenPixels Frame() { return ScreenPixels::Read(kWidth, kHeight); }
};

} // namespace

TEST_F(CurveFrame, AFilledCurveCacheIsDrawnWithoutTheCurve)
{
    VyvVboHolder cache;
    context.DrawPolyline({ON_3dPoint(10.5, 20.5, 0), ON_3dPoint(50.5, 20.5, 0), ON_3dPoint(50.5, 40.5, 0)}, cache);
    ASSERT_TRUE(cache.HoldsBuffer());
    const ScreenPixels strip = Frame();
    ASSERT_GT(strip.InkAbove(0).count, 50);

    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(context.DrawCurve(nullptr, 0.1, cache));
    EXPECT_EQ(Frame().rgba, strip.rgba) << "the same line strip";
}

TEST_F(CurveFrame, NoCurveDrawsNothing)
{
    VyvVboHolder cache;
    EXPECT_FALSE(context.DrawCurve(nullptr, 0.1, boost::none));
    EXPECT_FALSE(context.DrawCurve(nullptr, 0.1, cache));
    EXPECT_FALSE(cache.HoldsBuffer());
    EXPECT_EQ(Frame().InkAbove(0).count, 0);
}

/*
 * Draws curves and iso-curve nets into a small window and judges them by the pixels read back. A
 * first draw goes from the geometry through its polyline into vertex buffer holders; a second one,
 * after clearing the frame, passes no geometry and must give identical pixels from the holders
 * alone. The frame therefore has to be read before each clear. A surface that records the
 * iso-curves requested from it shows which ones the net uses, independently of the pixels.
 */
#include "RenderFixture.h"
#include "ScreenPixels.h"

#include "core/render/VyvVboHeader.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_PlaneSurface.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <utility>
#include <vector>

using namespace Vy;
using VyTest::BitmapFrame;
using VyTest::ScreenPixels;

namespace {

// A plane surface over the window's pixels whose sides can be declared
// singular, recording every iso-curve asked of it; the parameters equal the
// coordinates: s from 8.5 to 56.5, t from 8.5 to 40.5 (pixel centres).
class RecordingSurface : public ON_PlaneSurface {
public:
    explicit RecordingSurface(std::vector<int> singularSides = {}) : m_singular(std::move(singularSides))
    {
        m_plane = ON_Plane::World_xy;
        // The last argument makes the domain follow the extents. Without it the recorded
        // parameters would not be pixel coordinates.
        SetExtents(0, ON_Interval(8.5, 56.5), true);
        SetExtents(1, ON_Interval(8.5, 40.5), true);
    }
    // A plane has no singular sides of its own, so the answer comes from the declared list alone.
    // The geometry stays flat, and only the choice of iso-curves is affected.
    bool IsSingular(int side) const override
    {
        for (int s : m_singular)
            if (s == side)
                return true;
        return false;
    }
    ON_Curve* IsoCurve(int dir, double c) const override
    {
        // Each request is noted before the plane makes the curve, so the list also holds calls
        // whose curve is never drawn.
        calls.emplace_back(dir, c);
        return ON_PlaneSurface::IsoCurve(dir, c);
    }

    // Mutable because IsoCurve is const. The order of entries matters: tests compare the whole
    // list.
    mutable std::vector<std::pair<int, double>> calls;

private:
    std::vector<int> m_singular;
};

class CurveFrame : public BitmapFrame {
protected:
    void SetUp() override
    {
        BitmapFrame::SetUp();
        context.DisableDepthTest();
        // Lit and InkAbove(0) look for pixels brighter than black, so the lines are drawn in full
        // white.
        glColor4f(1, 1, 1, 1);
    }
    static ScreenPixels Frame() { return ScreenPixels::Read(kWidth, kHeight); }
    // Whether the pixel of GL column x and GL row y (from the bottom) is lit.
    static bool Lit(const ScreenPixels& pixels, int x, int y) { return pixels.At(x, kHeight - 1 - y)[0] > 0; }
};

} // namespace

TEST_F(CurveFrame, AFilledCurveCacheIsDrawnWithoutTheCurve)
{
    VyvVboHolder cache;
    // The strip is about 40 pixels across and 20 up, roughly 60 in all, which is why more than 50
    // lit pixels are required below.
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
    // An empty holder cannot stand in for the curve, and the refused call must leave it empty.
    EXPECT_FALSE(context.DrawCurve(nullptr, 0.1, cache));
    EXPECT_FALSE(cache.HoldsBuffer());
    EXPECT_EQ(Frame().InkAbove(0).count, 0);
}

TEST_F(CurveFrame, ACurveIsDrawnAsItsPolylineAndItsFilledCacheWithoutIt)
{
    const ON_LineCurve line(ON_3dPoint(10.5, 20.5, 0), ON_3dPoint(50.5, 20.5, 0));
    VyvVboHolder cache;
    EXPECT_TRUE(context.DrawCurve(&line, 0.1, cache));
    const ScreenPixels first = Frame();
    const ScreenPixels::Ink ink = first.InkAbove(0);
    // Ink rows count from the top and GL rows from the bottom, so y = 20.5, in GL row 20, is
    // expected at kHeight - 1 - 20. The bottom bound is exclusive: a difference of 1 means one
    // row.
    EXPECT_EQ(ink.top, kHeight - 1 - 20);
    EXPECT_EQ(ink.bottom - ink.top, 1);
    EXPECT_GE(ink.right - ink.left, 40);
    ASSERT_TRUE(cache.HoldsBuffer());
    EXPECT_GE(cache.second.count, 2u);

    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(context.DrawCurve(nullptr, 0.1, cache)) << "a filled cache needs no curve";
    EXPECT_EQ(Frame().rgba, first.rgba);
}

TEST_F(CurveFrame, NoCurveOrOneThatCannotBeRefinedDrawsNothing)
{
    VyvVboHolder cache;
    EXPECT_FALSE(context.DrawCurve(nullptr, 0.1, boost::none));
    EXPECT_FALSE(context.DrawCurve(nullptr, 0.1, cache));
    // A curve without control points is not null but has nothing to refine. The failure must not
    // leave a buffer behind, or the next draw would take the holder as filled.
    const ON_NurbsCurve empty;
    EXPECT_FALSE(context.DrawCurve(&empty, 0.1, cache));
    EXPECT_FALSE(cache.HoldsBuffer());
    EXPECT_EQ(Frame().InkAbove(0).count, 0);
}

TEST_F(CurveFrame, IsoCurvesAreEvenlySpacedAndSkipSingularSides)
{
    // South 0, east 1, north 2, west 3. The first call of each pass asks for
    // the domain of the other parameter.
    using Calls = std::vector<std::pair<int, double>>;
    struct Case {
        std::vector<int> singular;
        int count;
        bool drawn;
        Calls calls;
    };
    // With 3 curves the steps are (40.5 - 8.5) / 2 = 16 in t and (56.5 - 8.5) / 2 = 24 in s. A
    // singular side drops only the curve along it: west removes s = 8.5 and keeps 32.5 and 56.5.
    // With 2 curves there are only the border ones, so singular south and north leave that
    // direction empty.
    const Case cases[] = {
        {{}, 3, true, {{1, 0.5}, {0, 8.5}, {0, 24.5}, {0, 40.5}, {0, 0.5}, {1, 8.5}, {1, 32.5}, {1, 56.5}}},
        {{0, 2}, 2, true, {{1, 0.5}, {0, 0.5}, {1, 8.5}, {1, 56.5}}},      // a sphere: poles south and north
        {{3}, 3, true, {{1, 0.5}, {0, 8.5}, {0, 24.5}, {0, 40.5}, {0, 0.5}, {1, 32.5}, {1, 56.5}}},
        {{1}, 2, true, {{1, 0.5}, {0, 8.5}, {0, 40.5}, {0, 0.5}, {1, 8.5}}},
        {{0, 1, 2, 3}, 2, false, {{1, 0.5}, {0, 0.5}}},                    // every side a point
        {{}, 1, false, {}},                                                // too few curves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", " << c.singular.size() << " singular sides");
        const RecordingSurface surface(c.singular);
        std::vector<VyvVboHolder> caches;
        EXPECT_EQ(context.DrawIsoSurface(&surface, 0.1, c.count, caches), c.drawn);
        EXPECT_EQ(surface.calls, c.calls);
        // The two domain requests at 0.5 are recorded but not drawn, hence the - 2. An empty list
        // is handled first, because the unsigned subtraction would wrap around.
        EXPECT_EQ(caches.size(), c.calls.empty() ? 0u : c.calls.size() - 2) << "one buffer per drawn curve";
    }
}

TEST_F(CurveFrame, AnIsoNetIsDrawnAndRedrawnFromItsCachesWithoutTheSurface)
{
    const RecordingSurface surface;
    std::vector<VyvVboHolder> caches;
    ASSERT_TRUE(context.DrawIsoSurface(&surface, 0.1, 3, caches));
    const ScreenPixels net = Frame();
    // Rows 8, 24, 40 and columns 8, 32, 56 are lines; between them nothing.
    for (int y : {8, 24, 40})
        EXPECT_TRUE(Lit(net, 20, y)) << "row " << y;
    for (int x : {8, 32, 56})
        EXPECT_TRUE(Lit(net, x, 16)) << "column " << x;
    // Column 20 lies between the lines at 8 and 32, and row 16 between those at 8 and 24, so this
    // pixel must stay dark.
    EXPECT_FALSE(Lit(net, 20, 16));
    EXPECT_FALSE(Lit(net, 60, 44)) << "outside the surface";

    glClear(GL_COLOR_BUFFER_BIT);
    // Neither the missing surface nor the count of 0 matters once the caches are filled. Their
    // number stays at 6, three for each direction.
    EXPECT_TRUE(context.DrawIsoSurface(nullptr, 0.1, 0, caches));
    EXPECT_EQ(Frame().rgba, net.rgba);
    EXPECT_EQ(caches.size(), 6u);

    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(context.DrawIsoSurface(&surface, 0.1, 3, boost::none)) << "without caches, from the surface";
    EXPECT_EQ(Frame().rgba, net.rgba);
}

TEST_F(CurveFrame, IsoNetWithoutASurfaceOrWithTooFewCurvesIsNotDrawn)
{
    std::vector<VyvVboHolder> caches;
    // No surface and no filled caches leave nothing to draw from. With a count of 1 the surface is
    // not even asked for its domain.
    EXPECT_FALSE(context.DrawIsoSurface(nullptr, 0.1, 3, caches));
    const RecordingSurface surface;
    EXPECT_FALSE(context.DrawIsoSurface(&surface, 0.1, 1, caches));
    EXPECT_TRUE(caches.empty());
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_EQ(Frame().InkAbove(0).count, 0);
}

/*
 * Exercises a tool that shows points and polylines in a view until Enter or Escape ends the
 * display. Geometry is added first, directly or mapped from curves and surface parameters; Display
 * then gives the view a widget with the geometry's box, runs a modal loop and takes the widget
 * away. Because that loop blocks, keys and checks are posted to the message queue before Display
 * is called. The drawing test needs no view: it calls OnDraw on an OpenGL bitmap and reads pixels
 * back.
 */
#include "core/framework/VycHighlightTool.h"

#include "core/drawer/VycPickFilter.h"

#include "core/view/VyvWidget.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_PlaneSurface.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/core/render/RenderFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

using namespace Vy;
using namespace VyTest;

namespace {

// A view that keeps the widgets added to it.
class WidgetView : public ScriptedView {
public:
    std::vector<std::shared_ptr<VyvWidget>> widgets;
    // Running totals that a removal does not lower, while widgets holds what the view has at the
    // moment.
    int added = 0;
    int removed = 0;

    void AddWidget(std::shared_ptr<VyvWidget> widget) override
    {
        ++added;
        widgets.push_back(std::move(widget));
    }
    void RemoveWidget(std::shared_ptr<VyvWidget> widget) override
    {
        ++removed;
        widgets.erase(std::remove(widgets.begin(), widgets.end(), widget), widgets.end());
    }
};

class VycHighlightToolTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 400, 300}, &frame, 0));
        tool = std::make_shared<VycHighlightTool>();
        view.SetCurrentTool(tool);
    }
    void TearDown() override
    {
        view.SetCurrentTool(nullptr);
        FrameworkTest::TearDown();
    }
    // Posted, not sent: the key waits in the queue until the modal loop of Display fetches it.
    void Key(UINT key) { view.PostMessage(WM_KEYDOWN, key, 1); }

    WidgetView view;
    std::shared_ptr<VycHighlightTool> tool;
};

// The unit square of the xy plane scaled to 10 x 4, parameters [0, 1] both.
ON_PlaneSurface Rectangle10x4()
{
    ON_PlaneSurface surface(ON_Plane::World_xy);
    // Setting the extents leaves the parameter domain at [0, 1], so parameters (0.5, 0.5) give the
    // point (5, 2, 0).
    surface.SetExtents(0, ON_Interval(0, 10));
    surface.SetExtents(1, ON_Interval(0, 4));
    return surface;
}

// A surface that reports no extent.
class SizelessSurface : public ON_PlaneSurface {
public:
    SizelessSurface() : ON_PlaneSurface(Rectangle10x4()) {}
    // Succeeds with a size of zero, while the points of the surface stay those of the rectangle;
    // either pointer may be null.
    bool GetSurfaceSize(double* width, double* height) const override
    {
        if (width)
            *width = 0.0;
        if (height)
            *height = 0.0;
        return true;
    }
};

bool Near(const ON_3dPoint& a, const ON_3dPoint& b) { return a.DistanceTo(b) < 1e-9; }

} // namespace

TEST_F(VycHighlightToolTest, ANewToolPicksShapesOfEveryKindButNotTheirBodiesOrFacets)
{
    const VycPickFilter& filter = *tool->GetPickFilter();
    for (bool on : {filter.m_bFace, filter.m_bEdge, filter.m_bVertex, filter.m_bCurve, filter.m_bAnnotation,
                    filter.m_bMesh, filter.m_bPointSet, filter.m_bVolume})
        EXPECT_TRUE(on);
    for (bool on : {filter.m_bBody, filter.m_bFacetFace, filter.m_bFacetEdge, filter.m_bFacetVertex})
        EXPECT_FALSE(on);
    EXPECT_TRUE(tool->GetPoints().empty() && tool->GetPolylines().empty());
}

TEST_F(VycHighlightToolTest, WithoutGeometryTheDisplayAddsNoWidgetAndEndsWithEnterOrEscape)
{
    struct Case {
        UINT key;
        bool result;
    };
    for (const Case& c : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
        Key(c.key);
        EXPECT_EQ(tool->Display(CString(L"look")), c.result);
        EXPECT_EQ(tool->GetGuideMessage(), L"look");
        EXPECT_EQ(view.added, 0);
        EXPECT_EQ(view.removed, 0);
    }
}

TEST_F(VycHighlightToolTest, TheGeometrysBoxIsAWidgetOnlyWhileTheDisplayRuns)
{
    tool->AddPoint(ON_3dPoint(1, 2, 3), ON_Color(255, 0, 0, 255));
    tool->AddPolyline({ON_3dPoint(-1, 5, 0), ON_3dPoint(4, 0, -2)}, ON_Color(0, 255, 0, 255));
    ON_BoundingBox seen;
    bool had = false;
    // Runs inside the modal loop, the only time the widget is there to ask. A failed assertion
    // leaves just this lambda, and had then stays false for the check after Display.
    actions.Post([&] {
        ASSERT_EQ(view.widgets.size(), 1u);
        had = view.widgets[0]->Get3DBox(seen);
    });
    Key(VK_RETURN);
    EXPECT_TRUE(tool->Display(CString(L"")));
    EXPECT_TRUE(had);
    // The bounds come from different points: the lowest x is from the polyline's first point, the
    // lowest y and z from its second, and the highest z from the single point.
    EXPECT_TRUE(Near(seen.m_min, ON_3dPoint(-1, 0, -2)));
    EXPECT_TRUE(Near(seen.m_max, ON_3dPoint(4, 5, 3))) << "the origin is not part of the box";
    EXPECT_TRUE(view.widgets.empty());
    EXPECT_EQ(view.removed, 1);

    // A quit message aborts the display; the widget goes all the same, and
    // the same geometry can be shown again.
    actions.Post([] { PostQuitMessage(0); });
    EXPECT_FALSE(tool->Display(CString(L"")));
    EXPECT_TRUE(view.widgets.empty());
    EXPECT_EQ(view.added, 2);
    EXPECT_EQ(view.removed, 2);
    DrainMessageQueue();
}

TEST_F(VycHighlightToolTest, PointsWithoutAPlaceStayOutOfTheBox)
{
    // A NaN or infinite coordinate has no place in the scene: the view must
    // not be handed a box made of it.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        std::vector<ON_3dPoint> points;
        std::vector<ON_3dPoint> polyline;
        bool widget;
        ON_3dPoint min, max;
    };
    // One bad coordinate drops the whole point: (0, 0, -inf) must not leave its zeros behind. The
    // placed points lie near 1e8, so a zero taken from a dropped point, or a box started at the
    // origin, would show in the minimum.
    const Case cases[] = {
        {"only NaN and infinity", {ON_3dPoint(nan, 0, 0)}, {ON_3dPoint(inf, 1, 1), ON_3dPoint(0, nan, 0)}, false, {}, {}},
        {"placed far among them",
         {ON_3dPoint(nan, nan, nan), ON_3dPoint(1e8, 1e8, 1e8)},
         {ON_3dPoint(0, 0, -inf), ON_3dPoint(1e8 + 1, 1e8 + 2, 1e8 + 3)},
         true,
         ON_3dPoint(1e8, 1e8, 1e8),
         ON_3dPoint(1e8 + 1, 1e8 + 2, 1e8 + 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tool->Clear();
        for (const ON_3dPoint& p : c.points)
            tool->AddPoint(p, ON_Color(255, 0, 0, 255));
        tool->AddPolyline(c.polyline, ON_Color(0, 255, 0, 255));
        // The total grows over the cases, so the difference is what this display added.
        const int added = view.added;
        ON_BoundingBox seen;
        actions.Post([&] {
            // With no placed point the view has no widget, and indexing the empty list would be
            // undefined.
            if (!view.widgets.empty())
                view.widgets[0]->Get3DBox(seen);
        });
        Key(VK_RETURN);
        EXPECT_TRUE(tool->Display(CString(L"")));
        EXPECT_EQ(view.added - added, c.widget ? 1 : 0);
        if (c.widget) {
            // Exact comparison works here because 1e8 + 3 and its like are whole numbers that a
            // double holds exactly.
            EXPECT_EQ(seen.m_min, c.min);
            EXPECT_EQ(seen.m_max, c.max);
        }
        EXPECT_TRUE(view.widgets.empty());
    }
}

TEST_F(VycHighlightToolTest, WithoutAViewThereIsNoDisplay)
{
    VycHighlightTool loose;
    loose.AddPoint(ON_3dPoint(0, 0, 0), ON_Color(255, 0, 0, 255));
    // No key is queued, so Display has to return without waiting in its loop.
    EXPECT_FALSE(loose.Display(CString(L"")));
}

TEST_F(VycHighlightToolTest, ParameterPolylinesAreMappedOntoTheSurface)
{
    const ON_Color blue(0, 0, 255, 255);
    tool->AddUVPolyline({ON_2dPoint(0.5, 0.5), ON_2dPoint(1, 0)}, Rectangle10x4(), blue);
    // An empty polyline is stored as an entry of its own, so it counts among the two.
    tool->AddPolyline({}, blue);
    tool->AddPoint(ON_3dPoint(1, 2, 3), blue);
    const auto& polylines = tool->GetPolylines();
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[0].first, (std::vector<ON_3dPoint>{ON_3dPoint(5, 2, 0), ON_3dPoint(10, 0, 0)}));
    EXPECT_EQ(polylines[0].second, blue);
    EXPECT_TRUE(polylines[1].first.empty());
    ASSERT_EQ(tool->GetPoints().size(), 1u);

    tool->Clear();
    EXPECT_TRUE(tool->GetPoints().empty() && tool->GetPolylines().empty());
}

TEST_F(VycHighlightToolTest, CurvesAndParameterPolylinesBecomePolylinesInSpace)
{
    const ON_Color blue(0, 0, 255, 255);
    const ON_PlaneSurface rectangle = Rectangle10x4();
    const SizelessSurface sizeless;
    const ON_LineCurve diagonal(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0));

    tool->AddCurve(ON_LineCurve(ON_3dPoint(1, 1, 1), ON_3dPoint(3, 1, 1)), blue);
    // The diagonal runs through parameter space from (0, 0) to (1, 1), so its image runs from (0,
    // 0, 0) to (10, 4, 0) and each point on it has y = 0.4 x. The surface without size must give
    // the same line.
    tool->AddUVCurve(diagonal, rectangle, blue);
    tool->AddUVCurve(diagonal, sizeless, blue);
    tool->AddUVPolyline({ON_2dPoint(0.5, 0.5), ON_2dPoint(1, 0)}, rectangle, blue);
    tool->AddCurve(ON_NurbsCurve(), blue); // cannot be refined: left out
    tool->AddUVCurve(ON_NurbsCurve(), rectangle, blue);

    const auto& polylines = tool->GetPolylines();
    // Six additions, less the two empty NURBS curves.
    ASSERT_EQ(polylines.size(), 4u);
    // How many points a curve is split into is left open; two are the least that have both ends.
    for (const auto& polyline : polylines)
        ASSERT_GE(polyline.first.size(), 2u);
    EXPECT_TRUE(Near(polylines[0].first.front(), ON_3dPoint(1, 1, 1)));
    EXPECT_TRUE(Near(polylines[0].first.back(), ON_3dPoint(3, 1, 1)));
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(polylines[i].first.front(), ON_3dPoint(0, 0, 0)));
        EXPECT_TRUE(Near(polylines[i].first.back(), ON_3dPoint(10, 4, 0)));
        for (const ON_3dPoint& p : polylines[i].first)
            EXPECT_NEAR(p.x * 0.4, p.y, 1e-9) << "on the image of the diagonal";
    }
    EXPECT_EQ(polylines[3].first, (std::vector<ON_3dPoint>{ON_3dPoint(5, 2, 0), ON_3dPoint(10, 0, 0)}));
    EXPECT_EQ(polylines[3].second, blue);

    tool->Clear();
    EXPECT_TRUE(tool->GetPoints().empty() && tool->GetPolylines().empty());
}

namespace {

// A frame with blending over black: what a pass leaves shows in the red
// (or green) channel, 51 for the faint pass alone, 255 once the solid pass
// drew over it.
class HighlightDrawFrame : public BitmapFrame {
protected:
    void SetUp() override
    {
        BitmapFrame::SetUp();
        context.EnableBlending();
        // Over black the colour left is its alpha share: the faint pass's 51 is 0.2 x 255, and a
        // solid pass with alpha 1 replaces it with 255.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0, 0, 0, 1);
        // With a strict less-than, a depth buffer cleared to 0 rejects everything and one cleared
        // to 1 lets the geometry through.
        glDepthFunc(GL_LESS);
    }
};

} // namespace

TEST_F(HighlightDrawFrame, GeometryIsDrawnFaintThroughEverythingThenSolidWhereVisible)
{
    struct Case {
        const char* what;
        bool polyline;
        bool hidden;
        int channel; // 0 red, 1 green
        int expected;
    };
    const Case cases[] = {
        {"visible point", false, false, 0, 255},
        {"hidden point", false, true, 0, 51},
        {"visible polyline", true, false, 1, 255},
        {"hidden polyline", true, true, 1, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VycHighlightTool tool;
        // The half coordinates are pixel centres, so the line along y = 24.5 covers both pixels
        // read below, (20, 24) and (32, 24).
        if (c.polyline)
            tool.AddPolyline({ON_3dPoint(10.5, 24.5, 0), ON_3dPoint(50.5, 24.5, 0)}, ON_Color(0, 255, 0, 255));
        else
            tool.AddPoint(ON_3dPoint(32.5, 24.5, 0), ON_Color(255, 0, 0, 255));
        tool.AddPolyline({}, ON_Color(0, 0, 255, 255)); // empty: skipped
        glClearDepth(c.hidden ? 0.0 : 1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Off before the call, so the check after it shows that OnDraw itself leaves the test on.
        context.DisableDepthTest();
        tool.OnDraw(&context);
        // Twelve pixels to the left of the point, well outside its size of 5.
        const auto pixel = ReadPixelRGBA(20, 24);
        const auto centre = ReadPixelRGBA(32, 24);
        EXPECT_NEAR(centre[static_cast<std::size_t>(c.channel)], c.expected, 1);
        EXPECT_EQ(centre[2], 0) << "nothing blue";
        if (!c.polyline) {
            EXPECT_EQ(pixel[0], 0) << "a point of size 5 stays near its place";
        }
        EXPECT_TRUE(context.IsEnabledDepthTest());
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f);
    }
}

/*
 * Checks how a view keeps and moves its camera: projection, fitting, wheel and drag navigation,
 * preset directions, animation and repaint requests. The tests call the view's mouse and timer
 * handlers directly, then compare the model-view matrix, scale, view angle or projected points
 * with values worked out by hand. Camera changes arrive in a list of reports and paints in a
 * counter, so a test can also tell how often the view spoke up. Many checks run in both
 * projections, because zoom is carried by the scale in orthographic mode and by the eye's distance
 * in perspective. Key state lives outside the view, so the fixture clears it around each test.
 */
#include "core/geometry/TransformBuilders.h"
#include "core/view/VyvViewOperation.h"
#include "tests/core/view/ViewFixture.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace Vy;
using namespace VyTest;

namespace {

class ViewCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A Shift or Control key left down by an earlier test would turn the next drag into
        // another kind of movement.
        SetKeys({});
        // The pixel positions in the tests depend on this size: it fixes the 4:3 aspect, the
        // centre at (200, 150) and the borders of the grid cells that choose a drag's mode.
        ASSERT_TRUE(view.Open(400, 300));
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ended the test early, so keys pressed by that test do not leak
        // into the next one.
        SetKeys({});
        view.DestroyWindow();
    }

    // The eye is the origin of eye space, so the inverse model-view matrix gives its place in
    // model coordinates. With a camera translated by (0, 0, -10) the eye is at (0, 0, 10), and its
    // distance to the model origin is 10.
    double EyeDistanceTo(const ON_3dPoint& p) const
    {
        return (view.GetModelViewMatrix().Inverse() * ON_3dPoint(0, 0, 0) - p).Length();
    }

    TestView view;
};

// The tolerance is absolute, and a NaN on either side makes the comparison false, so it cannot
// pass as near.
bool Near(double a, double b, double tolerance = 1e-9) { return std::fabs(a - b) <= tolerance; }

} // namespace

TEST_F(ViewCamera, ANewViewHasTheDefaultCamera)
{
    EXPECT_EQ(view.GetViewAngle(), 30.0);
    EXPECT_EQ(view.GetScale(), 1.0);
    EXPECT_FALSE(view.IsPerspectiveMode());
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), ON_Xform::IdentityTransformation));
    EXPECT_EQ(view.GetAnimateTime(), 500u);
    EXPECT_TRUE(view.IsVisibleXYZAxis());
    EXPECT_TRUE(view.IsEnableViewTracking());
    const auto colors = view.GetBGColor();
    EXPECT_FLOAT_EQ(colors[0].x, 0.9f);
    EXPECT_FLOAT_EQ(colors[1].y, 0.7f);
    EXPECT_FLOAT_EQ(colors[2].z, 0.7f);
    EXPECT_FLOAT_EQ(colors[3].w, 1.0f);
}

TEST_F(ViewCamera, SettersReportOnlyTheValueTheyChangeAndDoNotRepaint)
{
    // A paint still pending from opening the window would make the final check fail, so the update
    // region is emptied first.
    view.ValidateRect(nullptr);
    view.SetScale(2.0);
    view.SetViewAngle(40.0);
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved.Translation(0, 0, -5);
    view.SetModelViewMatrix(moved);
    // Each setter adds one report, in call order. An ASSERT is used because the next lines index
    // the list.
    ASSERT_EQ(view.changes.size(), 3u);
    EXPECT_TRUE(!view.changes[0].camera && view.changes[0].scale && !view.changes[0].angle);
    EXPECT_TRUE(!view.changes[1].camera && !view.changes[1].scale && view.changes[1].angle);
    EXPECT_TRUE(view.changes[2].camera && !view.changes[2].scale && !view.changes[2].angle);
    EXPECT_FALSE(view.GetUpdateRect(nullptr));
}

TEST_F(ViewCamera, ScreenZIsTheEyeDepthOfTheModelBoxCentre)
{
    view.ReCalcScreenZ();
    EXPECT_EQ(view.GetScreenZ(), 0.0); // the default box's centre
    // The box runs from z = -10 to -4, so its centre is at -7. The value keeps the sign of eye
    // space, where points in front of the eye are negative.
    view.model = BoxModel(ON_3dPoint(0, 0, -10), ON_3dPoint(2, 2, -4));
    view.ReCalcScreenZ();
    EXPECT_DOUBLE_EQ(view.GetScreenZ(), -7.0);
}

TEST_F(ViewCamera, OrthographicProjectorMovesTheEyeBehindTheNearestPoint)
{
    view.model = BoxModel(ON_3dPoint(-1, -1, -3), ON_3dPoint(1, 1, 2)); // partly behind the eye
    double l, r, b, t, n0, f0;
    ASSERT_TRUE(view.ProjectionParams(l, r, b, t, n0, f0));
    // With the identity camera the eye looks along -z from 0, so the part of the box up to z = 2
    // lies behind it and the near distance comes out negative.
    ASSERT_LT(n0, 0.0);
    ON_Xform modelView, projection;
    double n, f;
    ASSERT_TRUE(view.GetProjector(modelView, projection, n, f));
    EXPECT_DOUBLE_EQ(n, 0.001);
    // The eye backs away by 0.001 - n0, which brings the near plane to 0.001: a near distance of
    // -2 would give a shift of 2.001. The far distance grows by the same amount, so the depth
    // range is kept, and moving along the line of sight does not alter an orthographic picture.
    EXPECT_DOUBLE_EQ(modelView[2][3], -(0.001 - n0));
    EXPECT_DOUBLE_EQ(f, f0 + (0.001 - n0));
    // The whole box lies between the planes now.
    EXPECT_GT(view.Device(ON_3dPoint(0, 0, 2)).z, -1.0 - 1e-9);
    EXPECT_LT(view.Device(ON_3dPoint(0, 0, -3)).z, 1.0 + 1e-9);
}

TEST_F(ViewCamera, PerspectiveNearAndFarStayInFrontOfTheEye)
{
    view.SetPerspectiveMode(true, false);
    view.model = BoxModel(ON_3dPoint(-1, -1, 1), ON_3dPoint(1, 1, 2)); // wholly behind the eye
    double l, r, b, t, n, f;
    ASSERT_TRUE(view.ProjectionParams(l, r, b, t, n, f));
    // With the whole box behind the eye, its own depths give no usable planes. Near falls back to
    // 0.01 and far to twice that, so the range is neither empty nor negative.
    EXPECT_DOUBLE_EQ(n, 0.01);
    EXPECT_DOUBLE_EQ(f, 0.02);
    // The view angle spans the full height, so half of it counts: tan(15 degrees) times 0.01 is
    // about 0.00268 for the top, and 4/3 of that, about 0.00357, for the right edge.
    EXPECT_DOUBLE_EQ(t, std::tan(15.0 * ON_PI / 180.0) * 0.01);
    EXPECT_DOUBLE_EQ(r, t * 400.0 / 300.0);
}

TEST_F(ViewCamera, ZeroSizeViewportMakesProjectionAndFittingFail)
{
    // Only the width is zero, so the height alone must not be enough to accept the viewport.
    view.MoveWindow(0, 0, 0, 300);
    ON_Xform modelView, projection;
    double n, f;
    EXPECT_FALSE(view.GetProjector(modelView, projection, n, f));
    EXPECT_FALSE(view.Fit(false, 0.03, boost::none));
    EXPECT_FALSE(view.ChangeViewDirection(VIEW_YZ));
    // The refused calls must leave the camera as it was, not half changed.
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), ON_Xform::IdentityTransformation));
}

// A view angle or scale that gives no projection (no opening, no zoom, not a
// number) is no projection: it was reported as one, with matrices of
// infinities and NaNs that drew and picked nothing without a word.
TEST_F(ViewCamera, AnAngleOrScaleWithoutAProjectionMakesProjectionFail)
{
    // The box lies wholly in front of the eye, so its depth range is usable and only the angle or
    // scale under test can make the projection fail.
    view.model = BoxModel(ON_3dPoint(0, 0, -3), ON_3dPoint(1, 1, -2));
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool perspective;
        double value; // the view angle in perspective, else the scale
        // Negative finite values and tiny ones such as 1e-9 still project; zero, infinities and
        // NaN do not.
        bool projects;
    };
    const Case cases[] = {{true, 0.0, false},  {true, nan, false},   {true, inf, false},  {true, 30.0, true},
                          {true, -30.0, true}, {true, 1e-3, true},   {false, 0.0, false}, {false, nan, false},
                          {false, inf, false}, {false, -inf, false}, {false, 1.0, true},  {false, -2.0, true},
                          {false, 1e-9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.perspective ? "view angle " : "scale ") << c.value);
        view.SetPerspectiveMode(c.perspective, false);
        // The value not under test is put back to a usable one each time, or a bad angle from one
        // case could spoil the next.
        view.SetViewAngle(c.perspective ? c.value : 30.0);
        view.SetScale(c.perspective ? 1.0 : c.value);
        ON_Xform modelView, projection;
        double l = 0, r = 0, b = 0, t = 0, n = 0, f = 0;
        EXPECT_EQ(view.ProjectionParams(l, r, b, t, n, f), c.projects);
        EXPECT_EQ(view.GetProjector(modelView, projection, n, f), c.projects);
        if (!c.projects)
            continue;
        // A true result alone is not enough: each matrix entry must also be finite.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(std::isfinite(projection.m_xform[i][j]));
    }
}

TEST_F(ViewCamera, OneWheelNotchZoomsByTwoToTheFifthOfAPower)
{
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    ON_Xform back = ON_Xform::IdentityTransformation;
    back.Translation(0, 0, -10);
    view.SetModelViewMatrix(back);
    // The pivot lies off the line of sight, so a zoom that merely moved the eye straight ahead
    // would miss the expected distance.
    const ON_3dPoint pivot(0.5, 0.25, 0.0);
    view.SetFocusPoint(pivot);
    const double before = EyeDistanceTo(pivot);
    // 120 is one notch of a standard wheel. The factor is 2 to the power 0.2, about 1.149, so five
    // notches double the size; here the distance to the pivot falls from about 10.016 to 8.719.
    view.OnMouseWheel(0, 120, CPoint(0, 0));
    EXPECT_TRUE(Near(view.GetScale(), std::pow(2.0, 0.2), 1e-12));
    EXPECT_TRUE(Near(EyeDistanceTo(pivot), before / std::pow(2.0, 0.2), 1e-9));
    // The eye moved straight towards the pivot without turning.
    const ON_Xform& camera = view.GetModelViewMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(camera[i][j], i == j ? 1.0 : 0.0);
}

// Without a focus point the pivot is the point of the line of sight at the
// depth of the model's centre. A wheel zoom moves the eye towards it, and the
// pivot must stay that point: the eye then closes in on the model without
// passing it, a pan still moves the model's centre with the mouse, and the
// opposite notches give the camera back.
TEST_F(ViewCamera, WheelZoomWithoutAFocusPointKeepsThePivotAtTheModelCentre)
{
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    const ON_3dPoint centre(0, 0, 0);
    // Shift makes the right-button drag a pan. The keys are released inside the helper, so the
    // wheel turns that follow see no modifier.
    const auto drag = [&](CPoint from, CPoint to) {
        SetKeys({VK_SHIFT});
        view.OnRButtonDown(0, from);
        view.OnMouseMove(0, to);
        view.OnRButtonUp(0, to);
        SetKeys({});
    };
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        view.SetPerspectiveMode(perspective, false);
        view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
        // Takes the depth of the model's centre from the fitted camera, so the first notch starts
        // from a matching pivot.
        view.ReCalcScreenZ();
        const ON_Xform camera = view.GetModelViewMatrix();
        const double scale = view.GetScale();
        const double distance = EyeDistanceTo(centre); // 0 in the orthographic fit
        // The tolerances are scaled by this length. The floor of 1 matters in the orthographic
        // fit, where the distance is 0 and would leave no tolerance at all.
        const double size = std::max(distance, 1.0);
        const int notches = 12;
        for (int i = 0; i < notches; ++i)
            view.OnMouseWheel(0, 120, CPoint(0, 0));
        // Twelve notches divide the distance by 2 to the power 2.4, about 5.28. An eye that
        // stepped by a fixed length would overrun the centre instead.
        EXPECT_NEAR(EyeDistanceTo(centre), distance / std::pow(2.0, 0.2 * notches), 1e-9 * size);
        if (perspective) {
            EXPECT_LT((view.GetModelViewMatrix() * centre).z, 0.0) << "the centre stays in front of the eye";
        }
        const ON_2dPoint before = view.Project(centre);
        drag(CPoint(100, 100), CPoint(137, 81));
        const ON_2dPoint after = view.Project(centre);
        // The centre must move by the mouse's own 37 and -19 pixels. In perspective the shift per
        // pixel depends on the pivot's depth, so a pivot that had drifted during the zoom would
        // show up here.
        EXPECT_NEAR(after.x - before.x, 37.0, 1e-6);
        EXPECT_NEAR(after.y - before.y, -19.0, 1e-6);
        // The pan is undone before zooming out, because the final comparison covers the camera's
        // translation as well as its rotation.
        drag(CPoint(137, 81), CPoint(100, 100));
        for (int i = 0; i < notches; ++i)
            view.OnMouseWheel(0, -120, CPoint(0, 0));
        EXPECT_NEAR(view.GetScale(), scale, 1e-12 * scale);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(view.GetModelViewMatrix()[i][j], camera[i][j], 1e-9 * size) << i << j;
    }
}

TEST_F(ViewCamera, ZoomingOutStopsAtATenthOverTheModelDiagonal)
{
    view.model = BoxModel(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)); // diagonal 5
    // Each call is worth ten notches, 400 in all. At a fifth of a power of two per notch the scale
    // would drop to 2 to the power -80, so the result shows the limit: 0.1 / 5 = 0.02.
    for (int i = 0; i < 40; ++i)
        view.OnMouseWheel(0, -1200, CPoint(0, 0));
    EXPECT_DOUBLE_EQ(view.GetScale(), 0.1 / 5.0);
}

TEST_F(ViewCamera, ViewAngleDragStopsAtNinetyAndAHundredth)
{
    view.SetPerspectiveMode(true, false);
    SetKeys({});
    // The view-angle drag is a mode derived views choose; call it directly.
    struct AngleView : TestView {
        bool Drag(CPoint a, CPoint b) { return OnChangeViewAngleByMouseMove(a, b); }
    };
    AngleView angles;
    ASSERT_TRUE(angles.Open(400, 300));
    angles.SetPerspectiveMode(true, false);
    // 3000 pixels is ten view heights, far more than the range needs, so an exact 90 shows that
    // the angle was clamped. The drag back, twice as long, does the same at the lower end.
    EXPECT_TRUE(angles.Drag(CPoint(0, 0), CPoint(0, 3000)));
    EXPECT_EQ(angles.GetViewAngle(), 90.0);
    EXPECT_TRUE(angles.Drag(CPoint(0, 3000), CPoint(0, -3000)));
    EXPECT_EQ(angles.GetViewAngle(), 0.01);
    angles.SetPerspectiveMode(false, false);
    // In orthographic mode the drag is refused and the stored angle survives for the next switch
    // to perspective.
    EXPECT_FALSE(angles.Drag(CPoint(0, 0), CPoint(0, 30)));
    EXPECT_EQ(angles.GetViewAngle(), 0.01);
    angles.DestroyWindow();
}

TEST_F(ViewCamera, TrackModeComesFromTheGridCellOrTheModifiers)
{
    struct Case {
        CPoint point;
        std::initializer_list<int> keys;
        // The table shows the codes: 4 for the centre cell, 5 above and below it, 6 left and right
        // of it, 7 in the corners, 1 for Shift or the middle button, 2 for Control. Shift wins
        // over Control, and a modifier wins over the cell. The point (133, 100) still belongs to
        // the centre cell, so that cell includes its upper-left border.
        int mode;
    };
    // 400 x 300: columns split at 133 and 266, rows at 100 and 200.
    const Case cases[] = {
        {{10, 10}, {}, 7},   {{200, 10}, {}, 5},  {{390, 10}, {}, 7},  {{10, 150}, {}, 6},
        {{200, 150}, {}, 4}, {{390, 150}, {}, 6}, {{10, 290}, {}, 7},  {{200, 290}, {}, 5},
        {{390, 290}, {}, 7}, {{133, 100}, {}, 4}, {{267, 201}, {}, 7}, {{200, 150}, {VK_SHIFT}, 1},
        {{10, 10}, {VK_CONTROL}, 2}, {{10, 10}, {VK_MBUTTON}, 1}, {{10, 10}, {VK_SHIFT, VK_CONTROL}, 1},
    };
    for (const Case& c : cases) {
        SetKeys(c.keys);
        // Coming from one pixel aside makes the move to the tested point a real change of
        // position, even if an earlier case ended there.
        view.OnMouseMove(0, CPoint(c.point.x + 1, c.point.y));
        view.OnMouseMove(0, c.point);
        EXPECT_EQ(view.GetTrackMode(), c.mode) << c.point.x << "," << c.point.y;
    }
}

TEST_F(ViewCamera, ADragKeepsItsRotationKindUntilAModifierChangesIt)
{
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    // Hovering over the centre cell chooses mode 4 before the button goes down.
    view.OnMouseMove(0, CPoint(200, 150));
    view.OnRButtonDown(MK_RBUTTON, CPoint(200, 150));
    EXPECT_TRUE(view.IsTracking());
    EXPECT_EQ(GetCursorResourceId(GetCursor()), 7021u);
    view.OnMouseMove(MK_RBUTTON, CPoint(20, 20)); // into a corner cell
    // The corner cell would give mode 7 to a free cursor, but a running drag holds on to the mode
    // it started with.
    EXPECT_EQ(view.GetTrackMode(), 4);
    EXPECT_TRUE(view.IsViewTracked());
    SetKeys({VK_SHIFT});
    view.OnMouseMove(MK_RBUTTON, CPoint(25, 20));
    // Pressing Shift in the middle of the drag switches it to mode 1, and the cursor changes along
    // with it.
    EXPECT_EQ(view.GetTrackMode(), 1);
    EXPECT_EQ(GetCursorResourceId(GetCursor()), 7020u);
    SetKeys({});
    view.OnMouseMove(MK_RBUTTON, CPoint(30, 20)); // the corner cell's mode now
    EXPECT_EQ(view.GetTrackMode(), 7);
    view.OnRButtonUp(0, CPoint(30, 20));
    // Releasing the button has to undo all of the drag's state: both tracking flags, the cursor
    // and the mouse capture.
    EXPECT_FALSE(view.IsTracking());
    EXPECT_FALSE(view.IsViewTracked());
    EXPECT_EQ(GetCursorResourceId(GetCursor()), IDC_ARROW);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ViewCamera, ACaptureWidgetTakesEveryMessageAndTheCameraStays)
{
    auto widget = std::make_shared<RecordingWidget>(CRect(0, 0, 5, 5), false);
    auto tool = std::make_shared<RecordingTool>();
    view.SetCurrentTool(tool);
    view.SetCaptureWidget(widget);
    // The mouse is captured as soon as the widget is set, before any button is pressed.
    EXPECT_EQ(GetCapture(), view.GetSafeHwnd());
    view.OnRButtonDown(0, CPoint(200, 150));
    view.OnMouseMove(0, CPoint(250, 150));
    view.OnRButtonUp(0, CPoint(250, 150));
    EXPECT_EQ(widget->calls, (std::vector<std::string>{"rdown", "move", "rup"}));
    // The tool is set too, but stays silent: the widget comes first and nothing is passed on,
    // neither to the tool nor to the camera.
    EXPECT_TRUE(tool->calls.empty());
    EXPECT_FALSE(view.IsTracking());
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), ON_Xform::IdentityTransformation));

    // A widget that is gone no longer receives input; the rest of the chain does.
    widget.reset();
    // The test held the owning pointer, so the widget is destroyed while still set on the view.
    // This press has to skip it and reach the tool.
    view.OnRButtonDown(0, CPoint(200, 150));
    EXPECT_EQ(tool->calls, (std::vector<std::string>{"rdown"}));
    // The mouse capture outlives the widget, so it still has to be released explicitly.
    view.ReleaseCaptureWidget();
    EXPECT_EQ(GetCapture(), nullptr);
    view.SetCurrentTool(nullptr);
}

TEST_F(ViewCamera, WithoutViewTrackingDragsDoNothingButTheToolStillHearsThem)
{
    auto tool = std::make_shared<RecordingTool>();
    view.SetCurrentTool(tool);
    view.EnableViewTracking(false);
    view.OnRButtonDown(0, CPoint(200, 150));
    view.OnMouseMove(0, CPoint(260, 150));
    view.OnMButtonDown(0, CPoint(260, 150));
    view.OnMouseMove(0, CPoint(300, 100));
    EXPECT_FALSE(view.IsTracking());
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), ON_Xform::IdentityTransformation));
    // Four messages leave three records: the middle button press does not appear in the tool's
    // list.
    EXPECT_EQ(tool->calls, (std::vector<std::string>{"rdown", "move", "move"}));

    // Disabling during a drag ends it.
    view.EnableViewTracking(true);
    view.OnRButtonDown(0, CPoint(200, 150));
    // Without this ASSERT the check after disabling would also pass if the drag had never begun.
    ASSERT_TRUE(view.IsTracking());
    view.EnableViewTracking(false);
    EXPECT_FALSE(view.IsTracking());
    view.SetCurrentTool(nullptr);
}

TEST_F(ViewCamera, AMoveToTheLastDragPointDoesNothing)
{
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    view.OnRButtonDown(0, CPoint(200, 150));
    view.OnMouseMove(0, CPoint(210, 150));
    const ON_Xform after = view.GetModelViewMatrix();
    // Both the matrix and the number of reports are compared, so a repeated move may not even
    // announce an unchanged camera.
    const size_t changes = view.changes.size();
    view.OnMouseMove(0, CPoint(210, 150));
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), after));
    EXPECT_EQ(view.changes.size(), changes);
    view.OnRButtonUp(0, CPoint(210, 150));
}

TEST_F(ViewCamera, AnUnhandledLeftClickRepaintsOnRelease)
{
    auto tool = std::make_shared<RecordingTool>();
    view.SetCurrentTool(tool);
    view.ValidateRect(nullptr);
    view.OnLButtonDown(0, CPoint(5, 5));
    // The press alone asks for no repaint; that comes with the release.
    EXPECT_FALSE(view.GetUpdateRect(nullptr));
    view.OnLButtonUp(0, CPoint(5, 5));
    EXPECT_TRUE(view.GetUpdateRect(nullptr));
    view.ValidateRect(nullptr);
    // Once the tool reports the click as handled, the view no longer requests a repaint of its
    // own.
    tool->handles = true;
    view.OnLButtonUp(0, CPoint(5, 5));
    EXPECT_FALSE(view.GetUpdateRect(nullptr));
    view.SetCurrentTool(nullptr);
}

TEST_F(ViewCamera, PanMovesThePlaneThroughThePivotWithTheMouse)
{
    // The model origin lies behind the eye; the model itself in front.
    view.model = BoxModel(ON_3dPoint(-1, -1, -21), ON_3dPoint(1, 1, -19));
    ON_Xform camera = ON_Xform::IdentityTransformation;
    // This puts the model origin at eye depth +5, behind the eye, and the model's centre at -15,
    // in front. A pan that took its depth from the origin would go wrong in perspective.
    camera.Translation(0.3, -0.2, 5.0);
    for (bool perspective : {false, true}) {
        view.SetPerspectiveMode(perspective, false);
        view.SetModelViewMatrix(camera);
        // The camera was just replaced through a setter, so the pivot depth is computed afresh;
        // the pan in perspective depends on it.
        view.ReCalcScreenZ();
        const ON_3dPoint centre(0, 0, -20);
        const ON_2dPoint before = view.Project(centre);
        SetKeys({VK_SHIFT});
        view.OnRButtonDown(0, CPoint(100, 100));
        view.OnMouseMove(0, CPoint(137, 81));
        view.OnRButtonUp(0, CPoint(137, 81));
        SetKeys({});
        const ON_2dPoint after = view.Project(centre);
        EXPECT_NEAR(after.x - before.x, 37.0, 1e-6) << perspective;
        // Window y grows downwards, so the mouse going from 100 to 81 must lift the centre by 19
        // pixels, a change of -19.
        EXPECT_NEAR(after.y - before.y, -19.0, 1e-6) << perspective;
    }
}

TEST_F(ViewCamera, RollTurnsTheModelTheWayTheCursorGoesRoundTheCentre)
{
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    ON_Xform back = ON_Xform::IdentityTransformation;
    back.Translation(0, 0, -10);
    view.SetModelViewMatrix(back);
    view.ReCalcScreenZ();
    // From the lower-right corner cell round the centre (200, 150) to below
    // it: the cursor turns from direction (190, 140) to (0, 100), screen y
    // down, and the model's x axis (pointing right before) turns with it.
    view.OnMouseMove(0, CPoint(390, 290));
    view.OnRButtonDown(0, CPoint(390, 290));
    // The way round the centre goes from about 36.4 degrees to 0 and then to 90. The roll must add
    // up to the difference of the ends, about 53.6 degrees, although the first step turns the
    // other way.
    view.OnMouseMove(0, CPoint(300, 150));
    view.OnMouseMove(0, CPoint(200, 250));
    view.OnRButtonUp(0, CPoint(200, 250));
    const ON_2dPoint centre = view.Project(ON_3dPoint(0, 0, 0));
    const ON_2dPoint xTip = view.Project(ON_3dPoint(1, 0, 0));
    // Both points are in window coordinates with y downwards, so this angle has the same sense as
    // the cursor directions it is compared with.
    const double turned = std::atan2(xTip.y - centre.y, xTip.x - centre.x);
    EXPECT_NEAR(turned, std::atan2(100.0, 0.0) - std::atan2(140.0, 190.0), 1e-9);
}

TEST_F(ViewCamera, AFullWidthDragInSmallStepsTurnsOnceAboutTheVertical)
{
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    view.OnMouseMove(0, CPoint(200, 150));
    view.OnRButtonDown(0, CPoint(0, 150));
    // The 400 one-pixel steps cross the full width, so each has to turn the model by 0.9 degrees
    // for the rotation to close. An error of one percent would leave 3.6 degrees, or about 0.06 in
    // the matrix, well over the tolerance that allows for accumulated rounding.
    for (int x = 1; x <= 400; ++x)
        view.OnMouseMove(0, CPoint(x, 150));
    view.OnRButtonUp(0, CPoint(400, 150));
    const ON_Xform& camera = view.GetModelViewMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(camera[i][j], i == j ? 1.0 : 0.0, 2e-3);
}

TEST_F(ViewCamera, FitPutsEveryCornerInsideTheView)
{
    // The shapes make different sides decide the fit: a cube, boxes long in x, y and z, and a wide
    // flat one lying off the origin.
    const ON_BoundingBox boxes[] = {
        {ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1)},     {ON_3dPoint(0, 0, 0), ON_3dPoint(10, 1, 1)},
        {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 10, 1)},       {ON_3dPoint(5, 5, -30), ON_3dPoint(6, 6, 30)},
        {ON_3dPoint(-100, 3, 0), ON_3dPoint(100, 4, 0.5)},
    };
    const double aspects[] = {0.5, 1.0, 1.5, 2.0, 3.0};
    for (bool perspective : {false, true}) {
        for (double aspect : aspects) {
            view.MoveWindow(0, 0, static_cast<int>(300 * aspect), 300);
            view.SetPerspectiveMode(perspective, false);
            for (const ON_BoundingBox& box : boxes) {
                view.model = BoxModel(box.m_min, box.m_max);
                view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
                ASSERT_TRUE(view.Fit(false, 0.03, boost::none));
                double extreme = 0.0;
                for (int i = 0; i < 8; ++i) {
                    // The three bits of i pick the minimum or maximum on each axis: i = 5 gives
                    // maximum x, minimum y and maximum z.
                    const ON_3dPoint corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                                            (i & 4) ? box.m_max.z : box.m_min.z);
                    const ON_3dPoint d = view.Device(corner);
                    extreme = std::max({extreme, std::fabs(d.x), std::fabs(d.y)});
                    EXPECT_LE(std::fabs(d.x), 1.0) << perspective << " aspect " << aspect;
                    EXPECT_LE(std::fabs(d.y), 1.0) << perspective << " aspect " << aspect;
                }
                if (!perspective) { // in perspective the front face fills the view, the rest is smaller
                    // Containment alone would also hold for a box fitted far too small. For the
                    // cube in a square view the margins leave about 0.898, so 0.8 is a modest
                    // lower bound.
                    EXPECT_GT(extreme, 0.8) << "the box fills the view (aspect " << aspect << ")";
                }
            }
        }
    }
}

TEST_F(ViewCamera, FitShowsSmallAndFarModelsWholeBetweenTheClipPlanes)
{
    // A part drawn in metres is a few thousandths wide; fitting it must fill
    // the view and keep it between the near and far planes, as for a part
    // drawn in millimetres, and far from the origin as near it.
    struct Case {
        double size;
        ON_3dPoint centre;
    };
    const Case cases[] = {
        {2e-3, ON_3dPoint(0, 0, 0)},    {1e-4, ON_3dPoint(0, 0, 0)},   {1e-6, ON_3dPoint(0, 0, 0)},
        {2e-3, ON_3dPoint(1e5, -1e5, 1e5)}, {1.0, ON_3dPoint(1e6, 1e6, -1e6)}, {1e6, ON_3dPoint(0, 0, 0)},
    };
    for (bool perspective : {false, true}) {
        view.SetPerspectiveMode(perspective, false);
        for (const Case& c : cases) {
            // The three sides differ, so mixed-up axes cannot cancel out: size 1 gives a box of 1
            // x 2/3 x 1/2.
            const ON_3dVector half(c.size / 2, c.size / 3, c.size / 4);
            view.model = BoxModel(c.centre - half, c.centre + half);
            view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
            ASSERT_TRUE(view.Fit(false, 0.03, boost::none));
            double extreme = 0.0;
            for (int i = 0; i < 8; ++i) {
                const ON_3dPoint corner(c.centre.x + ((i & 1) ? half.x : -half.x),
                                        c.centre.y + ((i & 2) ? half.y : -half.y),
                                        c.centre.z + ((i & 4) ? half.z : -half.z));
                const ON_3dPoint d = view.Device(corner);
                extreme = std::max({extreme, std::fabs(d.x), std::fabs(d.y)});
                // Depth is checked here as well as x and y. A near distance fixed in absolute
                // units could suit the large parts and still cut away the one that is 1e-6 wide.
                EXPECT_LE(std::fabs(d.z), 1.0) << "perspective " << perspective << ", size " << c.size
                                               << ": a corner lies outside the clip planes";
            }
            EXPECT_GT(extreme, 0.5) << "perspective " << perspective << ", size " << c.size
                                    << ": the fitted model fills the view";
            EXPECT_LE(extreme, 1.0) << "perspective " << perspective << ", size " << c.size;
        }
    }
}

// A model and the same model scaled are fitted alike: the fitted view shows
// each as large, orthographic (the scale times the model's size) and in
// perspective (the eye's distance over the model's size), whatever its size.
TEST_F(ViewCamera, FitShowsAScaledModelAsLarge)
{
    const ON_3dVector half(1.25, 0.75, 0.5);
    const ON_3dPoint centre(0.5, -0.25, 0.125);
    for (bool perspective : {false, true}) {
        view.SetPerspectiveMode(perspective, false);
        // Emptied for each projection, so the first factor, 1.0, supplies the value that the other
        // factors are compared with.
        std::optional<double> reference;
        for (double factor : {1.0, 1e-3, 0.5, 4.0, 1e3}) {
            // Scaling both corners about the origin moves the centre along with the size, so the
            // fit has to follow both.
            view.model = BoxModel((centre - half) * factor, (centre + half) * factor);
            view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
            // Starts each case from the same zoom rather than from the one the previous fit left
            // behind.
            view.SetScale(1.0);
            ASSERT_TRUE(view.Fit(false, 0.03, boost::none));
            // Apparent size is scale times model size in orthographic mode, so a model 1000 times
            // larger needs a thousandth of the scale. In perspective the eye has to stand 1000
            // times farther away instead.
            const double shown = perspective ? EyeDistanceTo(centre * factor) / factor : view.GetScale() * factor;
            if (!reference)
                reference = shown;
            EXPECT_NEAR(shown / *reference, 1.0, 1e-12)
                << (perspective ? "perspective" : "orthographic") << ", the model scaled by " << factor;
        }
    }
}

TEST_F(ViewCamera, FittingWithoutAModelFitsTheGrownDefaultBox)
{
    // One view is narrow and one wide, so each side limits the fit once: at aspect 0.5 the width
    // does, giving about 0.449, and at 2.0 the height does, giving about 0.898.
    for (double aspect : {0.5, 2.0}) {
        view.MoveWindow(0, 0, static_cast<int>(300 * aspect), 300);
        ASSERT_TRUE(view.Fit(false, 0.03, boost::none));
        // The default box, 2 wide, grown by 3 % on each side, and framed
        // by 2.5 % of that on each side.
        EXPECT_DOUBLE_EQ(view.GetScale(), std::min(2.0 / (2.12 * 1.05), aspect * 2.0 / (2.12 * 1.05)));
        // The eye sits at the box's centre.
        EXPECT_NEAR(EyeDistanceTo(ON_3dPoint(0, 0, 0)), 0.0, 1e-12);
    }
    EXPECT_TRUE(view.changes.empty()) << "fitting without animation does not report";
}

TEST_F(ViewCamera, PerspectiveFitKeepsTheScaleAndSwitchingFitsAtOnce)
{
    // 3.0 is not a scale the fit would choose, so finding it unchanged afterwards shows that the
    // perspective fit moved only the eye.
    view.SetScale(3.0);
    view.changes.clear();
    view.paints = 0;
    view.SetPerspectiveMode(true, true);
    EXPECT_TRUE(view.IsPerspectiveMode());
    EXPECT_EQ(view.GetScale(), 3.0);
    EXPECT_EQ(view.GetAnimateTime(), 500u);
    EXPECT_LT(view.GetModelViewMatrix()[2][3], -2.0) << "the eye moved back in front of the box";
    EXPECT_EQ(view.paints, 1) << "one step, no animation";
    const ON_Xform fitted = view.GetModelViewMatrix();
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
    // The mode is already on, so this call must do nothing: a second fit would replace the
    // identity camera.
    view.SetPerspectiveMode(true, true);
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), ON_Xform::IdentityTransformation));
    (void)fitted;
}

TEST_F(ViewCamera, PresetDirectionsGiveTheTabledScreenAxes)
{
    // These are the component sizes of the unit vectors for the diagonal views. The up vector (-1,
    // -1, 2), for example, has length sqrt(6), so it is divided by that.
    const double s2 = 1.0 / std::sqrt(2.0), s3 = 1.0 / std::sqrt(3.0), s6 = 1.0 / std::sqrt(6.0);
    struct Case {
        EViewDirection direction;
        // In each row right x up must equal towards, otherwise the row would describe a mirror
        // image and not a rotation. For VIEW_XY_BACK, (0, 1, 0) x (1, 0, 0) gives (0, 0, -1).
        ON_3dVector right, up, towards;
    };
    const Case cases[] = {
        {VIEW_XY, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {VIEW_XY_BACK, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {VIEW_YZ, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {VIEW_YZ_BACK, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {VIEW_ZX, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {VIEW_ZX_BACK, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {VIEW_XYZ, {-s2, s2, 0}, {-s6, -s6, 2 * s6}, {s3, s3, s3}},
        {VIEW_XYZ_BACK, {s2, -s2, 0}, {-s6, -s6, 2 * s6}, {-s3, -s3, -s3}},
    };
    // With no animation time the camera is at its final position when the call returns.
    view.SetAnimateTime(0);
    for (bool perspective : {false, true}) {
        view.SetPerspectiveMode(perspective, false);
        for (const Case& c : cases) {
            ASSERT_TRUE(view.ChangeViewDirection(c.direction));
            const ON_Xform& m = view.GetModelViewMatrix();
            // Row i of the camera's rotation is eye axis i in model coordinates.
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(m[0][k], c.right[k], 1e-9) << c.direction;
                EXPECT_NEAR(m[1][k], c.up[k], 1e-9) << c.direction;
                EXPECT_NEAR(m[2][k], c.towards[k], 1e-9) << c.direction;
            }
        }
    }
    const ON_Xform before = view.GetModelViewMatrix();
    // A value outside the eight tabled directions is refused and must not disturb the camera.
    EXPECT_FALSE(view.ChangeViewDirection(static_cast<EViewDirection>(8)));
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), before));
}

TEST_F(ViewCamera, AnimationStepsByTheClockAndLandsOnTheTarget)
{
    ManualClock clock;
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    ON_Xform target;
    // The quaternion holds the sine and cosine of half the angle, so 0.5 means a turn of 1 radian
    // about y.
    ComposeMatrixRotateAfterTranslate(ON_3dVector(0, 0, -8), quaternion(0, std::sin(0.5), 0, std::cos(0.5)), target);

    view.SetAnimateTime(0);
    view.paints = 0;
    ASSERT_TRUE(view.ChangeViewDirection(target, 2.0, 40.0));
    EXPECT_EQ(view.paints, 1);
    // A jump makes one report for the whole change. All three flags are set because the scale goes
    // from 1 to 2 and the angle from 30 to 40 along with the camera.
    ASSERT_EQ(view.changes.size(), 1u);
    EXPECT_TRUE(view.changes[0].camera && view.changes[0].scale && view.changes[0].angle);
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), target));

    view.SetAnimateTime(100);
    view.changes.clear();
    view.paints = 0;
    // Each reading of the clock advances it by 10 ms, so the number of steps does not depend on
    // how fast the machine runs.
    clock.stepPerRead = 10;
    ASSERT_TRUE(view.ChangeViewDirection(ON_Xform::IdentityTransformation, 1.0, 30.0));
    EXPECT_EQ(view.paints, 10) << "steps at 10, 20, ... 90 ms and the landing at 100 ms";
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), ON_Xform::IdentityTransformation));
    // Compared exactly, so the last step has to take over the target values themselves and not the
    // rounded result of blending.
    EXPECT_EQ(view.GetScale(), 1.0);
    EXPECT_EQ(view.GetViewAngle(), 30.0);
}

TEST_F(ViewCamera, ALockedViewJumpsToTheTargetWithoutPainting)
{
    view.SetLockCount(1);
    view.paints = 0;
    ON_Xform target = ON_Xform::IdentityTransformation;
    target.Translation(1, 2, 3);
    ASSERT_TRUE(view.ChangeViewDirection(target, 1.0, 30.0));
    EXPECT_EQ(view.paints, 0);
    ASSERT_EQ(view.changes.size(), 1u);
    // The scale and angle passed in equal the current ones, so only the camera flag may be set.
    EXPECT_TRUE(view.changes[0].camera && !view.changes[0].scale && !view.changes[0].angle);
    EXPECT_TRUE(SameXformForTest(view.GetModelViewMatrix(), target));
    // The lock is taken off again before TearDown destroys the window.
    view.SetLockCount(0);
}

TEST_F(ViewCamera, TurningToTheOppositeSideSwingsTheEyeRoundTheModel)
{
    ManualClock clock;
    view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    ON_Xform front, back;
    ComposeMatrixTranslateAfterRotate(ON_3dVector(0, 0, -10), quaternion(), front);
    // The eye goes from (0, 0, 10) to (0, 0, -10). Blending the two positions in a straight line
    // would carry it through the model's centre halfway.
    ComposeMatrixTranslateAfterRotate(ON_3dVector(0, 0, -10), quaternion(0, 1, 0, 0), back); // half turn about y
    view.SetModelViewMatrix(front);
    view.SetAnimateTime(100);
    clock.stepPerRead = 5;
    // The eye keeps its distance from the model's centre instead of passing through it.
    struct EyeView : TestView {
        std::vector<double> distances;
        // Each animation step paints, so recording here samples the eye's distance at each step.
        // This view is given no model, so it works with the default box, whose centre is the
        // origin.
        void OnDraw(CDC*) override
        {
            distances.push_back((GetModelViewMatrix().Inverse() * ON_3dPoint(0, 0, 0) - ON_3dPoint(0, 0, 0)).Length());
        }
    };
    EyeView eye;
    ASSERT_TRUE(eye.Open(400, 300));
    eye.SetModelViewMatrix(front);
    eye.SetAnimateTime(100);
    ASSERT_TRUE(eye.ChangeViewDirection(back, 1.0, 30.0));
    // A jump straight to the target would leave too few samples to say anything about the path, so
    // a minimum is required before they are checked.
    ASSERT_GT(eye.distances.size(), 10u);
    for (double d : eye.distances)
        EXPECT_NEAR(d, 10.0, 0.05);
    eye.DestroyWindow();
}

TEST_F(ViewCamera, ViewOperationsActOnTheViewAndRefuseNone)
{
    view.SetAnimateTime(0);
    VyvViewOperationFit fit;
    VyvViewOperationChangePerseMode perspective;
    VyvViewOperationChangeViewDirection yz(VIEW_YZ);
    for (const VyvViewOperation* op : {static_cast<const VyvViewOperation*>(&fit),
                                       static_cast<const VyvViewOperation*>(&perspective),
                                       static_cast<const VyvViewOperation*>(&yz)}) {
        EXPECT_FALSE(op->IsEnable(nullptr));
        EXPECT_TRUE(op->IsEnable(&view));
    }
    EXPECT_FALSE(fit.Execute(nullptr));
    EXPECT_TRUE(fit.Execute(&view)); // no model: the default box
    // At 400 x 300 the height is the tighter side, so the wider aspect does not enter into the
    // expected scale of about 0.898.
    EXPECT_DOUBLE_EQ(view.GetScale(), 2.0 / (2.12 * 1.05) * 1.0);
    EXPECT_FALSE(perspective.IsRunning(&view));
    EXPECT_TRUE(perspective.Execute(&view));
    EXPECT_TRUE(perspective.IsRunning(&view));
    // Executing the operation a second time switches perspective off again, so it acts as a toggle
    // and IsRunning reports its present state.
    EXPECT_TRUE(perspective.Execute(&view));
    EXPECT_FALSE(view.IsPerspectiveMode());
    EXPECT_FALSE(perspective.IsRunning(nullptr));
    EXPECT_TRUE(yz.Execute(&view));
    // Row 2 is the axis towards the viewer; after VIEW_YZ that is the model's x axis.
    EXPECT_NEAR(view.GetModelViewMatrix()[2][0], 1.0, 1e-12);
}

TEST_F(ViewCamera, DeferredRepaintsCostOneRepaintPerTimerTick)
{
    view.ValidateRect(nullptr);
    view.InvalidateEX();
    view.InvalidateEX();
    // The two requests only mark a repaint as pending; the window's update region is still empty.
    EXPECT_FALSE(view.GetUpdateRect(nullptr));
    // Timer 2 is not the repaint timer, so the pending request has to survive this tick.
    view.OnTimer(2);
    EXPECT_FALSE(view.GetUpdateRect(nullptr));
    view.OnTimer(1);
    EXPECT_TRUE(view.GetUpdateRect(nullptr));
    EXPECT_FALSE(view.IsInvalidatePending());
    view.ValidateRect(nullptr);
    // The earlier tick used up the request, so another one without a new InvalidateEX repaints
    // nothing.
    view.OnTimer(1);
    EXPECT_FALSE(view.GetUpdateRect(nullptr));
}

// A zoom drag's factor is 10 to the power of the rise over the view's height:
// in a view a few pixels high one drag asks for more than a double holds.
// Such a step must leave a camera that the opposite drag gives back.
TEST_F(ViewCamera, AZoomDragInAVeryLowViewIsUndoneByTheOppositeDrag)
{
    struct Case {
        int height;
        int rise;
    };
    // The three factors are 10 to the power 350, beyond the largest double of about 1.8e308, then
    // 10 to the power 13, and about 3.16 as the ordinary case.
    for (const Case c : {Case{2, 700}, Case{10, 130}, Case{300, 150}}) {
        SCOPED_TRACE(c.height);
        TestView low;
        ASSERT_TRUE(low.Open(400, c.height));
        low.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
        ON_Xform back = ON_Xform::IdentityTransformation;
        back.Translation(0, 0, -10);
        low.SetModelViewMatrix(back);
        low.SetFocusPoint(ON_3dPoint(0, 0, 0));
        const double scale = low.GetScale();
        SetKeys({VK_CONTROL});
        // The move with Control held selects the zoom mode before the press and sets the start
        // point of the drag.
        low.OnMouseMove(MK_CONTROL, CPoint(200, 1000));
        low.OnRButtonDown(MK_RBUTTON | MK_CONTROL, CPoint(200, 1000));
        low.OnMouseMove(MK_RBUTTON | MK_CONTROL, CPoint(200, 1000 - c.rise));
        EXPECT_TRUE(std::isfinite(low.GetScale()));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(std::isfinite(low.GetModelViewMatrix()[i][j]));
        // The way back belongs to the same drag with the button still down, so the limited step
        // and its reversal have to cancel exactly enough to restore the scale and the eye's
        // distance of 10.
        low.OnMouseMove(MK_RBUTTON | MK_CONTROL, CPoint(200, 1000));
        low.OnRButtonUp(MK_CONTROL, CPoint(200, 1000));
        EXPECT_NEAR(low.GetScale(), scale, 1e-9 * scale);
        const ON_3dPoint eye = low.GetModelViewMatrix().Inverse() * ON_3dPoint(0, 0, 0);
        EXPECT_NEAR(eye.DistanceTo(ON_3dPoint(0, 0, 0)), 10.0, 1e-6);
        SetKeys({});
        low.DestroyWindow();
    }
}

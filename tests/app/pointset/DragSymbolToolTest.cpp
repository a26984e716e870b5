// Dragging shapes in a plane in an off-screen view: sliding with Shift inside
// the plane's rectangle, turning about the shape's centre, following the
// cursor under transformed instances, and letting go when the tool ends.
#include "app/pointset/DragSymbolOnPlaneTool.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymPointSet.h"
#include "core/render/VyvRenderingContext.h"
#include "platform/opennurbs/ON_Line.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/view/ViewFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vy;
using boost::intrusive_ptr;

class DragView : public VyTest::TestView
{
public:
    void OnDraw(CDC* dc) override { VyvView::OnDraw(dc); }
};

// The drag tool with the highlight set by hand (the shape under the cursor,
// and the transformed instances above the place where it was picked).
class TestDragTool : public DragSymbolOnPlaneTool
{
public:
    using DragSymbolOnPlaneTool::DragSymbolOnPlaneTool;
    void Highlight(intrusive_ptr<VymShape> shape, VyvSelectionInfo::InstancePath path = {})
    {
        m_highlightedElement = VyvSelectionInfo(std::move(path), std::move(shape));
    }
};

VyuLimitPlane XYRectangle(double width, double height)
{
    VyuLimitPlane plane;
    plane.SetWidth(width);
    plane.SetHeight(height);
    return plane;
}

class DragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.model = model;
        ASSERT_TRUE(view.Open(64, 48));
        view.OnInitialUpdate();
        // A wide line sets the model box the view is fitted to.
        auto frame = CreateModelObject<VymPointSet>(model.get());
        frame->SetPoints({{-8, -8, 0}, {8, 8, 0}});
        Vy::Test::WorkBody(*model)->AddShape(frame);
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
        VyTest::SetKeys({});
    }
    void TearDown() override
    {
        VyTest::SetKeys({});
        view.SetCurrentTool(nullptr);
        view.DestroyWindow();
    }

    // A point set of a small square about `centre`, alone in a body under an
    // instance below `parent` (with `parentTransform` on `parent`'s own
    // instance when given).
    intrusive_ptr<VymPointSet> AddSquare(const ON_3dPoint& centre, const ON_Xform* parentTransform = nullptr)
    {
        auto outer = model->Create<VymInstance>();
        auto assembly = model->Create<VymAssembly>();
        outer->SetChildAssembly(assembly);
        if (parentTransform)
            outer->SetTransform(*parentTransform);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(outer, false);
        auto inner = model->Create<VymInstance>();
        auto body = model->Create<VymBody>();
        inner->SetChildBody(body);
        assembly->AddChildInstance(inner, false);
        auto set = CreateModelObject<VymPointSet>(model.get());
        std::vector<ON_3fPoint> points;
        for (double dx : {-0.5, 0.5})
            for (double dy : {-0.5, 0.5})
                points.emplace_back(float(centre.x + dx), float(centre.y + dy), float(centre.z));
        set->SetPoints(points);
        body->AddShape(set);
        return set;
    }

    std::shared_ptr<TestDragTool> StartTool(const VyuLimitPlane& plane)
    {
        auto tool = std::make_shared<TestDragTool>(plane);
        view.SetCurrentTool(tool);
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return tool;
    }
    CPoint Pixel(const ON_3dPoint& p) const
    {
        const ON_2dPoint q = view.Project(p);
        return CPoint(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
    }
    // The world point of the plane z = 0 under a pixel.
    ON_3dPoint OnPlane(CPoint pixel) const
    {
        std::vector<ON_Line> rays;
        view.GetWindowRenderingContext()->CalcScreenToWorld(std::vector<CPoint>{pixel}, rays);
        const ON_Line& ray = rays.front();
        const double t = ray.from.z / (ray.from.z - ray.to.z);
        return ray.PointAt(t);
    }
    void Drag(TestDragTool& tool, intrusive_ptr<VymShape> shape, CPoint from, CPoint to)
    {
        tool.Highlight(shape);
        tool.OnLButtonDown(MK_LBUTTON, from);
        tool.OnMouseMove(MK_LBUTTON, to);
        tool.OnLButtonUp(0, to);
    }

    intrusive_ptr<VymModel> model = VymModel::CreateModel();
    DragView view;
};

void ExpectNear(const ON_3dPoint& a, const ON_3dPoint& b, double tolerance)
{
    EXPECT_NEAR(a.DistanceTo(b), 0.0, tolerance) << "(" << a.x << ", " << a.y << ", " << a.z << ") against ("
                                                   << b.x << ", " << b.y << ", " << b.z << ")";
}

TEST_F(DragTest, WithShiftTheShapeSlidesByTheCursorsStepOnThePlaneThroughItsInstance)
{
    auto set = AddSquare(ON_3dPoint(1, 1, 0));
    auto tool = StartTool(XYRectangle(0, 0));
    VyTest::SetKeys({VK_SHIFT});
    const CPoint from = Pixel(ON_3dPoint(1, 1, 0));
    const CPoint to = Pixel(ON_3dPoint(4, -2, 0));
    const auto before = set->GetPoints();
    Drag(*tool, set, from, to);
    ExpectNear(CalcShapeWorldCenter(*set), ON_3dPoint(1, 1, 0) + (OnPlane(to) - OnPlane(from)), 1e-9);
    EXPECT_EQ(set->GetPoints(), before) << "the only shape of its body moves by its instance";
    EXPECT_FALSE(tool->IsDragging());
}

TEST_F(DragTest, AShapeUnderATransformedInstanceFollowsTheCursor)
{
    ON_Xform scaleAndTurn;
    scaleAndTurn.Rotation(0.5 * ON_PI, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
    ON_Xform scale;
    scale.Scale(2.0);
    scaleAndTurn = scaleAndTurn * scale;
    // Local (1, 0) lies at world (0, 2).
    auto set = AddSquare(ON_3dPoint(1, 0, 0), &scaleAndTurn);
    ExpectNear(CalcShapeWorldCenter(*set), ON_3dPoint(0, 2, 0), 1e-12);
    auto tool = StartTool(XYRectangle(0, 0));
    VyTest::SetKeys({VK_SHIFT});
    const CPoint from = Pixel(ON_3dPoint(0, 2, 0));
    const CPoint to = Pixel(ON_3dPoint(3, 3, 0));
    Drag(*tool, set, from, to);
    ExpectNear(CalcShapeWorldCenter(*set), ON_3dPoint(0, 2, 0) + (OnPlane(to) - OnPlane(from)), 1e-9);
}

TEST_F(DragTest, TheRectangleRefusesOnlySlidesThatCarryTheCentreFurtherOut)
{
    // The centre (3, 0) is already beyond the half width 2.
    auto set = AddSquare(ON_3dPoint(3, 0, 0));
    auto tool = StartTool(XYRectangle(4, 4));
    VyTest::SetKeys({VK_SHIFT});
    Drag(*tool, set, Pixel(ON_3dPoint(3, 0, 0)), Pixel(ON_3dPoint(5, 0, 0)));
    ExpectNear(CalcShapeWorldCenter(*set), ON_3dPoint(3, 0, 0), 1e-12);
    Drag(*tool, set, Pixel(ON_3dPoint(3, 0, 0)), Pixel(ON_3dPoint(3, 3, 0)));
    // Up and out of the top edge.
    ExpectNear(CalcShapeWorldCenter(*set), ON_3dPoint(3, 0, 0), 1e-12);
    const CPoint from = Pixel(ON_3dPoint(3, 0, 0));
    const CPoint to = Pixel(ON_3dPoint(2, 1, 0));
    Drag(*tool, set, from, to);
    // Back towards the rectangle.
    ExpectNear(CalcShapeWorldCenter(*set), ON_3dPoint(3, 0, 0) + (OnPlane(to) - OnPlane(from)), 1e-9);
}

TEST_F(DragTest, WithoutShiftTheShapeTurnsAboutItsCentreByTheSweptAngle)
{
    auto set = AddSquare(ON_3dPoint(1, 1, 0));
    auto tool = StartTool(XYRectangle(0, 0));
    const CPoint from = Pixel(ON_3dPoint(4, 1, 0));
    const CPoint to = Pixel(ON_3dPoint(1, 4, 0));
    Drag(*tool, set, from, to);
    const ON_3dVector a = OnPlane(from) - ON_3dPoint(1, 1, 0);
    const ON_3dVector b = OnPlane(to) - ON_3dPoint(1, 1, 0);
    const double swept = std::atan2(ON_CrossProduct(a, b).z, a * b);
    EXPECT_NEAR(swept, 0.5 * ON_PI, 0.1);
    ExpectNear(CalcShapeWorldCenter(*set), ON_3dPoint(1, 1, 0), 1e-9);
    // The corner at local (1.5, 1.5) turned by the swept angle about (1, 1).
    const ON_Xform world = *model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back()
                                ->GetChildAssembly()->GetChildInstances().front()->GetTransform();
    const ON_3dPoint corner = world * ON_3dPoint(1.5, 1.5, 0);
    ExpectNear(corner, ON_3dPoint(1 + 0.5 * (std::cos(swept) - std::sin(swept)),
                                  1 + 0.5 * (std::sin(swept) + std::cos(swept)), 0),
               1e-9);
}

TEST_F(DragTest, AShapeSharingItsBodyMovesItsOwnPoints)
{
    auto set = AddSquare(ON_3dPoint(1, 1, 0));
    auto other = CreateModelObject<VymPointSet>(model.get());
    other->SetPoints({{-5, -5, 0}});
    set->GetParentBody()->AddShape(other);
    auto tool = StartTool(XYRectangle(0, 0));
    VyTest::SetKeys({VK_SHIFT});
    const CPoint from = Pixel(ON_3dPoint(1, 1, 0));
    const CPoint to = Pixel(ON_3dPoint(2, 1, 0));
    Drag(*tool, set, from, to);
    const ON_3dVector step = OnPlane(to) - OnPlane(from);
    EXPECT_NEAR(set->GetPoints()[0].x, 0.5 + step.x, 1e-5);
    EXPECT_EQ(other->GetPoints()[0].x, -5.0f);
    EXPECT_FALSE(model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back()
                     ->GetChildAssembly()->GetChildInstances().front()->GetTransform());
}

// A full turn of the cursor about the shape brings it back where it began,
// also far from the origin, where the coordinates of a shape that shares its
// body are floats a hundredth apart: each step moves the coordinates the drag
// began with, instead of the ones the last step rounded, and turns about the
// centre the drag began with, instead of the centre of the box of the
// coordinates turned so far.
TEST_F(DragTest, AFullTurnOfTheCursorBringsTheShapeBack)
{
    for (const bool shares : {false, true}) {
        SCOPED_TRACE(shares ? "sharing its body" : "alone in its body");
        auto frame = Vy::Test::WorkBody(*model)->GetShapes().front();
        Vy::Test::WorkBody(*model)->EraseShape(frame);
        const ON_3dPoint centre(1e5 + 0.25, -2e5, 0);
        auto set = AddSquare(centre);
        // Not symmetric about its centre: its box changes as it turns.
        auto points = set->GetPoints();
        points.emplace_back(float(centre.x + 0.5), float(centre.y + 2.0), 0.0f);
        set->SetPoints(points);
        if (shares) {
            auto other = CreateModelObject<VymPointSet>(model.get());
            other->SetPoints({ON_3fPoint(float(centre.x), float(centre.y), 0.0f)});
            set->GetParentBody()->AddShape(other);
        }
        ASSERT_TRUE(view.Fit(false, 1.0, boost::none));
        auto tool = StartTool(XYRectangle(0, 0));
        const ON_3dPoint start = CalcShapeWorldCenter(*set);
        const ON_2dPoint middle = view.Project(start);
        tool->Highlight(set);
        const auto at = [&](int k) {
            const double angle = 2.0 * ON_PI * k / 36;
            return CPoint(int(std::lround(middle.x + 18.0 * std::cos(angle))),
                          int(std::lround(middle.y + 18.0 * std::sin(angle))));
        };
        const auto world = [&](size_t i) {
            return CalcInstanceWorldTransform(set->GetParentBody()->GetParentInstances().front()) *
                   ON_3dPoint(set->GetPoints()[i]);
        };
        tool->OnLButtonDown(MK_LBUTTON, at(0));
        // Turning about the centre keeps every point at its distance from it.
        double furthest = 0.0;
        for (int k = 1; k <= 36; ++k) {
            tool->OnMouseMove(MK_LBUTTON, at(k));
            for (size_t i = 0; i < points.size(); ++i)
                furthest = std::max(furthest, std::fabs(world(i).DistanceTo(start) -
                                                        ON_3dPoint(points[i]).DistanceTo(start)));
        }
        tool->OnLButtonUp(0, at(36));
        EXPECT_LT(furthest, 0.008) << "it turned about the centre it had";
        for (size_t i = 0; i < points.size(); ++i)
            ExpectNear(world(i), ON_3dPoint(points[i]), 0.008);
        // The next case starts from a model of its own.
        model = VymModel::CreateModel();
        view.model = model;
        auto wide = CreateModelObject<VymPointSet>(model.get());
        wide->SetPoints({{-8, -8, 0}, {8, 8, 0}});
        Vy::Test::WorkBody(*model)->AddShape(wide);
    }
}

// A body shown at two places (one assembly under two instances): the copy
// the user grabbed follows the cursor and turns about its own centre, and
// the other copy makes the same move in its own frame. The first place was
// taken for the grabbed one: a copy turned a quarter turn there went up for
// a move to the right.
TEST_F(DragTest, TheCopyGrabbedOfAShapeShownTwiceFollowsTheCursor)
{
    auto assembly = model->Create<VymAssembly>();
    auto leaf = model->Create<VymInstance>();
    auto body = model->Create<VymBody>();
    leaf->SetChildBody(body);
    assembly->AddChildInstance(leaf, false);
    ON_Xform place;
    place.Rotation(0.5 * ON_PI, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
    ON_Xform move;
    move.Translation(5, 0, 0);
    place = move * place;
    std::vector<intrusive_ptr<VymInstance>> places{model->Create<VymInstance>(), model->Create<VymInstance>()};
    places[1]->SetTransform(place);
    for (const auto& instance : places) {
        instance->SetChildAssembly(assembly);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    }
    auto set = CreateModelObject<VymPointSet>(model.get());
    set->SetPoints({{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {2.5f, 0.5f, 0}});
    body->AddShape(set);
    const ON_3dPoint centre(1, 0, 0);   // of the box, in the body's frame
    const auto world = [&](const ON_Xform& above, const ON_3dPoint& p) {
        return above * leaf->GetTransform().value_or(ON_Xform::IdentityTransformation) * p;
    };
    auto tool = StartTool(XYRectangle(0, 0));

    VyTest::SetKeys({VK_SHIFT});
    const CPoint from = Pixel(world(place, centre));
    const CPoint to(from.x + 6, from.y - 2);
    tool->Highlight(set, {places[1]});
    tool->OnLButtonDown(MK_LBUTTON, from);
    tool->OnMouseMove(MK_LBUTTON, to);
    tool->OnLButtonUp(0, to);
    const ON_3dVector step = OnPlane(to) - OnPlane(from);
    ExpectNear(world(place, centre), place * centre + step, 1e-9);
    ON_Xform back = place;
    ASSERT_TRUE(back.Invert());
    // The other copy made the same move in its own frame.
    ExpectNear(world(ON_Xform::IdentityTransformation, centre), centre + back * step, 1e-9);

    // A turn about the grabbed copy's centre leaves that centre in place.
    VyTest::SetKeys({});
    const ON_3dPoint grabbed = world(place, centre);
    const ON_3dPoint corner = world(place, ON_3dPoint(2.5, 0.5, 0));
    const ON_2dPoint middle = view.Project(grabbed);
    const CPoint start(int(std::lround(middle.x)) + 12, int(std::lround(middle.y)));
    const CPoint end(int(std::lround(middle.x)), int(std::lround(middle.y)) - 12);
    // Picking lists the instance above the body now that it has a transform.
    tool->Highlight(set, {places[1], leaf});
    tool->OnLButtonDown(MK_LBUTTON, start);
    tool->OnMouseMove(MK_LBUTTON, end);
    tool->OnLButtonUp(0, end);
    const ON_3dVector a = OnPlane(start) - grabbed;
    const ON_3dVector b = OnPlane(end) - grabbed;
    ON_Xform swept;
    swept.Rotation(std::atan2(ON_CrossProduct(a, b).z, a * b), ON_3dVector(0, 0, 1), grabbed);
    ExpectNear(world(place, centre), grabbed, 1e-9);
    ExpectNear(world(place, ON_3dPoint(2.5, 0.5, 0)), swept * corner, 1e-9);
}

// In perspective the cursor above the plane's horizon points at no place of
// the plane: the line of sight meets it only behind the eye. A slide there
// is refused, as one along the plane is, instead of throwing the shape
// behind the viewer (a set 91 ahead went 354 behind at the next step, seen
// under the cursor all the same, as every point of that line is).
TEST_F(DragTest, ASlidePastThePlanesHorizonInPerspectiveIsRefused)
{
    auto set = AddSquare(ON_3dPoint(0, 0, 0));
    ON_Xform grazing;
    grazing.Rotation(-0.5 * ON_PI + 0.15, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
    view.SetModelViewMatrix(grazing);
    view.SetPerspectiveMode(true, false);
    ASSERT_TRUE(view.Fit(false, 1.0, boost::none));
    auto tool = StartTool(XYRectangle(0, 0));
    VyTest::SetKeys({VK_SHIFT});
    const ON_2dPoint start = view.Project(CalcShapeWorldCenter(*set));
    CPoint at(int(std::lround(start.x)), int(std::lround(start.y)));
    tool->Highlight(set);
    tool->OnLButtonDown(MK_LBUTTON, at);
    int moves = 0;
    for (int k = 0; k < 12; ++k) {
        const ON_3dPoint before = CalcShapeWorldCenter(*set);
        at = CPoint(at.x, at.y - 2);
        tool->OnMouseMove(MK_LBUTTON, at);
        const ON_3dPoint after = CalcShapeWorldCenter(*set);
        if (after == before)
            continue;
        ++moves;
        ON_Xform modelView, projection;
        double zNear = 0, zFar = 0;
        ASSERT_TRUE(view.GetProjector(modelView, projection, zNear, zFar));
        EXPECT_GT(((projection * modelView) * ON_4dPoint(after.x, after.y, after.z, 1.0)).w, 0.0)
            << "in front of the eye, at step " << k;
        const ON_2dPoint seen = view.Project(after);
        EXPECT_NEAR(seen.x, at.x, 1.0) << k;
        EXPECT_NEAR(seen.y, at.y, 1.0) << k;
    }
    EXPECT_GE(moves, 3) << "it slid while the cursor was on the plane";
    tool->OnLButtonUp(0, at);
}

TEST_F(DragTest, NoHighlightNoDragAndEndingTheToolLetsGo)
{
    auto set = AddSquare(ON_3dPoint(1, 1, 0));
    auto tool = StartTool(XYRectangle(0, 0));
    EXPECT_TRUE(tool->OnLButtonDown(0, Pixel(ON_3dPoint(1, 1, 0))));
    EXPECT_FALSE(tool->IsDragging());

    tool->Highlight(set);
    tool->OnLButtonDown(0, Pixel(ON_3dPoint(1, 1, 0)));
    ASSERT_TRUE(tool->IsDragging());
    EXPECT_EQ(::GetCapture(), view.GetSafeHwnd());
    view.SetCurrentTool(nullptr);  // Esc ends the pick and the tool
    EXPECT_FALSE(tool->IsDragging());
    EXPECT_NE(::GetCapture(), view.GetSafeHwnd());
}

// A right-button camera drag during a drag takes the view's capture away
// when it ends, so a left button let go outside the view is never heard
// there: the next move, which comes without the button, ends the drag
// instead of carrying the shape on under a free cursor.
TEST_F(DragTest, AMoveWithoutTheButtonEndsADragWhoseReleaseWentUnheard)
{
    auto set = AddSquare(ON_3dPoint(1, 1, 0));
    auto tool = StartTool(XYRectangle(0, 0));
    VyTest::SetKeys({VK_SHIFT});
    const CPoint from = Pixel(ON_3dPoint(1, 1, 0));
    const CPoint to = Pixel(ON_3dPoint(2, 1, 0));
    const HWND window = view.GetSafeHwnd();
    tool->Highlight(set);
    ::SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    ::SendMessage(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    const ON_3dPoint moved = CalcShapeWorldCenter(*set);
    ExpectNear(moved, ON_3dPoint(1, 1, 0) + (OnPlane(to) - OnPlane(from)), 1e-9);
    ::SendMessage(window, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(to.x, to.y));
    ::SendMessage(window, WM_RBUTTONUP, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    ASSERT_NE(::GetCapture(), window) << "the camera drag let the capture go";

    const CPoint free = Pixel(ON_3dPoint(4, 3, 0));
    ::SendMessage(window, WM_MOUSEMOVE, 0, MAKELPARAM(free.x, free.y));
    ExpectNear(CalcShapeWorldCenter(*set), moved, 1e-12);
    EXPECT_FALSE(tool->IsDragging());
    ::SendMessage(window, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    ExpectNear(CalcShapeWorldCenter(*set), moved, 1e-12);
}

TEST_F(DragTest, TheConstraintPlaneIsShownAsASelectedSymbolOfTheSymbolModel)
{
    auto tool = StartTool(XYRectangle(4, 2));
    ASSERT_EQ(tool->GetSelectedElements().size(), 1u);
    const auto* symbol = RuntimeClassDownCast<PlaneSymbol>(tool->GetSelectedElements().front().m_shape.get());
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->GetModel(), view.GetSymbolModel().get());
    EXPECT_EQ(symbol->GetPlane(), XYRectangle(4, 2));
}

} // namespace

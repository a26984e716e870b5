#include "core/render/VyvAllViewLocker.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/model/VymFileTexture.h"
#include "core/render/VyvTextureManager.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CFrameWnd.h"
#include "tests/core/view/ViewFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace Vy;
using namespace VyTest;

namespace {

// A view whose model layer is one red square, counting how often it is drawn.
class DrawView : public TestView {
public:
    int modelDraws = 0;
    bool fail = false;

    void OnDraw(CDC* dc) override
    {
        ++paints;
        VyvView::OnDraw(dc);
    }

protected:
    void OnDrawModel(VyvRenderingContext* rc, VyvPickOperation*) const override
    {
        ++const_cast<DrawView*>(this)->modelDraws;
        if (fail)
            throw std::runtime_error("model lost");
        rc->DisableLighting();
        rc->EnableDepthTest(); // the background left it off, as a drawer finds it
        glColor4f(1, 0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3d(-0.5, -0.5, 0);
        glVertex3d(0.5, -0.5, 0);
        glVertex3d(0.5, 0.5, 0);
        glVertex3d(-0.5, 0.5, 0);
        glEnd();
    }
};

class ViewDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Open(64, 48));
        view.OnInitialUpdate();
    }
    void TearDown() override { view.DestroyWindow(); }
    void Paint() { view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

    DrawView view;
};

int RedAt(const CImage& image, int x, int y) { return static_cast<const unsigned char*>(image.GetPixelAddress(x, y))[2]; }

} // namespace

// Without frame buffer objects a locked view keeps a copy of its picture;
// a window resized while locked shows that copy stretched over its new size,
// whatever state the last draw left (a depth test against the new window's
// depth buffer hid all of it).
TEST_F(ViewDraw, WithoutFrameBufferObjectsALockedViewResizedShowsItsPictureStretched)
{
    view.DestroyWindow();
    VyvView::SetFBOUsePolicy(VyvView::FBO_NEVER);
    ASSERT_TRUE(view.Open(64, 48));
    view.OnInitialUpdate();
    Paint();
    const auto before = view.ExportBitmap();
    ASSERT_TRUE(before);
    EXPECT_TRUE(view.LockScreen());
    view.MoveWindow(0, 0, 128, 96);
    Paint();
    const auto locked = view.ExportBitmap();
    EXPECT_TRUE(view.UnlockScreen());
    VyvView::SetFBOUsePolicy(VyvView::FBO_USE_IF_AVAILABLE);
    ASSERT_TRUE(locked);
    ASSERT_EQ(locked->GetWidth(), 128);
    int far = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const COLORREF a = before->GetPixel(x, y);
            const COLORREF b = locked->GetPixel(2 * x, 2 * y);
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 64) {
                    ++far;
                    break;
                }
        }
    ASSERT_EQ(RedAt(*before, 25, 31), 255) << "the square";
    EXPECT_EQ(RedAt(*locked, 50, 62), 255) << "the square, stretched";
    EXPECT_LT(far, 64) << "of 3072 pixels, only those at the square's edges may differ";
}

TEST_F(ViewDraw, TheWindowContextReadsTheViewsProjectionWhenAskedAndPassesRedrawRequestsOn)
{
    VyvRenderingContext* context = view.GetWindowRenderingContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->HasView());
    EXPECT_FALSE(context->IsViewPerspective());
    view.SetPerspectiveMode(true, false);
    EXPECT_TRUE(context->IsViewPerspective()) << "a projection changed after the context was made";
    view.SetPerspectiveMode(false, false);
    EXPECT_FALSE(context->IsViewPerspective());

    ASSERT_FALSE(view.IsInvalidatePending());
    context->RequestViewRedraw();
    EXPECT_TRUE(view.IsInvalidatePending());
}

TEST_F(ViewDraw, TheModelLayerIsRedrawnExactlyWhenItsKeyChanges)
{
    ASSERT_TRUE(VyvView::IsFBOUsed());
    Paint();
    EXPECT_EQ(view.modelDraws, 1);
    Paint();
    EXPECT_EQ(view.modelDraws, 1) << "nothing changed: the cached picture is copied";

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved.Translation(0.1, 0, 0);
    auto colors = view.GetBGColor();
    colors[0].x = 0.1f;
    const Change changes[] = {
        {"camera", [&] { view.SetModelViewMatrix(moved); }},
        {"background", [&] { view.SetBGColor(colors); }},
        {"drawer setting", [&] { view.GetModelDrawer()->SetShowFacetEdges(!view.GetModelDrawer()->IsShowFacetEdges()); }},
        {"resize within the cached size", [&] { view.MoveWindow(0, 0, 60, 40); }},
        {"resize beyond it", [&] { view.MoveWindow(0, 0, 100, 70); }},
        {"model change", [&] {
             view.model = BoxModel(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
             Paint();
             view.model->SetName(L"renamed");
         }},
    };
    for (const Change& change : changes) {
        change.apply();
        const int before = view.modelDraws;
        Paint();
        EXPECT_EQ(view.modelDraws, before + 1) << change.what;
        Paint();
        EXPECT_EQ(view.modelDraws, before + 1) << change.what << " (then cached)";
    }
}

TEST_F(ViewDraw, APictureForATargetLeavesNoCacheBehind)
{
    Paint();
    ASSERT_EQ(view.modelDraws, 1);
    auto picture = view.DrawBitmap(CSize(32, 24), 1, view.GetBGColor(), false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(RedAt(*picture, 16, 12), 255) << "the square in the middle";
    const int afterPicture = view.modelDraws;
    Paint();
    EXPECT_EQ(view.modelDraws, afterPicture + 1);
}

TEST_F(ViewDraw, WithoutFrameBufferObjectsEveryPaintDrawsTheModel)
{
    view.DestroyWindow();
    VyvView::SetFBOUsePolicy(VyvView::FBO_NEVER);
    ASSERT_TRUE(view.Open(64, 48));
    view.OnInitialUpdate();
    EXPECT_FALSE(VyvView::IsFBOUsed());
    Paint();
    Paint();
    EXPECT_EQ(view.modelDraws, 2);
    EXPECT_FALSE(view.DrawBitmap(CSize(8, 8), 1, view.GetBGColor(), false));
    // Locks freeze a read-back picture then.
    EXPECT_TRUE(view.LockScreen());
    Paint();
    EXPECT_EQ(view.modelDraws, 2);
    EXPECT_TRUE(view.UnlockScreen());
    VyvView::SetFBOUsePolicy(VyvView::FBO_USE_IF_AVAILABLE);
    view.DestroyWindow();
    ASSERT_TRUE(view.Open(64, 48));
    view.OnInitialUpdate();
    EXPECT_TRUE(VyvView::IsFBOUsed());
}

TEST_F(ViewDraw, LocksNestAndOnlyTheFirstFreezesAndTheLastRepaints)
{
    Paint();
    const int draws = view.modelDraws;
    EXPECT_TRUE(view.LockScreen());
    EXPECT_FALSE(view.LockScreen());
    EXPECT_EQ(view.modelDraws, draws) << "the frozen picture copies the cached model layer";
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved.Translation(0.2, 0, 0);
    view.SetModelViewMatrix(moved);
    Paint();
    EXPECT_EQ(view.modelDraws, draws) << "a locked view shows its frozen picture only";
    view.ValidateRect(nullptr);
    EXPECT_FALSE(view.UnlockScreen());
    EXPECT_FALSE(view.GetUpdateRect(nullptr));
    EXPECT_TRUE(view.UnlockScreen());
    EXPECT_TRUE(view.GetUpdateRect(nullptr));
    EXPECT_FALSE(view.UnlockScreen()) << "an unlock without a lock does nothing";
    EXPECT_FALSE(view.IsScreenLocked());
    EXPECT_TRUE(view.LockScreen());
    EXPECT_TRUE(view.UnlockScreen());
}

TEST_F(ViewDraw, SingleAndFourSampleViewsExportTheirPicture)
{
    // The square covers pixels 20..43 x 12..35; the first paint after the
    // update also marks the focus point at the centre, so the rows checked
    // lie in the square's lower left part.
    for (int samples : {0, 4}) {
        view.DestroyWindow();
        view.SetSamples(samples);
        ASSERT_TRUE(view.Open(64, 48));
        view.OnInitialUpdate();
        Paint();
        EXPECT_EQ(view.GetErrorText(), L"");
        auto picture = view.ExportBitmap();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetWidth(), 64);
        EXPECT_EQ(picture->GetHeight(), 48);
        int red = 0;
        for (int y = 28; y < 34; ++y)
            for (int x = 22; x < 28; ++x)
                red += RedAt(*picture, x, y) == 255 ? 1 : 0;
        EXPECT_EQ(red, 36) << samples;
        EXPECT_LT(RedAt(*picture, 2, 24), 255) << "the background beside the square";
    }
}

TEST_F(ViewDraw, AFailedDrawIsWrittenIntoTheViewUntilTheNextGoodOne)
{
    view.fail = true;
    Paint();
    EXPECT_EQ(view.GetErrorText(), L"failed to draw. model lost");
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
    view.fail = false;
    Paint();
    EXPECT_TRUE(view.GetErrorText().empty());
}

TEST_F(ViewDraw, TheSymbolModelIsNamedAfterTheFrame)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"Bracket", WS_OVERLAPPEDWINDOW, RECT{0, 0, 100, 100}, nullptr, 0));
    DrawView inFrame;
    ASSERT_TRUE(inFrame.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 10, 10}, &frame, 0));
    inFrame.OnInitialUpdate();
    ASSERT_TRUE(inFrame.GetSymbolModel());
    EXPECT_EQ(inFrame.GetSymbolModel()->GetName(), L"Bracket Symbol Model");
    inFrame.DestroyWindow();
    frame.DestroyWindow();
}

TEST_F(ViewDraw, DestroyingTheWindowEndsTheToolWhileTheViewIsWhole)
{
    struct EndTool : VycTool {
        bool hadContext = false;
        void OnEndTool() override { hadContext = GetView() && GetView()->GetWindowRenderingContext(); }
    };
    auto tool = std::make_shared<EndTool>();
    view.SetCurrentTool(tool);
    view.DestroyWindow();
    EXPECT_TRUE(tool->hadContext);
    EXPECT_EQ(view.GetCurrentTool(), nullptr);
    EXPECT_EQ(view.GetWindowRenderingContext(), nullptr);
    ASSERT_TRUE(view.Open(64, 48));
    view.OnInitialUpdate();
}

TEST_F(ViewDraw, AnAllViewLockReachesEveryViewThatExists)
{
    const std::size_t before = GetRegisteredViewScreens().size();
    {
        DrawView second;
        ASSERT_TRUE(second.Open(32, 24));
        second.OnInitialUpdate();
        EXPECT_EQ(GetRegisteredViewScreens().size(), before + 1);
        {
            VyvAllViewLocker locker;
            EXPECT_TRUE(view.IsScreenLocked());
            EXPECT_TRUE(second.IsScreenLocked());
            EXPECT_EQ(locker.GetLockedCount(), before + 1);
            const int draws = view.modelDraws;
            Paint();
            EXPECT_EQ(view.modelDraws, draws) << "a locked view shows its frozen picture";
        }
        EXPECT_FALSE(view.IsScreenLocked());
        EXPECT_FALSE(second.IsScreenLocked());
        second.DestroyWindow();
    }
    EXPECT_EQ(GetRegisteredViewScreens().size(), before) << "a destroyed view leaves the registry";
    const auto screens = GetRegisteredViewScreens();
    EXPECT_NE(std::find(screens.begin(), screens.end(), static_cast<VyvLockableScreen*>(&view)), screens.end());
}

// The axis triad marks the model origin. In perspective, seen from the far
// side of a model that lies far from the origin, the origin is behind the eye:
// its projection would put a mirrored triad over the model.
TEST_F(ViewDraw, TheAxisTriadIsDrawnOnlyForAnOriginInFrontOfTheEye)
{
    struct Case {
        const char* what;
        ON_3dPoint centre; // of the model, on the x axis
        bool triad;
    };
    ON_Xform turn; // world +x becomes the line of sight (eye -z)
    turn.Rotation(ON_PI / 2.0, ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 0));
    for (const Case& c : {Case{"origin behind the eye", ON_3dPoint(1e5, 0, 0), false},
                          Case{"origin in front", ON_3dPoint(0, 0, 0), true}}) {
        view.SetPerspectiveMode(true, false);
        view.model = BoxModel(c.centre - ON_3dVector(1, 1, 1), c.centre + ON_3dVector(1, 1, 1));
        // The eye 20 before the model's centre, looking along +x.
        ON_Xform back;
        back.Translation(0, 0, c.centre.x - 20.0);
        view.SetModelViewMatrix(back * turn);
        std::vector<std::shared_ptr<CImage>> pictures;
        for (bool axis : {true, false}) {
            view.SetVisibleXYZAxis(axis);
            Paint();
            pictures.push_back(view.ExportBitmap());
            ASSERT_TRUE(pictures.back());
        }
        view.SetVisibleXYZAxis(true);
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                differing += std::memcmp(pictures[0]->GetPixelAddress(x, y), pictures[1]->GetPixelAddress(x, y), 3) != 0;
        if (c.triad)
            EXPECT_GT(differing, 0) << c.what;
        else
            EXPECT_EQ(differing, 0) << c.what;
    }
}

// The focus cross after a wheel zoom marks the focus point; in perspective a
// focus point behind the eye (a camera set from outside) has no place on the
// screen either.
TEST_F(ViewDraw, TheFocusCrossIsDrawnOnlyForAFocusPointInFrontOfTheEye)
{
    view.SetPerspectiveMode(true, false);
    view.model = BoxModel(ON_3dPoint(-1, -1, -21), ON_3dPoint(1, 1, -19));
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation); // the eye at the origin, looking along -z
    for (const double z : {20.0, -20.0}) {
        const bool inFront = z < 0.0;
        view.SetFocusPoint(ON_3dPoint(0.5, 0.25, z));
        view.OnMouseWheel(0, 120, CPoint(0, 0)); // the cross at the next paint, once
        std::vector<std::shared_ptr<CImage>> pictures;
        for (int paint = 0; paint < 2; ++paint) {
            Paint();
            pictures.push_back(view.ExportBitmap());
            ASSERT_TRUE(pictures.back());
        }
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                differing += std::memcmp(pictures[0]->GetPixelAddress(x, y), pictures[1]->GetPixelAddress(x, y), 3) != 0;
        if (inFront)
            EXPECT_GT(differing, 0) << "the cross in the first paint only";
        else
            EXPECT_EQ(differing, 0) << "a focus point behind the eye";
    }
}

namespace {

// A drawer whose texture images are green and take 30 ms each to load.
class SlowTextureDrawer : public VyvModelDrawer {
    class Manager : public VyvTextureManager {
    protected:
        std::shared_ptr<const CImage> LoadImageW(const VymTexture*) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            auto image = std::make_shared<CImage>();
            image->Create(4, 4, 24);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    image->SetPixel(x, y, RGB(0, 255, 0));
            return image;
        }
    };

protected:
    VyvTextureManager* OnCreateTextureManager() override { return new Manager(); }
};

class SlowTextureView : public DrawingView {
protected:
    VyvModelDrawer* OnCreateModelDrawer() override { return new SlowTextureDrawer(); }
};

// A square from (x, -1) to (x + 1, 1) in z = 0 showing the whole texture.
void AddTexturedSquare(VymModel& model, double x, const std::wstring& path)
{
    using Primitive = VyaMeshPrimitive;
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<Primitive::VertexArray>(
        Primitive::VertexArray{{x, -1, 0}, {x + 1, -1, 0}, {x + 1, 1, 0}, {x, 1, 0}}));
    const Primitive::TriangleIndexArray triangles{{0, 1, 2}, {0, 2, 3}};
    mesh->SetVertexIndexArray(std::make_shared<Primitive::TriangleIndexArray>(triangles));
    mesh->SetTextureUVArray(std::make_shared<Primitive::UVArray>(Primitive::UVArray{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    mesh->SetTextureUVIndexArray(std::make_shared<Primitive::TriangleIndexArray>(triangles));
    auto shape = model.Create<VymMesh>();
    shape->SetPrimitive(mesh);
    auto texture = model.Create<VymFileTexture>();
    texture->SetTextureFilePath(path);
    shape->SetTexture(texture);
    model.GetWorkBody()->AddShape(shape);
}

} // namespace

// Textures the drawer postpones to keep a paint short (its loading budget)
// come with the paint it asks for next: the model layer drawn without them
// is not kept as the cached picture, which every later paint copied, so the
// postponed textures never appeared while nothing else changed.
TEST(ViewTextureBudget, PostponedTexturesAppearAtTheNextPaint)
{
    auto model = VymModel::CreateModel();
    AddTexturedSquare(*model, -1, L"/images/left.png");
    AddTexturedSquare(*model, 0, L"/images/right.png");
    std::vector<std::shared_ptr<CImage>> pictures;
    for (const DWORD budget : {0, 10}) {
        SlowTextureView view;
        view.model = model;
        ASSERT_TRUE(view.Open(64, 48));
        view.OnInitialUpdate();
        view.SetVisibleXYZAxis(false);
        view.SetScale(0.7);
        view.GetModelDrawer()->LimitCreateTextureTime(budget);
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        if (budget != 0) {
            EXPECT_TRUE(view.IsInvalidatePending()) << "the drawer asks for another paint";
            view.OnTimer(1);
            view.UpdateWindow();
        }
        EXPECT_FALSE(view.IsInvalidatePending());
        pictures.push_back(view.ExportBitmap());
        ASSERT_TRUE(pictures.back());
        view.DestroyWindow();
    }
    int differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            differing += std::memcmp(pictures[0]->GetPixelAddress(x, y), pictures[1]->GetPixelAddress(x, y), 3) != 0;
    EXPECT_EQ(differing, 0) << "both squares textured as when everything loads at once";
}

// A closed view's drawer leaves the model it drew: the model tells it
// nothing more and lets it go at its next notice, where every closed view
// used to stay with the model (about half a megabyte each) and be told of
// every later change.
TEST(ViewLifeCycle, AClosedViewsDrawerLeavesItsModel)
{
    const auto model = BoxModel(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    std::weak_ptr<VyvModelDrawer> drawer;
    {
        DrawingView view;
        view.model = model;
        ASSERT_TRUE(view.Open(64, 48));
        view.OnInitialUpdate();
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ASSERT_GT(view.paints, 0);
        drawer = view.GetModelDrawer()->weak_from_this();
        view.DestroyWindow();
    }
    model->Create<VymMesh>();
    EXPECT_TRUE(drawer.expired());
}


// Pictures of a fitted view: a part far from the model origin looks as it
// does at the origin, and a part under a mirroring placement shows the faces
// the mirrored part itself shows.
#include "core/drawer/VyvModelDrawer.h"
#include "core/model/VymInstance.h"
#include "tests/core/view/ViewFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vy;
using namespace VyTest;

namespace {

// The model fitted into a 64 x 48 view on black, without the view's
// overlays, after `prepare` had the view.
ScreenPixels FittedPicture(boost::intrusive_ptr<VymModel> model,
                           const std::function<void(DrawingView&)>& prepare = nullptr)
{
    DrawingView view;
    view.model = model;
    EXPECT_TRUE(view.Open(64, 48));
    view.OnInitialUpdate();
    if (prepare)
        prepare(view);
    EXPECT_TRUE(view.Fit(false, 0.0, boost::none));
    std::array<vector4, 4> black;
    black.fill(vector4(0, 0, 0, 1));
    const std::shared_ptr<CImage> image = view.DrawBitmap(CSize(64, 48), 0, black, false);
    view.DestroyWindow();
    if (!image) {
        ADD_FAILURE() << "no picture";
        return {};
    }
    return PixelsOf(*image);
}

ScreenPixels::Ink FittedInk(boost::intrusive_ptr<VymModel> model)
{
    return FittedPicture(model).InkAbove(0);
}

// The mean red, green and blue of the pixels that are not black.
std::array<double, 3> MeanColour(const ScreenPixels& pixels)
{
    std::array<double, 3> sum{};
    int count = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const auto p = pixels.At(x, y);
            if (p[0] + p[1] + p[2] == 0)
                continue;
            ++count;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        }
    for (double& c : sum)
        c /= count ? count : 1;
    return sum;
}

} // namespace

TEST(ViewFarFromOrigin, AFittedBoxLooksAsItDoesAtTheOrigin)
{
    const struct {
        double at;
        double size; // the box is size x 2 size x 3 size
    } cases[] = {{1e5, 0.01}, {1e6, 0.01}, {1e6, 1.0}, {1e8, 1.0}, {1e8, 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.at);
        const ON_3dVector d(c.size, 2 * c.size, 3 * c.size);
        const ScreenPixels::Ink near = FittedInk(BoxModel(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 0) + d));
        const ON_3dPoint far(c.at, c.at, c.at);
        ASSERT_GT(near.count, 400);
        ExpectSameInk(FittedInk(BoxModel(far, far + d)), near);
    }
}

// A box symmetric about x = 0 under an instance that mirrors x is the same
// box: seen from (1, 1, 1), lit, with and without back faces culled, it
// looks as it does unplaced. Its faces wind the other way round on the
// screen, and were taken for back faces.
TEST(ViewMirroredPlacement, ABodyUnderAMirrorShowsItsOutsideFaces)
{
    for (bool culling : {false, true}) {
        SCOPED_TRACE(culling ? "back faces culled" : "back faces drawn");
        const auto picture = [culling](bool mirrored) {
            auto model = BoxModel(ON_3dPoint(-1, 0, 0), ON_3dPoint(1, 2, 3));
            if (mirrored) {
                ON_Xform mirror(1.0);
                mirror.m_xform[0][0] = -1;
                model->GetWorkBody()->GetParentInstances().front()->SetTransform(mirror);
            }
            return FittedPicture(model, [culling](DrawingView& view) {
                view.GetModelDrawer()->EnabledBackfaceCulling(culling);
                view.SetAnimateTime(0);
                view.ChangeViewDirection(VIEW_XYZ);
            });
        };
        const ScreenPixels plain = picture(false);
        const ScreenPixels mirrored = picture(true);
        ASSERT_GT(plain.InkAbove(0).count, 400);
        ExpectSameInk(mirrored.InkAbove(0), plain.InkAbove(0));
        const auto a = MeanColour(plain), b = MeanColour(mirrored);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(b[c], a[c], 3.0) << c;
    }
}

// Pictures of a fitted view: a part far from the model origin looks as it
// does at the origin.
#include "core/drawer/VyvModelDrawer.h"
#include "tests/core/view/ViewFixture.h"

#include <gtest/gtest.h>

using namespace Vy;
using namespace VyTest;

namespace {

// A view that draws its model when painted.
class PictureView : public TestView {
public:
    void OnDraw(CDC* dc) override
    {
        ++paints;
        VyvView::OnDraw(dc);
    }
};

// The ink of the model fitted into a 64 x 48 view on black, without the
// view's overlays.
ScreenPixels::Ink FittedInk(boost::intrusive_ptr<VymModel> model)
{
    PictureView view;
    view.model = model;
    EXPECT_TRUE(view.Open(64, 48));
    view.OnInitialUpdate();
    EXPECT_TRUE(view.Fit(false, 0.0, boost::none));
    std::array<vector4, 4> black;
    black.fill(vector4(0, 0, 0, 1));
    const std::shared_ptr<CImage> image = view.DrawBitmap(CSize(64, 48), 0, black, false);
    view.DestroyWindow();
    if (!image) {
        ADD_FAILURE() << "no picture";
        return {};
    }
    return PixelsOf(*image).InkAbove(0);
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

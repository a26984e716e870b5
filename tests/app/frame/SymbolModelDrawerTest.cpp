// Plane symbols on the screen: drawn by the program's drawer over the model,
// sized from the model when they have no size, coloured and hidden by their
// segment, and picked only through the symbol pick filter.
#include "core/model/PlaneSymbol.h"
#include "app/frame/SymbolModelDrawer.h"
#include "core/drawer/SymbolPickFilter.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymMesh.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "mesh/VyaMesh.h"
#include "platform/image/CImage.h"
#include "tests/core/view/ViewFixture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace Vy;
using boost::intrusive_ptr;

class SymbolView : public VyTest::TestView
{
public:
    void OnDraw(CDC* dc) override { VyvView::OnDraw(dc); }

protected:
    VyvModelDrawer* OnCreateModelDrawer() override { return new SymbolModelDrawer(); }
};

// Opens a 64 by 48 view on a model that holds one red plane symbol without a size and a diagonal
// line. A test changes the symbol or its segment and reads the effect back through ColourAt, which
// draws a new picture, or PickAt, which picks at the same projected point.
class SymbolDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.model = model;
        ASSERT_TRUE(view.Open(64, 48));
        view.OnInitialUpdate();
        const vector4 black{0.0f, 0.0f, 0.0f, 1.0f};
        view.SetBGColor({black, black, black, black});
        symbol->SetColor(ON_Color(255, 0, 0, 255));
        body->AddShape(symbol);
        // A line from corner to corner that sets the model's box (diagonal
        // 2 sqrt 2), and a longer one to fit the view to.
        AddLine(ON_3dPoint(-1, -1, 0), ON_3dPoint(1, 1, 0));
        auto wide = AddLine(ON_3dPoint(-3, -3, 0), ON_3dPoint(3, 3, 0));
        // The view is fitted while the 6 by 6 line is there and not again after it is erased. The
        // model's box shrinks back but the scale stays, so points out to x = 2 remain in the
        // picture.
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
        body->EraseShape(wide);
    }
    void TearDown() override { view.DestroyWindow(); }

    // Red, green, blue of the picture at a model point.
    std::array<int, 3> ColourAt(const ON_3dPoint& p)
    {
        auto picture = view.DrawBitmap(CSize(64, 48), 1, view.GetBGColor(), false);
        EXPECT_TRUE(picture);
        // The failure is already recorded above; returning here keeps the missing picture from
        // being read.
        if (!picture)
            return {-1, -1, -1};
        const ON_2dPoint q = view.Project(p);
        const auto* pixel = static_cast<const unsigned char*>(
            picture->GetPixelAddress(static_cast<int>(q.x), static_cast<int>(q.y)));
        // The pixel's bytes run blue, green, red, so they are read backwards.
        return {pixel[2], pixel[1], pixel[0]};
    }
    std::vector<VyvSelectionInfo> PickAt(const ON_3dPoint& p, VycPickFilter& filter)
    {
        const ON_2dPoint q = view.Project(p);
        const int x = static_cast<int>(q.x);
        const int y = static_cast<int>(q.y);
        std::vector<VyvSelectionInfo> hits;
        // The square reaches one pixel to each side of the point. The call must succeed even when
        // nothing is hit: a miss shows as an empty list.
        EXPECT_TRUE(view.PickElements(CRect(x - 1, y - 1, x + 1, y + 1), &filter, hits, true, false));
        return hits;
    }
    void SetSegmentEntry(uint16_t id, const ON_Color& entry)
    {
        // The drawer takes a whole table, so the present one is copied and one entry changed; the
        // other segments keep theirs.
        auto table = std::make_unique<VyvModelDrawer::ColorTable>(view.GetModelDrawer()->GetSegmentColorTable());
        (*table)[id] = entry;
        view.GetModelDrawer()->SetSegmentColorTable(*table);
    }
    // Returns the line so that a test can erase it again, which is how the model's box is made to
    // grow and shrink.
    intrusive_ptr<VymPolyline> AddLine(const ON_3dPoint& from, const ON_3dPoint& to)
    {
        auto line = CreateModelObject<VymPolyline>(model.get());
        line->SetPoints({from, to});
        body->AddShape(line);
        return line;
    }

    // Members are built in this order, and body and symbol are made from the model, so it must
    // come first. The view comes last and is therefore destroyed first.
    intrusive_ptr<VymModel> model = VymModel::CreateModel();
    intrusive_ptr<VymBody> body = intrusive_ptr<VymBody>(model->GetWorkBody());
    intrusive_ptr<PlaneSymbol> symbol = CreateModelObject<PlaneSymbol>(model.get());
    SymbolView view;
};

// The three tests leave gaps between them, so a mixed or half-dark colour passes none of them.
bool IsRed(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }
bool IsBlue(const std::array<int, 3>& c) { return c[2] > 200 && c[0] < 60 && c[1] < 60; }
bool IsBlack(const std::array<int, 3>& c) { return c[0] < 30 && c[1] < 30 && c[2] < 30; }

// Points on the x axis, away from the diagonal lines.
const ON_3dPoint kInside(1.3, 0, 0);   // within half the diagonal 2 sqrt 2
const ON_3dPoint kBeyond(2.0, 0, 0);   // beyond it

TEST_F(SymbolDrawingTest, AnUnsizedSymbolIsAsWideAsTheModelsDiagonalAndGrowsWithTheModel)
{
    // The diagonal of 2 sqrt 2 lets the square reach 1.41 each way from the origin: 1.3 is inside,
    // 2.0 outside. The longer line makes the diagonal 6 sqrt 2 and the reach 4.24, which covers
    // 2.0.
    EXPECT_TRUE(IsRed(ColourAt(kInside)));
    EXPECT_TRUE(IsBlack(ColourAt(kBeyond)));
    auto wide = AddLine(ON_3dPoint(-3, -3, 0), ON_3dPoint(3, 3, 0));
    EXPECT_TRUE(IsRed(ColourAt(kBeyond))) << "the square follows the model's box";
    body->EraseShape(wide);
    EXPECT_TRUE(IsBlack(ColourAt(kBeyond)));
}

TEST_F(SymbolDrawingTest, ASizedSymbolKeepsItsOwnSizeAndAHalfSizedOneDrawsNoArea)
{
    VyuLimitPlane plane;
    plane.SetWidth(1.0);
    plane.SetHeight(1.0);
    symbol->SetPlane(plane);
    // A 1 by 1 square reaches 0.5 from its centre. At 0.8 it would still be red if the model's
    // size, with its reach of 1.41, were used.
    EXPECT_TRUE(IsRed(ColourAt(ON_3dPoint(0.3, 0, 0))));
    EXPECT_TRUE(IsBlack(ColourAt(ON_3dPoint(0.8, 0, 0))));
    // One zero side does not count as having no size: the point tested lies within the model-sized
    // square, so black shows that this square is not drawn instead.
    plane.SetWidth(0.0);
    plane.SetHeight(2.0);
    symbol->SetPlane(plane);
    EXPECT_TRUE(IsBlack(ColourAt(ON_3dPoint(0.3, 0.5, 0))));
}

TEST_F(SymbolDrawingTest, TheSegmentGivesTheColourAndAHiddenSegmentNeitherDrawsNorPicks)
{
    symbol->SetSegmentId(uint16_t(5));
    SymbolPickFilter filter;
    filter.m_bPickSymbol = true;
    filter.m_bModel = true;
    filter.m_bSymbolModel = false;

    SetSegmentEntry(5, VyvModelDrawer::EncodeSegmentColor(RGB(0, 0, 255), 1, 0, 0));
    EXPECT_TRUE(IsBlue(ColourAt(kInside)));
    EXPECT_EQ(PickAt(kInside, filter).size(), 1u);

    // Only the second argument changes: with 1 the segment shows, with 2 it is hidden, although
    // its colour is still blue.
    SetSegmentEntry(5, VyvModelDrawer::EncodeSegmentColor(RGB(0, 0, 255), 2, 0, 0));
    EXPECT_TRUE(IsBlack(ColourAt(kInside)));
    EXPECT_TRUE(PickAt(kInside, filter).empty());
}

TEST_F(SymbolDrawingTest, OnlyASymbolFilterWithItsSwitchOnPicksSymbolsInTheModelItNames)
{
    VycPickFilter plain;
    SymbolPickFilter fresh;
    SymbolPickFilter symbolsOff;
    symbolsOff.m_bModel = true;
    symbolsOff.m_bSymbolModel = false;
    SymbolPickFilter symbolModelOnly;
    symbolModelOnly.m_bPickSymbol = true;
    SymbolPickFilter documentModel;
    documentModel.m_bPickSymbol = true;
    documentModel.m_bModel = true;
    documentModel.m_bSymbolModel = false;
    // The symbol lies in the document's model. One filter names that model but leaves the symbol
    // switch at its default; another turns the switch on but leaves the model flags at theirs,
    // which name the symbol model alone. Either lack is enough to prevent the pick.
    const struct {
        const char* name;
        VycPickFilter* filter;
        bool picksSymbol;
    } cases[] = {
        {"plain filter", &plain, false},
        {"fresh symbol filter", &fresh, false},
        {"symbol switch off", &symbolsOff, false},
        {"symbol model only", &symbolModelOnly, false},
        {"symbols of the document model", &documentModel, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool picked = false;
        for (const VyvSelectionInfo& hit : PickAt(kInside, *c.filter))
            picked = picked || hit.m_shape == symbol;
        EXPECT_EQ(picked, c.picksSymbol);
    }
    EXPECT_FALSE(fresh.m_bModel);
    EXPECT_TRUE(fresh.m_bSymbolModel);
    EXPECT_FALSE(fresh.m_bPointSet);
    EXPECT_FALSE(fresh.m_bMesh);
}

// A click picks what lies nearest the eye under the cursor: a plane symbol
// behind a mesh or a point set is not picked through it, one in front of them
// is, and of two symbols the nearer one, whichever of them was drawn first.
TEST_F(SymbolDrawingTest, TheNearestOfASymbolAndWhatOverlapsItIsPicked)
{
    VyuLimitPlane plane;
    plane.SetWidth(1.0);
    plane.SetHeight(1.0);
    symbol->SetPlane(plane);
    SymbolPickFilter filter;
    filter.m_bPickSymbol = true;
    filter.m_bModel = true;
    filter.m_bSymbolModel = false;
    filter.m_bMesh = true;
    filter.m_bPointSet = true;
    const ON_3dPoint target(0.3, 0.1, 0);

    enum Other { kMesh, kPoints, kSymbol };
    // Each kind of shape is tried in front and behind, and in both orders in the body, so a pick
    // decided by drawing order would fail half of the cases.
    const struct {
        Other other;
        double z;           // of the other shape; the symbol lies at 0, the eye above
        bool otherFirst;    // the other shape comes first in the body
    } cases[] = {
        {kMesh, 0.5, false},  {kMesh, 0.5, true},  {kMesh, -0.5, false},  {kMesh, -0.5, true},
        {kPoints, 0.5, false}, {kPoints, 0.5, true}, {kPoints, -0.5, false}, {kPoints, -0.5, true},
        {kSymbol, 0.5, false}, {kSymbol, 0.5, true}, {kSymbol, -0.5, false}, {kSymbol, -0.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "other " << c.other << " at z " << c.z << (c.otherFirst ? " first" : " last"));
        intrusive_ptr<VymShape> other;
        if (c.other == kMesh) {
            auto mesh = CreateModelObject<VymMesh>(model.get());
            intrusive_ptr<VyaMesh> box(new VyaMesh);
            box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, -0.3, c.z - 0.01), ON_3dPoint(0.6, 0.3, c.z + 0.01)));
            mesh->SetPrimitive(box);
            other = mesh;
        } else if (c.other == kPoints) {
            auto points = CreateModelObject<VymPointSet>(model.get());
            points->SetPoints({ON_3fPoint(static_cast<float>(target.x), static_cast<float>(target.y), static_cast<float>(c.z))});
            other = points;
        } else {
            auto second = CreateModelObject<PlaneSymbol>(model.get());
            VyuLimitPlane raised = plane;
            raised.origin.z = c.z;
            // ON_Plane stores its equation apart from its origin, so moving the origin alone would
            // leave the equation at the old height.
            raised.UpdateEquation();
            second->SetPlane(raised);
            other = second;
        }
        // The symbol is taken out first so that both shapes can go back in the order the case asks
        // for. The other shape is erased at the end of the round, so it cannot cover the next one.
        body->EraseShape(symbol);
        if (c.otherFirst) {
            body->AddShape(other);
            body->AddShape(symbol);
        } else {
            body->AddShape(symbol);
            body->AddShape(other);
        }
        // Smaller device depth means nearer the eye. Reading it from the view spares the test an
        // assumption about which way z runs on the screen.
        const bool otherNearer = view.Device(ON_3dPoint(target.x, target.y, c.z)).z < view.Device(target).z;
        const std::vector<VyvSelectionInfo> hits = PickAt(target, filter);
        // The covered shape must not be reported as a second hit.
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits.front().m_shape, otherNearer ? other : intrusive_ptr<VymShape>(symbol));
        body->EraseShape(other);
    }
}

// A symbol seen edge-on, or nearly, shows as a line: a click on that line
// picks it, as a click on its face does.
TEST_F(SymbolDrawingTest, ASymbolSeenEdgeOnIsPickedOnTheLineItShowsAs)
{
    SymbolPickFilter filter;
    filter.m_bPickSymbol = true;
    filter.m_bModel = true;
    filter.m_bSymbolModel = false;
    // Half the width is 0.8, so x = 0.5 lies on the symbol, and it is clear of the diagonal line,
    // which crosses the x axis at the origin.
    const ON_3dPoint onLine(0.5, 0, 0);
    for (const double tilt : {0.0, 1e-3, 0.05}) {
        SCOPED_TRACE(::testing::Message() << "tilt " << tilt);
        VyuLimitPlane plane;
        // Assigning through the base class sets the frame alone; the size is given separately
        // below. The second direction is nearly the viewing direction, so a height of 1.0 covers
        // only about 0.05 on the screen plane at the largest tilt, and nothing at tilt 0.
        static_cast<ON_Plane&>(plane) = ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, tilt, 1));
        plane.SetWidth(1.6);
        plane.SetHeight(1.0);
        symbol->SetPlane(plane);
        EXPECT_TRUE(IsRed(ColourAt(onLine))) << "shown";
        const std::vector<VyvSelectionInfo> hits = PickAt(onLine, filter);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits.front().m_shape, symbol);
    }
}

TEST(SymbolScreeningTest, LargeShapesAreThinnedBeyondAMillionAndVolumesToATenth)
{
    // Above a million, a hundredth of the excess is added: 2000000 gives 1000000 + 1000000 / 100 =
    // 1010000, and 1000100 gives 1000001. Kind 2 drops to a tenth rounded down, 25 / 10 = 2, while
    // kinds 3 and -1 keep their count.
    const struct {
        int kind;
        unsigned count;
        unsigned drawn;
    } cases[] = {
        {1, 1000000, 1000000}, {1, 2000000, 1010000}, {0, 1000100, 1000001}, {0, 5, 5},
        {2, 25, 2},            {3, 25, 25},           {-1, 25, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbolModelDrawer::ScreenedCount(c.kind, c.count), c.drawn) << c.kind << " " << c.count;
    SymbolModelDrawer drawer;
    drawer.Initialize();
    ASSERT_TRUE(drawer.GetScreeningOperator());
    // The operator present after Initialize must apply the same rule as the static function, so
    // the two cannot drift apart unnoticed.
    EXPECT_EQ(drawer.GetScreeningOperator()->GetScreeningCount(1, false, 2000000), 1010000u);
}

} // namespace

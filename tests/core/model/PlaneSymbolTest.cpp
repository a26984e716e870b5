/*
 * Checks the plane symbol, a shape that shows a bounded rectangle, through its box, its change
 * notices, its duplicate and its archive record. The state falls into two groups: colour, name and
 * visibility survive both copying and storing, while the segment id and grid line count survive
 * neither. The plane itself is kept by a duplicate but comes back as the default after reading.
 * The archive tests cover a symbol inside a whole model as well as one written first with no model
 * before it.
 */
#include "core/model/PlaneSymbol.h"

#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/model/ShapeRecordBytes.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

namespace {

using namespace Vy;
using boost::intrusive_ptr;

// Builds a rectangle centred on the plane's origin, with the width along the plane's x axis and
// the height along its y axis. A 4 by 2 rectangle about (1,1,0) thus spans x from -1 to 3 and y
// from 0 to 2.
VyuLimitPlane Rectangle(const ON_Plane& plane, double width, double height)
{
    VyuLimitPlane limit(plane);
    limit.SetWidth(width);
    limit.SetHeight(height);
    return limit;
}

TEST(PlaneSymbolTest, ANewSymbolIsTheUnsizedWorldXYPlaneWithoutGridOrSegment)
{
    auto model = VymModel::CreateModel();
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    EXPECT_EQ(symbol->GetPlane(), VyuLimitPlane());
    EXPECT_EQ(symbol->GetGridLineCount(), 0u);
    EXPECT_FALSE(symbol->GetSegmentId());
    EXPECT_EQ(symbol->GetShapeName(), L"Plane");
    ON_BoundingBox box;
    // A symbol without size still has a box: its four corners fall together at the origin, so the
    // call succeeds with a single point.
    ASSERT_TRUE(symbol->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(0, 0, 0));
    EXPECT_TRUE(RuntimeClassDownCast<PlaneSymbol>(symbol.get()));
    // The cast goes by runtime class, so another kind of shape gives null.
    EXPECT_FALSE(RuntimeClassDownCast<PlaneSymbol>(Vy::Test::MakeBoxMesh(*model, {}, {1, 1, 1}).get()));
}

TEST(PlaneSymbolTest, TheBoxSpansTheFourCorners)
{
    // In the upright case the plane's x axis is world y and its y axis is world z. Width 6 gives y
    // from -3 to 3, height 2 about z = 5 gives 4 to 6, and x stays 0. With no height the rectangle
    // shrinks to a segment, which must still have a box.
    const struct {
        const char* name;
        VyuLimitPlane plane;
        ON_3dPoint min, max;
    } cases[] = {
        {"4 x 2 about (1,1,0)", Rectangle(ON_Plane(ON_3dPoint(1, 1, 0), ON_3dVector(0, 0, 1)), 4, 2), {-1, 0, 0}, {3, 2, 0}},
        {"upright, x along y", Rectangle(ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)), 6, 2),
         {0, -3, 4}, {0, 3, 6}},
        {"width only", Rectangle(ON_Plane(), 2, 0), {-1, 0, 0}, {1, 0, 0}},
    };
    auto model = VymModel::CreateModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto symbol = CreateModelObject<PlaneSymbol>(model.get());
        symbol->SetPlane(c.plane);
        ON_BoundingBox box;
        ASSERT_TRUE(symbol->CalcBoundingBox(box));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(box.m_min[k], c.min[k], 1e-12);
            EXPECT_NEAR(box.m_max[k], c.max[k], 1e-12);
        }
    }
}

TEST(PlaneSymbolTest, WritesNotifyTheBodyAndModelTransformsLeaveThePlane)
{
    auto model = VymModel::CreateModel();
    auto body = Vy::Test::WorkBody(*model);
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    body->AddShape(symbol);
    const VyuLimitPlane plane = Rectangle(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 1)), 4, 2);
    // The count is read after AddShape, so the rise checked below has to come from the setters.
    const auto before = body->GetChangedCount();
    symbol->SetPlane(plane);
    symbol->SetSegmentId(uint16_t(7));
    symbol->SetGridLineCount(3);
    EXPECT_GT(body->GetChangedCount(), before);
    EXPECT_EQ(symbol->GetSegmentId(), boost::optional<uint16_t>(7));
    // An absent segment is a state of its own, set with boost::none, and not a reserved number.
    symbol->SetSegmentId(boost::none);
    EXPECT_FALSE(symbol->GetSegmentId());

    ON_Xform move;
    move.Translation(10, 0, 0);
    // The transform goes through the body that holds the symbol. If it were applied, the plane's
    // origin would move from (1,2,3) to (11,2,3).
    body->Transform(move);
    EXPECT_EQ(symbol->GetPlane(), plane);
}

TEST(PlaneSymbolTest, ADuplicateKeepsPlaneAndLookButNotGridOrSegment)
{
    auto model = VymModel::CreateModel();
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    const VyuLimitPlane plane = Rectangle(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0)), 4, 2);
    symbol->SetPlane(plane);
    // Segment and grid count get values other than a new symbol's none and 0, so the checks at the
    // end show that the duplicate really drops them.
    symbol->SetSegmentId(uint16_t(7));
    symbol->SetGridLineCount(10);
    symbol->SetColor(ON_Color(1, 2, 3, 4));
    symbol->SetName(L"floor");
    symbol->SetVisible(false);

    // Duplicate hands back a base class pointer. The cast gives null for a copy of the wrong type,
    // and the assertion then stops the test before the copy is used.
    auto copy = boost::dynamic_pointer_cast<PlaneSymbol>(symbol->Duplicate(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, symbol);
    EXPECT_EQ(copy->GetPlane(), plane);
    EXPECT_EQ(copy->GetColor(), ON_Color(1, 2, 3, 4));
    EXPECT_EQ(copy->GetName(), L"floor");
    EXPECT_FALSE(copy->IsVisible());
    EXPECT_FALSE(copy->GetSegmentId());
    EXPECT_EQ(copy->GetGridLineCount(), 0u);
}

TEST(PlaneSymbolTest, AStoredSymbolComesBackWithItsLookButTheDefaultPlane)
{
    auto model = VymModel::CreateModel();
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    // The plane differs from the default on purpose; otherwise finding the default after reading
    // would not show that the record leaves it out.
    symbol->SetPlane(Rectangle(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0)), 4, 2));
    symbol->SetSegmentId(uint16_t(7));
    symbol->SetGridLineCount(10);
    symbol->SetColor(ON_Color(1, 2, 3, 4));
    symbol->SetName(L"floor");
    symbol->SetVisible(false);
    Vy::Test::WorkBody(*model)->AddShape(symbol);

    intrusive_ptr<VymModel> read;
    // The inner Store runs first and closes its archive before Load opens the bytes. Writing the
    // model brings in the symbol because it hangs in the work body.
    Vy::Test::Load(Vy::Test::Store([&](CArchive& ar) { ar.WriteObject(model.get()); }),
                   [&](CArchive& ar) { read = LoadReference<VymModel>(ar); });
    ASSERT_TRUE(read);
    // Loading alone does not run the finishing step, so the walk over the read graph comes before
    // the body and its shapes are examined.
    Vy::Test::FinishReading(*read);
    const auto& shapes = read->GetWorkBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 1u);
    // This is a plain pointer into the read model, so `read` has to stay alive while it is used.
    auto back = RuntimeClassDownCast<PlaneSymbol>(shapes.front().get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetColor(), ON_Color(1, 2, 3, 4));
    EXPECT_EQ(back->GetName(), L"floor");
    EXPECT_FALSE(back->IsVisible());
    EXPECT_EQ(back->GetPlane(), VyuLimitPlane());
    EXPECT_FALSE(back->GetSegmentId());
    EXPECT_EQ(back->GetGridLineCount(), 0u);
}

} // namespace

namespace {

// A symbol that is the first object of an archive (no model record before
// it sets the records' version) comes back with its name, visibility and
// colour, and so does a shape read after it.
TEST(PlaneSymbolTest, ASymbolReadFirstKeepsItsLookAndThatOfTheShapesAfterIt)
{
    auto symbol = Vy::Test::MakeOrphan<PlaneSymbol>();
    symbol->SetColor(ON_Color(1, 2, 3, 4));
    symbol->SetName(L"floor");
    symbol->SetVisible(false);
    // The point set acts as a probe behind the symbol: if the symbol's reader took too few or too
    // many bytes, or left a wrong version behind, this object would come back damaged.
    auto points = Vy::Test::MakeOrphan<VymPointSet>();
    points->SetName(L"scan");
    points->SetVisible(false);

    intrusive_ptr<PlaneSymbol> back;
    intrusive_ptr<VymPointSet> after;
    Vy::Test::Load(Vy::Test::Store([&](CArchive& ar) {
                       ar.WriteObject(symbol.get());
                       ar.WriteObject(points.get());
                   }),
                   [&](CArchive& ar) {
                       // Objects are read in the order they were written, since the archive is
                       // sequential and each call names the type it expects next.
                       back = LoadReference<PlaneSymbol>(ar);
                       after = LoadReference<VymPointSet>(ar);
                   });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetColor(), ON_Color(1, 2, 3, 4));
    EXPECT_EQ(back->GetName(), L"floor");
    EXPECT_FALSE(back->IsVisible());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->GetName(), L"scan");
    EXPECT_FALSE(after->IsVisible());
}

} // namespace

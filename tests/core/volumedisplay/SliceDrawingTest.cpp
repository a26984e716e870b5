/*
 * Draws a small raster as one slice and picks cells and segments from it through the view, then
 * tests the table that groups cells by label. The fixture builds model, raster, slice plane and
 * fitted view in that order, and each test switches on the kind of pick it wants in the shared
 * filter. Pick sends a rectangle through the view, expects a single record for the raster and
 * hands back its portion, whose elements are cell numbers or segment labels. Tests that expect an
 * error, no record or no portion call the view directly.
 */
#include "core/drawer/VycPickFilter.h"
#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvRasterImage3DSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/volumedisplay/VolumeDisplayCaches.h"
#include "tests/core/view/ViewFixture.h"
#include "tests/core/voxel/VoxelTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <tuple>

using namespace Vy;
using Vy::Test::MakeArray;
using Vy::Test::MakeRaster;

namespace {

// A view looking at a 4 x 3 x 1 raster shown as its one slice along Z.
class SlicePicking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Open(200, 150));
        view.OnInitialUpdate();
        view.model = model;
        // The values run from 1 to 12, one above the cell's number x + 4 * y: cell (2, 1) is
        // number 6 and holds 7, so a pick that returned values instead of numbers would fail.
        raster = MakeRaster(model, MakeArray<unsigned char>({4, 3, 1}, [](size_t x, size_t y, size_t) {
                                return double(1 + x + 4 * y);
                            }));
        // The vectors span the whole raster, not one cell: 4 x 3 x 1 over as many cells makes each
        // a unit cube.
        raster->SetVectors(ON_3dVector(4, 0, 0), ON_3dVector(0, 3, 0), ON_3dVector(0, 0, 1));
        model->GetWorkBody()->AddShape(raster);
        VyvModelDrawer* drawer = view.GetModelDrawer();
        drawer->SetDrawSliceType(Slice::Type(0));
        drawer->SetDrawSliceRasterImage3DPlane(
            ON_Plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), Slice::Axis(2));
        ASSERT_TRUE(view.Fit(false, 0.1, boost::none));
        // Only the volume switch stays on. A test adds the voxel or segment switch itself; both
        // are read when PickElements runs, so they can change between picks.
        filter.SetAll(false);
        filter.m_bVolume = true;
    }
    void TearDown() override { view.DestroyWindow(); }

    std::shared_ptr<VyvRasterImage3DSelectionPortion> PickAll(bool glSelect, bool onlyFront = false)
    {
        return Pick(CRect(0, 0, 200, 150), glSelect, onlyFront);
    }
    // The result is null when the number of records is not one, and also when the record carries
    // no raster portion, so callers must assert it before reading it.
    std::shared_ptr<VyvRasterImage3DSelectionPortion> Pick(const CRect& rect, bool glSelect, bool onlyFront)
    {
        std::vector<VyvSelectionInfo> out;
        EXPECT_TRUE(view.PickElements(rect, &filter, out, onlyFront, glSelect));
        if (out.size() != 1) {
            ADD_FAILURE() << out.size() << " records";
            return nullptr;
        }
        EXPECT_EQ(out[0].m_shape.get(), raster.get());
        return std::dynamic_pointer_cast<VyvRasterImage3DSelectionPortion>(out[0].m_portion);
    }

    // The model comes first because members are built in this order and destroyed in reverse: the
    // view goes before the model it draws.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymRasterImage3D> raster;
    VyTest::TestView view;
    VycPickFilter filter;
};

} // namespace

TEST_F(SlicePicking, GLSelectionNamesEveryCellOfTheSliceRowByRow)
{
    filter.m_bVoxel = true;
    const auto portion = PickAll(true);
    ASSERT_TRUE(portion);
    std::vector<unsigned> all(12);
    std::iota(all.begin(), all.end(), 0u);
    // The comparison is exact, so the numbers must come in ascending order and without repeats.
    EXPECT_EQ(portion->m_elements, all);
    ASSERT_TRUE(portion->m_pSliceIds);
    EXPECT_EQ(portion->m_pSliceIds->shape()[0], 4u);
    EXPECT_EQ(portion->m_pSliceIds->shape()[1], 3u);
    EXPECT_EQ(portion->m_plane.Width(), 4.0);
}

// The slice's cells are quads: every variant finds the cells by their
// numbers, the storage-buffer one (which tests quads in a geometry shader)
// included: all of them in the whole window (the colour-buffer variant finds
// one, the front-most), and around one cell's centre that cell only.
TEST_F(SlicePicking, EveryVariantFindsTheCellsUnderTheRectangle)
{
    filter.m_bVoxel = true;
    std::vector<unsigned> all(12);
    std::iota(all.begin(), all.end(), 0u);
    // The cell (2, 1) (number 6) has its centre at (2.5, 1.5, 0.5).
    const ON_2dPoint centre = view.Project(ON_3dPoint(2.5, 1.5, 0.5));
    // Five pixels each way, as a CRect leaves out its right and bottom edges.
    const CRect aroundCentre(int(centre.x) - 2, int(centre.y) - 2, int(centre.x) + 3, int(centre.y) + 3);
    // The two flags choose the variant: glSelect takes the selection buffer; without it, onlyFront
    // decides between colour buffer and storage buffer.
    const struct {
        const char* name;
        bool glSelect;
        bool onlyFront;
    } variants[] = {{"selection buffer", true, false}, {"colour buffer", false, true}, {"storage buffer", false, false}};
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        const auto whole = PickAll(variant.glSelect, variant.onlyFront);
        ASSERT_TRUE(whole);
        if (variant.onlyFront)
            EXPECT_EQ(whole->m_elements.size(), 1u);
        else
            EXPECT_EQ(whole->m_elements, all);
        const auto one = Pick(aroundCentre, variant.glSelect, variant.onlyFront);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->m_elements, std::vector<unsigned>{6});
    }
    // Without the cell switch the whole slice is one hit, without a portion.
    filter.m_bVoxel = false;
    std::vector<VyvSelectionInfo> out;
    EXPECT_TRUE(view.PickElements(CRect(0, 0, 200, 150), &filter, out, false, false));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_shape.get(), raster.get());
}

TEST_F(SlicePicking, PickedSegmentsAreReportedByTheirLabelsOnceEach)
{
    // The columns x = 0 and 1 get label 9, the other two label 7, six cells each. Cell 0 has the
    // label 9, so the expected {7, 9} shows that labels are sorted, not listed as first met.
    raster->GetModifiableAnySegments() = MakeArray<unsigned char>({4, 3, 1}, [](size_t x, size_t, size_t) {
        return x < 2 ? 9.0 : 7.0;
    });
    filter.m_bSegment = true;
    const auto portion = PickAll(true);
    ASSERT_TRUE(portion);
    EXPECT_EQ(portion->m_elements, (std::vector<unsigned>{7, 9}));
    ASSERT_TRUE(portion->m_pSegmentTable);
    EXPECT_EQ(portion->m_pSegmentTable->index.size(), 2u);
    // Cells and segments together under GL selection: the labels of the
    // picked cells.
    filter.m_bVoxel = true;
    const auto both = PickAll(true);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->m_elements, (std::vector<unsigned>{7, 9}));
}

// Cells of 0.04 x 0.03 at 1e6, where single precision keeps 1/16: the
// slice is drawn as it is at the origin, and every variant finds the cell
// under the cursor.
TEST_F(SlicePicking, ASliceFarFromTheOriginIsDrawnAndPickedWhereItLies)
{
    // Moves raster and slice plane together, the plane half the 0.01 thickness above the origin,
    // and fits again; without the new fit the view would still frame the previous place.
    const auto place = [&](const ON_3dPoint& origin) {
        raster->SetOrigin(origin);
        raster->SetVectors(ON_3dVector(0.16, 0, 0), ON_3dVector(0, 0.09, 0), ON_3dVector(0, 0, 0.01));
        view.GetModelDrawer()->SetDrawSliceRasterImage3DPlane(
            ON_Plane(origin + ON_3dVector(0, 0, 0.005), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)), Slice::Axis(2));
        EXPECT_TRUE(view.Fit(false, 0.1, boost::none));
    };
    const auto ink = [&] {
        std::array<vector4, 4> black;
        black.fill(vector4(0, 0, 0, 1));
        const auto image = view.DrawBitmap(CSize(200, 150), 0, black, false);
        EXPECT_TRUE(image);
        return image ? VyTest::PixelsOf(*image).InkAbove(0) : VyTest::ScreenPixels::Ink{};
    };
    VyvModelDrawer::ColorTable table;
    // Each cell value gets its own colour, from (20, 230, 90) for 1 to (240, 10, 90) for 12. None
    // is black, so every drawn cell counts as ink.
    table.fill(ON_Color(0, 0, 0, 255));
    for (int v = 1; v <= 12; ++v)
        table[v] = ON_Color(20 * v, 250 - 20 * v, 90, 255);
    view.GetModelDrawer()->SetVolumeColorTable(table);
    place(ON_3dPoint(0, 0, 0));
    const auto near = ink();
    // A third of the 30000 pixels must be inked, or two empty pictures could pass as equal.
    ASSERT_GT(near.count, 10000);
    // The thirds keep the origin off the single-precision grid: the nearest sixteenth to 1/3 is
    // 0.3125, about 0.021 away, which is half a cell's width.
    const ON_3dPoint far(1e6 + 1.0 / 3.0, 1e6 + 1.0 / 3.0, 1e6 + 1.0 / 3.0);
    place(far);
    VyTest::ExpectSameInk(ink(), near);

    filter.m_bVoxel = true;
    // The cell (2, 1) (number 6) has its centre at (2.5, 1.5) cells.
    const ON_2dPoint centre = view.Project(far + ON_3dVector(2.5 * 0.04, 1.5 * 0.03, 0.005));
    const CRect aroundCentre(int(centre.x) - 2, int(centre.y) - 2, int(centre.x) + 3, int(centre.y) + 3);
    for (const auto& [name, glSelect, onlyFront] :
         {std::tuple("selection buffer", true, false), std::tuple("colour buffer", false, true),
          std::tuple("storage buffer", false, false)}) {
        SCOPED_TRACE(name);
        const auto one = Pick(aroundCentre, glSelect, onlyFront);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->m_elements, std::vector<unsigned>{6});
    }
}

TEST_F(SlicePicking, SegmentPickingWithoutLabelsIsAnError)
{
    // The fixture is built anew for each test, so the labels set in another test are not present
    // here.
    filter.m_bSegment = true;
    std::vector<VyvSelectionInfo> out;
    EXPECT_FALSE(view.PickElements(CRect(0, 0, 200, 150), &filter, out, false, false));
}

TEST_F(SlicePicking, AVolumeRenderedShapeTakesNoPartInPicking)
{
    view.GetModelDrawer()->SetDrawSliceType(Slice::Type(2));
    std::vector<VyvSelectionInfo> out;
    EXPECT_TRUE(view.PickElements(CRect(0, 0, 200, 150), &filter, out, false, true));
    // Success with an empty list: finding nothing is not an error, unlike the missing labels
    // above.
    EXPECT_TRUE(out.empty());
}

TEST(SegmentTables, CellsGoByLabelThenByCell)
{
    // In Fortran order the first index runs fastest, so the values fill (0, 0), (1, 0), (0, 1),
    // (1, 1) as cells 0 to 3.
    boost::multi_array<std::uint32_t, 2> labels(boost::extents[2][2], boost::fortran_storage_order());
    const std::uint32_t values[4] = {5, 3, 5, 3};
    std::copy(values, values + 4, labels.data());
    const auto table = MakeSegmentTable(labels);
    // Label 3 lies in cells 1 and 3, label 5 in cells 0 and 2. The smaller label's cells come
    // first, and each index entry's offset tells where its label's run begins: 0 and 2.
    EXPECT_EQ(table->cells, (std::vector<std::uint32_t>{1, 3, 0, 2}));
    ASSERT_EQ(table->index.size(), 2u);
    EXPECT_EQ(table->index[0].segment, 3u);
    EXPECT_EQ(table->index[0].offset, 0u);
    EXPECT_EQ(table->index[1].segment, 5u);
    EXPECT_EQ(table->index[1].offset, 2u);
    boost::multi_array<std::uint32_t, 2> none(boost::extents[0][3]);
    EXPECT_TRUE(MakeSegmentTable(none)->index.empty());
}

/*
 * Draws grids of cells over a limit plane into a 64 x 48 frame and checks two results: the pixels
 * that light up and the vertex and index buffers left in the caller's holders. The plane from
 * Slice makes each cell ten pixels square, so expected counts follow by multiplication. DrawTile
 * fills cells as quads and DrawTileBorder outlines them as line segments. A holder that is already
 * filled is drawn as it stands, so tests that need a new result pass a fresh one.
 */
#include "BufferContents.h"
#include "RenderFixture.h"
#include "ScreenPixels.h"

#include "core/model/VyuLimitPlane.h"
#include "core/render/VyvVboHeader.h"
#include "platform/opennurbs/ON_Color.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <vector>

using namespace Vy;
using VyTest::BitmapFrame;
using VyTest::IndexContents;
using VyTest::ScreenPixels;

namespace {

// A 30 x 20 rectangle centred at (32, 24): with 3 x 2 cells each cell is
// 10 x 10 pixels, cell (x, y) covering window pixels 17 + 10x .. 27 + 10x
// and GL rows 14 + 10y .. 24 + 10y.
VyuLimitPlane Slice()
{
    VyuLimitPlane plane;
    plane.origin = ON_3dPoint(32, 24, 0);
    plane.UpdateEquation();
    plane.SetWidth(30);
    plane.SetHeight(20);
    return plane;
}

const CSize kCells(3, 2);

// Threshold 0 counts each pixel with some red, green or blue in it, so the frame must be black
// before the drawing under test.
ScreenPixels::Ink Drawn()
{
    return ScreenPixels::Read(64, 48).InkAbove(0);
}

class TileFrame : public BitmapFrame {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the GL call below needs a current context.
        BitmapFrame::SetUp();
        context.DisableDepthTest();
        glColor4f(1, 1, 1, 1);
    }
    void Clear() { glClear(GL_COLOR_BUFFER_BIT); }
};

} // namespace

TEST_F(TileFrame, AllCellsAreQuadsRowByRow)
{
    VyvVboHolder vertices, indices;
    context.DrawTile(Slice(), kCells, boost::none, vertices, indices);
    // Six cells of 10 x 10 pixels, the whole 30 x 20 rectangle.
    EXPECT_EQ(Drawn().count, 600);
    ASSERT_TRUE(vertices.HoldsBuffer());
    // Corners are shared between cells: 3 x 2 cells need 4 x 3 vertices. The indices are not
    // shared, so there are 6 x 4 = 24 of them.
    EXPECT_EQ(vertices.second.count, 12u);
    ASSERT_TRUE(indices.HoldsBuffer());
    const std::vector<unsigned int> quads = IndexContents(indices);
    ASSERT_EQ(quads.size(), 24u);
    // With four vertices per row, cell (x, y) starts at vertex 4y + x and runs round through the
    // row above. Cell (0, 0) gives 0, 1, 5, 4, and cell (2, 1) starts at 4 + 2 = 6.
    EXPECT_EQ((std::vector<unsigned int>(quads.begin(), quads.begin() + 4)), (std::vector<unsigned int>{0, 1, 5, 4}));
    EXPECT_EQ((std::vector<unsigned int>(quads.end() - 4, quads.end())), (std::vector<unsigned int>{6, 7, 11, 10}));

    // Filled caches are drawn without the geometry: another plane changes
    // nothing.
    Clear();
    VyuLimitPlane elsewhere = Slice();
    elsewhere.origin = ON_3dPoint(0, 0, 0);
    // Computed afresh, this plane would show only its quarter inside the window, 15 x 10 = 150
    // pixels, so 600 proves that the caches were used.
    context.DrawTile(elsewhere, CSize(1, 1), boost::none, vertices, indices);
    EXPECT_EQ(Drawn().count, 600);
}

TEST_F(TileFrame, ListedCellsOnlyAndCellsOutsideTheGridLeftOut)
{
    // Only (0, 0) and (2, 1) lie in the grid. The others leave it at each side, two of them by
    // exactly one past the last column or row.
    const std::vector<CPoint> tiles = {CPoint(0, 0), CPoint(2, 1), CPoint(-1, 0), CPoint(3, 0),
                                       CPoint(0, 2), CPoint(100000, 100000), CPoint(0, -7)};
    VyvVboHolder indices;
    context.DrawTile(Slice(), kCells, tiles, boost::none, indices);
    const ScreenPixels pixels = ScreenPixels::Read(kWidth, kHeight);
    EXPECT_EQ(pixels.InkAbove(0).count, 200);
    // At counts y from the top, so GL row 16 becomes 48 - 1 - 16 = 31. Row 16 lies in the lower
    // cells (14 to 24), row 26 in the upper ones.
    EXPECT_EQ(pixels.At(20, 48 - 1 - 16)[0], 255) << "cell (0, 0)";
    EXPECT_EQ(pixels.At(40, 48 - 1 - 26)[0], 255) << "cell (2, 1)";
    EXPECT_EQ(IndexContents(indices).size(), 8u);

    Clear();
    // A new holder is needed here: the filled one would draw its two old cells again.
    VyvVboHolder none;
    const std::vector<CPoint> outside = {CPoint(5, 5)};
    context.DrawTile(Slice(), kCells, outside, boost::none, none);
    EXPECT_EQ(Drawn().count, 0);
    EXPECT_FALSE(none.HoldsBuffer());
}

TEST_F(TileFrame, AnEmptyListDrawsNothingButFillsTheVertexCache)
{
    VyvVboHolder vertices, indices;
    const std::vector<CPoint> empty;
    // An empty list is not the same as no list: the overload without a list draws the whole grid.
    context.DrawTile(Slice(), kCells, empty, vertices, indices);
    EXPECT_EQ(Drawn().count, 0);
    EXPECT_TRUE(vertices.HoldsBuffer());
    EXPECT_FALSE(indices.HoldsBuffer());
}

TEST_F(TileFrame, BordersOfNeighbouringCellsLoseTheSharedEdge)
{
    VyvVboHolder indices;
    // Two cells have eight edges. The shared one is dropped from both, which leaves six segments
    // of two indices each.
    context.DrawTileBorder(Slice(), CSize(2, 1), {CPoint(0, 0), CPoint(1, 0)}, boost::none, indices);
    const std::vector<unsigned int> segments = IndexContents(indices);
    EXPECT_EQ(segments.size(), 12u) << "six segments";
    // Grid of 3 x 2 vertices: vertex 1 -> 4 is the shared edge.
    for (std::size_t i = 0; i < segments.size(); i += 2)
        EXPECT_FALSE(segments[i] == 1 && segments[i + 1] == 4);

    struct Case {
        std::vector<CPoint> tiles;
        std::size_t indexCount;
    };
    // Edges that occur twice cancel. The 2 x 2 block has 16 cell edges, its four inner ones occur
    // twice, and 16 - 8 = 8 edges or 16 indices remain.
    const Case cases[] = {
        {{CPoint(0, 0), CPoint(0, 0)}, 0},                        // listed twice: cancels
        {{CPoint(1, 1)}, 8},                                      // one cell: four edges
        {{CPoint(0, 0), CPoint(1, 0), CPoint(0, 1), CPoint(1, 1)}, 16}, // a 2 x 2 block: eight edges
        {{CPoint(-1, 0), CPoint(3, 1), CPoint(0, 2), CPoint(2, -1), CPoint(70000, 0)}, 0}, // outside the grid
        {{}, 0},
    };
    for (const Case& c : cases) {
        VyvVboHolder holder;
        context.DrawTileBorder(Slice(), kCells, c.tiles, boost::none, holder);
        // A holder without a buffer has nothing to read back and counts as zero indices.
        EXPECT_EQ(holder.HoldsBuffer() ? IndexContents(holder).size() : 0u, c.indexCount) << c.tiles.size();
    }
}

TEST_F(TileFrame, ABorderOutlinesItsCells)
{
    context.SetLineWidth(1.0f);
    context.DrawTileBorder(Slice(), kCells, {CPoint(1, 0)}, boost::none, boost::none);
    // Cell (1, 0) covers x 27 to 37 and GL rows 14 to 24, and the bounds allow one pixel more on
    // each side. The outline is about 4 x 10 = 40 pixels, where a fill would be 100.
    const ScreenPixels::Ink ink = Drawn();
    EXPECT_GE(ink.left, 26);
    EXPECT_LE(ink.right, 38);
    EXPECT_GE(ink.top, 48 - 25);
    EXPECT_LE(ink.bottom, 48 - 13);
    EXPECT_GT(ink.count, 30);
    EXPECT_LT(ink.count, 50) << "an outline, not a fill";
}

TEST_F(TileFrame, SkipDrawingStopsTilesButNotBorders)
{
    context.EnableTransparencyTest(true);
    context.SetTransparencyTestMode(true);
    context.SetupMaterial(0.0, 0.0, ON_Color(0, 0, 0), ON_Color(0, 0, 0), ON_Color(0, 0, 0), ON_Color(0, 0, 0),
                          GL_FRONT);
    // Without this state the empty picture below would prove nothing about skipping.
    ASSERT_TRUE(context.IsSkipDrawing());
    VyvVboHolder vertices;
    context.DrawTile(Slice(), kCells, boost::none, vertices, boost::none);
    EXPECT_EQ(Drawn().count, 0);
    EXPECT_FALSE(vertices.HoldsBuffer());
    context.DrawTileBorder(Slice(), kCells, {CPoint(0, 0)}, boost::none, boost::none);
    EXPECT_GT(Drawn().count, 0);
}

TEST_F(TileFrame, GridsWithoutCellsDrawNothing)
{
    VyvVboHolder vertices;
    // The vertex holder is shared by all three sizes, so the final check covers each of them.
    for (const CSize& cells : {CSize(0, 2), CSize(3, 0), CSize(-1, 4)}) {
        context.DrawTile(Slice(), cells, boost::none, vertices, boost::none);
        context.DrawTileBorder(Slice(), cells, {CPoint(0, 0)}, boost::none, boost::none);
    }
    EXPECT_EQ(Drawn().count, 0);
    EXPECT_FALSE(vertices.HoldsBuffer());
}

TEST_F(TileFrame, LargeGridsAreComputedInParallelWithTheSameVertices)
{
    // 127 rows of cells (128 vertex rows) take the parallel road, 126 the
    // serial one; both put every vertex where the formula says.
    for (int rows : {126, 127}) {
        VyvVboHolder vertices;
        const std::vector<CPoint> empty;
        context.DrawTile(Slice(), CSize(4, rows), empty, vertices, boost::none);
        ASSERT_TRUE(vertices.HoldsBuffer());
        const std::vector<float> xyz = VyTest::FloatContents(vertices);
        // Four cells across need five vertices per row, each of three floats: 126 rows give 5 x
        // 127 x 3 = 1905 values.
        ASSERT_EQ(xyz.size(), static_cast<std::size_t>(5 * (rows + 1) * 3));
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= 4; ++j) {
                const std::size_t k = static_cast<std::size_t>((i * 5 + j) * 3);
                // The plane starts at x = 32 - 15 = 17 and y = 24 - 10 = 14. Columns are 30 / 4 =
                // 7.5 apart, so the last is at 47. The row step 20 / rows is not exact in binary,
                // hence the tolerance for y.
                ASSERT_FLOAT_EQ(xyz[k], static_cast<float>(17.0 + j * 7.5)) << i << "," << j;
                ASSERT_NEAR(xyz[k + 1], 14.0 + i * (20.0 / rows), 1e-4) << i << "," << j;
                ASSERT_EQ(xyz[k + 2], 0.0f);
            }
    }
}

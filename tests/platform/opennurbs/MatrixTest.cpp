/*
 * Checks ON_Matrix's sizes, row access, transposing, multiplying and copying. Most tests start
 * from Filled, whose entries count upwards, so each element's value tells which row and column it
 * came from. The expected numbers are small whole numbers, which doubles hold exactly, so
 * comparisons need no tolerance.
 */
#include "platform/opennurbs/ON_Matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

namespace {

// Counts up along each row in turn: Filled(2, 3, 1.0) is [1 2 3; 4 5 6].
ON_Matrix Filled(int rows, int cols, double first)
{
    ON_Matrix m(rows, cols);
    double v = first;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m[i][j] = v++;
    return m;
}

TEST(ONMatrix, CreateMakesZerosAndRefusesBadSizes)
{
    ON_Matrix m;
    EXPECT_EQ(m.RowCount(), 0);
    EXPECT_EQ(m.ColCount(), 0);
    EXPECT_EQ(m[0], nullptr);
    ASSERT_TRUE(m.Create(2, 3));
    EXPECT_EQ(m.RowCount(), 2);
    EXPECT_EQ(m.ColCount(), 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m[i][j], 0.0);
    struct Case {
        int rows, cols;
    };
    // A refused size also discards the old contents: the first case meets the 2x3 matrix from
    // above and must leave it at 0x0. In the last case rows times columns does not fit in an int.
    for (const Case c : {Case{0, 3}, Case{3, 0}, Case{-1, 2}, Case{INT_MAX, INT_MAX}}) {
        EXPECT_FALSE(m.Create(c.rows, c.cols)) << c.rows << "x" << c.cols;
        EXPECT_EQ(m.RowCount(), 0);
        EXPECT_EQ(m.ColCount(), 0);
    }
}

TEST(ONMatrix, RowsAreContiguousAndRowMajor)
{
    ON_Matrix m = Filled(3, 4, 1.0);
    // Neighbouring row pointers lie one row, four doubles, apart. The value at [2][3] is 1 + 2 * 4
    // + 3 = 12.
    EXPECT_EQ(m[1] - m[0], 4);
    EXPECT_EQ(m[2][3], 12.0);
    EXPECT_EQ(m[0][5], 6.0); // rows follow each other in one block
    // Row indices outside the matrix give null, so a caller can test the pointer.
    EXPECT_EQ(m[3], nullptr);
    EXPECT_EQ(m[-1], nullptr);
    const ON_Matrix& c = m;
    EXPECT_EQ(c[1][0], 5.0);
}

TEST(ONMatrix, ZeroDiagonalAndSquareness)
{
    ON_Matrix m = Filled(2, 3, 1.0);
    EXPECT_FALSE(m.IsSquare());
    // Also clears every element off the diagonal; on a 2x3 matrix the diagonal has two.
    m.SetDiagonal(7.0);
    const double expected[2][3] = {{7, 0, 0}, {0, 7, 0}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m[i][j], expected[i][j]);
    m.Zero();
    EXPECT_EQ(m[0][0], 0.0);
    EXPECT_TRUE(ON_Matrix(3, 3).IsSquare());
    // Equal counts are not enough: 0x0 does not count as square.
    EXPECT_FALSE(ON_Matrix().IsSquare());
}

TEST(ONMatrix, TransposeReshapes)
{
    ON_Matrix m = Filled(2, 3, 1.0); // [1 2 3; 4 5 6]
    ASSERT_TRUE(m.Transpose());
    EXPECT_EQ(m.RowCount(), 3);
    EXPECT_EQ(m.ColCount(), 2);
    const double expected[3][2] = {{1, 4}, {2, 5}, {3, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(m[i][j], expected[i][j]);
}

TEST(ONMatrix, MultiplyChecksShapesAndAllowsAliasing)
{
    const ON_Matrix a = Filled(2, 3, 1.0); // [1 2 3; 4 5 6]
    const ON_Matrix b = Filled(3, 2, 1.0); // [1 2; 3 4; 5 6]
    ON_Matrix p;
    // The empty target takes its 2x2 shape from the factors. Its first element is 1*1 + 2*3 + 3*5
    // = 22.
    ASSERT_TRUE(p.Multiply(a, b));
    EXPECT_EQ(p.RowCount(), 2);
    EXPECT_EQ(p.ColCount(), 2);
    EXPECT_EQ(p[0][0], 22.0);
    EXPECT_EQ(p[0][1], 28.0);
    EXPECT_EQ(p[1][0], 49.0);
    EXPECT_EQ(p[1][1], 64.0);

    // Unlike a refused Create, a refused Multiply leaves the target's size and values alone.
    ON_Matrix keep = Filled(1, 1, 9.0);
    EXPECT_FALSE(keep.Multiply(a, a)); // 2x3 * 2x3
    EXPECT_EQ(keep.RowCount(), 1);
    EXPECT_EQ(keep[0][0], 9.0);
    EXPECT_FALSE(keep.Multiply(a, ON_Matrix()));

    ON_Matrix sq = Filled(2, 2, 1.0); // [1 2; 3 4]
    // The target is also both factors, so no element may be overwritten while it is still needed:
    // 1*1 + 2*3 = 7, then 1*2 + 2*4 = 10.
    ASSERT_TRUE(sq.Multiply(sq, sq));
    EXPECT_EQ(sq[0][0], 7.0);
    EXPECT_EQ(sq[0][1], 10.0);
    EXPECT_EQ(sq[1][0], 15.0);
    EXPECT_EQ(sq[1][1], 22.0);
}

TEST(ONMatrix, CopiesAreDeep)
{
    ON_Matrix a = Filled(2, 2, 1.0);
    ON_Matrix b(a);
    ON_Matrix c;
    c = a;
    a[0][0] = 100.0;
    EXPECT_EQ(b[0][0], 1.0);
    EXPECT_EQ(c[0][0], 1.0);
    ON_Matrix d(std::move(b));
    EXPECT_EQ(d[1][1], 4.0);
    EXPECT_EQ(b.RowCount(), 0); // NOLINT(bugprone-use-after-move): a moved-from matrix is empty
}

} // namespace

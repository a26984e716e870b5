// ON_Matrix: a dense, row-major matrix of doubles of any size.
//
// Rows are contiguous; operator[](row) returns a pointer to the row's first
// element, so m[i][j] reads and writes entry (i, j). The matrix owns its
// storage; copies are deep. An empty matrix has 0 rows and 0 columns and
// operator[] returns nullptr for a row out of range. Create() refuses sizes
// that are not positive or whose element count would not fit in memory
// (returns false, leaving an empty matrix) instead of throwing.
#pragma once

#include <vector>

class ON_Matrix {
public:
    ON_Matrix() = default;
    // rows x cols zeros (an empty matrix when the size is refused).
    ON_Matrix(int row_count, int col_count);
    ON_Matrix(const ON_Matrix& src);
    ON_Matrix& operator=(const ON_Matrix& src);
    ON_Matrix(ON_Matrix&& src) noexcept;
    ON_Matrix& operator=(ON_Matrix&& src) noexcept;
    ~ON_Matrix() = default;

    // Reallocates to rows x cols, all zeros.
    bool Create(int row_count, int col_count);
    // Back to 0 x 0.
    void Destroy();

    int RowCount() const { return m_row_count; }
    int ColCount() const { return m_col_count; }
    bool IsSquare() const { return m_row_count > 0 && m_row_count == m_col_count; }

    double* operator[](int row);
    const double* operator[](int row) const;

    void Zero();
    // Zeros and d on the diagonal (also for non-square matrices).
    void SetDiagonal(double d);
    // Transposes in place; a rows x cols matrix becomes cols x rows.
    bool Transpose();
    // this = a * b. False, leaving this unchanged, when a's column count is
    // not b's row count or either is empty. this may be a or b.
    bool Multiply(const ON_Matrix& a, const ON_Matrix& b);

private:
    int m_row_count = 0;
    int m_col_count = 0;
    std::vector<double> m_a;
};

/*
 * Keeps a dense matrix as one block of doubles plus two counts that must describe it, because row
 * access checks its index against the counts alone. Create empties the matrix first and sets the
 * counts last, so a refused size leaves 0 x 0. Multiply accumulates into the zeros that Create
 * supplies and takes over the result by a move.
 */
#include "platform/opennurbs/ON_Matrix.h"

#include <cstddef>
#include <limits>
#include <new>
#include <utility>

ON_Matrix::ON_Matrix(int row_count, int col_count)
{
    Create(row_count, col_count);
}

ON_Matrix::ON_Matrix(const ON_Matrix& src) = default;
ON_Matrix& ON_Matrix::operator=(const ON_Matrix& src) = default;

ON_Matrix::ON_Matrix(ON_Matrix&& src) noexcept
    : m_row_count(src.m_row_count), m_col_count(src.m_col_count), m_a(std::move(src.m_a))
{
    // The counts are plain ints and survive the move, so they are reset by hand; otherwise
    // operator[] would accept rows whose storage has gone.
    src.m_row_count = 0;
    src.m_col_count = 0;
    src.m_a.clear();
}

ON_Matrix& ON_Matrix::operator=(ON_Matrix&& src) noexcept
{
    // Without this test a self-move would clear its own data.
    if (this != &src) {
        m_row_count = src.m_row_count;
        m_col_count = src.m_col_count;
        m_a = std::move(src.m_a);
        src.m_row_count = 0;
        src.m_col_count = 0;
        src.m_a.clear();
    }
    return *this;
}

bool ON_Matrix::Create(int row_count, int col_count)
{
    Destroy();
    if (row_count <= 0 || col_count <= 0)
        return false;
    const std::size_t rows = static_cast<std::size_t>(row_count);
    const std::size_t cols = static_cast<std::size_t>(col_count);
    // Divides instead of multiplying, so the test itself cannot wrap. With a 32-bit size_t, 65536
    // columns allow 536870911 / 65536 = 8191 rows.
    if (rows > std::numeric_limits<std::size_t>::max() / sizeof(double) / cols)
        return false;
    try {
        m_a.assign(rows * cols, 0.0);
    } catch (const std::bad_alloc&) {
        m_a.clear();
        return false;
    }
    m_row_count = row_count;
    m_col_count = col_count;
    return true;
}

void ON_Matrix::Destroy()
{
    m_row_count = 0;
    m_col_count = 0;
    m_a.clear();
    m_a.shrink_to_fit();
}

double* ON_Matrix::operator[](int row)
{
    if (row < 0 || row >= m_row_count)
        return nullptr;
    return m_a.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_col_count);
}

const double* ON_Matrix::operator[](int row) const
{
    if (row < 0 || row >= m_row_count)
        return nullptr;
    return m_a.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_col_count);
}

void ON_Matrix::Zero()
{
    for (double& v : m_a)
        v = 0.0;
}

void ON_Matrix::SetDiagonal(double d)
{
    Zero();
    // The shorter side bounds the diagonal: a 2 x 3 matrix gets entries (0,0) and (1,1).
    const int n = m_row_count < m_col_count ? m_row_count : m_col_count;
    for (int i = 0; i < n; ++i)
        (*this)[i][i] = d;
}

bool ON_Matrix::Transpose()
{
    if (m_row_count <= 0)
        return false;
    std::vector<double> t(m_a.size());
    const std::size_t rows = static_cast<std::size_t>(m_row_count);
    const std::size_t cols = static_cast<std::size_t>(m_col_count);
    // In a 2 x 3 matrix, entry (0,2) at index 2 moves to 2 * 2 + 0 = 4, which is (2,0) of the 3 x
    // 2 result.
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j)
            t[j * rows + i] = m_a[i * cols + j];
    m_a = std::move(t);
    std::swap(m_row_count, m_col_count);
    return true;
}

bool ON_Matrix::Multiply(const ON_Matrix& a, const ON_Matrix& b)
{
    if (a.m_col_count != b.m_row_count || a.m_row_count <= 0 || b.m_col_count <= 0 || a.m_col_count <= 0)
        return false;
    // A separate result lets this be a or b, whose entries are still being read.
    ON_Matrix product;
    if (!product.Create(a.m_row_count, b.m_col_count))
        return false;
    for (int i = 0; i < a.m_row_count; ++i) {
        const double* arow = a[i];
        double* prow = product[i];
        // With k outside j, the inner loop runs along contiguous rows of both b and the product.
        for (int k = 0; k < a.m_col_count; ++k) {
            const double aik = arow[k];
            const double* brow = b[k];
            for (int j = 0; j < b.m_col_count; ++j)
                prow[j] += aik * brow[j];
        }
    }
    *this = std::move(product);
    return true;
}

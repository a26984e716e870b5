#include "mesh/LinearSolvers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include <boost/numeric/ublas/banded.hpp>
#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/symmetric.hpp>
#include <boost/numeric/ublas/vector.hpp>

#include "platform/opennurbs/ON_Matrix.h"

// LAPACK's Fortran entry points (gfortran calling convention: everything by
// address, INTEGER = int, the lengths of CHARACTER arguments passed last).
extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLength);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, std::size_t normLength);
void dgbtrf_(const int* m, const int* n, const int* kl, const int* ku, double* ab, const int* ldab,
             int* ipiv, int* info);
void dgbtrs_(const char* trans, const int* n, const int* kl, const int* ku, const int* nrhs,
             const double* ab, const int* ldab, const int* ipiv, double* b, const int* ldb,
             int* info, std::size_t transLength);
void dgbcon_(const char* norm, const int* n, const int* kl, const int* ku, const double* ab,
             const int* ldab, const int* ipiv, const double* anorm, double* rcond, double* work,
             int* iwork, int* info, std::size_t normLength);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
            double* w, double* work, const int* lwork, int* info, std::size_t jobzLength,
            std::size_t uploLength);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, std::size_t jobvlLength,
            std::size_t jobvrLength);
}

namespace Vy::UBLAS {

namespace ublas = boost::numeric::ublas;
using ColumnMatrix = ublas::matrix<double, ublas::column_major>;
using ColumnBanded = ublas::banded_matrix<double, ublas::column_major>;
using Storage = ublas::unbounded_array<double>;

namespace {

bool FitsInt(std::size_t value) { return value <= static_cast<std::size_t>(INT_MAX); }

// NaN and infinite entries make LAPACK's results meaningless (and its
// eigenvalue balancing reports them as illegal arguments, after which the
// reference LAPACK ends the process).
template <class Iterator>
bool AllFinite(Iterator first, Iterator last)
{
    return std::all_of(first, last, [](double v) { return std::isfinite(v); });
}

template <class Range>
bool AllFinite(const Range& values)
{
    return AllFinite(values.begin(), values.end());
}

// A factored matrix counts as singular when its reciprocal condition number
// falls below the machine epsilon (LAPACK's expert drivers call such a matrix
// "singular to working precision"): a pivot that rounding left at 1e-16
// instead of 0 would otherwise give a solution of noise.
bool WellConditioned(double rcond)
{
    return rcond >= std::numeric_limits<double>::epsilon();
}

// 1-norm (largest column sum of magnitudes) of an n x n column-major array.
double OneNorm(int n, const double* a, int lda)
{
    double norm = 0.0;
    for (int c = 0; c < n; ++c) {
        double sum = 0.0;
        for (int r = 0; r < n; ++r)
            sum += std::fabs(a[static_cast<std::size_t>(c) * lda + r]);
        norm = std::max(norm, sum);
    }
    return norm;
}

// LU factors of the n x n column-major array `a` in place, with their pivots;
// false when the matrix is singular or holds a NaN or infinity.
bool FactorGeneral(int n, double* a, std::vector<int>& pivots)
{
    if (!AllFinite(a, a + static_cast<std::size_t>(n) * n))
        return false;
    const double anorm = OneNorm(n, a, n);
    pivots.assign(static_cast<std::size_t>(n), 0);
    int info = 0;
    dgetrf_(&n, &n, a, &n, pivots.data(), &info);
    if (info != 0)
        return false;
    double rcond = 0.0;
    std::vector<double> work(4 * static_cast<std::size_t>(n));
    std::vector<int> iwork(static_cast<std::size_t>(n));
    dgecon_("1", &n, a, &n, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
    return info == 0 && WellConditioned(rcond);
}

// Number of right-hand sides in a list of n * k values; 0 when the list cannot
// hold one full right-hand side or k exceeds LAPACK's integer range.
int RightHandSideCount(int n, const std::vector<double>& b)
{
    const std::size_t k = b.size() / static_cast<std::size_t>(n);
    return FitsInt(k) ? static_cast<int>(k) : 0;
}

// b (row i of right-hand side j at i * k + j) as an n x k column-major matrix.
ColumnMatrix RightHandSides(int n, int k, const std::vector<double>& b)
{
    ColumnMatrix B(n, k, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < k; ++j)
            B(i, j) = b[static_cast<std::size_t>(i) * k + j];
    return B;
}

// Replaces x by the n x k solution, row by row.
void StoreSolution(const ColumnMatrix& X, std::vector<double>& x)
{
    x.clear();
    x.reserve(X.size1() * X.size2());
    for (std::size_t i = 0; i < X.size1(); ++i)
        for (std::size_t j = 0; j < X.size2(); ++j)
            x.push_back(X(i, j));
}

// The n x n matrix stored column by column, as LAPACK reads it.
struct SquareArray {
    int n = 0;
    std::vector<double> values;
    double* data() { return values.data(); }
    double at(int row, int column) const
    {
        return values[static_cast<std::size_t>(column) * n + row];
    }
};

// DSYEV on the lower triangle of `a` (destroyed); on return `a` holds the
// eigenvectors column by column and `w` the ascending eigenvalues.
int SymmetricDriver(SquareArray& a, std::vector<double>& w)
{
    const int n = a.n;
    const int lwork = 3 * n;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    w.assign(static_cast<std::size_t>(n), 0.0);
    int info = 0;
    dsyev_("V", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    return info;
}

// DGEEV on `a` (destroyed), right eigenvectors only.
int GeneralDriver(SquareArray& a, std::vector<double>& wr, std::vector<double>& wi,
                  SquareArray& vr)
{
    const int n = a.n;
    const int lwork = 4 * n;
    const int ldvl = 1; // left vectors are not computed
    double vl = 0.0;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    wr.assign(static_cast<std::size_t>(n), 0.0);
    wi.assign(static_cast<std::size_t>(n), 0.0);
    vr.n = n;
    vr.values.assign(static_cast<std::size_t>(n) * n, 0.0);
    int info = 0;
    dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), &vl, &ldvl, vr.data(), &n,
           work.data(), &lwork, &info, 1, 1);
    return info;
}

// Copies an eigen-driver's results into the ON_Matrix-form outputs.
void StoreEigen(const std::vector<double>& real, const std::vector<double>& imaginary,
                const SquareArray& columns, std::vector<std::complex<double>>& values,
                std::vector<std::vector<double>>& vectors)
{
    const int n = columns.n;
    values.resize(static_cast<std::size_t>(n));
    vectors.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        values[i] = {real[i], imaginary.empty() ? 0.0 : imaginary[i]};
        vectors[i].resize(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r)
            vectors[i][r] = columns.at(r, i);
    }
}

// The same for the uBLAS-form outputs.
void StoreEigen(const std::vector<double>& real, const std::vector<double>& imaginary,
                const SquareArray& columns, std::vector<std::complex<double>>& values,
                std::vector<ublas::vector<double>>& vectors)
{
    const int n = columns.n;
    std::vector<ublas::vector<double>> result;
    result.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        result.emplace_back(static_cast<std::size_t>(n), 0.0);
        for (int r = 0; r < n; ++r)
            result.back()(r) = columns.at(r, i);
    }
    values.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        values[i] = {real[i], imaginary.empty() ? 0.0 : imaginary[i]};
    vectors.swap(result);
}

// Row count of a square, non-empty ON_Matrix; 0 otherwise.
int SquareOrder(const ON_Matrix& A)
{
    const int n = A.RowCount();
    return n > 0 && A.ColCount() == n ? n : 0;
}

} // namespace

namespace Optimized {

bool Solve(const ON_Matrix& A, const std::vector<double>& b, std::vector<double>& x)
{
    const auto [lower, upper] = Banded::GetBandedSize(A);
    const int n = A.RowCount();
    if (lower >= n - 1 && upper >= n - 1)
        return General::Solve(A, b, x);
    return Banded::Solve(lower, upper, A, b, x);
}

bool Solve(const ON_Matrix& A, std::vector<double>& bx) { return Solve(A, bx, bx); }

bool Eigen(const ON_Matrix& A, std::vector<std::complex<double>>& values,
           std::vector<std::vector<double>>& vectors)
{
    const int n = A.RowCount();
    bool symmetric = A.ColCount() == n;
    for (int i = 0; symmetric && i < n; ++i)
        for (int j = i + 1; symmetric && j < n; ++j)
            symmetric = A[i][j] == A[j][i];
    return symmetric ? Symmetric::Eigen(A, values, vectors) : General::Eigen(A, values, vectors);
}

} // namespace Optimized

namespace General {

// The solvers read b completely before they touch x, so b and x may be the
// same list.
bool Solve(const ON_Matrix& A, const std::vector<double>& b, std::vector<double>& x)
{
    const int n = SquareOrder(A);
    if (n == 0)
        return false;
    const int k = RightHandSideCount(n, b);
    if (k == 0)
        return false;
    ColumnMatrix a(n, n, 0.0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a(r, c) = A[r][c];
    ColumnMatrix B = RightHandSides(n, k, b);
    if (!Solve(a, B))
        return false;
    StoreSolution(B, x);
    return true;
}

bool Solve(const ON_Matrix& A, std::vector<double>& bx) { return Solve(A, bx, bx); }

bool Solve(ColumnMatrix& A, ColumnMatrix& B)
{
    const std::size_t order = A.size1();
    if (order == 0 || A.size2() != order || B.size1() != order || !FitsInt(order) ||
        !FitsInt(B.size2()))
        return false;
    const int n = static_cast<int>(order);
    const int nrhs = static_cast<int>(B.size2());
    std::vector<int> pivots;
    if (!FactorGeneral(n, A.data().begin(), pivots))
        return false;
    ColumnMatrix X(B);
    int info = 0;
    dgetrs_("N", &n, &nrhs, A.data().begin(), &n, pivots.data(), X.data().begin(), &n, &info, 1);
    if (info != 0 || !AllFinite(X.data()))
        return false;
    B.swap(X);
    return true;
}

bool CalcInvertMatrix(const ColumnMatrix& A, ColumnMatrix& result)
{
    const std::size_t order = A.size1();
    if (order == 0 || A.size2() != order || !FitsInt(order))
        return false;
    const int n = static_cast<int>(order);
    ColumnMatrix inverse(A);
    std::vector<int> pivots;
    if (!FactorGeneral(n, inverse.data().begin(), pivots))
        return false;
    int info = 0;

    double optimum = 0.0;
    const int query = -1;
    dgetri_(&n, inverse.data().begin(), &n, pivots.data(), &optimum, &query, &info);
    if (info != 0)
        return false;
    // The driver needs at least n doubles; it reports its preferred length.
    const int lwork = optimum >= n && optimum <= INT_MAX ? static_cast<int>(optimum) : n;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgetri_(&n, inverse.data().begin(), &n, pivots.data(), work.data(), &lwork, &info);
    if (info != 0 || !AllFinite(inverse.data()))
        return false;
    result.swap(inverse);
    return true;
}

bool CalcInvertMatrix(const ON_Matrix& A, ON_Matrix& result)
{
    const int rows = A.RowCount();
    const int columns = A.ColCount();
    if (rows <= 0 || columns <= 0)
        return false;
    ColumnMatrix a(rows, columns, 0.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            a(r, c) = A[r][c];
    ColumnMatrix inverse;
    if (!CalcInvertMatrix(a, inverse))
        return false;
    // Filled aside so that a refused allocation leaves the result as it was.
    const int n = static_cast<int>(inverse.size1());
    ON_Matrix filled;
    if (!filled.Create(n, n))
        return false;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            filled[r][c] = inverse(r, c);
    result = std::move(filled);
    return true;
}

bool Eigen(const ON_Matrix& A, std::vector<std::complex<double>>& values,
           std::vector<std::vector<double>>& vectors)
{
    const int n = SquareOrder(A);
    if (n == 0)
        return false;
    SquareArray a{n, std::vector<double>(static_cast<std::size_t>(n) * n)};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a.values[static_cast<std::size_t>(c) * n + r] = A[r][c];
    if (!AllFinite(a.values))
        return false;
    std::vector<double> wr, wi;
    SquareArray vr;
    const int info = GeneralDriver(a, wr, wi, vr);
    StoreEigen(wr, wi, vr, values, vectors);
    return info == 0;
}

bool Eigen(const ublas::matrix<double, ublas::row_major>& A,
           std::vector<std::complex<double>>& values, std::vector<ublas::vector<double>>& vectors)
{
    const std::size_t order = A.size1();
    if (order == 0 || A.size2() != order || !FitsInt(order))
        return false;
    const int n = static_cast<int>(order);
    SquareArray a{n, std::vector<double>(order * order)};
    for (std::size_t r = 0; r < order; ++r)
        for (std::size_t c = 0; c < order; ++c)
            a.values[c * order + r] = A(r, c);
    if (!AllFinite(a.values))
        return false;
    std::vector<double> wr, wi;
    SquareArray vr;
    const int info = GeneralDriver(a, wr, wi, vr);
    StoreEigen(wr, wi, vr, values, vectors);
    return info == 0;
}

} // namespace General

namespace Banded {

bool Solve(int lower, int upper, const ON_Matrix& A, const std::vector<double>& b,
           std::vector<double>& x)
{
    if (lower < 0 || upper < 0)
        return false;
    const int n = SquareOrder(A);
    if (n == 0)
        return false;
    const int k = RightHandSideCount(n, b);
    if (k == 0)
        return false;
    // A band wider than the matrix holds nothing more; clamping keeps the
    // storage proportional to the matrix whatever widths the caller passes.
    const int kl = std::min(lower, n - 1);
    const int ku = std::min(upper, n - 1);
    const std::size_t storage = static_cast<std::size_t>(n) * (kl + ku + 1);
    ColumnBanded band(n, n, kl, ku, Storage(storage, 0.0));
    for (int c = 0; c < n; ++c)
        for (int r = std::max(0, c - ku); r <= std::min(n - 1, c + kl); ++r)
            band(r, c) = A[r][c];
    ColumnMatrix B = RightHandSides(n, k, b);
    if (!Solve(band, B))
        return false;
    StoreSolution(B, x);
    return true;
}

bool Solve(int lower, int upper, const ON_Matrix& A, std::vector<double>& bx)
{
    return Solve(lower, upper, A, bx, bx);
}

bool Solve(const ColumnBanded& A, ColumnMatrix& B)
{
    const std::size_t order = A.size2();
    if (order == 0 || A.size1() != order || B.size1() != order || !FitsInt(order) ||
        !FitsInt(B.size2()))
        return false;
    const std::size_t kl = std::min(A.lower(), order - 1);
    const std::size_t ku = std::min(A.upper(), order - 1);
    // LAPACK band storage: kl extra rows on top take the fill-in of pivoting;
    // entry (i, j) of A lives in row kl + ku + i - j of column j.
    const std::size_t rows = 2 * kl + ku + 1;
    if (!FitsInt(rows))
        return false;
    std::vector<double> ab(rows * order, 0.0);
    for (std::size_t j = 0; j < order; ++j) {
        const std::size_t first = j > ku ? j - ku : 0;
        const std::size_t last = std::min(order - 1, j + kl);
        for (std::size_t i = first; i <= last; ++i)
            ab[j * rows + kl + ku + i - j] = A(i, j);
    }
    if (!AllFinite(ab))
        return false;
    // 1-norm of the band: the largest column sum of magnitudes.
    double anorm = 0.0;
    for (std::size_t j = 0; j < order; ++j) {
        double sum = 0.0;
        for (std::size_t r = 0; r < rows; ++r)
            sum += std::fabs(ab[j * rows + r]);
        anorm = std::max(anorm, sum);
    }
    const int n = static_cast<int>(order);
    const int lowerWidth = static_cast<int>(kl);
    const int upperWidth = static_cast<int>(ku);
    const int ldab = static_cast<int>(rows);
    const int nrhs = static_cast<int>(B.size2());
    std::vector<int> pivots(order);
    int info = 0;
    dgbtrf_(&n, &n, &lowerWidth, &upperWidth, ab.data(), &ldab, pivots.data(), &info);
    if (info != 0)
        return false;
    double rcond = 0.0;
    std::vector<double> work(3 * order);
    std::vector<int> iwork(order);
    dgbcon_("1", &n, &lowerWidth, &upperWidth, ab.data(), &ldab, pivots.data(), &anorm, &rcond,
            work.data(), iwork.data(), &info, 1);
    if (info != 0 || !WellConditioned(rcond))
        return false;
    ColumnMatrix X(B);
    dgbtrs_("N", &n, &lowerWidth, &upperWidth, &nrhs, ab.data(), &ldab, pivots.data(),
            X.data().begin(), &n, &info, 1);
    if (info != 0 || !AllFinite(X.data()))
        return false;
    B.swap(X);
    return true;
}

std::pair<int, int> GetBandedSize(const ON_Matrix& A)
{
    const int rows = A.RowCount();
    const int columns = A.ColCount();
    int lower = 0;
    int upper = 0;
    for (int c = 0; c < columns; ++c) {
        // The first non-zero from the top and from the bottom of each column
        // are the farthest from the diagonal; `!(v == 0.0)` counts NaN.
        const int aboveEnd = std::min(c, rows);
        for (int r = 0; r < aboveEnd; ++r) {
            if (!(A[r][c] == 0.0)) {
                upper = std::max(upper, c - r);
                break;
            }
        }
        for (int r = rows - 1; r > c; --r) {
            if (!(A[r][c] == 0.0)) {
                lower = std::max(lower, r - c);
                break;
            }
        }
    }
    return {lower, upper};
}

} // namespace Banded

namespace Symmetric {

bool Eigen(const ON_Matrix& A, std::vector<std::complex<double>>& values,
           std::vector<std::vector<double>>& vectors)
{
    const int n = SquareOrder(A);
    if (n == 0)
        return false;
    // Row by row into an array LAPACK reads column by column: its lower
    // triangle is the upper triangle of A.
    SquareArray a{n, std::vector<double>(static_cast<std::size_t>(n) * n)};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a.values[static_cast<std::size_t>(r) * n + c] = A[r][c];
    for (int r = 0; r < n; ++r)
        if (!AllFinite(a.values.begin() + static_cast<std::ptrdiff_t>(r) * n + r,
                       a.values.begin() + static_cast<std::ptrdiff_t>(r + 1) * n))
            return false; // only the upper triangle with the diagonal is read
    std::vector<double> w;
    const int info = SymmetricDriver(a, w);
    StoreEigen(w, {}, a, values, vectors);
    return info == 0;
}

bool Eigen(const ublas::symmetric_matrix<double, ublas::lower, ublas::row_major>& A,
           std::vector<std::complex<double>>& values, std::vector<ublas::vector<double>>& vectors)
{
    const std::size_t order = A.size1();
    if (order == 0 || !FitsInt(order))
        return false;
    const int n = static_cast<int>(order);
    // Both triangles of the packed matrix, so the driver sees it whole.
    SquareArray a{n, std::vector<double>(order * order)};
    for (std::size_t r = 0; r < order; ++r)
        for (std::size_t c = 0; c < order; ++c)
            a.values[r * order + c] = A(r, c);
    if (!AllFinite(a.values))
        return false;
    std::vector<double> w;
    const int info = SymmetricDriver(a, w);
    StoreEigen(w, {}, a, values, vectors);
    return info == 0;
}

} // namespace Symmetric

} // namespace Vy::UBLAS

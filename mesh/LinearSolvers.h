#pragma once
// Dense and banded linear algebra for the other libraries: systems, inverse and
// eigenproblems, each solved by one LAPACK driver in double precision.
//
// Every routine copies its input into the storage LAPACK expects, calls the
// driver and copies the results out; none keeps state or a reference to its
// arguments. Calls on distinct objects may run on any thread at the same time.
//
// Results: true = success. A driver's non-zero status, a matrix with no rows,
// a non-square matrix, sizes that do not fit each other or LAPACK's integer
// range, and a right-hand-side list shorter than the system all return false;
// such calls never reach LAPACK. Systems and inverses also return false when
// the matrix is singular to working precision (its estimated reciprocal
// condition number in the 1-norm is below the machine epsilon, as LAPACK's
// expert drivers judge it; rounding seldom leaves an exact zero pivot, and
// the "solution" would be noise of 1e16) and when a NaN or infinity in the
// input would make the result not finite. Unless a function says otherwise, a
// false result leaves every output as it was. Memory exhaustion throws
// std::bad_alloc.
//
// Right-hand sides in the ON_Matrix forms are a list b of n * k values stored
// row by row (entry i * k + j is row i of right-hand side j), where n is the
// system size and k = b.size() / n (a remainder is ignored). The solution x is
// replaced by n * k values in the same layout. In the "bx" forms the list holds
// b on entry and x on success.

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

#include <boost/numeric/ublas/fwd.hpp>

class ON_Matrix;

namespace Vy::UBLAS {

namespace Optimized {

// Chooses the solver from the band widths of A (Banded::GetBandedSize): the
// general solver when both widths reach n - 1 (n = row count), else the banded
// solver with the detected widths.
bool Solve(const ON_Matrix& A, const std::vector<double>& b, std::vector<double>& x);
bool Solve(const ON_Matrix& A, std::vector<double>& bx);

// Symmetric::Eigen when A is square and A[i][j] == A[j][i] exactly for all
// i < j (a NaN breaks symmetry), otherwise General::Eigen.
bool Eigen(const ON_Matrix& A, std::vector<std::complex<double>>& values,
           std::vector<std::vector<double>>& vectors);

} // namespace Optimized

namespace General {

// A x = b for a square A by LU with partial pivoting (DGETRF, DGECON, DGETRS:
// DGESV with a condition check).
bool Solve(const ON_Matrix& A, const std::vector<double>& b, std::vector<double>& x);
bool Solve(const ON_Matrix& A, std::vector<double>& bx);

// In place: A (n x n) receives its LU factors, B (n x k) the solution; B is
// left as it was on false (A may already hold its factors).
bool Solve(boost::numeric::ublas::matrix<double, boost::numeric::ublas::column_major>& A,
           boost::numeric::ublas::matrix<double, boost::numeric::ublas::column_major>& B);

// Inverse of a square A (DGETRF then DGETRI); result takes its size and values.
bool CalcInvertMatrix(
    const boost::numeric::ublas::matrix<double, boost::numeric::ublas::column_major>& A,
    boost::numeric::ublas::matrix<double, boost::numeric::ublas::column_major>& result);
bool CalcInvertMatrix(const ON_Matrix& A, ON_Matrix& result);

// Eigenvalues and right eigenvectors (A v = lambda v) of a square A (DGEEV).
// values[i] = eigenvalue i; vectors[i] has n components. For a complex pair
// i, i + 1 (values[i + 1] = conj(values[i])), vectors[i] is the real part and
// vectors[i + 1] the imaginary part of the eigenvector of values[i]. A NaN or
// infinite entry returns false. Once the driver has run, the outputs are
// written even when it reports failure.
bool Eigen(const ON_Matrix& A, std::vector<std::complex<double>>& values,
           std::vector<std::vector<double>>& vectors);
bool Eigen(const boost::numeric::ublas::matrix<double, boost::numeric::ublas::row_major>& A,
           std::vector<std::complex<double>>& values,
           std::vector<boost::numeric::ublas::vector<double>>& vectors);

} // namespace General

namespace Banded {

// A x = b where A is square with `lower` sub- and `upper` super-diagonals
// (DGBTRF, DGBCON, DGBTRS). Entries of A outside that band are never read. Negative widths
// return false.
bool Solve(int lower, int upper, const ON_Matrix& A, const std::vector<double>& b,
           std::vector<double>& x);
bool Solve(int lower, int upper, const ON_Matrix& A, std::vector<double>& bx);

// A (square, band widths as stored in A) is not changed; B (n x k) receives
// the solution.
bool Solve(const boost::numeric::ublas::banded_matrix<double, boost::numeric::ublas::column_major>& A,
           boost::numeric::ublas::matrix<double, boost::numeric::ublas::column_major>& B);

// (lower, upper) band widths: the largest r - c and c - r over the entries
// A[r][c] that are not equal to 0.0 (a NaN counts as non-zero).
std::pair<int, int> GetBandedSize(const ON_Matrix& A);

} // namespace Banded

namespace Symmetric {

// Eigenvalues (ascending, imaginary parts 0) and unit eigenvectors of a
// symmetric A (DSYEV). Only the upper triangle of A with its diagonal is read;
// a NaN or infinite entry there returns false before the driver runs.
// Once the driver has run, the outputs are written even when it reports
// failure.
bool Eigen(const ON_Matrix& A, std::vector<std::complex<double>>& values,
           std::vector<std::vector<double>>& vectors);
bool Eigen(const boost::numeric::ublas::symmetric_matrix<double, boost::numeric::ublas::lower,
                                                         boost::numeric::ublas::row_major>& A,
           std::vector<std::complex<double>>& values,
           std::vector<boost::numeric::ublas::vector<double>>& vectors);

} // namespace Symmetric

} // namespace Vy::UBLAS

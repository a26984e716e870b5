#include "mesh/LinearSolvers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/numeric/ublas/banded.hpp>
#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/symmetric.hpp>
#include <boost/numeric/ublas/vector.hpp>

#include "platform/opennurbs/ON_Matrix.h"

namespace {

namespace ublas = boost::numeric::ublas;
namespace LS = Vy::UBLAS;

using Rows = std::vector<std::vector<double>>;
using Values = std::vector<std::complex<double>>;
using Vectors = std::vector<std::vector<double>>;
using UblasVectors = std::vector<ublas::vector<double>>;
using ColumnMatrix = ublas::matrix<double, ublas::column_major>;
using RowMatrix = ublas::matrix<double, ublas::row_major>;
using ColumnBanded = ublas::banded_matrix<double, ublas::column_major>;
using LowerSymmetric = ublas::symmetric_matrix<double, ublas::lower, ublas::row_major>;

// The reference LAPACK reports an illegal argument and then ends the process
// with status 0, which would let the running test pass unnoticed. The solvers
// must keep every such call away from LAPACK, so an exit while a test runs
// fails the run instead.
std::atomic<bool> testRunning{false};

class ExitDuringTestWatch : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { testRunning = true; }
    void OnTestEnd(const ::testing::TestInfo&) override { testRunning = false; }
};

[[maybe_unused]] const bool exitDuringTestFails = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ExitDuringTestWatch);
    std::atexit([] {
        if (testRunning)
            std::_Exit(1);
    });
    return true;
}();

constexpr double kTolerance = 1e-12;

ON_Matrix MakeMatrix(const Rows& rows)
{
    const int rowCount = static_cast<int>(rows.size());
    const int columnCount = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    ON_Matrix m(rowCount, columnCount);
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
            m[r][c] = rows[r][c];
    return m;
}

// A filled uBLAS matrix from rows.
template <class Matrix>
Matrix MakeUblas(const Rows& rows)
{
    const std::size_t columnCount = rows.empty() ? 0 : rows.front().size();
    Matrix m(rows.size(), columnCount, 0.0);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < columnCount; ++c)
            m(r, c) = rows[r][c];
    return m;
}

ColumnBanded MakeBanded(const Rows& rows, std::size_t lower, std::size_t upper)
{
    const std::size_t n = rows.size();
    ColumnBanded band(n, n, lower, upper, ublas::unbounded_array<double>(n * (lower + upper + 1), 0.0));
    for (std::size_t c = 0; c < n; ++c)
        for (std::size_t r = c > upper ? c - upper : 0; r < n && r <= c + lower; ++r)
            band(r, c) = rows[r][c];
    return band;
}

LowerSymmetric MakeSymmetric(const Rows& rows)
{
    const std::size_t n = rows.size();
    LowerSymmetric s(n, ublas::unbounded_array<double>(n * (n + 1) / 2, 0.0));
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c <= r; ++c)
            s(r, c) = rows[r][c];
    return s;
}

// A X for X of k columns stored row by row (row i of column j at i * k + j).
std::vector<double> Multiply(const Rows& A, const std::vector<double>& X, std::size_t k)
{
    std::vector<double> b(A.size() * k, 0.0);
    for (std::size_t i = 0; i < A.size(); ++i)
        for (std::size_t j = 0; j < k; ++j)
            for (std::size_t m = 0; m < A.size(); ++m)
                b[i * k + j] += A[i][m] * X[m * k + j];
    return b;
}

std::vector<double> Apply(const Rows& A, const std::vector<double>& v)
{
    return Multiply(A, v, 1);
}

double Norm(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double e : v)
        sum += e * e;
    return std::sqrt(sum);
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance = kTolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

std::vector<double> ToStd(const ublas::vector<double>& v) { return {v.begin(), v.end()}; }

// Checks the eigen-solver's pairs against A: a real value needs A v = lambda v
// with v non-zero; a complex pair (a + ib, a - ib) at i, i + 1 needs, for
// u = vectors[i] and w = vectors[i + 1], A u = a u - b w and A w = b u + a w.
void ExpectEigenPairs(const Rows& A, const Values& values, const Vectors& vectors)
{
    const std::size_t n = A.size();
    ASSERT_EQ(values.size(), n);
    ASSERT_EQ(vectors.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(vectors[i].size(), n);
        const double a = values[i].real();
        const double b = values[i].imag();
        if (b == 0.0) {
            const std::vector<double>& v = vectors[i];
            EXPECT_GT(Norm(v), 0.5) << "vector " << i;
            std::vector<double> expected(n);
            for (std::size_t r = 0; r < n; ++r)
                expected[r] = a * v[r];
            ExpectNear(Apply(A, v), expected, 1e-10);
            continue;
        }
        ASSERT_GT(b, 0.0) << "a complex pair starts with the positive imaginary part";
        ASSERT_LT(i + 1, n);
        EXPECT_EQ(values[i + 1], std::conj(values[i]));
        const std::vector<double>& u = vectors[i];
        const std::vector<double>& w = vectors[i + 1];
        EXPECT_GT(Norm(u) + Norm(w), 0.5);
        std::vector<double> expectedU(n), expectedW(n);
        for (std::size_t r = 0; r < n; ++r) {
            expectedU[r] = a * u[r] - b * w[r];
            expectedW[r] = b * u[r] + a * w[r];
        }
        ExpectNear(Apply(A, u), expectedU, 1e-10);
        ExpectNear(Apply(A, w), expectedW, 1e-10);
        ++i;
    }
}

// --- Band widths --------------------------------------------------------------

struct BandCase {
    const char* name;
    Rows A;
    std::pair<int, int> expected; // (lower, upper)
};

TEST(LinearSolversBandedSize, ReportsFarthestNonZeroBelowAndAboveTheDiagonal)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<BandCase> cases = {
        {"diagonal", {{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {0, 0}},
        {"tridiagonal",
         {{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}},
         {1, 1}},
        {"only row 0 column 3", {{1, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 3}},
        {"only row 3 column 0", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}, {3, 0}},
        {"full", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {2, 2}},
        {"gap inside the band", {{1, 0, 7, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 2}},
        {"NaN counts as non-zero", {{1, 0, 0}, {0, 1, 0}, {nan, 0, 1}}, {2, 0}},
        {"negative zero counts as zero", {{1, -0.0}, {-0.0, 1}}, {0, 0}},
        {"wide", {{1, 0, 0, 4}, {0, 1, 0, 0}}, {0, 3}},
        {"tall", {{1, 0}, {0, 1}, {0, 0}, {6, 0}}, {3, 0}},
        {"empty", {}, {0, 0}},
    };
    for (const BandCase& c : cases)
        EXPECT_EQ(LS::Banded::GetBandedSize(MakeMatrix(c.A)), c.expected) << c.name;
}

// --- Solving through the ON_Matrix forms -------------------------------------

using ListSolver =
    std::function<bool(const ON_Matrix&, const std::vector<double>&, std::vector<double>&)>;

struct SolverCase {
    const char* name;
    ListSolver solve;
};

void PrintTo(const SolverCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SolverCase>& ListSolvers()
{
    static const std::vector<SolverCase> solvers = {
        {"General", [](const ON_Matrix& A, const std::vector<double>& b, std::vector<double>& x) {
             return LS::General::Solve(A, b, x);
         }},
        {"BandedWithDetectedWidths",
         [](const ON_Matrix& A, const std::vector<double>& b, std::vector<double>& x) {
             const auto [lower, upper] = LS::Banded::GetBandedSize(A);
             return LS::Banded::Solve(lower, upper, A, b, x);
         }},
        {"Optimized", [](const ON_Matrix& A, const std::vector<double>& b, std::vector<double>& x) {
             return LS::Optimized::Solve(A, b, x);
         }},
    };
    return solvers;
}

struct SystemCase {
    const char* name;
    Rows A;
    std::vector<double> X; // n x k solution, row by row
    std::size_t k;
};

void PrintTo(const SystemCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SystemCase>& Systems()
{
    static const std::vector<SystemCase> systems = {
        {"Single", {{4}}, {2.5}, 1},
        {"Full3x3", {{4, -2, 1}, {-2, 4, -2}, {1, -2, 4}}, {1, 2, 3}, 1},
        {"NeedsRowExchange", {{0, 1}, {1, 0}}, {5, -7}, 1},
        {"Tridiagonal4x4",
         {{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}},
         {1, -1, 2, 0.5},
         1},
        // Zero diagonal: the banded factorisation must pivot and needs the
        // fill-in rows of the band storage.
        {"TridiagonalZeroDiagonal",
         {{0, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}},
         {1, 2, 3, 4},
         1},
        {"UpperBandOnly",
         {{1, 2, 3, 0}, {0, 1, 0, 4}, {0, 0, 2, 1}, {0, 0, 0, 3}},
         {-1, 0.5, 2, 8},
         1},
        {"LowerBandPivoting", {{1e-3, 0, 0}, {1, 2, 0}, {0, 3, 1}}, {4, -2, 6}, 1},
        {"TwoRightHandSides",
         {{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}},
         {1, 10, 2, 20, 3, 30, 4, 40},
         2},
        {"TwoRightHandSidesFull", {{1, 2, 0}, {3, 1, 1}, {0, 5, 2}}, {1, -1, 2, 0, 3, 7}, 2},
    };
    return systems;
}

class ListSolverTest
    : public ::testing::TestWithParam<std::tuple<SolverCase, SystemCase>> {
};

TEST_P(ListSolverTest, SolvesEveryRightHandSideRowByRow)
{
    const auto& [solver, system] = GetParam();
    const std::vector<double> b = Multiply(system.A, system.X, system.k);
    std::vector<double> x = {99.0};
    ASSERT_TRUE(solver.solve(MakeMatrix(system.A), b, x));
    ExpectNear(x, system.X);
}

INSTANTIATE_TEST_SUITE_P(
    LinearSolvers, ListSolverTest,
    ::testing::Combine(::testing::ValuesIn(ListSolvers()), ::testing::ValuesIn(Systems())),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(LinearSolversListForms, IgnoreTheRemainderOfTheRightHandSideList)
{
    for (const SolverCase& solver : ListSolvers()) {
        for (const SystemCase& system : Systems()) {
            if (system.A.size() == 1)
                continue; // every list length is whole for n = 1
            SCOPED_TRACE(std::string(solver.name) + ": " + system.name);
            std::vector<double> b = Multiply(system.A, system.X, system.k);
            b.push_back(1234.0);
            std::vector<double> x;
            ASSERT_TRUE(solver.solve(MakeMatrix(system.A), b, x));
            ExpectNear(x, system.X);
        }
    }
}

struct RejectedCase {
    const char* name;
    Rows A;
    std::vector<double> b;
};

TEST(LinearSolversListForms, RejectedSystemsReturnFalseAndLeaveXUnchanged)
{
    const std::vector<RejectedCase> cases = {
        {"singular full", {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}, {1, 2, 3}},
        {"singular tridiagonal", {{1, 1, 0}, {1, 1, 0}, {0, 1, 1}}, {1, 2, 3}},
        {"singular diagonal", {{1, 0}, {0, 0}}, {1, 2}},
        // Rounding leaves a pivot of about 1e-16 instead of 0: the "solution"
        // would be numbers of 1e16 reported as success.
        {"singular only in exact arithmetic", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {1, 2, 3}},
        {"singular tridiagonal after rounding",
         {{0.1, 0.2, 0}, {0.3, (0.2 * 0.3 * 0.9 / 0.1 + 0.7 * 0.3) / 0.9, 0.7}, {0, 0.3, 0.9}},
         {1, 2, 3}},
        {"NaN in the matrix", {{2, 1}, {1, std::numeric_limits<double>::quiet_NaN()}}, {1, 2}},
        {"NaN in the right-hand side", {{2, 1}, {1, 2}}, {1, std::numeric_limits<double>::quiet_NaN()}},
        {"empty matrix", {}, {1, 2}},
        {"empty matrix and list", {}, {}},
        {"more columns than rows", {{1, 0, 0}, {0, 1, 0}}, {1, 2}},
        {"more rows than columns", {{1, 0}, {0, 1}, {0, 0}}, {1, 2, 3}},
        {"list shorter than the system", {{2, 1, 0}, {1, 2, 1}, {0, 1, 2}}, {1, 2}},
        {"empty list", {{2, 1}, {1, 2}}, {}},
    };
    const std::vector<double> before = {42.0, -1.0, 7.0};
    for (const SolverCase& solver : ListSolvers()) {
        for (const RejectedCase& c : cases) {
            std::vector<double> x = before;
            EXPECT_FALSE(solver.solve(MakeMatrix(c.A), c.b, x)) << solver.name << ": " << c.name;
            EXPECT_EQ(x, before) << solver.name << ": " << c.name;
        }
    }
}

TEST(LinearSolversListForms, InOutFormsReplaceTheListOnlyOnSuccess)
{
    using InOut = std::function<bool(const ON_Matrix&, std::vector<double>&)>;
    const std::vector<std::pair<const char*, InOut>> forms = {
        {"General", [](const ON_Matrix& A, std::vector<double>& bx) { return LS::General::Solve(A, bx); }},
        {"Banded", [](const ON_Matrix& A, std::vector<double>& bx) { return LS::Banded::Solve(1, 1, A, bx); }},
        {"Optimized",
         [](const ON_Matrix& A, std::vector<double>& bx) { return LS::Optimized::Solve(A, bx); }},
    };
    const Rows A = {{0, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}};
    const std::vector<double> X = {1, 10, 2, 20, 3, 30, 4, 40};
    const Rows singular = {{1, 1, 0}, {1, 1, 0}, {0, 1, 1}};
    for (const auto& [name, solve] : forms) {
        std::vector<double> bx = Multiply(A, X, 2);
        ASSERT_TRUE(solve(MakeMatrix(A), bx)) << name;
        ExpectNear(bx, X);

        const std::vector<double> b = {1, 2, 3};
        bx = b;
        EXPECT_FALSE(solve(MakeMatrix(singular), bx)) << name;
        EXPECT_EQ(bx, b) << name;
    }
}

TEST(LinearSolversBanded, ReadsNothingOutsideTheGivenBand)
{
    const Rows tridiagonal = {{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}};
    Rows cluttered = tridiagonal;
    cluttered[0][2] = 1e6;
    cluttered[0][3] = -3e5;
    cluttered[3][0] = 7e4;
    cluttered[2][0] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> X = {1, -1, 2, 0.5};
    std::vector<double> x;
    ASSERT_TRUE(LS::Banded::Solve(1, 1, MakeMatrix(cluttered), Apply(tridiagonal, X), x));
    ExpectNear(x, X);
}

TEST(LinearSolversBanded, WidthsBeyondTheMatrixSolveLikeTheFullBand)
{
    const Rows A = {{4, -2, 1}, {-2, 4, -2}, {1, -2, 4}};
    const std::vector<double> X = {1, 2, 3};
    std::vector<double> x;
    ASSERT_TRUE(LS::Banded::Solve(1000000, 7, MakeMatrix(A), Apply(A, X), x));
    ExpectNear(x, X);
}

TEST(LinearSolversBanded, NegativeWidthsReturnFalseAndLeaveXUnchanged)
{
    const Rows A = {{2, -1}, {-1, 2}};
    const std::vector<double> before = {5.0};
    for (const auto& [lower, upper] : {std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
        std::vector<double> x = before;
        EXPECT_FALSE(LS::Banded::Solve(lower, upper, MakeMatrix(A), {1, 1}, x)) << lower << "," << upper;
        EXPECT_EQ(x, before);
    }
}

// --- Solving through the uBLAS forms -----------------------------------------

TEST(LinearSolversUblas, GeneralSolveLeavesLuFactorsInAAndTheSolutionInB)
{
    ColumnMatrix A = MakeUblas<ColumnMatrix>({{2, 1}, {1, 3}});
    ColumnMatrix B = MakeUblas<ColumnMatrix>({{4, 3}, {7, 4}}); // A * [[1, 1], [2, 1]]
    ASSERT_TRUE(LS::General::Solve(A, B));
    // No row exchange (2 is the larger pivot): L = [[1, 0], [0.5, 1]], U = [[2, 1], [0, 2.5]].
    EXPECT_DOUBLE_EQ(A(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(A(0, 1), 1.0);
    EXPECT_DOUBLE_EQ(A(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(A(1, 1), 2.5);
    EXPECT_NEAR(B(0, 0), 1.0, kTolerance);
    EXPECT_NEAR(B(1, 0), 2.0, kTolerance);
    EXPECT_NEAR(B(0, 1), 1.0, kTolerance);
    EXPECT_NEAR(B(1, 1), 1.0, kTolerance);
}

TEST(LinearSolversUblas, BandedSolveKeepsAAndSolvesEveryColumnOfB)
{
    const Rows rows = {{0, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}};
    const std::vector<double> X = {1, 10, 2, 20, 3, 30, 4, 40};
    const std::vector<double> b = Multiply(rows, X, 2);
    for (std::size_t width : {std::size_t{1}, std::size_t{3}, std::size_t{50}}) {
        const ColumnBanded A = MakeBanded(rows, width, width);
        const ColumnBanded copy = A;
        ColumnMatrix B(4, 2, 0.0);
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 2; ++j)
                B(i, j) = b[i * 2 + j];
        ASSERT_TRUE(LS::Banded::Solve(A, B)) << "width " << width;
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = 0; j < 2; ++j) {
                EXPECT_NEAR(B(i, j), X[i * 2 + j], kTolerance) << "width " << width;
                EXPECT_EQ(A(i, j), copy(i, j));
            }
        }
    }
}

TEST(LinearSolversUblas, MismatchedOrSingularSystemsReturnFalseAndKeepTheirInput)
{
    struct Case {
        const char* name;
        Rows A;
        std::size_t bRows;
    };
    const std::vector<Case> cases = {
        {"B has fewer rows", {{2, 1}, {1, 2}}, 1},
        {"B has more rows", {{2, 1}, {1, 2}}, 3},
        {"A not square", {{2, 1, 0}, {1, 2, 1}}, 2},
        {"A empty", {}, 0},
        {"A singular", {{1, 2}, {2, 4}}, 2},
    };
    for (const Case& c : cases) {
        ColumnMatrix A = MakeUblas<ColumnMatrix>(c.A);
        const ColumnMatrix originalA = A;
        ColumnMatrix B(c.bRows, 2, 3.0);
        EXPECT_FALSE(LS::General::Solve(A, B)) << c.name;
        if (std::string(c.name) != "A singular") { // a singular A is already factored
            ASSERT_EQ(A.size1(), originalA.size1());
            for (std::size_t i = 0; i < A.size1(); ++i)
                for (std::size_t j = 0; j < A.size2(); ++j)
                    EXPECT_EQ(A(i, j), originalA(i, j)) << c.name;
        }
        for (std::size_t i = 0; i < B.size1(); ++i)
            for (std::size_t j = 0; j < B.size2(); ++j)
                EXPECT_EQ(B(i, j), 3.0) << c.name;
    }

    const ColumnBanded tridiagonal = MakeBanded({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}}, 1, 1);
    ColumnMatrix shortB(2, 1, 3.0);
    EXPECT_FALSE(LS::Banded::Solve(tridiagonal, shortB));
    EXPECT_EQ(shortB(0, 0), 3.0);

    const ColumnBanded wide(2, 3, 1, 1, ublas::unbounded_array<double>(9, 1.0));
    ColumnMatrix B(3, 1, 3.0);
    EXPECT_FALSE(LS::Banded::Solve(wide, B));
    EXPECT_EQ(B(0, 0), 3.0);

    const ColumnBanded singular = MakeBanded({{1, 1, 0}, {1, 1, 0}, {0, 1, 1}}, 1, 1);
    ColumnMatrix singularB(3, 1, 3.0);
    EXPECT_FALSE(LS::Banded::Solve(singular, singularB));
    EXPECT_EQ(singularB(0, 0), 3.0);
}

// --- Inverse -----------------------------------------------------------------

const Rows kNeedsPivoting = {{0, 2, 1}, {1, 1, 0}, {3, 0, 1}};

void ExpectInverse(const Rows& A, const std::function<double(int, int)>& inverse)
{
    const int n = static_cast<int>(A.size());
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            double product = 0.0;
            for (int m = 0; m < n; ++m)
                product += A[r][m] * inverse(m, c);
            EXPECT_NEAR(product, r == c ? 1.0 : 0.0, kTolerance) << r << "," << c;
        }
    }
}

TEST(LinearSolversInverse, OnMatrixResultTakesTheInverseAndItsSize)
{
    ON_Matrix result(1, 5);
    ASSERT_TRUE(LS::General::CalcInvertMatrix(MakeMatrix(kNeedsPivoting), result));
    ASSERT_EQ(result.RowCount(), 3);
    ASSERT_EQ(result.ColCount(), 3);
    ExpectInverse(kNeedsPivoting, [&](int r, int c) { return result[r][c]; });

    ON_Matrix known;
    ASSERT_TRUE(LS::General::CalcInvertMatrix(MakeMatrix({{4, 7}, {2, 6}}), known));
    EXPECT_NEAR(known[0][0], 0.6, kTolerance);
    EXPECT_NEAR(known[0][1], -0.7, kTolerance);
    EXPECT_NEAR(known[1][0], -0.2, kTolerance);
    EXPECT_NEAR(known[1][1], 0.4, kTolerance);
}

TEST(LinearSolversInverse, UblasResultTakesTheInverseAndItsSize)
{
    ColumnMatrix result(2, 5, 8.0);
    ASSERT_TRUE(LS::General::CalcInvertMatrix(MakeUblas<ColumnMatrix>(kNeedsPivoting), result));
    ASSERT_EQ(result.size1(), 3u);
    ASSERT_EQ(result.size2(), 3u);
    ExpectInverse(kNeedsPivoting, [&](int r, int c) { return result(r, c); });
}

TEST(LinearSolversInverse, SingularNonSquareOrEmptyReturnFalseAndKeepTheResult)
{
    const std::vector<std::pair<const char*, Rows>> cases = {
        {"singular", {{1, 2}, {2, 4}}},
        {"zero column", {{1, 0, 2}, {3, 0, 4}, {5, 0, 6}}},
        {"singular only in exact arithmetic", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {"NaN entry", {{2, 1}, {1, std::numeric_limits<double>::quiet_NaN()}}},
        {"not square", {{1, 2, 3}, {4, 5, 6}}},
        {"empty", {}},
    };
    for (const auto& [name, rows] : cases) {
        ON_Matrix result = MakeMatrix({{9, 8}});
        EXPECT_FALSE(LS::General::CalcInvertMatrix(MakeMatrix(rows), result)) << name;
        ASSERT_EQ(result.RowCount(), 1) << name;
        ASSERT_EQ(result.ColCount(), 2) << name;
        EXPECT_EQ(result[0][0], 9.0);
        EXPECT_EQ(result[0][1], 8.0);

        ColumnMatrix ublasResult(1, 1, 5.0);
        EXPECT_FALSE(LS::General::CalcInvertMatrix(MakeUblas<ColumnMatrix>(rows), ublasResult)) << name;
        ASSERT_EQ(ublasResult.size1(), 1u);
        EXPECT_EQ(ublasResult(0, 0), 5.0);
    }
}

// --- Symmetric eigenproblem --------------------------------------------------

TEST(LinearSolversSymmetricEigen, DiagonalGivesAscendingValuesAndAxisVectors)
{
    Values values;
    Vectors vectors;
    ASSERT_TRUE(LS::Symmetric::Eigen(MakeMatrix({{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}), values, vectors));
    ASSERT_EQ(values.size(), 3u);
    ASSERT_EQ(vectors.size(), 3u);
    const double expectedValues[] = {1, 2, 3};
    const std::size_t axis[] = {1, 2, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(values[i].real(), expectedValues[i], kTolerance);
        EXPECT_EQ(values[i].imag(), 0.0);
        ASSERT_EQ(vectors[i].size(), 3u);
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_NEAR(std::abs(vectors[i][r]), r == axis[i] ? 1.0 : 0.0, kTolerance) << i << "," << r;
    }
}

TEST(LinearSolversSymmetricEigen, ReadsOnlyTheUpperTriangle)
{
    const Rows upper = {{4, 1, 2}, {-50, 3, 0}, {1e9, 7, 5}};
    const Rows symmetric = {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}};
    Values values;
    Vectors vectors;
    ASSERT_TRUE(LS::Symmetric::Eigen(MakeMatrix(upper), values, vectors));
    ExpectEigenPairs(symmetric, values, vectors);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(Norm(vectors[i]), 1.0, kTolerance);
        if (i > 0) {
            EXPECT_LE(values[i - 1].real(), values[i].real());
        }
        for (std::size_t j = 0; j < i; ++j) {
            double dot = 0.0;
            for (std::size_t r = 0; r < 3; ++r)
                dot += vectors[i][r] * vectors[j][r];
            EXPECT_NEAR(dot, 0.0, kTolerance);
        }
    }
}

TEST(LinearSolversSymmetricEigen, UblasFormMatchesTheOnMatrixForm)
{
    const Rows A = {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}};
    Values values, ublasValues;
    Vectors vectors;
    UblasVectors ublasVectors;
    ASSERT_TRUE(LS::Symmetric::Eigen(MakeMatrix(A), values, vectors));
    ASSERT_TRUE(LS::Symmetric::Eigen(MakeSymmetric(A), ublasValues, ublasVectors));
    EXPECT_EQ(ublasValues, values);
    ASSERT_EQ(ublasVectors.size(), vectors.size());
    for (std::size_t i = 0; i < vectors.size(); ++i)
        EXPECT_EQ(ToStd(ublasVectors[i]), vectors[i]);
}

TEST(LinearSolversSymmetricEigen, NonSquareOrEmptyReturnFalseAndKeepTheOutputs)
{
    for (const Rows& rows : {Rows{{1, 2, 3}, {2, 1, 0}}, Rows{}}) {
        Values values = {{7.0, 0.0}};
        Vectors vectors = {{1.0, 2.0}};
        EXPECT_FALSE(LS::Symmetric::Eigen(MakeMatrix(rows), values, vectors));
        EXPECT_EQ(values, (Values{{7.0, 0.0}}));
        EXPECT_EQ(vectors, (Vectors{{1.0, 2.0}}));
    }
    Values values = {{7.0, 0.0}};
    UblasVectors vectors;
    EXPECT_FALSE(LS::Symmetric::Eigen(LowerSymmetric(0, ublas::unbounded_array<double>(0, 0.0)), values, vectors));
    EXPECT_EQ(values, (Values{{7.0, 0.0}}));
}

// A NaN or an infinity (a point set with one broken point gives such a
// covariance) has no eigen decomposition: the driver would hand back NaNs as
// a success.
TEST(LinearSolversSymmetricEigen, NonFiniteEntriesReturnFalseAndKeepTheOutputs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Rows& rows : {Rows{{1, 2}, {2, nan}}, Rows{{inf, 0}, {0, 1}}, Rows{{1, inf}, {inf, 1}}}) {
        Values values = {{7.0, 0.0}};
        Vectors vectors = {{1.0, 2.0}};
        EXPECT_FALSE(LS::Symmetric::Eigen(MakeMatrix(rows), values, vectors));
        EXPECT_EQ(values, (Values{{7.0, 0.0}}));
        EXPECT_EQ(vectors, (Vectors{{1.0, 2.0}}));
        EXPECT_FALSE(LS::Optimized::Eigen(MakeMatrix(rows), values, vectors));
        EXPECT_EQ(values, (Values{{7.0, 0.0}}));

        LowerSymmetric packed(2, ublas::unbounded_array<double>(3, 0.0));
        packed(0, 0) = rows[0][0];
        packed(1, 0) = rows[1][0];
        packed(1, 1) = rows[1][1];
        UblasVectors ublasVectors;
        EXPECT_FALSE(LS::Symmetric::Eigen(packed, values, ublasVectors));
        EXPECT_EQ(values, (Values{{7.0, 0.0}}));
        EXPECT_TRUE(ublasVectors.empty());
    }
}

// --- General eigenproblem ----------------------------------------------------

struct EigenCase {
    const char* name;
    Rows A;
    Values expected; // in any order
};

void PrintTo(const EigenCase& c, std::ostream* os) { *os << c.name; }

const std::vector<EigenCase>& EigenCases()
{
    const double c = std::cos(std::numbers::pi / 6);
    const double s = std::sin(std::numbers::pi / 6);
    static const std::vector<EigenCase> cases = {
        // Right eigenvectors (1, 0) and (1, 1) differ from the left ones
        // (1, -1) and (0, 1), so the transpose's vectors fail the check.
        {"UpperTriangular2x2", {{2, 1}, {0, 3}}, {{2, 0}, {3, 0}}},
        {"UpperTriangular3x3", {{1, 2, 3}, {0, 4, 5}, {0, 0, 6}}, {{1, 0}, {4, 0}, {6, 0}}},
        {"Rotation90", {{0, -1}, {1, 0}}, {{0, 1}, {0, -1}}},
        {"RotationAboutZScaled", {{c, -s, 0}, {s, c, 0}, {0, 0, 2}}, {{c, s}, {c, -s}, {2, 0}}},
        {"ShearedPair", {{1, -2, 0}, {1, 1, 0}, {4, 1, 3}}, {{1, std::sqrt(2.0)}, {1, -std::sqrt(2.0)}, {3, 0}}},
    };
    return cases;
}

void ExpectSameValues(Values actual, Values expected)
{
    const auto order = [](const std::complex<double>& a, const std::complex<double>& b) {
        return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
    };
    ASSERT_EQ(actual.size(), expected.size());
    std::sort(actual.begin(), actual.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].real(), expected[i].real(), 1e-10);
        EXPECT_NEAR(actual[i].imag(), expected[i].imag(), 1e-10);
    }
}

class GeneralEigenTest : public ::testing::TestWithParam<EigenCase> {
};

TEST_P(GeneralEigenTest, OnMatrixFormGivesRightEigenvectors)
{
    const EigenCase& c = GetParam();
    Values values;
    Vectors vectors;
    ASSERT_TRUE(LS::General::Eigen(MakeMatrix(c.A), values, vectors));
    ExpectSameValues(values, c.expected);
    ExpectEigenPairs(c.A, values, vectors);
}

TEST_P(GeneralEigenTest, UblasFormGivesRightEigenvectors)
{
    const EigenCase& c = GetParam();
    Values values;
    UblasVectors ublasVectors = {ublas::vector<double>(1, 4.0)};
    ASSERT_TRUE(LS::General::Eigen(MakeUblas<RowMatrix>(c.A), values, ublasVectors));
    Vectors vectors;
    for (const auto& v : ublasVectors)
        vectors.push_back(ToStd(v));
    ExpectSameValues(values, c.expected);
    ExpectEigenPairs(c.A, values, vectors);
}

INSTANTIATE_TEST_SUITE_P(LinearSolvers, GeneralEigenTest, ::testing::ValuesIn(EigenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinearSolversGeneralEigen, NonSquareEmptyOrNonFiniteReturnFalseAndKeepTheOutputs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, Rows>> cases = {
        {"not square", {{1, 2, 3}, {2, 1, 0}}},
        {"empty", {}},
        {"NaN", {{1, 2}, {nan, 1}}},
        {"infinity", {{1, inf}, {0, 1}}},
        {"negative infinity", {{-inf, 0}, {0, 1}}},
    };
    for (const auto& [name, rows] : cases) {
        Values values = {{7.0, 1.0}};
        Vectors vectors = {{1.0, 2.0}};
        EXPECT_FALSE(LS::General::Eigen(MakeMatrix(rows), values, vectors)) << name;
        EXPECT_EQ(values, (Values{{7.0, 1.0}})) << name;
        EXPECT_EQ(vectors, (Vectors{{1.0, 2.0}})) << name;

        UblasVectors ublasVectors;
        EXPECT_FALSE(LS::General::Eigen(MakeUblas<RowMatrix>(rows), values, ublasVectors)) << name;
        EXPECT_EQ(values, (Values{{7.0, 1.0}})) << name;
        EXPECT_TRUE(ublasVectors.empty()) << name;
    }
}

// --- Choosing the eigen-solver ------------------------------------------------

TEST(LinearSolversOptimizedEigen, SymmetricMatrixTakesTheSymmetricSolver)
{
    const ON_Matrix A = MakeMatrix({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}});
    Values values, symmetricValues;
    Vectors vectors, symmetricVectors;
    ASSERT_TRUE(LS::Optimized::Eigen(A, values, vectors));
    ASSERT_TRUE(LS::Symmetric::Eigen(A, symmetricValues, symmetricVectors));
    EXPECT_EQ(values, symmetricValues);
    EXPECT_EQ(vectors, symmetricVectors);
}

TEST(LinearSolversOptimizedEigen, NonSymmetricMatrixTakesTheGeneralSolver)
{
    // The symmetric solver would read [[2, 1], [1, 3]] here, with other values.
    const std::vector<Rows> cases = {
        {{2, 1}, {0, 3}},
        {{2, 1}, {1 + 1e-15, 3}},
    };
    for (const Rows& rows : cases) {
        const ON_Matrix A = MakeMatrix(rows);
        Values values, generalValues;
        Vectors vectors, generalVectors;
        ASSERT_TRUE(LS::Optimized::Eigen(A, values, vectors));
        ASSERT_TRUE(LS::General::Eigen(A, generalValues, generalVectors));
        EXPECT_EQ(values, generalValues);
        EXPECT_EQ(vectors, generalVectors);
        ExpectEigenPairs(rows, values, vectors);
    }
}

TEST(LinearSolversOptimizedEigen, NonSquareMatrixReturnsFalse)
{
    Values values = {{7.0, 0.0}};
    Vectors vectors;
    EXPECT_FALSE(LS::Optimized::Eigen(MakeMatrix({{1, 0, 0}, {0, 1, 0}}), values, vectors));
    EXPECT_EQ(values, (Values{{7.0, 0.0}}));
}

} // namespace

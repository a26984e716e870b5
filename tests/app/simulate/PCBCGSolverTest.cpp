// The sparse biconjugate-gradient solver against LAPACK's dense solution.
#include "app/simulate/PCBCGSolver.h"
#include "mesh/LinearSolvers.h"
#include "platform/opennurbs/ON_Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Dense = std::vector<std::vector<double>>;   // 0-based rows of a square matrix

// A solver holding `a`: the diagonal always, off-diagonal elements where they
// are not 0, rows in order.
std::unique_ptr<PCBCGSolver> FromDense(const Dense& a)
{
    const int n = static_cast<int>(a.size());
    int offDiagonal = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            offDiagonal += i != j && a[i][j] != 0.0;
    auto solver = std::make_unique<PCBCGSolver>(n, n + 2 + offDiagonal);
    auto& index = solver->Index();
    auto& value = solver->Value();
    int k = n + 2;
    index[1] = k;
    for (int i = 0; i < n; ++i) {
        value[i + 1] = a[i][i];
        for (int j = 0; j < n; ++j) {
            if (i != j && a[i][j] != 0.0) {
                value[k] = a[i][j];
                index[k] = j + 1;
                ++k;
            }
        }
        index[i + 2] = k;
    }
    return solver;
}

// A non-symmetric matrix with about a third of its entries set and a
// dominant diagonal, so that the iteration converges.
Dense RandomSparse(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 2);
    Dense a(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int i = 0; i < n; ++i) {
        double rowSum = 0.0;
        for (int j = 0; j < n; ++j) {
            if (i != j && pick(random) == 0) {
                a[i][j] = entry(random);
                rowSum += std::fabs(a[i][j]);
            }
        }
        a[i][i] = rowSum + 0.5 + std::fabs(entry(random));
    }
    return a;
}

// 1-based copy of a 0-based list.
std::vector<double> OneBased(const std::vector<double>& v)
{
    std::vector<double> out(v.size() + 1, 0.0);
    for (size_t i = 0; i < v.size(); ++i)
        out[i + 1] = v[i];
    return out;
}

std::vector<double> LapackSolution(const Dense& a, const std::vector<double>& b)
{
    const int n = static_cast<int>(a.size());
    ON_Matrix m(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m[i][j] = a[i][j];
    std::vector<double> x;
    EXPECT_TRUE(Vy::UBLAS::General::Solve(m, b, x));
    return x;
}

} // namespace

TEST(PCBCGSolver, TheIdentityIsSolvedInOneIterationFromAnyGuess)
{
    const Dense identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto solver = FromDense(identity);
    const std::vector<double> b = {0, 3, -4, 5};
    std::vector<double> x = {0, 1, 1, 1};
    int iter = -1;
    double err = -1;
    EXPECT_TRUE(solver->linbcg(3, b, x, 1, 1e-6, 2000, iter, err));
    EXPECT_EQ(iter, 1);
    EXPECT_EQ(err, 0.0);
    EXPECT_EQ(x, b);
}

// A guess that already solves the system returns at once instead of
// dividing 0 by 0; a zero right-hand side gives x = 0.
TEST(PCBCGSolver, AnExactGuessOrAZeroRightHandSideNeedsNoIteration)
{
    const Dense a = RandomSparse(8, 3);
    const auto solver = FromDense(a);
    std::vector<double> x = OneBased(std::vector<double>(8, 0.0));
    for (int i = 1; i <= 8; ++i)
        x[i] = i * 0.5;
    std::vector<double> b(9, 0.0);
    solver->dsprsax(x, b);
    int iter = -1;
    double err = -1;
    std::vector<double> guess = x;
    EXPECT_TRUE(solver->linbcg(8, b, guess, 1, 1e-6, 2000, iter, err));
    EXPECT_EQ(iter, 0);
    EXPECT_LE(err, 1e-15);
    EXPECT_EQ(guess, x);

    std::vector<double> zero(9, 0.0);
    EXPECT_TRUE(solver->linbcg(8, zero, guess, 1, 1e-6, 2000, iter, err));
    EXPECT_EQ(iter, 0);
    EXPECT_EQ(guess, zero);
}

// Every error measure reaches LAPACK's solution of a random non-symmetric
// 50 x 50 system; measure 1 stops at the first relative residual within tol.
TEST(PCBCGSolver, EveryErrorMeasureMatchesLapackOnARandomNonSymmetricSystem)
{
    const int n = 50;
    const Dense a = RandomSparse(n, 7);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> entry(-10.0, 10.0);
    std::vector<double> b0(n);
    for (double& v : b0)
        v = entry(random);
    const std::vector<double> expected = LapackSolution(a, b0);
    ASSERT_EQ(expected.size(), static_cast<size_t>(n));

    for (int itol = 1; itol <= 4; ++itol) {
        SCOPED_TRACE(itol);
        const auto solver = FromDense(a);
        const std::vector<double> b = OneBased(b0);
        std::vector<double> x(n + 1, 0.0);
        int iter = 0;
        double err = 0;
        ASSERT_TRUE(solver->linbcg(n, b, x, itol, 1e-10, 2000, iter, err));
        EXPECT_GT(iter, 0);
        EXPECT_LE(err, 1e-10);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i + 1], expected[i], 1e-7 * (1.0 + std::fabs(expected[i])));
        if (itol == 1) {
            std::vector<double> ax(n + 1);
            solver->dsprsax(x, ax);
            double residual = 0, norm = 0;
            for (int i = 1; i <= n; ++i) {
                residual += (b[i] - ax[i]) * (b[i] - ax[i]);
                norm += b[i] * b[i];
            }
            EXPECT_NEAR(std::sqrt(residual / norm), err, 1e-12);
        }
    }
}

// A cap too small for the tolerance: itmax + 1 iterations, then false with
// the last iterate and its error.
TEST(PCBCGSolver, TheIterationCapEndsTheSolveUnconverged)
{
    const int n = 50;
    const Dense a = RandomSparse(n, 5);
    const auto solver = FromDense(a);
    std::vector<double> b(n + 1, 1.0);
    b[0] = 0.0;
    std::vector<double> x(n + 1, 0.0);
    int iter = 0;
    double err = 0;
    EXPECT_FALSE(solver->linbcg(n, b, x, 1, 1e-300, 3, iter, err));
    EXPECT_EQ(iter, 4);
    EXPECT_GT(err, 0.0);
    EXPECT_TRUE(std::isfinite(err));
}

// The products with A and its transpose against the dense matrix, zero
// diagonal elements passed through by the preconditioner, and the two norms.
TEST(PCBCGSolver, ProductsPreconditionerAndNormsFollowTheDenseMatrix)
{
    const Dense a = {{2, 0, -1}, {4, 0, 0}, {0, 3, 5}};
    const auto solver = FromDense(a);
    const std::vector<double> x = {0, 1, -2, 3};
    std::vector<double> y, yt, z;
    solver->dsprsax(x, y);
    solver->dsprstx(x, yt);
    for (int i = 0; i < 3; ++i) {
        double row = 0, column = 0;
        for (int j = 0; j < 3; ++j) {
            row += a[i][j] * x[j + 1];
            column += a[j][i] * x[j + 1];
        }
        EXPECT_EQ(y[i + 1], row) << i;
        EXPECT_EQ(yt[i + 1], column) << i;
    }
    solver->Precondition(x, z, true);
    EXPECT_EQ(z, (std::vector<double>{0, 0.5, -2, 0.6}));
    EXPECT_DOUBLE_EQ(solver->Norm(x, 1), std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(solver->Norm(x, 3), std::sqrt(14.0));
    EXPECT_EQ(solver->Norm(x, 4), 3.0);
}

// Wrong sizes, malformed storage and an unknown error measure are refused
// before anything is read outside the arrays.
TEST(PCBCGSolver, MismatchedOrMalformedInputIsRefused)
{
    const auto solver = FromDense({{1, 2}, {0, 1}});
    std::vector<double> b = {0, 1, 1}, x = {0, 0, 0}, y;
    int iter = 0;
    double err = 0;
    EXPECT_THROW(solver->linbcg(3, b, x, 1, 1e-6, 10, iter, err), std::invalid_argument);
    EXPECT_THROW(solver->linbcg(2, b, x, 5, 1e-6, 10, iter, err), std::invalid_argument);
    std::vector<double> shortVector = {0, 1};
    EXPECT_THROW(solver->dsprsax(shortVector, y), std::invalid_argument);

    solver->Index()[4] = 3;   // a column beyond N
    EXPECT_THROW(solver->dsprsax(x, y), std::invalid_argument);
    EXPECT_THROW(solver->dsprstx(x, y), std::invalid_argument);
    solver->Index()[4] = 2;
    solver->Index()[3] = 9;   // row end beyond the capacity
    EXPECT_THROW(solver->linbcg(2, b, x, 1, 1e-6, 10, iter, err), std::invalid_argument);
    solver->Index()[3] = 5;
    solver->Index()[1] = 3;   // first position not N + 2
    try {
        solver->dsprsax(x, y);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "dsprsax: mismatched vector and matrix");
    }
    solver->Index()[1] = 4;
    EXPECT_NO_THROW(solver->dsprsax(x, y));
}

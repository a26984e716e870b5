// Binomial table and the scalar formulas of the straightness test.
#include "core/nurbs/VyaBinomialCoefficientCalculator.h"
#include "core/nurbs/VyaFormula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

using Vy::VyaBinomialCoefficientCalculator;
using Vy::VyaPolynomialFormula;
using Vy::VyaRationalFormula;

TEST(VyaBinomialCoefficientCalculator, TableValuesAndLimits)
{
    EXPECT_EQ(VyaBinomialCoefficientCalculator::Evaluate(0, 0), 1u);
    EXPECT_EQ(VyaBinomialCoefficientCalculator::Evaluate(5, 2), 10u);
    // Choosing more items than there are gives 0, not an exception; only the size limit checked
    // below throws.
    EXPECT_EQ(VyaBinomialCoefficientCalculator::Evaluate(5, 6), 0u);
    // The middle of row 68 is twice this value, 28453041475240576740, which is above the largest
    // 64-bit unsigned number (about 1.8e19).
    EXPECT_EQ(VyaBinomialCoefficientCalculator::Evaluate(67, 33), 14226520737620288370ull); // last exact row
    // Row 99 is the last one accepted. Its outermost entries are 1, so they stay exact although
    // the middle of such a row cannot fit in 64 bits.
    EXPECT_EQ(VyaBinomialCoefficientCalculator::Evaluate(99, 99), 1u);
    try {
        VyaBinomialCoefficientCalculator::Evaluate(100, 1);
        FAIL() << "n = 100 must throw";
    } catch (const std::runtime_error& e) {
        // Catching by hand, not with EXPECT_THROW, lets the message text be checked too, so
        // rewording it breaks this test.
        EXPECT_STREQ(e.what(), "too big n/r in VyaBinomialCoefficientCalculator::Evaluate");
    }
    const std::uint64_t* table = VyaBinomialCoefficientCalculator::GetTable();
    // The table is flat with 100 entries per row, so C(n, r) sits at n * 100 + r. Index 304 is
    // C(3, 4), and index 1003 below is C(10, 3) = 120.
    EXPECT_EQ(table[3 * 100 + 4], 0u) << "above the diagonal";
    EXPECT_EQ(table[10 * 100 + 3], 120u);
}

TEST(VyaBinomialCoefficientCalculator, ConcurrentFirstUsersSeeOneFilledTable)
{
    // Both vectors get their full size before any thread starts, so each thread writes only its
    // own element and no lock is needed.
    std::vector<const std::uint64_t*> seen(8, nullptr);
    std::vector<std::uint64_t> values(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = VyaBinomialCoefficientCalculator::GetTable();
            values[i] = VyaBinomialCoefficientCalculator::Evaluate(40, 20);
        });
    // Joining must come before the comparisons, as it makes the threads' writes visible here.
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(values[i], 137846528820u);
    }
}

TEST(VyaPolynomialFormula, TrimmingDerivativeProductDifference)
{
    // Coefficients run from the constant term upwards, so this is 1 + 2x once the trailing zeros
    // are dropped.
    EXPECT_EQ(VyaPolynomialFormula({1, 2, 0, 0}).Degree(), 1);
    // Trimming stops at one coefficient: the zero polynomial is {0}, and an empty list becomes the
    // same.
    EXPECT_EQ(VyaPolynomialFormula({0, 0}).Coefficients(), std::vector<double>{0.0});
    EXPECT_EQ(VyaPolynomialFormula({}).Coefficients(), std::vector<double>{0.0});
    const VyaPolynomialFormula p({1, -3, 2}); // (1 - x)(1 - 2x)
    EXPECT_EQ(p.Derivative().Coefficients(), (std::vector<double>{-3, 4}));
    EXPECT_EQ(VyaPolynomialFormula({5}).Derivative().Coefficients(), std::vector<double>{0.0});
    EXPECT_EQ(p.Product(VyaPolynomialFormula({0, 1})).Coefficients(), (std::vector<double>{0, 1, -3, 2}));
    // The operands differ in length, so missing coefficients count as 0: (1 - 3x + 2x^2) - (1 +
    // 2x^2 + 7x^3) = -3x - 7x^3. Zeros below the leading term are kept.
    EXPECT_EQ(p.Difference(VyaPolynomialFormula({1, 0, 2, 7})).Coefficients(), (std::vector<double>{0, -3, 0, -7}));
    EXPECT_DOUBLE_EQ(p.Value(3.0), 10.0);
}

TEST(VyaPolynomialFormula, RootsOfLowDegreeInsideTheInterval)
{
    struct Case {
        std::vector<double> coefficients;
        double a, b;
        std::vector<double> roots;
    };
    const Case cases[] = {
        {{1, -3, 2}, 0.0, 1.0, {0.5, 1.0}},      // both, smaller first, bound included
        {{1, -3, 2}, 0.6, 2.0, {1.0}},           // one outside
        {{1, 0, 1}, -5.0, 5.0, {}},              // none real
        {{-2, 4}, 0.0, 1.0, {0.5}},              // linear
        {{0}, 2.0, 4.0, {3.0}},                  // every point: the midpoint
        {{3}, 2.0, 4.0, {}},                     // never
        {{0, 0, 0, 1}, -1.0, 1.0, {}},           // cubic: not solved
    };
    for (const Case& c : cases) {
        std::vector<double> roots;
        VyaPolynomialFormula(c.coefficients).Roots(c.a, c.b, roots);
        // Exact comparison also fixes the order of the roots. It works because these are exact in
        // binary: for 1 - 3x + 2x^2 the discriminant is 1, giving (3 - 1) / 4 = 0.5 and (3 + 1) /
        // 4 = 1.
        EXPECT_EQ(roots, c.roots);
    }
}

TEST(VyaPolynomialFormula, MaximumFromCandidates)
{
    double argmax = -1.0;
    double max = -1.0;
    // The derivative 2 - 2x vanishes at 1, where the value is 2; the ends give only 1 and -2.
    ASSERT_TRUE(VyaPolynomialFormula({1, 2, -1}).Maximum(0.0, 3.0, &argmax, &max));
    EXPECT_DOUBLE_EQ(argmax, 1.0);
    EXPECT_DOUBLE_EQ(max, 2.0);
    // A constant: the derivative vanishes, its root is the midpoint, which
    // wins every tie.
    ASSERT_TRUE(VyaPolynomialFormula({4}).Maximum(0.0, 2.0, &argmax, &max));
    EXPECT_DOUBLE_EQ(argmax, 1.0);
    EXPECT_DOUBLE_EQ(max, 4.0);
    // Degree 4: 11 sampled points for 5 coefficients; x^4 - x^2 on [-1, 1]
    // is largest at the ends (0).
    ASSERT_TRUE(VyaPolynomialFormula({0, 0, -1, 0, 1}).Maximum(-1.0, 1.0, &argmax, &max));
    // The value 0 is also reached at x = 0 and x = 1, so this pins which of several equal
    // candidates is reported.
    EXPECT_DOUBLE_EQ(argmax, -1.0);
    EXPECT_DOUBLE_EQ(max, 0.0);
    // Both outputs are optional; the return value alone still tells that a maximum was found.
    EXPECT_TRUE(VyaPolynomialFormula({1}).Maximum(0.0, 1.0, nullptr, nullptr));
}

TEST(VyaRationalFormula, ValueRootsDerivativeAndMaximum)
{
    const VyaRationalFormula f({0, 1}, {1, 0, 1}); // x / (1 + x^2), largest at 1
    EXPECT_DOUBLE_EQ(f.Value(2.0), 0.4);
    const VyaRationalFormula d = f.Derivative(); // (1 - x^2) / (1 + x^2)^2
    // Quotient rule: 1 * (1 + x^2) - x * 2x = 1 - x^2, over the squared denominator.
    EXPECT_EQ(d.Numerator().Coefficients(), (std::vector<double>{1, 0, -1}));
    EXPECT_EQ(d.Denominator().Coefficients(), (std::vector<double>{1, 0, 2, 0, 1}));
    double argmax = 0.0;
    double max = 0.0;
    // Of the derivative's roots -1 and 1 only 1 lies in the interval, and its 0.5 beats 0 at the
    // left end and 0.3 at the right.
    ASSERT_TRUE(f.Maximum(0.0, 3.0, &argmax, &max));
    EXPECT_DOUBLE_EQ(argmax, 1.0);
    EXPECT_DOUBLE_EQ(max, 0.5);
    std::vector<double> roots;
    f.Roots(-1.0, 1.0, roots);
    EXPECT_EQ(roots, std::vector<double>{0.0});
    // A vanishing denominator gives an infinite value of the numerator's sign.
    const VyaRationalFormula pole({1}, {0, 1});
    EXPECT_EQ(pole.Value(0.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(VyaRationalFormula({-1}, {0, 1}).Value(0.0), -std::numeric_limits<double>::infinity());
    // Many coefficients: sampled candidates.
    const VyaRationalFormula wide({0, 0, 0, 1}, {1, 0, 0, 0, 1}); // x^3 / (1 + x^4)
    ASSERT_TRUE(wide.Maximum(0.0, 2.0, &argmax, &max));
    // The true maximum is where 3x^2 - x^6 = 0, so x^4 = 3 and x is about 1.316. A sampled
    // candidate only lands near it, hence the wide tolerance.
    EXPECT_NEAR(argmax, std::pow(3.0, 0.25), 0.1);
}

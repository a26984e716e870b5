/*
 * Fills a 100 by 100 table of binomial coefficients by additions alone and answers lookups from
 * it. Evaluate checks the range and reads through GetTable, whose first call runs MakeTable.
 */
#include "core/nurbs/VyaBinomialCoefficientCalculator.h"

#include <array>
#include <stdexcept>

namespace Vy {

namespace {

using Table = std::array<std::uint64_t, VyaBinomialCoefficientCalculator::kSize * VyaBinomialCoefficientCalculator::kSize>;

// Pascal's rule row by row (the memoised recursion of the definition gives
// the same entries).
Table MakeTable()
{
    constexpr std::uint64_t N = VyaBinomialCoefficientCalculator::kSize;
    Table table{};
    for (std::uint64_t n = 0; n < N; ++n) {
        table[n * N] = 1;
        table[n * N + n] = 1;
        // Row n reads row n - 1, so rows must be filled in ascending order: C(4, 2) is 3 + 3 = 6.
        // Rows 0 and 1 skip this loop, so n - 1 cannot wrap.
        for (std::uint64_t r = 1; r < n; ++r)
            table[n * N + r] = table[(n - 1) * N + r - 1] + table[(n - 1) * N + r];
    }
    return table;
}

} // namespace

const std::uint64_t* VyaBinomialCoefficientCalculator::GetTable()
{
    static const Table table = MakeTable();
    return table.data();
}

std::uint64_t VyaBinomialCoefficientCalculator::Evaluate(std::uint64_t n, std::uint64_t r)
{
    if (n >= kSize)
        throw std::runtime_error("too big n/r in VyaBinomialCoefficientCalculator::Evaluate");
    if (r > n)
        return 0;
    return GetTable()[n * kSize + r];
}

} // namespace Vy

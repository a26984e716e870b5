// VyaBinomialCoefficientCalculator: the process-wide table of binomial
// coefficients C(n, r) for 0 <= r <= n <= 99 that the Bernstein-form
// evaluations read.
//
// The table is filled once, on the first request, by whichever thread comes
// first; concurrent first users wait for it (C++ static initialisation), and
// every later use only reads. Entries are exact up to n = 67; larger rows
// wrap modulo 2^64 (only low degrees are ever looked up).
#pragma once

#include <cstdint>

namespace Vy {

class VyaBinomialCoefficientCalculator {
public:
    static constexpr std::uint64_t kSize = 100;

    // The table, row-major with kSize entries a row: C(n, r) at n * kSize +
    // r, 0 above the diagonal.
    static const std::uint64_t* GetTable();

    // C(n, r); 0 for r > n. Throws std::runtime_error "too big n/r in
    // VyaBinomialCoefficientCalculator::Evaluate" for n >= 100.
    static std::uint64_t Evaluate(std::uint64_t n, std::uint64_t r);
};

} // namespace Vy

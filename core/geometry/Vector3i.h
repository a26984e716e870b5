// vector3i: three unsigned 64-bit indices that travel together (i, j, k in
// this order), for example the corners of a triangle during face
// tessellation. Plain value; copies copy the three indices; nothing throws.
#pragma once

#include <cstdint>

namespace Vy {

struct vector3i {
    std::uint64_t i = 0;
    std::uint64_t j = 0;
    std::uint64_t k = 0;

    vector3i() = default;
    vector3i(std::uint64_t i0, std::uint64_t j0, std::uint64_t k0) : i(i0), j(j0), k(k0) {}

    // 0 is i, 1 is j, 2 is k; the index is meant to be 0, 1 or 2 and is not
    // checked (any larger one also gives k).
    std::uint64_t& operator[](unsigned n) { return n == 0 ? i : n == 1 ? j : k; }
    const std::uint64_t& operator[](unsigned n) const { return n == 0 ? i : n == 1 ? j : k; }

    bool operator==(const vector3i& o) const { return i == o.i && j == o.j && k == o.k; }
    bool operator!=(const vector3i& o) const { return !(*this == o); }
};

} // namespace Vy

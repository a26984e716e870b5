#include "core/geometry/PositionRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

using Vy::PositionRegistry;

// A walk's registrations, cut-offs and reversals, judged by an ordered map
// doing the same: long runs of registrations after cut-offs that forget most
// keys (the table then grows from a count of keys that is no power of two),
// keys far apart and close together, and a registry cleared and reused.
TEST(PositionRegistry, AnswersAsAMapOfKeysToPositionsThroughCutsReversalsAndReuse)
{
    std::mt19937_64 random(7);
    PositionRegistry registry;
    for (int walk = 0; walk < 6; ++walk)
    {
        SCOPED_TRACE(walk);
        std::map<uint64_t, int> judge;
        int length = 0; // positions 0 .. length - 1 are in use
        const uint64_t spread = walk % 2 == 0 ? 5000 : ~uint64_t{0} - 1;
        for (int step = 0; step < 20000; ++step)
        {
            const unsigned what = static_cast<unsigned>(random() % 100);
            if (what < 2 && length > 0)
            {
                const int from = static_cast<int>(random() % static_cast<uint64_t>(length));
                registry.ForgetFrom(from);
                std::erase_if(judge, [&](const auto& entry) { return entry.second >= from; });
                length = from;
            }
            else if (what < 3 && length > 0)
            {
                registry.Reverse(length - 1);
                for (auto& entry : judge)
                    entry.second = length - 1 - entry.second;
            }
            else
            {
                const uint64_t key = random() % spread;
                const auto [at, added] = judge.emplace(key, length);
                ASSERT_EQ(added ? -1 : at->second, registry.Emplace(key, length)) << "step " << step;
                if (added)
                    ++length;
            }
        }
        // Every key the judge holds is found at its position.
        for (const auto& [key, position] : judge)
            ASSERT_EQ(position, registry.Emplace(key, 0));
        registry.Clear();
    }
}

} // namespace

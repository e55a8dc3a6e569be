// The long soak of the engine on a checked audio thread (scripts/soak.sh runs it; it is
// kept out of ctest): many seeds, each with many runs of thousands of blocks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rt/engine_soak.hpp"

namespace {

TEST(EngineRealTimeSoak, ManySeedsMakeNoForbiddenCall) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    const char* env = std::getenv("QUORVA_SOAK_SEEDS");
    const uint64_t seeds = env ? std::strtoull(env, nullptr, 10) : 8;
    for (uint64_t seed = 1; seed <= seeds; ++seed) {
        const auto r = engine_soak::soak({.seed = seed, .runs = 12, .blocks = 4000});
        EXPECT_EQ(r.violations, 0u) << "seed " << seed << ": " << rt_check::kind_name(r.first.kind) << " "
                                    << r.first.call;
        EXPECT_EQ(r.non_finite, 0u) << "seed " << seed;
    }
}

}  // namespace

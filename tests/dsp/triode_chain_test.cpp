// The skewed triode chain against the stages stepped one after the other: every sample equal
// to the bit, for every number of stages, for blocks shorter than, equal to and longer than a
// sub-block and with leftovers, and the states left behind equal too (the next blocks agree).
#include "dsp/triode_chain.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dsp/mapping.hpp"

namespace {

using dsp::stage::Triode;

std::vector<Triode> hot_stages(size_t count, float rate) {
    dsp::mapping::AmpKnobs knobs;
    knobs.drive = 9.0f;
    knobs.stage = 5.0f;
    const auto voicing = dsp::mapping::AmpVoicing::from_knobs(knobs);
    std::vector<Triode> stages;
    for (uint32_t k = 0; k < count; ++k) stages.emplace_back(k, rate, voicing.triodes[k]);
    for (auto& s : stages) s.reset();
    return stages;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(TriodeChain, MatchesTheStagesSteppedInTurn) {
    const size_t block_sizes[] = {1, 7, 31, 32, 33, 64, 100, 256, 513};
    const std::vector<float> input = test_support::noise(3000, 2.0f, 21);
    for (size_t count = 1; count <= 5; ++count) {
        for (size_t block : block_sizes) {
            std::vector<Triode> stepped = hot_stages(count, 96000.0f);
            std::vector<Triode> chained = stepped;
            std::vector<Triode*> pointers;
            for (auto& s : chained) pointers.push_back(&s);

            std::vector<float> expected = input, actual = input;
            for (float& y : expected)
                for (auto& s : stepped) y = s.step(y);
            for (size_t at = 0; at < actual.size(); at += block) {
                const size_t n = std::min(block, actual.size() - at);
                dsp::triode_chain::process(pointers, std::span(actual.data() + at, n));
            }
            EXPECT_TRUE(same_bits(expected, actual)) << count << " stages, blocks of " << block;
        }
    }
}

}  // namespace

/*
 * Tests block-partitioned convolution by comparing it with a direct convolution computed in
 * double. A test builds a Response from taps and a partition size, hands it to a Convolver made
 * with that same partition size and a limit on partitions, then feeds input through it in place,
 * in calls of varied sizes. The convolver keeps its history and its position within a partition
 * between calls, so the way the input is cut up must not change the output beyond rounding.
 * Tolerances scale with the peak of the expected output. The tests of response changes also track
 * where a new response is handed over and predict the block in which it fades in.
 */
#include "dsp/convolver.hpp"

#include <gtest/gtest.h>

#include "dsp/wider_vectors.hpp"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using dsp::convolver::Convolver;
using dsp::convolver::Response;

namespace {

// The generator is local and seeded by the caller, so the same arguments give the same samples
// again. Tests use different seeds where signals must differ.
std::vector<float> noise(size_t n, uint32_t seed, float amplitude = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(n);
    for (auto& v : out) v = dist(rng);
    return out;
}

// A decaying noise response, like a cabinet's.
std::vector<float> decaying(size_t n, uint32_t seed) {
    auto h = noise(n, seed);
    // The envelope falls from 1 at the first tap to about exp(-4) = 0.018 at the last, whatever
    // the length. The last partitions therefore still carry enough level for a mistake in them to
    // show.
    for (size_t i = 0; i < n; ++i) h[i] *= std::exp(-4.0f * float(i) / float(n));
    return h;
}

// Direct convolution in double, skipping zero inputs (sparse test signals stay cheap).
std::vector<double> direct(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (size_t j = 0; j < x.size(); ++j) {
        if (x[j] == 0.0f) continue;
        // The result is only as long as the input, so the ringing past its end is cut off. With 5
        // samples and 3 taps, the input at j = 4 adds just one tap. Since j is below x.size(), the
        // unsigned subtraction cannot wrap.
        const size_t end = std::min(h.size(), x.size() - j);
        // One factor is widened first, so the product of two floats is exact in double and only
        // the summing rounds.
        for (size_t k = 0; k < end; ++k) y[j + k] += double(x[j]) * h[k];
    }
    return y;
}

// Runs x through the convolver in calls whose sizes cycle through `blocks`.
std::vector<float> run(Convolver& c, std::vector<float> x, const std::vector<size_t>& blocks) {
    // The input arrives by value because process() overwrites its buffer: the copy becomes the
    // output, and the caller's signal stays intact for direct().
    size_t at = 0, which = 0;
    while (at < x.size()) {
        // The last call is shortened to what is left: 100 samples with sizes {1, 64, 100} go in as
        // 1, 64 and 35. The cycle restarts at the first size on each use of this helper, although
        // the convolver carries on from where it was. The list must not be empty, and must hold a
        // nonzero size, or the loop would not advance.
        const size_t n = std::min(blocks[which++ % blocks.size()], x.size() - at);
        c.process(x.data() + at, n);
        at += n;
    }
    return x;
}

// The expected signal must be at least as long as the output, because the loop runs over the
// output's length.
double max_error(const std::vector<float>& got, const std::vector<double>& expected) {
    double worst = 0.0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - expected[i]));
    return worst;
}

// Gives the scale for relative tolerances; an empty or silent signal gives 0, which is why some
// callers add a small absolute term.
double peak(const std::vector<double>& y) {
    double p = 0.0;
    for (double v : y) p = std::max(p, std::fabs(v));
    return p;
}

// A sparse input: scattered impulses plus a short burst of noise, long enough to reach
// the end of a two-second response.
std::vector<float> sparse_input(size_t n, uint32_t seed) {
    std::vector<float> x(n, 0.0f);
    std::mt19937 rng(seed);
    // Two draws may land on the same index, so 24 is an upper limit on the impulses.
    for (int i = 0; i < 24; ++i) x[rng() % n] = (rng() % 2 ? 1.0f : -0.5f);
    auto burst = noise(300, seed + 1);
    // Needs at least 307 samples. Starting at 7 puts the burst off the partition boundaries, and
    // it overwrites impulses that fell on samples 7 to 306.
    std::copy(burst.begin(), burst.end(), x.begin() + 7);
    return x;
}

}  // namespace

// The partition count is the tap count divided by the partition size, rounded up: 3 * 64 + 5 = 197
// taps need 4 partitions of 64, and an empty response needs none.
TEST(ConvolverResponse, PartitionsAndHead) {
    struct Case { size_t taps; size_t b; size_t partitions; };
    const Case cases[] = {{1, 64, 1}, {63, 64, 1}, {64, 64, 1}, {3 * 64 + 5, 64, 4}, {0, 16, 0}};
    for (const auto& c : cases) {
        std::vector<float> taps(c.taps);
        // Distinct nonzero values make a shifted, swapped or missing tap visible, and keep real
        // taps apart from zero padding.
        for (size_t i = 0; i < c.taps; ++i) taps[i] = float(i + 1);
        Response r(taps, c.b);
        EXPECT_EQ(r.partitions(), c.partitions) << c.taps;
        // The head holds the first b taps in reverse, padded with zeros. With 63 taps and b = 64,
        // tap 0 sits at index 63 and index 0 is padding. Even an empty response has a readable
        // head of b zeros.
        for (size_t k = 0; k < c.b; ++k)
            EXPECT_EQ(r.head()[c.b - 1 - k], k < c.taps ? float(k + 1) : 0.0f) << c.taps << " tap " << k;
    }
}

TEST(ConvolverResponse, TapsFromTwiceTheFarSizeOnGoToFarPartitions) {
    using dsp::convolver::FAR_SIZE;
    struct Case { size_t taps; size_t b; size_t near; size_t far; };
    // The first 2 * FAR_SIZE taps stay in near partitions of size b, and the rest is counted in
    // units of FAR_SIZE, rounded up. One tap over the limit already needs a far partition, and 5 *
    // FAR_SIZE + 3 taps leave 3 * FAR_SIZE + 3, hence 4.
    const Case cases[] = {{2 * FAR_SIZE, 64, 2 * FAR_SIZE / 64, 0},
                          {2 * FAR_SIZE + 1, 64, 2 * FAR_SIZE / 64, 1},
                          {5 * FAR_SIZE + 3, 16, 2 * FAR_SIZE / 16, 4},
                          {5 * FAR_SIZE, 4096, 5 * FAR_SIZE / 4096, 0}};  // B too large: all near
    for (const auto& c : cases) {
        Response r(std::vector<float>(c.taps, 0.5f), c.b);
        EXPECT_EQ(r.partitions(), c.near) << c.taps << " taps, B " << c.b;
        EXPECT_EQ(r.far_partitions(), c.far) << c.taps << " taps, B " << c.b;
    }
}

TEST(Convolver, SilentWithoutAResponse) {
    Convolver c(64, 4);
    auto x = noise(1000, 1);
    // The input is noise, so zeros show that process() overwrites the buffer rather than passing
    // it through. The call sizes lie below, at and above the partition size.
    for (float v : run(c, x, {1, 64, 100})) ASSERT_EQ(v, 0.0f);
}

TEST(Convolver, UnitImpulseIsExactSampleBySampleWithoutDelay) {
    Convolver c(16, 4);
    c.set_response(std::make_shared<Response>(std::vector<float>{1.0f}, 16));
    const auto x = noise(200, 2);
    const auto y = run(c, x, {1});
    // One-sample calls must return the input exactly; the whole-block run below is allowed
    // rounding of 1e-6.
    EXPECT_EQ(y, x);
    // A second convolver starts with an empty history, so nothing from the first run can reach
    // this output.
    Convolver whole(16, 4);
    whole.set_response(std::make_shared<Response>(std::vector<float>{1.0f}, 16));
    const auto z = run(whole, x, {16});
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(z[i], x[i], 1e-6f) << i;
}

TEST(Convolver, ZeroLatency) {
    const std::vector<float> taps{0.5f, -0.25f, 0.125f};
    for (size_t block : {1, 5, 64, 4096}) {
        Convolver c(64, 8);
        c.set_response(std::make_shared<Response>(taps, 64));
        std::vector<float> x(4096, 0.0f);
        // With a single impulse at sample 0 the output is the taps themselves, so a delay of even
        // one sample would move 0.5 away from y[0].
        x[0] = 1.0f;
        const auto y = run(c, x, {block});
        EXPECT_NEAR(y[0], 0.5f, 1e-6f) << block;
        EXPECT_NEAR(y[1], -0.25f, 1e-6f) << block;
        EXPECT_NEAR(y[2], 0.125f, 1e-6f) << block;
        for (size_t i = 3; i < y.size(); ++i) ASSERT_NEAR(y[i], 0.0f, 1e-6f) << block << " at " << i;
    }
}

TEST(Convolver, EqualsDirectConvolution) {
    struct Case { size_t taps; size_t b; std::vector<size_t> blocks; };
    const size_t two_seconds = 96000;
    const Case cases[] = {
        {1, 16, {1}},
        {10, 16, {7}},
        {3 * 64 + 5, 64, {64}},
        {3 * 64 + 5, 64, {1, 2, 3, 61, 64, 65, 128, 500}},
        {2048, 32, {32, 5, 4096}},
        {two_seconds, 64, {64}},
        {two_seconds, 64, {1}},
        {two_seconds, 64, {37, 4096, 13, 64}},
        {two_seconds, 16, {4096}},
    };
    for (const auto& c : cases) {
        const auto h = decaying(c.taps, 11);
        // Room for two seconds at 48 kHz plus two spare partitions: b = 64 gives 1500 + 2. The
        // 96000-tap response needs exactly 1500, so it plays in full.
        const size_t p = size_t(std::ceil(2.0f * 48000.0f / float(c.b))) + 2;
        Convolver conv(c.b, p);
        conv.set_response(std::make_shared<Response>(h, c.b));
        // The input outlasts the response by 3000 samples, so early input runs through all the
        // taps before the signal ends.
        const auto x = sparse_input(c.taps + 3000, 5);
        const auto expected = direct(x, h);
        const auto got = run(conv, x, c.blocks);
        EXPECT_LT(max_error(got, expected), 1e-5 * peak(expected) + 1e-6)
            << c.taps << " taps, B " << c.b << ", first block " << c.blocks[0];
    }
}

TEST(Convolver, EveryBlockSizeMatches) {
    const auto h = decaying(700, 3);
    const auto x = noise(5000, 4);
    const auto expected = direct(x, h);
    // Tries each size from 1 to 70, which passes the partition size of 64, then 141, 283, 567,
    // 1135 and 2271. The larger sizes are all odd, so their calls keep shifting against the
    // partition boundaries.
    for (size_t block = 1; block <= 4096; block = block < 70 ? block + 1 : block * 2 + 1) {
        Convolver c(64, 20);
        c.set_response(std::make_shared<Response>(h, 64));
        EXPECT_LT(max_error(run(c, x, {block}), expected), 2e-5 * peak(expected)) << block;
    }
}

// Every vector level's partition sums and transforms give the plain level's bits: near and far
// partitions, partition sizes whose spectra end in different parts of a vector, odd call sizes
// and a crossfade to another response.
TEST(Convolver, EveryVectorLevelGivesTheSameOutput) {
    struct Case { size_t taps; size_t b; std::vector<size_t> blocks; };
    const Case cases[] = {
        {300, 16, {16, 5}},
        {3 * 32 + 5, 32, {1, 33, 64}},
        {2048, 64, {64}},
        {30000, 64, {37, 4096, 64}},
    };
    for (const auto& c : cases) {
        // Both responses are built once, outside the level loop, so the levels differ only in the
        // convolver that plays them.
        const auto first = std::make_shared<Response>(decaying(c.taps, 31), c.b);
        const auto second = std::make_shared<Response>(decaying(c.taps, 37), c.b);
        const auto x = noise(c.taps + 9000, 41);
        std::vector<float> want;
        for (int l = 0; l <= int(dsp::widest_vector_level()); ++l) {
            Convolver conv(c.b, c.taps / c.b + 4, dsp::VectorLevel(l));
            conv.set_response(first);
            auto y = run(conv, std::vector<float>(x.begin(), x.begin() + 5000), c.blocks);
            conv.set_response(second);
            // The size cycle starts again here, at the same point for each level, so the levels
            // see identical call sequences and the hand-over falls on the same sample.
            const auto rest = run(conv, std::vector<float>(x.begin() + 5000, x.end()), c.blocks);
            y.insert(y.end(), rest.begin(), rest.end());
            // Level 0 runs first and becomes the reference for the wider ones; the loop must keep
            // that order.
            if (l == 0) {
                want = y;
                continue;
            }
            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
            EXPECT_EQ(std::memcmp(y.data(), want.data(), y.size() * sizeof(float)), 0)
                << c.taps << " taps, B " << c.b << ", level " << l;
        }
    }
}

TEST(Convolver, ChangeOfResponseCrossfadesOverOneBlock) {
    const size_t b = 32;
    const auto a_taps = decaying(500, 21);
    const auto b_taps = decaying(300, 22);
    const auto x = noise(40 * b, 23);
    const auto ya = direct(x, a_taps);
    const auto yb = direct(x, b_taps);
    const size_t switch_block = 10;
    for (size_t block : {size_t(1), size_t(7), b, 3 * b}) {
        Convolver c(b, 40);
        c.set_response(std::make_shared<Response>(a_taps, b));
        std::vector<float> y = x;
        size_t at = 0;
        bool switched = false;
        while (at < x.size()) {
            // Hand over the new response once the input has reached the switch block.
            if (!switched && at >= switch_block * b) {
                c.set_response(std::make_shared<Response>(noise(50, 99), b));  // replaced before it plays
                c.set_response(std::make_shared<Response>(b_taps, b));
                switched = true;
            }
            const size_t n = std::min(block, x.size() - at);
            c.process(y.data() + at, n);
            at += n;
        }
        // The fade starts at the first block start after the hand-over.
        const size_t start = ((switch_block * b + block - 1) / block * block + b - 1) / b * b;
        // With calls of 7 samples, the switch point 320 is first reached at 322, and the next
        // block start is 352, so the fade covers samples 352 to 383. With calls of 96 the
        // hand-over is at 384, itself a block start, and the fade begins there.
        for (size_t i = 0; i < x.size(); ++i) {
            double expected = ya[i];
            if (i >= start + b) expected = yb[i];
            else if (i >= start) {
                // The weight runs from 1/32 on the first sample of the fade to exactly 1 on its
                // last, so the new response is alone from the following block.
                const double w = double(i - start + 1) / double(b);
                expected = w * yb[i] + (1.0 - w) * ya[i];
            }
            ASSERT_NEAR(y[i], expected, 1e-4) << "block " << block << " sample " << i;
        }
    }
}

// Scattered impulses every few hundred samples and a burst of noise: input before a switch
// still reaches the far taps of a long response long after it, and the direct convolution
// stays cheap.
std::vector<float> spread_input(size_t n, uint32_t seed) {
    std::vector<float> x(n, 0.0f);
    std::mt19937 rng(seed);
    // Gaps run from 300 to 799 samples, and the first impulse falls within the first 500.
    for (size_t at = rng() % 500; at < n; at += 300 + rng() % 500) x[at] = (rng() % 2 ? 1.0f : -0.7f);
    auto burst = noise(300, seed + 1);
    std::copy(burst.begin(), burst.end(), x.begin() + 7);
    return x;
}

// A response handed over while another plays fades in over the next block, and from that
// block on every partition plays on the whole input history: the output is the direct
// convolution of all the input with the new response. Lengths on both sides of the first far
// tap (2 x FAR_SIZE), playing and handed-over responses with and without far partitions, the
// engine's partition sizes and odd call sizes, at 48 and 192 kHz (the room differs). A short
// response handed over after a long one is again newest and fades in at its own next block.
TEST(Convolver, NewResponseFadesInAtTheNextBlockWithTheWholeHistory) {
    using dsp::convolver::FAR_SIZE;
    // A nonzero later hands over a third, short response that many samples or more after the
    // second; 0 leaves it out.
    struct Case { float rate; size_t old_taps; size_t new_taps; size_t b; std::vector<size_t> blocks; size_t later = 0; };
    const Case cases[] = {
        {48000.0f, 100, 8000, 64, {64}},
        {48000.0f, 100, 2 * FAR_SIZE, 64, {37}},
        {48000.0f, 100, 2 * FAR_SIZE + 1, 64, {1}},
        {48000.0f, 100, 20000, 64, {64}},
        {48000.0f, 100, 20000, 64, {37, 4096, 13, 64}},
        {48000.0f, 100, 20000, 16, {100}},
        {48000.0f, 2 * FAR_SIZE + 5000, 20000, 64, {64}},
        {48000.0f, 20000, 8000, 32, {37}},
        {48000.0f, 2 * FAR_SIZE + 5000, 20000, 64, {100}, 400},
        {192000.0f, 100, 8000, 64, {1}},
        {192000.0f, 100, 20000, 64, {64}},
        {192000.0f, 100, 60000, 64, {37, 4096, 13, 64}},
        {192000.0f, 100, 60000, 16, {4096}},
        {192000.0f, 30000, 60000, 64, {7}},
    };
    const size_t switch_at = 16384;
    for (const auto& c : cases) {
        const auto a_taps = decaying(c.old_taps, 61), b_taps = decaying(c.new_taps, 62), c_taps = decaying(300, 63);
        // The input runs on past the switch for longer than the new response, so samples from
        // before the switch pass its last taps within the test.
        const auto x = spread_input(switch_at + std::max(c.new_taps, 3 * FAR_SIZE) + 2 * FAR_SIZE, 64);
        const auto ya = direct(x, a_taps), yb = direct(x, b_taps), yc = direct(x, c_taps);
        Convolver conv(c.b, size_t(std::ceil(2.0f * c.rate / float(c.b))) + 2);
        conv.set_response(std::make_shared<Response>(a_taps, c.b));
        std::vector<float> y = x;
        // handed and later hold the sample position of each hand-over and double as flags. Zero
        // can mean "not yet" because no hand-over happens before switch_at.
        size_t at = 0, which = 0, handed = 0, later = 0;
        while (at < x.size()) {
            if (!handed && at >= switch_at) {
                conv.set_response(std::make_shared<Response>(b_taps, c.b));
                handed = at;
            }
            if (c.later && handed && !later && at >= handed + c.later) {
                conv.set_response(std::make_shared<Response>(c_taps, c.b));
                later = at;
            }
            const size_t n = std::min(c.blocks[which++ % c.blocks.size()], x.size() - at);
            conv.process(y.data() + at, n);
            at += n;
        }
        const auto next_block = [&](size_t i) { return (i + c.b - 1) / c.b * c.b; };
        struct Fade { size_t start; const std::vector<double>* to; };
        // In the case with calls of 100 and b = 64, the hand-overs come at 16400 and 16800, so the
        // fades start at 16448 and 16832 and do not overlap.
        std::vector<Fade> fades = {{next_block(handed), &yb}};
        if (c.later) fades.push_back({next_block(later), &yc});
        const double tolerance = 1e-5 * std::max(peak(ya), peak(yb)) + 1e-6;
        const std::vector<double>* from = &ya;
        size_t fade = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            // Once a fade's block is over, its target becomes the base signal and the next fade is
            // awaited. This must come before expected is read, or the first sample after a fade
            // would be checked against the old response.
            if (fade < fades.size() && i >= fades[fade].start + c.b) from = fades[fade++].to;
            double expected = (*from)[i];
            if (fade < fades.size() && i >= fades[fade].start) {
                const double w = double(i - fades[fade].start + 1) / double(c.b);
                expected = w * (*fades[fade].to)[i] + (1.0 - w) * expected;
            }
            ASSERT_NEAR(y[i], expected, tolerance)
                << c.rate << " Hz, " << c.old_taps << " -> " << c.new_taps << " taps, B " << c.b << ", first call "
                << c.blocks[0] << ": sample " << i << ", fade at " << fades[std::min(fade, fades.size() - 1)].start;
        }
    }
}

TEST(Convolver, FirstResponseAfterClearPlaysAtOnce) {
    const auto h = decaying(100, 31);
    Convolver c(16, 16);
    auto x = noise(100, 32);
    // 100 samples leave the convolver 4 samples into a partition of 16, with history that reset()
    // has to clear.
    run(c, x, {5});  // input passed without a response
    c.set_response(std::make_shared<Response>(h, 16));  // waits for a block start: no response played yet
    c.reset();
    EXPECT_TRUE(c.current());
    // Matching the direct convolution from the first sample shows that no old input is left and
    // that the response starts without a fade.
    const auto y = run(c, x, {3});
    const auto expected = direct(x, h);
    EXPECT_LT(max_error(y, expected), 1e-5 * peak(expected));

    Convolver fresh(16, 16);
    fresh.set_response(std::make_shared<Response>(h, 16));
    EXPECT_LT(max_error(run(fresh, x, {16}), expected), 1e-5 * peak(expected));
}

TEST(Convolver, PlaysAtMostTheDelayLineOfPartitions) {
    const size_t b = 16;
    const auto h = decaying(10 * b, 41);
    Convolver c(b, 4);
    c.set_response(std::make_shared<Response>(h, b));
    const auto x = sparse_input(400, 42);
    // Four partitions of 16 keep the first 64 of the 160 taps; the convolver must drop the rest
    // and play the start unchanged.
    const std::vector<float> truncated(h.begin(), h.begin() + 4 * b);
    const auto expected = direct(x, truncated);
    for (size_t block : {size_t(1), b}) {
        Convolver conv(b, 4);
        conv.set_response(std::make_shared<Response>(h, b));
        EXPECT_LT(max_error(run(conv, x, {block}), expected), 1e-5 * peak(expected)) << block;
    }
}

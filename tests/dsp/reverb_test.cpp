// Reverb: line lengths per rate, the decay and mix laws, what a mix of 0 leaves alone, the
// arrival of an impulse on each side, and recovery from hostile samples.
#include "dsp/reverb.hpp"
#include "dsp/reverb_view.hpp"

#include <gtest/gtest.h>

#include "support/noise.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using dsp::reverb::Network;
using dsp::reverb::OutputChain;
using dsp::reverb::Reverb;

std::vector<float> noise(size_t n, uint32_t seed = 5) { return test_support::noise(n, 0.5f, seed); }

std::vector<float> processed(Reverb& reverb, std::vector<float> x) {
    reverb.process(x);
    return x;
}

Reverb configured(int side, float mix, float time, float rate = 48000.0f) {
    Reverb reverb(side, rate);
    reverb.configure({mix, time});
    return reverb;
}

// The vector levels this processor runs: each has kernels of its own, all giving the same bits.
std::vector<dsp::VectorLevel> levels() {
    std::vector<dsp::VectorLevel> all;
    for (int l = 0; l <= int(dsp::widest_vector_level()); ++l) all.push_back(dsp::VectorLevel(l));
    return all;
}

bool bit_identical(const std::vector<float>& a, const std::vector<float>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](float x, float y) {
        return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
    });
}

TEST(Reverb, LineLengthsScaleWithTheRate) {
    struct Case {
        float rate;
        std::array<size_t, 16> lines;
        std::array<size_t, 3> allpasses;
    };
    const Case cases[] = {
        {48000.0f, Network::LENGTHS_AT_48K, {479, 157, 53}},
        {44100.0f, {1882, 2009, 2871, 2206, 1223, 2018, 4514, 6302, 7525, 773, 883, 1258, 1544, 1699, 2030, 2581}, {440, 144, 49}},
        {1.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        for (Reverb reverb : {Reverb(0, c.rate), [&] { Reverb r(0, 48000.0f); r.prepare(c.rate, 256); return r; }()}) {
            EXPECT_EQ(view(reverb).network().lengths, c.lines) << c.rate;
            for (size_t i = 0; i < 16; ++i) EXPECT_EQ(view(reverb).network().lines[i].length, c.lines[i]);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(view(reverb).early().chain_a[i].length, c.allpasses[i]) << c.rate;
                EXPECT_EQ(view(reverb).early().chain_b[i].length, c.allpasses[i]) << c.rate;
            }
            EXPECT_EQ(view(reverb).early().loop.length, c.allpasses[0]) << c.rate;
        }
    }
}

TEST(Reverb, BandDecayAndOutputScaleFollowTheTime) {
    struct Case {
        float time, clamped_time, scale;
    };
    constexpr Case cases[] = {{0.0f, 0.0f, 0.225f}, {5.0f, 5.0f, 0.225f}, {7.5f, 7.5f, 0.23125f},
                              {10.0f, 10.0f, 0.2375f}, {-3.0f, 0.0f, 0.225f}, {14.0f, 10.0f, 0.2375f}};
    for (const auto& c : cases) {
        const Reverb reverb = configured(0, 5.0f, c.time);
        EXPECT_FLOAT_EQ(view(reverb).network().output_scale, c.scale) << c.time;
        const double t60 = 1.0 + 0.9 * c.clamped_time;
        for (size_t i = 0; i < 16; ++i) {
            const auto& b = view(reverb).network().bands;
            const double l = double(view(reverb).network().lengths[i]);
            // 60 dB down after 1.5 T (highs), T (mids) and T / 1.5 (lows).
            EXPECT_NEAR(b.high[i], std::pow(0.001, l / (1.5 * t60 * 48000.0)), 1e-5) << c.time << " " << i;
            EXPECT_NEAR(b.mid[i], std::pow(0.001, l / (t60 * 48000.0)), 1e-5) << c.time << " " << i;
            EXPECT_NEAR(b.low[i], std::pow(0.001, l * 1.5 / (t60 * 48000.0)), 1e-5) << c.time << " " << i;
            EXPECT_TRUE(b.high[i] > b.mid[i] && b.mid[i] > b.low[i]);
        }
    }
}

TEST(Reverb, MixZeroLeavesTheBlockAndTheStateAlone) {
    Reverb reverb = configured(0, 0.0f, 5.0f);
    const std::vector<float> x = noise(4096);
    EXPECT_TRUE(bit_identical(processed(reverb, x), x));
    // No state advanced: turning the mix up now sounds like a fresh reverb.
    reverb.configure({4.0f, 5.0f});
    Reverb fresh = configured(0, 4.0f, 5.0f);
    EXPECT_TRUE(bit_identical(processed(reverb, x), processed(fresh, x)));
}

TEST(Reverb, TurningTheMixBackUpStartsFromSilence) {
    Reverb reverb = configured(1, 6.0f, 10.0f);
    processed(reverb, noise(9600));
    reverb.configure({0.0f, 10.0f});
    reverb.configure({6.0f, 10.0f});
    const std::vector<float> y = processed(reverb, std::vector<float>(4096, 0.0f));
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return v == 0.0f; }));
}

// The wet signal z is the same whatever the mix; the blend keeps constant power.
TEST(Reverb, MixBlendsDryAndWetWithConstantPower) {
    const std::vector<float> x = noise(9600);
    Reverb wet_only = configured(0, 10.0f, 5.0f), half = configured(0, 5.0f, 5.0f);
    const std::vector<float> z = processed(wet_only, x);
    const std::vector<float> y = processed(half, x);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], 0.70710678f * (x[i] + z[i]), 1e-5f) << i;
    EXPECT_FLOAT_EQ(view(half).mix_amount(), 0.5f);
    EXPECT_FLOAT_EQ(view(configured(0, 25.0f, 5.0f)).mix_amount(), 1.0f);
}

// The early chain answers at once; the network is heard 841 samples later on side 0 (line 9)
// and 961 samples later on side 1 (line 10), so two sides differ first at sample 841.
TEST(Reverb, ImpulseArrivalOnEachSide) {
    std::vector<float> impulse(4096, 0.0f);
    impulse[0] = 1.0f;
    Reverb left = configured(0, 10.0f, 5.0f), right = configured(1, 10.0f, 5.0f);
    const std::vector<float> l = processed(left, impulse), r = processed(right, impulse);
    EXPECT_NE(l[0], 0.0f);
    const auto first_difference = std::mismatch(l.begin(), l.end(), r.begin()).first - l.begin();
    EXPECT_EQ(first_difference, 841);

    // In the network itself: the odd tap (heard by side 0) first sounds at 841, the even tap
    // (side 1) at 961.
    Network network(48000.0f);
    network.set_decay(5.0f, 48000.0f);
    size_t first[2] = {0, 0};
    for (size_t n = 0; n < 2000; ++n) {
        const std::array<float, 2> taps = network.step(n == 0 ? 1.0f : 0.0f);
        for (size_t t = 0; t < 2; ++t)
            if (first[t] == 0 && taps[t] != 0.0f) first[t] = n;
    }
    EXPECT_EQ(first[1], 841u);
    EXPECT_EQ(first[0], 961u);
}

TEST(Reverb, TwoSidesDecorrelate) {
    const std::vector<float> x = noise(48000);
    Reverb left = configured(0, 10.0f, 5.0f), right = configured(1, 10.0f, 5.0f);
    const std::vector<float> l = processed(left, x), r = processed(right, x);
    double ll = 0, rr = 0, lr = 0;
    for (size_t i = 24000; i < x.size(); ++i) {
        ll += double(l[i]) * l[i];
        rr += double(r[i]) * r[i];
        lr += double(l[i]) * r[i];
    }
    EXPECT_LT(lr / std::sqrt(ll * rr), 0.95);
}

TEST(Reverb, TailDecaysAndStaysBounded) {
    Reverb reverb = configured(0, 10.0f, 10.0f);
    const std::vector<float> x = noise(48000);
    const std::vector<float> y = processed(reverb, x);
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v) && std::fabs(v) < 4.0f; }));
    // Ten seconds of silence at the longest time: the tail has fallen by more than 60 dB.
    float last = 0.0f;
    for (int s = 0; s < 12; ++s) {
        const std::vector<float> tail = processed(reverb, std::vector<float>(48000, 0.0f));
        last = 0.0f;
        for (float v : tail) last = std::max(last, std::fabs(v));
    }
    EXPECT_LT(last, 0.001f * 0.5f);
}

TEST(Reverb, ResetSilencesButKeepsSettings) {
    Reverb reverb = configured(1, 7.0f, 3.0f);
    processed(reverb, noise(9600));
    reverb.reset();
    EXPECT_EQ(reverb.settings(), (dsp::reverb::Settings{7.0f, 3.0f}));
    const std::vector<float> y = processed(reverb, std::vector<float>(20000, 0.0f));
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return v == 0.0f; }));
}

// A reset clears only what the audio wrote: a reverb that ran at one rate and is prepared for
// others (shorter lines that leave written samples past their end, then longer ones that reach
// them again) must sound exactly like one built for the last rate.
TEST(Reverb, PreparedAgainAfterRunningSoundsFresh) {
    struct Case {
        float ran_at;
        std::vector<float> prepared;
    };
    const Case cases[] = {{96000.0f, {48000.0f, 96000.0f}}, {48000.0f, {96000.0f}}, {96000.0f, {44100.0f}},
                          {44100.0f, {48000.0f, 44100.0f}}};
    const std::vector<float> x = noise(4000, 9);
    for (const auto& c : cases) {
        Reverb reverb = configured(0, 6.0f, 8.0f, c.ran_at);
        processed(reverb, noise(40000, 2));  // wraps every line at every rate here
        for (float rate : c.prepared) reverb.prepare(rate, 256);
        Reverb fresh = configured(0, 6.0f, 8.0f, c.prepared.back());
        EXPECT_TRUE(bit_identical(processed(reverb, x), processed(fresh, x))) << c.ran_at << " -> " << c.prepared.back();
    }
}

// A non-finite block clears the reverb afterwards; without that, one NaN would circulate in the
// feedback network forever and the engine's guard would silence every later block.
TEST(Reverb, HostileSamplesDoNotPoisonLaterBlocks) {
    const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    const std::vector<float> later = noise(2048, 8);
    for (float bad : bad_values) {
        Reverb reverb = configured(0, 5.0f, 8.0f), fresh = configured(0, 5.0f, 8.0f);
        std::vector<float> x = noise(512);
        x[100] = bad;
        processed(reverb, x);
        EXPECT_TRUE(bit_identical(processed(reverb, later), processed(fresh, later))) << bad;
    }
    Reverb reverb = configured(0, 5.0f, 8.0f);
    const std::vector<float> y = processed(reverb, std::vector<float>(2048, std::numeric_limits<float>::denorm_min()));
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); }));
}

// The blend checks its outputs several samples at a time and the block's remainder one by
// one: a non-finite sample in any of those places, even the block's last, where nothing heard
// follows it, still clears the state it reached.
TEST(Reverb, AHostileSampleAnywhereInTheBlockClearsTheReverb) {
    struct Case {
        size_t block;
        size_t place;
    };
    // Blocks of whole registers and with a remainder; the last places leave no later sample
    // of the block to show the fault.
    constexpr Case cases[] = {{128, 124}, {128, 125}, {128, 126}, {128, 127}, {131, 127},
                              {131, 128}, {131, 130}, {3, 0},     {3, 2},     {64, 0}};
    const std::vector<float> later = noise(512, 9);
    for (const auto& c : cases) {
        Reverb reverb = configured(1, 5.0f, 5.0f), fresh = configured(1, 5.0f, 5.0f);
        std::vector<float> x = noise(c.block, 3);
        x[c.place] = std::numeric_limits<float>::infinity();
        processed(reverb, x);
        EXPECT_TRUE(bit_identical(processed(reverb, later), processed(fresh, later))) << c.block << " " << c.place;
    }
}

TEST(Reverb, SideIsZeroOrOne) {
    EXPECT_EQ(Reverb(0, 48000.0f).side(), 0);
    EXPECT_EQ(Reverb(1, 48000.0f).side(), 1);
    EXPECT_EQ(Reverb(-7, 48000.0f).side(), 1);
}

// The block paths run each stage over a whole chunk; they must give what the one-sample steps
// give, to the bit, including at rates where a delay is shorter than a chunk and over runs
// that wrap every ring buffer.
TEST(Reverb, ChunkedStagesEqualTheSampleSteps) {
    struct Case {
        float rate;
        size_t chunk;
        float time;
    };
    constexpr Case cases[] = {{48000.0f, 64, 5.0f}, {44100.0f, 37, 0.0f}, {8000.0f, 9, 10.0f}, {96000.0f, 1, 3.0f}};
    for (const dsp::VectorLevel level : levels())
    for (const auto& c : cases) {
        const auto g = noise(20000, 11);
        dsp::reverb::Early early_block(c.rate), early_step(c.rate);
        Network net_block(c.rate), net_step(c.rate);
        for (Network* net : {&net_block, &net_step}) net->set_decay(c.time, c.rate);
        const size_t chunk = std::min({c.chunk, early_block.shortest(), net_block.shortest()});
        std::vector<float> e_block(g.size()), e_step(g.size()), even_block(g.size()), odd_block(g.size()),
            even_step(g.size()), odd_step(g.size());
        for (size_t start = 0; start < g.size(); start += chunk) {
            const size_t n = std::min(chunk, g.size() - start);
            early_block.process(g.data() + start, e_block.data() + start, n);
            net_block.process(g.data() + start, even_block.data() + start, odd_block.data() + start, n, {}, level);
        }
        for (size_t t = 0; t < g.size(); ++t) {
            e_step[t] = early_step.step(g[t]);
            const auto taps = net_step.step(g[t]);
            even_step[t] = taps[0];
            odd_step[t] = taps[1];
        }
        EXPECT_TRUE(bit_identical(e_block, e_step)) << c.rate;
        EXPECT_TRUE(bit_identical(even_block, even_step)) << c.rate << " level " << int(level);
        EXPECT_TRUE(bit_identical(odd_block, odd_step)) << c.rate << " level " << int(level);
    }
}

// Any split of a run into blocks gives the same output, whatever the block sizes.
TEST(Reverb, BlockSizesDoNotChangeTheOutput) {
    constexpr size_t sizes[] = {1, 7, 64, 65, 500};
    const auto x = noise(6000, 3);
    Reverb whole = configured(0, 6.0f, 4.0f, 22050.0f);
    const auto reference = processed(whole, x);
    for (size_t size : sizes) {
        Reverb reverb = configured(0, 6.0f, 4.0f, 22050.0f);
        std::vector<float> y = x;
        for (size_t start = 0; start < y.size(); start += size)
            reverb.process(y.data() + start, std::min(size, y.size() - start));
        EXPECT_TRUE(bit_identical(y, reference)) << size;
    }
}

// Two reverbs fed the same signal: one network run for both sides gives what the two
// separate reverbs give, to the bit; after follow() the second reverb goes on alone exactly
// as if it had run all along, and so does a pair that shares again afterwards.
TEST(Reverb, SharedNetworkEqualsTwoReverbs) {
    struct Case {
        float rate;
        size_t block;
        float mix;
    };
    constexpr Case cases[] = {{48000.0f, 128, 5.0f}, {44100.0f, 37, 10.0f}, {96000.0f, 1, 2.0f}};
    for (const auto& c : cases) {
        const auto x = noise(9000, 21);
        Reverb left = configured(0, c.mix, 6.0f, c.rate), right = configured(1, c.mix, 6.0f, c.rate);
        Reverb shared_left = configured(0, c.mix, 6.0f, c.rate), shared_right = configured(1, c.mix, 6.0f, c.rate);
        std::vector<float> l = x, r = x, sl = x, sr = x;
        // Shared for the first third, apart for the second, shared again for the last.
        const size_t apart = x.size() / 3, again = 2 * x.size() / 3;
        for (size_t start = 0; start < x.size(); start += c.block) {
            const size_t n = std::min(c.block, x.size() - start);
            left.process(l.data() + start, n);
            right.process(r.data() + start, n);
            const bool shared = start < apart || start >= again;
            if (start >= apart && start - apart < c.block) shared_right.follow(shared_left);
            if (shared) {
                shared_left.process_shared(sl.data() + start, shared_right, sr.data() + start, n);
            } else {
                shared_left.process(sl.data() + start, n);
                shared_right.process(sr.data() + start, n);
            }
        }
        EXPECT_TRUE(bit_identical(sl, l)) << c.rate;
        EXPECT_TRUE(bit_identical(sr, r)) << c.rate;
        EXPECT_FALSE(bit_identical(l, r)) << "the sides hear different halves of the network";
    }
}

// Whole reverbs, sharing a network and apart, give the same bits at every vector level.
TEST(Reverb, EveryVectorLevelGivesTheSameOutput) {
    const auto x = noise(12000, 51), x_other = noise(12000, 52);
    std::vector<float> reference[3];
    for (const dsp::VectorLevel level : levels()) {
        Reverb left = configured(0, 7.0f, 3.0f, 44100.0f), right = configured(1, 7.0f, 3.0f, 44100.0f);
        left.use_vectors(level), right.use_vectors(level);
        std::vector<float> l = x, r = x, apart = x_other;
        for (size_t start = 0; start < x.size(); start += 300) {
            const size_t n = std::min<size_t>(300, x.size() - start);
            if (start < x.size() / 2) {
                left.process_shared(l.data() + start, right, r.data() + start, n);
            } else {
                if (start - x.size() / 2 < 300) right.follow(left);
                left.process(l.data() + start, n);
                right.process(apart.data() + start, n);
            }
        }
        const std::vector<float> outputs[3] = {l, r, apart};
        for (size_t k = 0; k < 3; ++k) {
            if (level == dsp::VectorLevel::plain)
                reference[k] = outputs[k];
            else
                EXPECT_TRUE(bit_identical(outputs[k], reference[k])) << "level " << int(level) << " output " << k;
        }
    }
}

// A non-finite sample on either side clears both reverbs: the shared network must not keep
// a poisoned state for the side that was clean.
TEST(Reverb, SharedRunRecoversFromAHostileSampleOnEitherSide) {
    Reverb left = configured(0, 5.0f, 5.0f), right = configured(1, 5.0f, 5.0f);
    std::vector<float> l = noise(256, 2), r = l;
    r[100] = std::numeric_limits<float>::infinity();
    left.process_shared(l.data(), right, r.data(), l.size());
    std::vector<float> l2 = noise(512, 4), r2 = l2;
    left.process_shared(l2.data(), right, r2.data(), l2.size());
    Reverb fresh_left = configured(0, 5.0f, 5.0f), fresh_right = configured(1, 5.0f, 5.0f);
    std::vector<float> fl = noise(512, 4), fr = fl;
    fresh_left.process_shared(fl.data(), fresh_right, fr.data(), fl.size());
    EXPECT_TRUE(bit_identical(l2, fl));
    EXPECT_TRUE(bit_identical(r2, fr));
}

// The output chains run skewed in vector lanes equal the chains stepped sample by sample,
// one chain or two, for runs shorter and longer than the skew and for runs in pieces.
TEST(Reverb, SkewedOutputChainsEqualTheSampleSteps) {
    struct Case {
        float rate;
        size_t chains;
        size_t piece;
    };
    constexpr Case cases[] = {{48000.0f, 1, 128}, {48000.0f, 2, 128}, {44100.0f, 1, 1}, {44100.0f, 2, 3},
                              {96000.0f, 2, 7},   {22050.0f, 1, 8},   {8000.0f, 2, 301}};
    for (const dsp::VectorLevel level : levels())
    for (const auto& c : cases) {
        const auto w0 = noise(2000, 31), w1 = noise(2000, 32);
        OutputChain skewed[2], stepped[2];
        for (size_t k = 0; k < 2; ++k) {
            skewed[k].design(c.rate);
            stepped[k] = skewed[k];
        }
        std::vector<float> y[2] = {std::vector<float>(w0.size()), std::vector<float>(w0.size())};
        std::vector<float> reference[2] = {y[0], y[1]};
        OutputChain* chains[2] = {&skewed[0], &skewed[1]};
        for (size_t start = 0; start < w0.size(); start += c.piece) {
            const size_t n = std::min(c.piece, w0.size() - start);
            const float* w[2] = {w0.data() + start, w1.data() + start};
            float* out[2] = {y[0].data() + start, y[1].data() + start};
            dsp::reverb::process_chains(chains, c.chains, w, out, n, level);
        }
        for (size_t k = 0; k < c.chains; ++k) {
            const auto& w = k == 0 ? w0 : w1;
            for (size_t t = 0; t < w.size(); ++t) reference[k][t] = stepped[k].step(w[t]);
            EXPECT_TRUE(bit_identical(y[k], reference[k]))
                << c.rate << " chains " << c.chains << " piece " << c.piece << " level " << int(level);
        }
    }
}

// The input chain riding along with the network steps its samples exactly as on its own, for
// runs as long as the network's and shorter, and leaves the network's output unchanged.
TEST(Reverb, InputChainAlongsideTheNetworkEqualsItsSteps) {
    struct Case {
        float rate;
        size_t chunk, along;
    };
    constexpr Case cases[] = {{48000.0f, 64, 64}, {48000.0f, 64, 13}, {44100.0f, 37, 0}, {96000.0f, 1, 1}, {22050.0f, 20, 19}};
    for (const dsp::VectorLevel level : levels())
    for (const auto& c : cases) {
        const auto g = noise(6000, 41), x = noise(6000, 42);
        Network net_along(c.rate), net_alone(c.rate);
        for (Network* net : {&net_along, &net_alone}) net->set_decay(4.0f, c.rate);
        dsp::reverb::InputChain along, stepped;
        along.design(c.rate);
        stepped = along;
        std::vector<float> even_along(g.size()), odd_along(g.size()), even_alone(g.size()), odd_alone(g.size());
        std::vector<float> filtered(x.size()), reference(x.size());
        size_t done = 0;
        for (size_t start = 0; start < g.size(); start += c.chunk) {
            const size_t n = std::min(c.chunk, g.size() - start);
            const size_t m = std::min({c.along, n, x.size() - done});
            net_along.process(g.data() + start, even_along.data() + start, odd_along.data() + start, n,
                              {&along, x.data() + done, filtered.data() + done, m}, level);
            net_alone.process(g.data() + start, even_alone.data() + start, odd_alone.data() + start, n, {}, level);
            done += m;
        }
        for (size_t t = 0; t < done; ++t) reference[t] = stepped.step(x[t]);
        EXPECT_TRUE(bit_identical(filtered, reference)) << c.rate << " " << c.along << " level " << int(level);
        EXPECT_TRUE(bit_identical(even_along, even_alone)) << c.rate;
        EXPECT_TRUE(bit_identical(odd_along, odd_alone)) << c.rate;
    }
}

}  // namespace

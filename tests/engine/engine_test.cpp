// The engine: reset and the oversampling choice, latency, piece splitting, input
// sanitising and ramps, output trims, balance and width, mono output, the tuner mute, the
// oversampling crossfade and the hand-over when the two paths stop being identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/rig.hpp"
#include "engine/view.hpp"
#include "norve/log/log.hpp"

namespace {

namespace ids = params::ids;
using engine_test::Rig;
using engine_test::sine;

float db(float x) { return std::pow(10.0f, x / 20.0f); }

TEST(Engine, LatencyBeforeAndAfterResetByRateAndChoice) {
    // Choices: Auto, 1x, 2x, 4x.
    struct Row { double rate; uint32_t latency[4]; uint32_t highest; };
    const Row rows[] = {{32000, {48, 0, 32, 48}, 2},  {44100, {32, 0, 32, 48}, 2}, {48000, {32, 0, 32, 48}, 2},
                        {96000, {0, 0, 32, 32}, 1},   {192000, {0, 0, 0, 0}, 0}};
    for (const auto& row : rows) {
        for (int choice = 0; choice < 4; ++choice) {
            Rig rig;
            EXPECT_EQ(rig.engine.latency(), 32u) << "before any reset: automatic factor at 48 kHz";
            EXPECT_FALSE(rig.engine.current_factor().has_value());
            rig.params.set_plain(ids::OVERSAMPLING, choice);
            rig.reset(row.rate);
            EXPECT_EQ(rig.engine.latency(), row.latency[choice]) << row.rate << " choice " << choice;
            EXPECT_EQ(rig.engine.highest_factor(), row.highest) << row.rate;
        }
    }
}

TEST(Engine, ResetChoosesTheFactorAndTheCrossfadeLength) {
    struct Case { double rate; uint32_t factor; size_t crossfade; };
    const Case cases[] = {{44100, 1, 221}, {48000, 1, 240}, {96000, 0, 480}, {192000, 0, 960}, {32000, 2, 160}};
    for (const auto& c : cases) {
        Rig rig;
        rig.reset(c.rate);
        EXPECT_EQ(rig.engine.current_factor(), c.factor) << c.rate;
        EXPECT_EQ(rig.engine.crossfade_length(), c.crossfade) << c.rate;
    }
}

TEST(Engine, ResetPreparesOnlyTheUsableAmplifiers) {
    Rig rig;
    rig.reset(44100);
    rig.reset(96000);
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(rig.engine.amp(p, 0).stage(0).sample_rate(), 96000.0f);
        EXPECT_EQ(rig.engine.amp(p, 1).stage(0).sample_rate(), 192000.0f);
        EXPECT_EQ(rig.engine.amp(p, 2).stage(0).sample_rate(), 176400.0f) << "4x is unusable at 96 kHz: left as it was";
    }
}

TEST(Engine, ConvolverPartitionFollowsTheMaximumBlock) {
    struct Case { uint32_t block; size_t partition; size_t partitions; };
    const Case cases[] = {{1024, 64, 1502}, {64, 64, 1502}, {33, 64, 1502}, {20, 32, 3002}, {8, 16, 6002},
                          {1, 16, 6002}, {0, 16, 6002}};
    for (const auto& c : cases) {
        Rig rig;
        rig.reset(48000, c.block);
        EXPECT_EQ(rig.engine.max_block(), std::max(c.block, 1u));
        for (size_t p = 0; p < 2; ++p) {
            const auto& convolver = rig.engine.cabinet(p).convolver;
            EXPECT_EQ(convolver.partition_size(), c.partition) << c.block;
            EXPECT_EQ(convolver.delay_length(), c.partitions) << c.block;
            EXPECT_NE(convolver.current(), nullptr) << "reset builds the first response itself";
        }
    }
}

TEST(Engine, NothingIsWrittenBeforeTheFirstReset) {
    Rig rig;
    const auto& out = rig.render(std::vector<float>(64, 0.5f));
    EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(rig.telemetry.oversampling.load(), telemetry::NO_FACTOR);
}

// Renders one block into outputs that start as garbage, so silence is the engine's own.
std::array<std::vector<float>, 2> render_over_garbage(Rig& rig, const std::vector<float>& in) {
    std::array<std::vector<float>, 2> out{std::vector<float>(in.size(), 9.0f), std::vector<float>(in.size(), 9.0f)};
    const float* ins[] = {in.data()};
    float* outs[] = {out[0].data(), out[1].data()};
    norve_core::AudioBuffers buffers{ins, outs, 0, static_cast<uint32_t>(in.size())};
    rig.engine.process(rig.params, buffers, rig.telemetry, false);
    return out;
}

// Counts the engine's records once installed as the process logger (each test runs in a
// process of its own, so installing one here holds for this test only).
struct EngineRecords final : norve_log::Logger {
    std::vector<std::string> messages;
    bool enabled(norve_log::Level, std::string_view) const override { return true; }
    void log(const norve_log::Record& record) override {
        if (record.target == "quorva_amp_pro::engine") messages.emplace_back(record.message);
    }
    void flush() override {}
};

// Every rate is taken; outside 8 to 384 kHz the engine sizes nothing, plays silence, reports
// latency 0 and keeps what it had prepared, so the next reset at a rate within the range
// plays at once. Blocks above the largest are prepared at the largest.
TEST(Engine, OutsideItsRatesItStaysSilentWithoutLatencyUntilARateWithin) {
    static EngineRecords records;
    ASSERT_TRUE(norve_log::install(records));
    norve_log::set_max_level(norve_log::LevelFilter::warn);
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { double rate; uint64_t block; bool runs; uint32_t prepared; };
    const Case cases[] = {
        {8000, 256, true, 256},         {384000, 256, true, 256},       {48000, 65536, true, 65536},
        {96000, 0, true, 1},            {48000, 65537, true, 65536},    {48000, uint64_t{1} << 40, true, 65536},
        {7999.5, 256, false, 512},      {384000.5, 256, false, 512},    {1234.568, 64, false, 512},
        {1234567.8, 64, false, 512},    {1e9, 256, false, 512},         {0, 256, false, 512},
        {-48000, 256, false, 512},      {std::nan(""), 256, false, 512}, {inf, 256, false, 512},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.reset(48000, 512);
        records.messages.clear();
        EXPECT_EQ(rig.engine.reset(rig.params, c.block, true, c.rate), c.runs) << c.rate << " " << c.block;
        EXPECT_EQ(rig.engine.max_block(), c.prepared) << c.rate << " " << c.block;
        EXPECT_EQ(rig.engine.silent(), !c.runs);
        const auto out = render_over_garbage(rig, sine(1024, 220.0f, 0.3f, 48000.0));
        if (c.runs) {
            EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float x) { return std::isfinite(x) && x != 9.0f; }))
                << c.rate;
            EXPECT_TRUE(std::any_of(out[0].begin(), out[0].end(), [](float x) { return x != 0.0f; })) << c.rate;
            EXPECT_TRUE(records.messages.empty());
            continue;
        }
        for (const auto& channel : out)
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return x == 0.0f; }))
                << c.rate << " " << c.block;
        EXPECT_EQ(rig.engine.latency(), 0u) << c.rate;
        EXPECT_EQ(rig.engine.settled_latency(rig.params), 0u) << c.rate;
        // The reason is logged once, not again when the host sets the same rate up twice
        // (processing set-up, then activation).
        rig.engine.reset(rig.params, c.block, true, c.rate);
        ASSERT_EQ(records.messages.size(), 1u) << c.rate;
        EXPECT_NE(records.messages[0].find("outside the 8000 to 384000 Hz"), std::string::npos) << records.messages[0];
        // The rate prepared before plays again at once, latency and all.
        ASSERT_TRUE(rig.engine.reset(rig.params, 512, true, 48000));
        EXPECT_EQ(rig.engine.latency(), 32u);
        const auto again = render_over_garbage(rig, sine(1024));
        EXPECT_TRUE(std::any_of(again[0].begin(), again[0].end(), [](float x) { return x != 0.0f; })) << c.rate;
    }
}

// The latency a host must hear once a state or an edit has changed the Oversampling choice,
// before the block that follows it.
TEST(Engine, SettledLatencyFollowsTheChoiceTheTreeHoldsBeforeTheNextBlock) {
    struct Case { double rate; int before, after; uint32_t now, settled; };
    // Choices: 0 Auto, 1 for 1x, 2 for 2x, 3 for 4x.
    const Case cases[] = {{48000, 0, 3, 32, 48}, {48000, 2, 1, 32, 0}, {96000, 0, 3, 0, 32}, {192000, 1, 3, 0, 0}};
    for (const auto& c : cases) {
        Rig rig;
        rig.params.set_plain(ids::OVERSAMPLING, c.before);
        rig.reset(c.rate);
        rig.params.set_plain(ids::OVERSAMPLING, c.after);
        EXPECT_EQ(rig.engine.latency(), c.now) << c.rate << " " << c.after;
        EXPECT_EQ(rig.engine.settled_latency(rig.params), c.settled) << c.rate << " " << c.after;
        rig.render(sine(64));
        EXPECT_EQ(rig.engine.latency(), c.settled) << "after the block";
    }
    Rig fresh;
    fresh.params.set_plain(ids::OVERSAMPLING, 3);
    EXPECT_EQ(fresh.engine.settled_latency(fresh.params), 48u) << "before any reset: at 48 kHz";
}

TEST(Engine, CutsAHostBlockIntoPiecesOfTheMaximumBlock) {
    Rig rig;
    rig.reset(48000, 1024);
    rig.params.tap->open_count = 1;
    rig.render(sine(3000));
    // One telemetry window per piece: 1,024 + 1,024 + 952.
    EXPECT_EQ(rig.telemetry.sequence.load(), 6u);
    EXPECT_EQ(rig.telemetry.frames.load(), 3000u);
    EXPECT_EQ(rig.telemetry.sample_rate.load(), 48000u);
    EXPECT_EQ(rig.telemetry.oversampling.load(), 1u);
    EXPECT_FALSE(rig.telemetry.mono.load());
    EXPECT_EQ(rig.params.tap->written.load(), 3000u);
    EXPECT_EQ(rig.params.tap->sample_rate.load(), 48000.0f);
}

TEST(Engine, SanitisesTheInputBeforeAnythingSeesIt) {
    Rig rig;
    rig.reset();
    rig.params.tap->open_count = 1;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> in = {1500.0f, inf, nan, -999.0f, 0.5f, -1000.0f, 1000.5f};
    const std::vector<float> expected = {0.0f, 0.0f, 0.0f, -999.0f, 0.5f, -1000.0f, 0.0f};
    const auto& out = rig.render(in);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(rig.params.tap->ring[i].load(), expected[i]) << i;
        EXPECT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i])) << i;
    }
}

TEST(Engine, InputGainJumpsAfterAResetAndThenRampsOverOnePiece) {
    Rig rig;
    rig.reset(48000, 64);
    rig.params.tap->open_count = 1;
    rig.params.set_plain(ids::INPUT, -10.0);
    rig.render(std::vector<float>(64, 0.5f));
    const float c = db(-10.0f);
    EXPECT_EQ(rig.engine.input_gain(), c);
    EXPECT_NEAR(rig.params.tap->ring[0].load(), 0.5f * 0.3162278f, 1e-6f) << "no ramp from a stale value";

    rig.params.set_plain(ids::INPUT, 0.0);
    rig.render(std::vector<float>(64, 0.5f));
    for (size_t j = 0; j < 64; ++j) {
        const float gain = c + static_cast<float>(j + 1) * (1.0f - c) / 64.0f;
        EXPECT_NEAR(rig.params.tap->ring[64 + j].load(), 0.5f * gain, 1e-6f) << j;
    }
    EXPECT_NEAR(rig.params.tap->ring[127].load(), 0.5f, 1e-6f);
    EXPECT_EQ(rig.engine.input_gain(), 1.0f);
}

TEST(Engine, OutputTrimByCabinetMode) {
    using engine::CabinetKey;
    using engine::PathSettings;
    struct Case { std::optional<CabinetKey> key; float trim; };
    const Case cases[] = {
        {std::nullopt, 10.95f},
        {CabinetKey::of_user(nullptr), 21.0f},
        {CabinetKey::of_model(PathSettings{0, 0, 2, 2.5f, 0, 0}), 22.0f},   // Dyn. 57, Position 2.5, 4x12
        {CabinetKey::of_model(PathSettings{0, 2, 0, 0.5f, 0, 0}), 18.5f},   // Rib. 121, Position 0.5, 1x12
        {CabinetKey::of_model(PathSettings{0, 3, 1, 1.5f, 0, 0}), 20.0f},   // Cond. NT1A, 2x12
        {CabinetKey::of_model(PathSettings{0, 9, 3, 3.0f, 0, 0}), 21.0f},   // unknown microphone
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(engine::trim_db(c.key), c.trim);

    // Cabinet off and Output 0 dB: 10^(6.95/20); the first block sets the trim at once.
    Rig rig;
    rig.params.set_plain(ids::CABINET_ENABLED, 0.0);
    rig.reset();
    rig.render(sine(128));
    EXPECT_NEAR(view(rig.engine).trim_gain(0), 2.2259f, 1e-3f);
    EXPECT_NEAR(view(rig.engine).trim_gain(1), 2.2259f, 1e-3f);
    rig.params.set_plain(ids::OUTPUT, -6.0);
    rig.render(sine(128));
    EXPECT_EQ(view(rig.engine).trim_gain(0), db(10.95f - 6.0f - 4.0f));
}

TEST(Engine, BalanceAndWidth) {
    struct Case { double balance, width; float left, right; };
    const Case cases[] = {{0, 10, 2, 0}, {10, 10, 0, 2}, {5, 10, 1, 1}, {0, 0, 1, 1}, {7.5, 5, 0.75f, 1.25f}};
    const auto in = sine(512);
    Rig reference;
    reference.reset();
    const auto ref = reference.render(in);
    for (const auto& c : cases) {
        Rig rig;
        rig.params.set_plain(ids::BALANCE, c.balance);
        rig.params.set_plain(ids::WIDTH, c.width);
        rig.reset();
        const auto& out = rig.render(in);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_NEAR(out[0][i], c.left * ref[0][i], 1e-5f) << c.balance << " " << c.width << " at " << i;
            ASSERT_NEAR(out[1][i], c.right * ref[1][i], 1e-5f) << c.balance << " " << c.width << " at " << i;
        }
    }
}

TEST(Engine, MonoOutputRendersPathZeroAndIgnoresSpread) {
    const auto in = sine(1024);
    Rig stereo, mono, spread;
    stereo.params.set_plain(ids::WIDTH, 10.0);  // the left output is then path 0 alone
    stereo.reset();
    mono.params.set_plain(ids::BALANCE, 0.0);  // Balance and Width apply to stereo only
    mono.reset();
    spread.params.set_plain(ids::AMP + ids::PREAMP_DRIVE + ids::SPREAD_OFFSET, 0.5);
    spread.reset();
    const auto left = stereo.render(in)[0];
    const auto& out = mono.render(in, 1);
    const auto& spread_out = spread.render(in, 1);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out[0][i], left[i]) << i;
        ASSERT_NEAR(spread_out[0][i], left[i], 1e-4f * (1.0f + std::fabs(left[i]))) << i;
    }
    EXPECT_TRUE(mono.telemetry.mono.load());
    EXPECT_FALSE(mono.engine.paths_identical()) << "the identical-paths rule needs two channels";
}

TEST(Engine, WithoutOutputChannelsNothingIsWrittenButTheSelectionRuns) {
    Rig rig;
    rig.reset();
    rig.render(sine(64), 0);
    EXPECT_EQ(rig.telemetry.oversampling.load(), telemetry::NO_FACTOR);
    EXPECT_EQ(rig.telemetry.sequence.load(), 0u);
    EXPECT_TRUE(view(rig.engine).stored_settings().has_value());
    EXPECT_TRUE(rig.engine.cabinet(0).active.has_value());
}

TEST(Engine, TunerMuteFadesOverOnePieceAndBack) {
    Rig rig;
    rig.reset(48000, 256);
    rig.params.tap->open_count = 1;
    rig.params.tap->mute = true;
    const auto in = sine(256);
    auto out = rig.render(in);
    EXPECT_NEAR(out[0][255], 0.0f, 1e-6f);
    EXPECT_NE(out[0][100], 0.0f);
    out = rig.render(in);
    EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(view(rig.engine).mute_gain(0), 0.0f);
    rig.params.tap->mute = false;
    out = rig.render(in);
    EXPECT_EQ(view(rig.engine).mute_gain(1), 1.0f);
    EXPECT_NE(out[1][255], 0.0f);
    // The mute only counts while a tuner panel is open.
    rig.params.tap->mute = true;
    rig.params.tap->open_count = 0;
    rig.render(in);
    EXPECT_EQ(view(rig.engine).mute_gain(0), 1.0f);
}

TEST(Engine, OversamplingSwitchCrossfades) {
    Rig rig;
    rig.reset();  // Auto at 48 kHz: 2x
    rig.engine.follow_oversampling(1);
    EXPECT_FALSE(view(rig.engine).crossfade().has_value()) << "the current factor starts nothing";

    rig.params.set_plain(ids::OVERSAMPLING, 3);
    rig.render(sine(100));
    ASSERT_TRUE(view(rig.engine).crossfade().has_value());
    EXPECT_EQ(view(rig.engine).crossfade()->previous, 1u);
    EXPECT_EQ(view(rig.engine).crossfade()->remaining, 140u);
    EXPECT_EQ(rig.engine.current_factor(), 2u);
    EXPECT_EQ(rig.engine.latency(), 48u);

    // Back before the end: a new crossfade from the factor then current.
    rig.params.set_plain(ids::OVERSAMPLING, 2);
    rig.render(sine(100));
    ASSERT_TRUE(view(rig.engine).crossfade().has_value());
    EXPECT_EQ(view(rig.engine).crossfade()->previous, 2u);
    EXPECT_EQ(view(rig.engine).crossfade()->remaining, 140u);
    rig.render(sine(140));
    EXPECT_FALSE(view(rig.engine).crossfade().has_value());
}

TEST(Engine, CrossfadeBlendsTheOldChainIntoTheNewOneWithoutAJump) {
    // A steady tone through 2x, then 4x: no sample-to-sample step larger than the tone's own.
    Rig rig;
    rig.params.set_plain(ids::AMP + ids::REVERB_MIX, 0.0);
    rig.reset(48000, 64);
    const auto tone = sine(48000, 110.0f, 0.3f);
    const auto block = [&](size_t at) { return std::vector<float>(tone.begin() + at, tone.begin() + at + 64); };
    float largest_step = 0.0f, last = 0.0f;
    size_t at = 0;
    for (; at < 64 * 200; at += 64) {
        const auto& out = rig.render(block(at));
        for (float x : out[0]) largest_step = std::max(largest_step, std::fabs(x - last)), last = x;
    }
    rig.params.set_plain(ids::OVERSAMPLING, 3);
    float switch_step = 0.0f;
    for (size_t end = at + 64 * 8; at < end; at += 64) {
        const auto& out = rig.render(block(at));
        for (float x : out[0]) switch_step = std::max(switch_step, std::fabs(x - last)), last = x;
    }
    EXPECT_LT(switch_step, 1.5f * largest_step);
}

TEST(Engine, PathOneContinuesFromPathZeroWhenThePathsStopBeingIdentical) {
    // A tone with equal paths, then a Resonance Spread: the paths are no longer identical,
    // but their amplifiers still are, and with the cabinet off (its shape is discarded) and
    // no reverb the right output must go on exactly like the left one. That only holds when
    // the right path takes over the left one's whole state, oversampler histories included.
    for (int choice : {1, 2, 3}) {
        Rig rig;
        rig.params.set_plain(ids::AMP + ids::REVERB_MIX, 0.0);
        rig.params.set_plain(ids::CABINET_ENABLED, 0.0);
        rig.params.set_plain(ids::OVERSAMPLING, choice);
        rig.reset(48000, 256);
        const auto tone = sine(256 * 22, 196.0f, 0.4f);
        const auto block = [&](size_t b) {
            return std::vector<float>(tone.begin() + b * 256, tone.begin() + (b + 1) * 256);
        };
        for (size_t b = 0; b < 20; ++b) {
            rig.render(block(b));
            ASSERT_TRUE(rig.engine.paths_identical());
        }
        rig.params.set_plain(ids::RESONANCE_SPREAD, 0.3);
        for (size_t b = 20; b < 22; ++b) {
            const auto& out = rig.render(block(b));
            ASSERT_FALSE(rig.engine.paths_identical());
            for (size_t i = 0; i < 256; ++i) ASSERT_EQ(out[1][i], out[0][i]) << "choice " << choice << " at " << i;
        }
    }
}

TEST(Engine, RepeatedResetClearsStateAndDropsTheSnapshot) {
    Rig rig;
    rig.reset(48000, 256);
    rig.render(sine(256));
    EXPECT_TRUE(view(rig.engine).stored_settings().has_value());
    const auto* response = rig.engine.cabinet(0).convolver.current().get();
    rig.reset(48000, 256);
    EXPECT_FALSE(view(rig.engine).stored_settings().has_value());
    EXPECT_FALSE(rig.engine.cabinet(0).active.has_value());
    EXPECT_EQ(rig.engine.cabinet(0).convolver.current().get(), response) << "a repeat builds nothing";
    // A fresh engine given the same block renders the same: all signal state was cleared.
    Rig fresh;
    fresh.reset(48000, 256);
    const auto in = sine(256, 330.0f);
    const auto a = rig.render(in);
    const auto& b = fresh.render(in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(a[0][i], b[0][i]) << i;
}

TEST(Engine, ABlockHandedAnotherTreeReadsThatTree) {
    // The engine finds its parameters at reset; a block that brings a different tree must
    // still read the tree it was given, not the one of the reset.
    const auto in = sine(256, 330.0f);
    Rig quiet;
    quiet.params.set_plain(ids::OUTPUT, -20.0);
    quiet.params.set_plain(ids::CABINET_ENABLED, 0.0);
    quiet.reset(48000, 256);
    const auto expected = quiet.render(in);

    Rig rig;
    rig.reset(48000, 256);
    std::vector<std::vector<float>> out(2, std::vector<float>(in.size()));
    const float* ins[] = {in.data()};
    float* outs[] = {out[0].data(), out[1].data()};
    norve_core::AudioBuffers buffers{ins, outs, 0, static_cast<uint32_t>(in.size())};
    rig.engine.process(quiet.params, buffers, rig.telemetry, false);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[c][i], expected[c][i]) << c << " at " << i;
}

TEST(Engine, ObserveMetersTheTwoInputLanesSeparately) {
    Rig rig;
    rig.reset();
    const std::vector<float> in_left(480, 0.5f), in_right(480, -0.25f), out_left(480, 0.1f), out_right(480, 0.2f);
    rig.engine.observe(in_left, in_right, out_left, out_right, rig.telemetry);
    const auto s = rig.telemetry.snapshot();
    ASSERT_TRUE(s.has_value());
    EXPECT_FLOAT_EQ(s->meters[0], 0.5f);
    EXPECT_FLOAT_EQ(s->meters[1], 0.25f);
    EXPECT_FLOAT_EQ(s->meters[2], 0.1f);
    EXPECT_FLOAT_EQ(s->meters[3], 0.2f);
    EXPECT_EQ(s->points_written, 1u);
    EXPECT_EQ(rig.telemetry.frames.load(), 0u) << "observe writes no header";
}

}  // namespace

namespace {

TEST(Engine, TheMetronomeClickIsAddedToEveryOutputAfterTheLastPiece) {
    const std::vector<float> silence(4800, 0.0f);
    Rig quiet, clicking;
    quiet.reset(48000, 256);
    clicking.reset(48000, 256);
    metronome::start(*clicking.params.metronome);
    const auto ref = quiet.render(silence);
    const auto& out = clicking.render(silence);
    float largest = 0.0f;
    for (size_t i = 0; i < silence.size(); ++i) {
        const float click = out[0][i] - ref[0][i];
        ASSERT_NEAR(out[1][i] - ref[1][i], click, 1e-6f) << i;
        largest = std::max(largest, std::fabs(click));
    }
    EXPECT_GT(largest, 0.01f);
    EXPECT_NE(clicking.params.metronome->beat_indicator.load(), 0u);
}

}  // namespace

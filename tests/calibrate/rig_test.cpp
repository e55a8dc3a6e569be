// The measuring rig, its recording loaders and the fork-join over knob cells.
#include "calibrate/rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "calibrate/parallel.hpp"
#include "calibrate/recordings.hpp"
#include "calibrate/recordings_fixture.hpp"
#include "calibrate/tables.hpp"
#include "params.hpp"
#include "commands/render.hpp"
#include "support/noise.hpp"

namespace {

namespace fs = std::filesystem;
using calibrate::Rig;
using calibrate::RigMode;
using dsp::mapping::AmpKnobs;
using dsp::mapping::AmpVoicing;

TEST(LevelCells, WalkDriveWithinEachToneModel) {
    const auto cells = calibrate::level_cells(calibrate::neutral_calibration());
    // 3 tone models times 41 drive points. The index is model * 41 + drive point, which is how a
    // measured list lines up with the preamp_level table.
    ASSERT_EQ(cells.size(), 123u);
    struct Case { size_t index; float drive; float mode; };
    // Both sides of the first model change, 40 and 41, are checked along with the two ends: 122 =
    // 2 * 41 + 40. The mode knob counts from 1, the model axis from 0.
    constexpr Case cases[] = {{0, 0.0f, 1.0f}, {40, 10.0f, 1.0f}, {41, 0.0f, 2.0f}, {122, 10.0f, 3.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(cells[c.index].drive, c.drive, 1e-4f) << c.index;
        EXPECT_EQ(cells[c.index].mode, c.mode) << c.index;
    }
    for (const auto& cell : cells) {
        EXPECT_EQ(cell.sag, 0.0f);
        EXPECT_EQ(cell.stage, 2.0f);
        EXPECT_NEAR(cell.power_drive, 5.0f, 1e-4f);
    }
}

// The inverse maps undo the amplifier's knob laws, so a cell sits exactly where the table
// expects its coordinates.
TEST(KnobMaps, InvertTheAmplifierLaws) {
    // Each value goes from table coordinate to knob and back through the amplifier's own law, so a
    // change to that law without its inverse fails here. The range matches the drive axis, -1 to
    // 1.
    for (float v : {-1.0f, -0.5f, 0.0f, 0.2136f, 0.75f, 1.0f}) {
        AmpKnobs k;
        k.drive = calibrate::preamp_drive_from(v);
        EXPECT_NEAR(AmpVoicing::from_knobs(k).drive, v, 1e-5f) << v;
    }
    for (float p : {-1.0f, -0.625f, -0.25f, 0.0f, 0.5f}) {
        AmpKnobs k;
        k.power_drive = calibrate::power_drive_from(p);
        EXPECT_NEAR(AmpVoicing::from_knobs(k).power, p, 1e-5f) << p;
    }
    EXPECT_NEAR(calibrate::power_drive_from(-0.25f), 5.0f, 1e-5f);
    // Power coordinates end at 0.5, so 2.0 has to give exactly the same knob position as 0.5.
    EXPECT_EQ(calibrate::power_drive_from(2.0f), calibrate::power_drive_from(0.5f));  // clamped first
    EXPECT_EQ(calibrate::grit_from(0.0f), 5.0f);
    EXPECT_EQ(calibrate::mode_from(2.0f), 3.0f);
}

TEST(Rig, OutputKeepsTheClipLengthAndRepeatsBitForBit) {
    Rig rig(dsp::calibration_data::CALIBRATED, 48000.0f);
    const auto clip = test_support::noise<float>(600, 0.2f, 7);  // blocks of 256, 256 and 88
    for (RigMode mode : {RigMode::Feed, RigMode::UncorrectedFeed, RigMode::Full}) {
        const auto first = rig.process(clip, calibrate::BASE_KNOBS, mode);
        // A louder clip with other knobs in another mode runs in between. If process kept any
        // filter or envelope state from it, the second run of the first clip would differ.
        rig.process(test_support::noise<float>(300, 0.9f, 3), calibrate::NEUTRAL_KNOBS, RigMode::Full);
        const auto again = rig.process(clip, calibrate::BASE_KNOBS, mode);
        ASSERT_EQ(first.size(), clip.size());
        EXPECT_EQ(first, again) << int(mode);
        EXPECT_GT(calibrate::rms(first), 0.0f);
        // A silent clip shorter than one block must also come back at its own length.
        EXPECT_EQ(rig.process(std::vector<float>(100, 0.0f), calibrate::BASE_KNOBS, mode).size(), 100u);
    }
}

// The feed modes differ only in the preamp-level correction and whose tone stack runs; with a
// neutral table the correction is 1, and with the compiled-in one Feed is scaled by it.
TEST(Rig, FeedCarriesThePreampLevelCorrection) {
    const auto clip = test_support::noise<float>(4800, 0.2f, 11);
    Rig neutral(calibrate::neutral_calibration(), 48000.0f);
    Rig compiled(dsp::calibration_data::CALIBRATED, 48000.0f);
    const auto knobs = calibrate::NEUTRAL_KNOBS;
    // The neutral table's correction is 1, so this level is the base that the compiled table's
    // level is divided by. Clip and knobs must be the same in both runs, because the amplifier's
    // gain depends on level.
    const float unscaled = calibrate::rms(neutral.process(clip, knobs, RigMode::Feed));
    const float scaled = calibrate::rms(compiled.process(clip, knobs, RigMode::Feed));
    const auto v = AmpVoicing::from_knobs(knobs);
    // Looks the factor up at the coordinates the amplifier derives from these knobs, not at the
    // knob positions themselves.
    const float correction = dsp::calibration_data::CALIBRATED.preamp(v.tone.model, v.drive);
    EXPECT_NEAR(scaled / unscaled, correction, correction * 1e-4f);
    // The tolerance is 5 percent, far wider than above, because a different tone stack runs in
    // this mode and the levels agree only roughly.
    EXPECT_NEAR(calibrate::rms(neutral.process(clip, knobs, RigMode::UncorrectedFeed)), unscaled, unscaled * 0.05f);
}

TEST(Rig, GainFactorBringsTheOutputToTheAskedLevel) {
    Rig rig(calibrate::neutral_calibration(), 48000.0f);
    // The clips differ in level, and a distorting amplifier gives each its own output-to-input
    // ratio, so the factor has to balance the two.
    const std::vector<calibrate::Clip> clips = {test_support::noise<float>(2400, 0.1f, 5),
                                                test_support::noise<float>(2400, 0.3f, 6)};
    const float g = calibrate::gain_factor(rig, clips, calibrate::BASE_KNOBS, RigMode::Feed, 0.5f);
    // Adding logarithms and halving the sum gives the geometric mean of the ratios. After the
    // gain, ratios of 0.25 and 1.0 would count as 0.5, although neither clip is at that level
    // itself.
    float log_sum = 0.0f;
    for (const auto& clip : clips)
        log_sum += std::log(g * calibrate::rms(rig.process(clip, calibrate::BASE_KNOBS, RigMode::Feed)) /
                            calibrate::rms(clip));
    EXPECT_NEAR(std::exp(log_sum / 2.0f), 0.5f, 1e-4f);
}

// The rig is the engine's left path without the Output parameter and the engine's 4 dB of
// headroom: with the same knobs, 4x oversampling and the reverb off, their levels agree.
TEST(Rig, FullChainMatchesTheEngine) {
    const auto clip = recordings_fixture::plucked(48000, 1.0, {0.05, 0.5});
    // The second setting moves many knobs off neutral, including a mode between two tone models,
    // so a knob wired to the wrong parameter shows up as a level difference.
    for (const AmpKnobs& knobs : {calibrate::NEUTRAL_KNOBS, AmpKnobs{8.0f, 3.0f, 7.0f, 4.0f, 5.0f, 8.0f, 5.0f, 0.0f,
                                                                     3.0f, 6.0f, 7.0f, 4.0f, 2.5f}}) {
        auto params = params::ProParams::create();
        // The order must follow the amplifier's parameter ids, since the loop below sets id AMP +
        // i from entry i.
        const float values[] = {knobs.drive, knobs.tight, knobs.grit, knobs.stage, knobs.filter, knobs.power_drive,
                                knobs.power_tight, knobs.sag, knobs.low, knobs.mid, knobs.high, knobs.presence,
                                knobs.mode};
        for (uint32_t i = 0; i < 13; ++i) params->set_plain(params::ids::AMP + i, values[i]);
        params->set_plain(params::ids::OVERSAMPLING, 3);
        params->set_plain(params::ids::AMP + params::ids::REVERB_MIX, 0.0);
        const auto [left, right] = render::render_samples(*params, clip, 48000.0);
        // Uses the compiled table, not the neutral one, because the engine's level already
        // includes those corrections.
        Rig rig(dsp::calibration_data::CALIBRATED, 48000.0f);
        const auto full = rig.process(clip, knobs, RigMode::Full);
        // The expected -4 dB is the engine's headroom, a level ratio of about 0.631; the rig
        // leaves it out.
        EXPECT_NEAR(20.0f * std::log10(calibrate::rms(left) / calibrate::rms(full)), -4.0f, 0.05f) << knobs.drive;
    }
}

TEST(Parallel, ChunksAreConsecutiveAndEven) {
    // 123 / 8 is 15.4, rounded up to 16 items a chunk: seven full chunks cover 112 items and the
    // last takes the remaining 11.
    const auto c = calibrate::chunks(123, 8);
    ASSERT_EQ(c.size(), 8u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(c[i], (calibrate::Chunk{i * 16, i * 16 + 16}));
    EXPECT_EQ(c[7], (calibrate::Chunk{112, 123}));
    // With fewer items than workers there are no empty chunks, and zero workers count as one.
    EXPECT_EQ(calibrate::chunks(1, 8), (std::vector<calibrate::Chunk>{{0, 1}}));
    EXPECT_EQ(calibrate::chunks(5, 0).size(), 1u);
}

// Workers finish in any order (the first chunk is made the slowest); results stay in item
// order, and each worker has its own rig.
TEST(Parallel, KeepsItemOrderWhateverOrderWorkersFinish) {
    std::vector<int> items(123);
    for (int i = 0; i < 123; ++i) items[i] = i;
    std::mutex lock;
    std::vector<const Rig*> rigs;
    const auto result = calibrate::parallel(
        std::span<const int>(items), 8000.0f, calibrate::neutral_calibration(), 0,
        [&](Rig& rig, int, int item) {
            // Sleeps before taking the lock. Sleeping with it held would stall the other workers
            // too, and they could not finish ahead of the first chunk.
            if (item == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard guard(lock);
            // Callbacks run on several threads at once, so the shared list is only touched under
            // the lock. The address tells one worker's rig from another's.
            if (std::find(rigs.begin(), rigs.end(), &rig) == rigs.end()) rigs.push_back(&rig);
            return float(item) * 2.0f;
        },
        8);
    ASSERT_TRUE(std::holds_alternative<std::vector<float>>(result));
    const auto& values = std::get<std::vector<float>>(result);
    ASSERT_EQ(values.size(), 123u);
    // Each result encodes its item, so a value in the wrong place is seen at once: position 16,
    // the first of the second chunk, must hold 32.
    for (int i = 0; i < 123; ++i) EXPECT_EQ(values[i], float(i) * 2.0f);
    EXPECT_EQ(rigs.size(), 8u);
}

TEST(Parallel, AWorkerFailureEndsTheCallWithItsMessage) {
    const std::vector<int> items = {1, 2, 3, 4};
    const auto result = calibrate::parallel(
        std::span<const int>(items), 8000.0f, calibrate::neutral_calibration(), 0,
        [](Rig&, int, int item) -> float {
            // With two workers the chunks are {1, 2} and {3, 4}, so the second one throws. An
            // exception that left a thread's function would end the process; the call has to catch
            // it there and hand its message back as the string alternative.
            if (item == 3) throw std::runtime_error("cell 3 failed");
            return 1.0f;
        },
        2);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), "cell 3 failed");
}

TEST(Loaders, FirstChannelOnlyAtTheFileRate) {
    test_support::TempFolder dir;
    // Samples are interleaved, so these six values are three frames, with 0.9 throughout in the
    // second channel. A loader that mixed the channels or read straight through would return
    // something else.
    recordings_fixture::write_wav(dir / "stereo.wav", 44100, {0.1f, 0.9f, 0.2f, 0.9f, 0.3f, 0.9f}, 2);
    auto loaded = calibrate::load_clip(dir / "stereo.wav");
    // The message is only evaluated when the assertion fails, so the get for the string does not
    // throw after a good load.
    ASSERT_TRUE(std::holds_alternative<calibrate::Loaded>(loaded)) << std::get<std::string>(loaded);
    EXPECT_EQ(std::get<calibrate::Loaded>(loaded).clip, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(std::get<calibrate::Loaded>(loaded).rate, 44100.0f);
}

// Below 8 kHz the tools' 2.5 ms frames and 400 ms blocks would round to nothing.
TEST(Loaders, RefuseRecordingsTooSlowToMeasure) {
    test_support::TempFolder dir;
    // One hertz below the limit is refused and the limit itself is accepted. The error must name
    // both the file and the lowest rate.
    recordings_fixture::write_wav(dir / "slow.wav", 7999, std::vector<float>(100, 0.1f));
    recordings_fixture::write_wav(dir / "ok.wav", 8000, std::vector<float>(100, 0.1f));
    auto slow = calibrate::load_clip(dir / "slow.wav");
    ASSERT_TRUE(std::holds_alternative<std::string>(slow));
    EXPECT_NE(std::get<std::string>(slow).find((dir / "slow.wav").string()), std::string::npos);
    EXPECT_NE(std::get<std::string>(slow).find("8000 Hz"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<calibrate::Loaded>(calibrate::load_clip(dir / "ok.wav")));
}

TEST(Loaders, AuditionRecordingsAtTheirLevelsAndRates) {
    recordings_fixture::Root root;
    root.audition(8000, 0.5, {0.1});
    const auto raw = std::get<calibrate::Loaded>(calibrate::load_clip(root.path() / calibrate::SINGLE_COIL));
    auto feed = calibrate::load_recordings(root.path());
    auto output = calibrate::load_output_recordings(root.path());
    ASSERT_TRUE(std::holds_alternative<calibrate::Recordings>(feed));
    ASSERT_TRUE(std::holds_alternative<calibrate::Recordings>(output));
    const auto& f = std::get<calibrate::Recordings>(feed);
    const auto& o = std::get<calibrate::Recordings>(output);
    EXPECT_EQ(f.rate, 8000.0f);
    ASSERT_EQ(f.clips.size(), 2u);
    EXPECT_EQ(f.clips[0].size(), 4000u);
    // 0.5 s at 8000 Hz is 4000 samples. Only the output loader appends silence, so the feed clips
    // above keep the bare length.
    EXPECT_EQ(o.clips[0].size(), 4000u + 8000u);  // one second of silence after each
    EXPECT_EQ(o.clips[1].size(), 4000u + 8000u);
    // Sample 1000 is 0.125 s, shortly after the pluck at 0.1 s, so the value is not zero and a
    // wrong factor cannot hide. Exact equality holds only while each loader applies its gain as a
    // single float multiplication.
    EXPECT_EQ(f.clips[0][1000], raw.clip[1000] * 1.2589254f);
    EXPECT_EQ(o.clips[0][1000], raw.clip[1000] * 2.2785811f);
    EXPECT_EQ(o.clips[0].back(), 0.0f);

    // Replaces the second recording with one at another rate. Clips share one rig, which has a
    // single rate, so both loaders must refuse the pair and name the file by its path below the
    // root.
    recordings_fixture::write_wav(root.path() / calibrate::HUMBUCKER, 11025, std::vector<float>(100, 0.1f));
    for (auto result : {calibrate::load_recordings(root.path()), calibrate::load_output_recordings(root.path())}) {
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result),
                  "verification/audition/humbucker-plucks-strum-chord.wav is not at the other recordings' rate");
    }
    fs::remove(root.path() / calibrate::SINGLE_COIL);
    EXPECT_TRUE(std::holds_alternative<std::string>(calibrate::load_recordings(root.path())));
}

}  // namespace

// Audio-only walkthrough runs end to end: what audio.wav holds against a plain render of the
// same DI, the DI length rule, the silence error, render.json and the summary line.
#include "walkthrough.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/render.hpp"
#include "params.hpp"
#include "support/temp_folder.hpp"
#include "support/tool_run.hpp"
#include "wav.hpp"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t RATE = 48000;

// A decaying 110 Hz tone. After 0.25 s it is still at about 47% of its starting level, so the
// short segments here hold sound to their end.
std::vector<float> pluck(size_t n) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float(0.3 * std::exp(-double(i) / RATE * 3.0) * std::sin(2.0 * M_PI * 110.0 * double(i) / RATE));
    return x;
}

// Returns the samples of all channels interleaved, left then right for audio.wav.
std::vector<float> read_interleaved(const fs::path& file) {
    auto opened = wav::Reader::open(file.string());
    // EXPECT only records the failure; the std::get below then throws, which ends the test.
    EXPECT_TRUE(std::holds_alternative<wav::Reader>(opened)) << file;
    auto& reader = std::get<wav::Reader>(opened);
    std::vector<float> samples(reader.declared_samples());
    // One read may deliver fewer samples than asked for, so it repeats until the buffer is full. A
    // read of 0 means the data ended early, and the rest stays zero.
    for (size_t filled = 0; filled < samples.size();) {
        const size_t got = std::get<size_t>(reader.read_floats(std::span(samples).subspan(filled)));
        if (got == 0) break;
        filled += got;
    }
    return samples;
}

struct Result {
    std::optional<std::string> error;
    std::string out, err;
};

// Holds one temporary folder per run. The output folder is not created here, so a test can tell
// from its absence that run() wrote nothing.
struct Fixture {
    test_support::TempFolder dir;
    fs::path out() const { return dir / "out"; }

    // Writes the timeline and the DI, then runs without a stage builder, so only audio-only runs
    // can succeed.
    Result run(const std::string& timeline, const std::vector<float>& di, walkthrough::Options options = audio_only()) {
        test_support::write_text(dir / "t.json", timeline);
        if (auto e = render::write_mono(dir / "di.wav", RATE, di)) ADD_FAILURE() << *e;
        std::ostringstream out, err;
        // The output folder needs this->out(), as the local stream named out hides the method.
        auto error = walkthrough::run({dir / "t.json", (dir / "di.wav").string(), this->out()}, options, out, err);
        return {error, out.str(), err.str()};
    }
    // Static so that it can serve as a default argument of run().
    static walkthrough::Options audio_only() {
        walkthrough::Options o;
        o.audio_only = true;
        return o;
    }
    // ordered_json keeps the keys in the order of the file. The plain json type sorts them, which
    // would hide a wrong order.
    nlohmann::ordered_json description() const {
        return nlohmann::ordered_json::parse(test_support::read_text(out() / "render.json"));
    }
};

// The first frame of audio.wav is the engine's output at position L, which is the output for
// DI sample 0 delayed by the latency; a later start drops the samples before it the same way.
TEST(WalkthroughAudio, RecordsTheSegmentAfterTheLatency) {
    const auto di = pluck(12000);
    auto init = params::ProParams::create();
    // This session is made only to learn the latency; the comparison audio comes from
    // render_samples below.
    render::Session probe(*init, RATE);
    const uint32_t latency = probe.latency();
    // Silence as long as the latency is added so that the output for the last DI sample also comes
    // out of the plain render.
    std::vector<float> padded = di;
    padded.resize(di.size() + latency, 0.0f);
    const auto [left, right] = render::render_samples(*init, padded, RATE);

    for (double start : {0.0, 0.1}) {
        Fixture f;
        auto options = Fixture::audio_only();
        options.start = start;
        const auto result = f.run(R"({"duration": 0.25, "events": []})", di, options);
        ASSERT_FALSE(result.error) << *result.error;
        // Rounded because 0.1 has no exact binary form; the later start drops 4800 samples.
        const size_t first = size_t(std::lround(start * RATE));
        const auto samples = read_interleaved(f.out() / "audio.wav");
        // Two channels, so 24000 values from the start and 14400 from 0.1 s.
        ASSERT_EQ(samples.size(), 2 * (12000 - first)) << start;
        double worst = 0;
        // Frame i of the file is matched with output position first + latency + i, so a missing or
        // doubled latency shift would show as a large difference.
        for (size_t i = 0; i < samples.size() / 2; ++i) {
            worst = std::max(worst, double(std::abs(samples[2 * i] - left[first + latency + i])));
            worst = std::max(worst, double(std::abs(samples[2 * i + 1] - right[first + latency + i])));
        }
        // Not bit-exact: the run cuts its chunks at video frames, the plain render at every 256
        // samples, and the engine's float arithmetic follows its blocks. One sample off the
        // latency would differ by about 1e-2.
        EXPECT_LT(worst, 1e-5) << start;
        EXPECT_EQ(f.description()["latency_compensation_samples"], latency);
        EXPECT_EQ(f.description()["samples"], 12000 - first);
    }
}

TEST(WalkthroughAudio, TheDiMustCoverTheSegment) {
    Fixture enough;
    // 12000 samples are exactly 0.25 s and must be accepted.
    const auto ok = enough.run(R"({"duration": 0.25, "events": []})", pluck(12000));
    EXPECT_FALSE(ok.error) << *ok.error;
    Fixture short_one;
    // One sample less ends at 11999 / 48000 = 0.249979 s, which must be refused rather than
    // padded.
    const auto failed = short_one.run(R"({"duration": 0.25, "events": []})", pluck(11999));
    EXPECT_EQ(failed.error.value_or(""), "DI ends at 0.249979s; timeline segment needs 0.250000s");
    EXPECT_FALSE(fs::exists(short_one.out())) << "nothing is written before the DI is checked";
}

// The amplifier fed silence leaves a residue near -130 dBFS; that is no sound either.
TEST(WalkthroughAudio, ASilentSegmentFailsAfterTheAudioWithoutRenderJson) {
    Fixture f;
    const auto result = f.run(R"({"duration": 0.1, "events": []})", std::vector<float>(4800, 0.0f));
    EXPECT_EQ(result.error.value_or(""), "The rendered segment is silent; check that the DI recording holds sound");
    // Silence can be judged only once the segment has been rendered, so audio.wav is already
    // there. render.json comes after that check.
    EXPECT_TRUE(fs::exists(f.out() / "audio.wav"));
    EXPECT_FALSE(fs::exists(f.out() / "render.json"));
}

// render.json with its keys in byte order, the final values of ramps, plain sets, presets and
// choices, and the summary line.
TEST(WalkthroughAudio, DescribesTheRenderWithSortedKeys) {
    Fixture f;
    // The preset falls in the middle of the first ramp, which must still run to its end. Id 101
    // starts at 7 so that the preset's effect on it can be seen, and the last event lies beyond
    // the segment end of 0.4 s set below.
    const auto result = f.run(R"({"duration": 0.5, "initial_params": {"101": 7},
        "events": [
            {"time": 0, "kind": "param", "id": 2, "value": 0, "end": 0.2, "end_value": 6},
            {"time": 0.05, "kind": "preset", "name": "init"},
            {"time": 0.1, "kind": "param", "id": 3, "value": 4},
            {"time": 0.1, "kind": "choose", "id": 11, "index": 3},
            {"time": 0.1, "kind": "press"},
            {"time": 0.45, "kind": "param", "id": 8, "value": 9}
        ]})",
                              pluck(24000), [] {
                                  // Built by a lambda called on the spot, because only the end
                                  // differs from the usual options.
                                  auto o = Fixture::audio_only();
                                  o.end = 0.4;
                                  return o;
                              }());
    ASSERT_FALSE(result.error) << *result.error;
    const auto json = f.description();
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"end", "final_params", "fps", "frames", "latency_compensation_samples",
                                              "peak", "sample_rate", "samples", "scale", "start"}));
    std::vector<std::string> ids;
    for (const auto& item : json["final_params"].items()) ids.push_back(item.key());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // The ids are text and sort byte by byte, so "10" and "100" come before "2".
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 4), (std::vector<std::string>{"0", "1", "10", "100"}));
    // Parameters that no event touched are listed as well.
    EXPECT_EQ(ids.size(), params::PARAM_COUNT);

    const auto& final_params = json["final_params"];
    EXPECT_EQ(final_params["2"], 6.0) << "the ramp ends exactly at its end value";
    EXPECT_EQ(final_params["3"], 4.0);
    EXPECT_EQ(final_params["101"], 5.0) << "the preset replaced the initial value";
    EXPECT_EQ(final_params["11"], 3.0) << "the choice sets the last option";
    EXPECT_EQ(final_params["8"], 5.0) << "an event after the segment end is never performed";
    // An audio-only run counts no frames, yet the description still carries the frame rate.
    EXPECT_EQ(json["frames"], 0);
    EXPECT_EQ(json["fps"], 60);
    EXPECT_EQ(json["sample_rate"], RATE);
    EXPECT_EQ(json["end"], 0.4);

    // Indentation, decimal points and the missing final newline are lost in parsing, so they are
    // checked on the raw text.
    const std::string text = test_support::read_text(f.out() / "render.json");
    EXPECT_NE(text.find("\n  \"end\": 0.4,\n"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("\"scale\": 2.0,"), std::string::npos) << "fractions keep a point";
    EXPECT_NE(text.find("\"fps\": 60,"), std::string::npos) << "integers do not";
    EXPECT_NE(text.back(), '\n');

    const double peak = json["peak"].get<double>();
    EXPECT_GT(peak, 0.0);
    // 0.4 s at 48000 samples per second is 19200 samples. The level is recomputed from the peak in
    // the JSON, which ties the summary line to the file.
    EXPECT_EQ(result.out, fmt::format("{} — 19200 samples, 0 video frames, peak {:.2f} dBFS\n", f.out().string(),
                                      20.0f * std::log10(float(peak))));
    // Audio-only runs leave neither the manifest nor the video behind.
    EXPECT_FALSE(fs::exists(f.out() / "manifest.json"));
    EXPECT_FALSE(fs::exists(f.out() / "ui.mp4"));
}

TEST(WalkthroughAudio, PresetEventsKeepInputCabinetAndOversampling) {
    Fixture f;
    // The three ids get initial values first, and the preset then comes at 0.01 s. They must
    // survive it, whereas id 101 in the test above is replaced by the same preset.
    const auto result = f.run(R"({"duration": 0.1, "initial_params": {"0": 3, "4": 0, "11": 2},
        "events": [{"time": 0.01, "kind": "preset", "name": "init"}]})",
                              pluck(4800));
    ASSERT_FALSE(result.error) << *result.error;
    const auto json = f.description();
    EXPECT_EQ(json["final_params"]["0"], 3.0);
    EXPECT_EQ(json["final_params"]["4"], 0.0);
    EXPECT_EQ(json["final_params"]["11"], 2.0);
}

TEST(WalkthroughAudio, ChecksComeBeforeAnythingIsWritten) {
    struct Case {
        const char* timeline;
        const char* error;
    };
    // A null error stands for a message checked only by its beginning. In the second row the event
    // at 0.2 s lies past the duration of 0.1 s.
    const Case cases[] = {
        {R"({"duration": 0.1, "initial_preset": "no such preset", "events": []})", nullptr},
        {R"({"duration": 0.1, "events": [{"time": 0.2, "kind": "press"}]})",
         "Event 0: time must be ordered between 0 and duration"},
    };
    for (const auto& c : cases) {
        Fixture f;
        const auto result = f.run(c.timeline, pluck(4800));
        ASSERT_TRUE(result.error) << c.timeline;
        if (c.error) EXPECT_EQ(*result.error, c.error);
        else EXPECT_TRUE(result.error->starts_with("Unknown preset no such preset")) << *result.error;
        // The DI is valid in each case, so the missing output folder shows that the timeline was
        // checked before any writing.
        EXPECT_FALSE(fs::exists(f.out()));
    }
    Fixture video;
    // Default options ask for video, and Fixture::run passes no stage builder, so the run must
    // refuse instead of quietly giving audio alone.
    const auto refused = video.run(R"({"duration": 0.1, "events": []})", pluck(4800), walkthrough::Options{});
    EXPECT_EQ(refused.error.value_or(""), "The walkthrough video is not part of this build; run with --audio-only");
}

// Goes through the command line instead of calling run() directly, so it also covers the exit
// status and how errors are printed.
TEST(WalkthroughCommand, RunsAnAudioOnlyWalkthroughAndPrintsTheSummary) {
    Fixture f;
    test_support::write_text(f.dir / "t.json", R"({"duration": 0.1, "events": []})");
    ASSERT_FALSE(render::write_mono(f.dir / "di.wav", RATE, pluck(4800)));
    const auto run = test_support::run_tool(f.dir.path(), {"walkthrough", (f.dir / "t.json").string(),
                                                           (f.dir / "di.wav").string(), f.out().string(), "--audio-only"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(f.out().string() + " — 4800 samples, 0 video frames, peak ")) << run.out;
    // Without --audio-only the start must fall on a frame: 0.01 s at 60 frames per second is frame
    // 0.6, so the command fails with status 1.
    const auto failed = test_support::run_tool(f.dir.path(), {"walkthrough", (f.dir / "t.json").string(),
                                                              (f.dir / "di.wav").string(), f.out().string(), "--start", "0.01"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.starts_with("Error: \"Visual segment start must lie on a frame boundary")) << failed.err;
}

TEST(WalkthroughAudio, AnUnreadableDiIsNamed) {
    Fixture f;
    test_support::write_text(f.dir / "t.json", R"({"duration": 0.1, "events": []})");
    // The file exists but has no WAV header, so opening it must fail in the reader.
    test_support::write_text(f.dir / "di.wav", "not a wav");
    std::ostringstream out, err;
    // Called directly because Fixture::run would overwrite the bad file with a valid DI.
    const auto error = walkthrough::run({f.dir / "t.json", (f.dir / "di.wav").string(), f.out()}, Fixture::audio_only(),
                                        out, err);
    ASSERT_TRUE(error);
    // The message begins with the path, so the user can tell which of the input files is at fault.
    EXPECT_TRUE(error->starts_with((f.dir / "di.wav").string() + ": ")) << *error;
}

}  // namespace

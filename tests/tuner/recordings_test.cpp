// The committed guitar recordings against the tuner: an excerpt of each low E (E2) they hold
// must be named E2 and read close to in tune. Fails when the recordings are remade with a
// fundamental the detector's check refuses, or when the detector stops naming real low strings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <span>
#include <string>

#include "calibrate/recordings.hpp"
#include "tuner/bench_measures.hpp"

namespace {

namespace fs = std::filesystem;

TEST(CommittedRecordings, TheTunerNamesTheLowE) {
    // from, to: the excerpt (s); pluck: where the low E is struck in it, or where reading may
    // start for an excerpt of the ring-out (the verification case's real pluck starts at 6.5 s).
    struct Case { const char* file; double from; double to; double pluck; };
    const Case cases[] = {
        {"verification/audition/single-coil-plucks-strum-chord.wav", 0.3, 2.0, 0.2},
        {"verification/audition/humbucker-plucks-strum-chord.wav", 0.3, 2.0, 0.2},
        {"verification/tuner/low-e-ringing.wav", 0.2, 2.2, 0.2},
        {"verification/tuner/low-e-ringing.wav", 6.5, 8.0, 0.0},
        {"verification/tuner/electric-low-e.wav", 0.0, 1.8, 0.25},
    };
    for (const auto& c : cases) {
        const fs::path path = fs::path(QUORVA_SOURCE_DIR) / c.file;
        auto loaded = calibrate::load_clip(path);
        ASSERT_TRUE(std::holds_alternative<calibrate::Loaded>(loaded)) << std::get<std::string>(loaded);
        const auto& [clip, rate] = std::get<calibrate::Loaded>(loaded);
        const auto first = static_cast<size_t>(c.from * rate), last = static_cast<size_t>(c.to * rate);
        ASSERT_LE(last, clip.size()) << c.file;
        const auto run = tuner_bench::detect(std::span<const float>(clip).subspan(first, last - first), rate);
        const double length = c.to - c.from;
        const auto read = tuner_bench::readout(run.trace, 40, c.pluck, length, 0.5);
        const std::string where = std::string(c.file) + " from " + std::to_string(c.from) + " s";
        if (!read.shown || !read.held) {
            ADD_FAILURE() << where << ": the tuner never names E2";
            continue;
        }
        EXPECT_LT(read.attack, 0.5) << where;
        EXPECT_EQ(read.wrong, 0u) << where;
        EXPECT_LT(std::fabs(*read.held), 2.0) << where;
    }
}

}  // namespace

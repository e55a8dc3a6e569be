// ALSA's own reports reach the log under the host's target, worded as the library prints
// them, and never standard error; with no target they are dropped. A real failure of the
// library makes them: opening a PCM that no configuration defines.
#include "norve/standalone/alsa_messages.hpp"

#include <alsa/asoundlib.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured_log.hpp"

namespace {

// Stderr and the log's lines while a PCM of that name fails to open.
struct Reported {
    std::string err;
    std::vector<std::string> logged;
};
Reported open_missing_pcm(const char* name) {
    auto& log = test_support::captured_log();
    log.take();
    testing::internal::CaptureStderr();
    snd_pcm_t* pcm = nullptr;
    const int result = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result == 0) snd_pcm_close(pcm);
    EXPECT_LT(result, 0) << name << " opened";
    return {testing::internal::GetCapturedStderr(), log.take()};
}

TEST(StandaloneAlsaMessages, TheLibrarysLinesGoToTheLogNotStandardError) {
    norve_standalone::log_alsa_messages("norve_standalone::alsa_test");
    const Reported reported = open_missing_pcm("quorva_no_such_pcm");
    EXPECT_EQ(reported.err, "");
    ASSERT_EQ(reported.logged.size(), 1u) << fmt::format("{}", fmt::join(reported.logged, "\n"));
    const std::string& line = reported.logged[0];
    EXPECT_TRUE(line.starts_with("INFO norve_standalone::alsa_test: ALSA lib pcm.c:")) << line;
    EXPECT_TRUE(line.ends_with(":(snd_pcm_open_noupdate) Unknown PCM quorva_no_such_pcm")) << line;

    norve_standalone::log_alsa_messages("");
    const Reported dropped = open_missing_pcm("quorva_no_such_pcm");
    EXPECT_EQ(dropped.err, "");
    EXPECT_EQ(dropped.logged, std::vector<std::string>{});
}

}  // namespace

// A record made while the shell processes audio never reaches the logger, and dropping it
// allocates, locks and calls nothing: the level test and the audio-thread test come before
// the arguments are even evaluated.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "norve/log/log.hpp"
#include "norve/shell/shell.hpp"
#include "rt_support/rt_check.hpp"
#include "support/bare_plugin.hpp"

namespace {

struct Counting final : norve_log::Logger {
    std::atomic<int> records{0};
    bool enabled(norve_log::Level, std::string_view) const override { return true; }
    void log(const norve_log::Record&) override { ++records; }
    void flush() override {}
};

Counting& logger() {
    static Counting counting;
    return counting;
}

// Logs a warning with a freshly built text argument in every chunk it processes.
struct Chatty final : norve_shell::Plugin {
    void reset(const norve_core::BufferConfig&) override {}
    uint32_t latency() const override { return 0; }
    void process(norve_core::AudioBuffers&, const norve_core::ProcessContext&) override {
        NORVE_WARN("quorva_amp_pro::test", "block {}", std::string(200, 'x'));
    }
};

TEST(LogRealTime, AudioThreadRecordsAreDroppedWithoutAllocation) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    ASSERT_TRUE(norve_log::install(logger()));
    norve_log::set_max_level(norve_log::LevelFilter::trace);

    const auto plugin_class = test_support::bare_plugin_class<Chatty>();
    norve_shell::Shell shell(plugin_class);
    shell.reset({48000.0, 256, norve_core::ProcessMode::Realtime});
    std::vector<float> in(256, 0.0f), out(256, 0.0f);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};

    rt_check::reset();
    std::thread audio([&] {
        rt_check::AudioThreadScope scope;
        for (int block = 0; block < 100; ++block)
            shell.process_block(inputs, outputs, 256, {}, norve_core::ProcessMode::Realtime);
    });
    audio.join();
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
    EXPECT_EQ(logger().records.load(), 0);

    // The same call outside a processed block does reach the logger.
    norve_core::AudioBuffers buffers{};
    shell.plugin().process(buffers, {});
    EXPECT_EQ(logger().records.load(), 1);
}

}  // namespace

// The plug-in object through the framework shell: latency rule, reset, per-chunk parameter
// storage, flush-to-zero, standalone transport following and the editor factory's rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>
#include <xmmintrin.h>

#include "maintenance/editor_log.hpp"
#include "lib.hpp"
#include "norve/gui/font_registry.hpp"

namespace {

using norve_core::ProcessMode;

// Drives the plug-in through the shell as a host would. The tree is a reference to the shell's own
// parameters, so a value set on it is what the next reset or block sees. The shell must stay
// declared before it, because members are initialised in declaration order.
struct Fixture {
    norve_shell::Shell shell{quorva_plugin_class()};
    params::ProParams& tree = static_cast<params::ProParams&>(shell.params());
    std::vector<float> in, left, right;

    // Renders one block with the same samples on both inputs and leaves the result in left and
    // right, overwriting the previous block. The returned flag is the shell's; the oversampling
    // test relies on it being true just for the block that changed the latency.
    bool run(uint32_t frames, float value = 0.25f, bool playing = false) {
        in.assign(frames, value);
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {left.data(), right.data()};
        return shell.process_block(ins, outs, frames, {playing}, ProcessMode::Realtime);
    }
};

TEST(QuorvaAmpPro, DescriptorAndBusLayouts) {
    const auto& d = QuorvaAmpPro::descriptor();
    EXPECT_EQ(d.name, "Quorva Amp Pro 2");
    EXPECT_EQ(d.vendor, "Kestrune DSP");
    EXPECT_EQ(d.version, "2.0.0");
    EXPECT_EQ(d.identifier, "quorva-amp-pro");
    EXPECT_EQ(d.category, "Distortion");
    EXPECT_EQ(d.plugin_code, "Kqvo");
    EXPECT_EQ(d.au_type, "aufx");
    EXPECT_EQ(d.maker_code, "Kstn");
    EXPECT_EQ(d.preset_folder, "Kestrune DSP/Quorva Amp Pro 2");
    EXPECT_TRUE(d.email.empty());
    const std::vector<norve_shell::BusLayout> expected = {
        {"Main", 2, "Main", 2}, {"Main", 1, "Main", 2}, {"Main", 1, "Main", 1}};
    EXPECT_EQ(std::vector<norve_shell::BusLayout>(QuorvaAmpPro::bus_layouts().begin(),
                                                  QuorvaAmpPro::bus_layouts().end()),
              expected);
    EXPECT_EQ(quorva_plugin_class().bus_layouts, expected);
}

TEST(QuorvaAmpPro, LatencyFollowsTheRateAndTheOversamplingChoice) {
    struct Case { double rate; int choice; uint32_t latency; };
    // Choice 3 shows the steps: 48 samples at 48000 and 48480, 32 at 48481 and 96000, 0 at 192000.
    // The pair 48480 and 48481 pins the switch to one percent above 48000.
    constexpr Case cases[] = {
        {44100, 0, 32}, {96000, 0, 0},  {32000, 0, 48}, {48000, 0, 32}, {88200, 0, 0},
        {96000, 3, 32}, {48000, 3, 48}, {48000, 1, 0},  {48480, 3, 48}, {48481, 3, 32},
        {192000, 0, 0}, {192000, 2, 0}, {192000, 3, 0}, {22050, 0, 48}, {96960, 2, 32},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(f.shell.latency(), 32u) << "before any reset";
        // The choice is set before the reset, since the latency read next must come from the rate
        // and the choice together.
        f.tree.set_plain(params::ids::OVERSAMPLING, c.choice);
        f.shell.reset({c.rate, 512, ProcessMode::Realtime});
        EXPECT_EQ(f.shell.latency(), c.latency) << c.rate << " choice " << c.choice;
        EXPECT_EQ(f.shell.tail(), 0u);
    }
}

TEST(QuorvaAmpPro, OversamplingChangeWhileProcessingReportsTheNewLatencyAfterTheBlock) {
    Fixture f;
    f.shell.reset({48000, 256, ProcessMode::Realtime});
    // The reset asked for 256 frames, yet the config holds 1024: a small request is raised, not
    // taken as given.
    EXPECT_EQ(f.shell.config().max_block, 1024u);
    EXPECT_FALSE(f.run(64));
    // The change lands inside the block, at frame 10. At 48000 the latency goes from 32 to 0, that
    // block reports it, and the following one must not report it again.
    f.shell.add_plain_change(10, params::ids::OVERSAMPLING, 1.0);
    EXPECT_TRUE(f.run(64));
    EXPECT_EQ(f.shell.latency(), 0u);
    EXPECT_FALSE(f.run(64));
}

TEST(QuorvaAmpPro, StoresTheChunksChangesAndIgnoresUnknownIds) {
    Fixture f;
    f.shell.reset({48000, 512, ProcessMode::Realtime});
    f.shell.add_plain_change(0, params::ids::OUTPUT, -3.0);
    f.shell.add_plain_change(0, 999, 1.0);
    f.run(16);
    // The getter returns an optional, so an id without a value would fail this comparison instead
    // of reading as zero.
    EXPECT_EQ(f.tree.get_plain(params::ids::OUTPUT), -3.0);
    EXPECT_FALSE(f.tree.get_plain(999).has_value());
}

TEST(QuorvaAmpPro, AChangeTakesEffectAtItsSample) {
    // Against the same block rendered without the change: identical up to the change, then
    // the output level ramps over the chunk that starts there and ends at the new level.
    Fixture f, reference;
    f.shell.reset({48000, 512, ProcessMode::Realtime});
    reference.shell.reset({48000, 512, ProcessMode::Realtime});
    f.shell.add_plain_change(20, params::ids::OUTPUT, -20.0);
    f.run(32, 0.5f);
    reference.run(32, 0.5f);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(f.left[i], reference.left[i]) << i;
    for (size_t i = 20; i < 32; ++i) {
        // The ramp covers the 12 frames from 20 to 31. Frame 20 already has 1/12 of the way behind
        // it, a ratio of 0.925, and frame 31 reaches 0.1, which is -20 dB.
        const double ratio = 1.0 + (0.1 - 1.0) * static_cast<double>(i - 19) / 12.0;
        const double expected = reference.left[i] * ratio;
        EXPECT_NEAR(f.left[i], expected, 1e-6 + 1e-5 * std::fabs(expected)) << i;
    }
    // Two silent outputs would satisfy the ramp check as well, so this shows that there was a
    // signal to turn down.
    EXPECT_NE(f.left[31], reference.left[31]);
    EXPECT_EQ(f.right[31], f.left[31]);
}

TEST(QuorvaAmpPro, RendersWithDenormalsFlushedAndRestoresTheHostsSetting) {
    Fixture f;
    f.shell.reset({48000, 512, ProcessMode::Realtime});
    const unsigned before = _mm_getcsr();
    // Clears flush-to-zero (0x8000) and denormals-are-zero (0x0040) in this thread's SSE control
    // register, to play a host that has neither switched on.
    _mm_setcsr(before & ~0x8040u);
    const float tiny = std::numeric_limits<float>::denorm_min() * 8;
    f.run(4, tiny);
    const unsigned after = _mm_getcsr();
    // The thread's own setting returns before the checks, so the rest of the run is not affected.
    _mm_setcsr(before);
    EXPECT_EQ(f.left[0], 0.0f) << "denormal input must read as zero inside the engine";
    EXPECT_EQ(after & 0x8040u, 0u);
}

TEST(QuorvaAmpPro, PluginBuildsNeverTouchTheMetronomeFromTheTransport) {
    Fixture f;
    f.shell.reset({48000, 512, ProcessMode::Realtime});
    // Covers both a start and a stop of the transport, so neither edge may reach the metronome.
    for (bool playing : {true, false, true}) f.run(8, 0.0f, playing);
    EXPECT_EQ(f.tree.metronome->last_transport.load(), 0);
    EXPECT_FALSE(f.tree.metronome->running.load());
}

TEST(QuorvaAmpPro, StandaloneFollowsTheTransportThroughProcess) {
    metronome::standalone() = true;
    Fixture f;
    f.shell.reset({48000, 512, ProcessMode::Realtime});
    f.run(8, 0.0f, true);
    EXPECT_FALSE(f.tree.metronome->running.load());
    // The playing block left the metronome off; the step from playing to stopped starts it, and
    // the generation of 1 shows a single start.
    f.run(8, 0.0f, false);
    // The flag outlives this test, so it is put back for the tests that expect plug-in behaviour.
    metronome::standalone() = false;
    EXPECT_TRUE(f.tree.metronome->running.load());
    EXPECT_EQ(f.tree.metronome->start_generation.load(), 1u);
}

TEST(EditorFactory, OffersTheEditorSizeAtTheSavedZoomAndInstallsTheLogAndFonts) {
    norve_editor::EditorSetup setup = QuorvaAmpPro::editor(params::ProParams::create());
    ASSERT_NE(setup.app, nullptr);
    EXPECT_EQ(setup.app->logical_size(), (norve_gui::Size{864, 476}));
    const float zoom = setup.app->zoom();
    // The zoom comes from saved settings, so any of the four steps is accepted here.
    EXPECT_TRUE(zoom == 0.75f || zoom == 1.0f || zoom == 1.25f || zoom == 1.5f) << zoom;
    EXPECT_EQ(setup.gpu_failure_message.rfind("The editor cannot draw on this computer's graphics. ", 0), 0u)
        << setup.gpu_failure_message;
    EXPECT_TRUE(norve_gui::text::find_font({"PT Sans", norve_gui::text::Weight::Normal}));
    // Stops here on null, as the next comparison would also hold if both pointers were null.
    ASSERT_NE(editor_log::existing(), nullptr);
    EXPECT_EQ(norve_log::installed(), editor_log::existing());
    EXPECT_EQ(norve_log::max_level(), norve_log::LevelFilter::info);
}

}  // namespace

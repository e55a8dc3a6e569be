// Offline render: the exact WAV layout the tools write, and the engine run as the plug-in
// runs it.
#include "commands/render.hpp"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <unistd.h>

#include "dsp/flush_denormals.hpp"
#include "lib.hpp"

namespace {

std::filesystem::path temp_path(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("quorva-render-" + std::to_string(getpid()) + "-" + name);
}

std::vector<uint8_t> read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(WriteStereo, HeaderAndInterleavedSamples) {
    const auto path = temp_path("header.wav");
    std::vector<float> left(300), right(300);
    for (size_t i = 0; i < 300; ++i) {
        left[i] = float(i) / 300.0f;
        right[i] = -float(i) / 600.0f;
    }
    ASSERT_FALSE(render::write_stereo(path, 44100, left, right).has_value());
    const auto b = read_all(path);
    ASSERT_EQ(b.size(), 68u + 2400u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 40u);
    EXPECT_EQ(u16(b, 20), 0xFFFE);
    EXPECT_EQ(u16(b, 22), 2);
    EXPECT_EQ(u32(b, 24), 44100u);
    EXPECT_EQ(u32(b, 28), 44100u * 8);
    EXPECT_EQ(u16(b, 32), 8);
    EXPECT_EQ(u16(b, 34), 32);
    EXPECT_EQ(u16(b, 36), 22);
    EXPECT_EQ(u16(b, 38), 32);
    EXPECT_EQ(u32(b, 40), 3u);
    const uint8_t guid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    EXPECT_EQ(std::memcmp(b.data() + 44, guid, 16), 0);
    EXPECT_EQ(std::string(b.begin() + 60, b.begin() + 64), "data");
    EXPECT_EQ(u32(b, 64), 2400u);
    EXPECT_EQ(std::bit_cast<float>(u32(b, 68 + 8 * 150)), left[150]);
    EXPECT_EQ(std::bit_cast<float>(u32(b, 68 + 8 * 150 + 4)), right[150]);
    std::filesystem::remove(path);
}

TEST(WriteStereo, EmptyAndUnequalChannels) {
    const auto path = temp_path("short.wav");
    ASSERT_FALSE(render::write_stereo(path, 48000, {}, {}).has_value());
    auto b = read_all(path);
    EXPECT_EQ(b.size(), 68u);
    EXPECT_EQ(u32(b, 64), 0u);
    ASSERT_FALSE(render::write_stereo(path, 48000, {1, 2, 3}, {4, 5}).has_value());
    b = read_all(path);
    EXPECT_EQ(u32(b, 64), 16u);
    EXPECT_EQ(b.size(), 68u + 16u);
    std::filesystem::remove(path);
}

TEST(WriteStereo, UnwritablePathGivesTheSystemsText) {
    const auto error = render::write_stereo("/nonexistent-folder/x.wav", 48000, {0}, {0});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;
}

// Subnormal numbers reach the chain from a host (samples another plug-in left unflushed)
// and arise inside it (decaying tails). Whoever runs the engine, they count as zero: the
// offline render computes what the plug-in's process path computes, bit for bit, and the
// caller's floating-point mode (the control bits of the register: flushing, rounding,
// exception masks) is left as it was. Its status bits record what any arithmetic raised.
TEST(RenderSamples, RunsTheEngineAsThePluginsProcessPathDoes) {
    constexpr double RATE = 48000.0;
    constexpr size_t FRAMES = 4096, PLUCK = 2048;
    std::vector<float> input(FRAMES);
    for (size_t i = 0; i < FRAMES; ++i) {
        const float subnormal = std::numeric_limits<float>::denorm_min() * float(1 + i % 1000);
        input[i] = i < PLUCK ? 0.3f * std::sin(0.0144f * float(i)) * std::exp(-0.002f * float(i))
                             : (i % 2 ? subnormal : -subnormal);
    }
    // A tuner panel is open in both, so each tree's tap keeps the chain's input.
    const auto tree = [] {
        auto t = params::ProParams::create();
        t->tap->open_count.store(1);
        return t;
    };
    constexpr unsigned STATUS = 0x3fu;  // the exception flags
    const unsigned caller = _mm_getcsr() & ~dsp::FlushDenormals::BITS;

    const auto rendered_tree = tree();
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(caller);
    const auto [left, right] = render::render_samples(*rendered_tree, input, RATE);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after & ~STATUS, caller & ~STATUS) << "the caller's floating-point mode comes back";

    // The plug-in's path: the same preparation, the same 256-frame chunks and inputs.
    const auto plugin_tree = tree();
    QuorvaAmpPro plugin;
    plugin.reset(*plugin_tree, {RATE, render::BLOCK, norve_core::ProcessMode::Offline});
    const std::vector<float> silent(render::BLOCK, 0.0f);
    std::vector<float> plugin_left(FRAMES), plugin_right(FRAMES);
    const norve_core::ProcessContext context{.transport = {}, .mode = norve_core::ProcessMode::Offline, .changes = {}};
    for (size_t start = 0; start < FRAMES; start += render::BLOCK) {
        const float* ins[] = {input.data() + start, silent.data()};
        float* outs[] = {plugin_left.data() + start, plugin_right.data() + start};
        norve_core::AudioBuffers buffers{ins, outs, 0, render::BLOCK};
        plugin.render(*plugin_tree, buffers, *plugin_tree->telemetry, context);
    }

    const auto bits = [](const std::vector<float>& x) {
        std::vector<uint32_t> out(x.size());
        std::transform(x.begin(), x.end(), out.begin(), [](float v) { return std::bit_cast<uint32_t>(v); });
        return out;
    };
    EXPECT_EQ(bits(left), bits(plugin_left));
    EXPECT_EQ(bits(right), bits(plugin_right));
    size_t tapped_nonzero = 0, differing = 0;
    for (size_t i = 0; i < FRAMES; ++i) {
        const float rendered = rendered_tree->tap->ring[i].load(), played = plugin_tree->tap->ring[i].load();
        differing += std::bit_cast<uint32_t>(rendered) != std::bit_cast<uint32_t>(played);
        tapped_nonzero += i >= PLUCK && rendered != 0.0f;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(tapped_nonzero, 0u) << "subnormal input samples read as zero inside the chain";
}

}  // namespace

// Offline render: the exact WAV layout the tools write.
#include "commands/render.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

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

}  // namespace

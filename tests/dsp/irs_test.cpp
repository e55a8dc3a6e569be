/*
 * Checks the cabinet responses from stored bytes to finished filter. The bank is first regenerated
 * by an external program and compared byte for byte, then its decoding, peak alignment and grid
 * blending are tested. Later tests rebuild model_response by hand from mixed_microphone, a speaker
 * filter and the resampler, and compare results. The user_response tests cover its level rule,
 * channel choice and length limit. Expected values are read straight out of the shared bank(), so
 * a wrong bank layout upsets many tests at once.
 */
#include "dsp/irs.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include <stdlib.h>
#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dsp/resample.hpp"
#include "irgen_path.hpp"

using namespace dsp::irs;
namespace fs = std::filesystem;

namespace {

// A file that can't be opened yields an empty vector rather than an exception, so a missing output
// shows up as a failed size check.
std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies one response out of the flat microphone array. The index isn't checked, so it must stay
// below MICROPHONE_RESPONSES.
std::vector<float> bank_response(size_t index) {
    const float* p = bank().microphones.data() + index * BANK_TAPS;
    return {p, p + BANK_TAPS};
}

// Evaluates the Fourier sum at a single frequency, with rate being the rate of h itself. The sum
// isn't divided by the length, so a response with twice the taps needs taps about half as tall to
// give the same magnitude.
double magnitude(const std::vector<float>& h, double frequency, double rate) {
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n) sum += double(h[n]) * std::polar(1.0, -2.0 * M_PI * frequency * double(n) / rate);
    return std::abs(sum);
}

}  // namespace

TEST(IrsBank, GeneratorReproducesTheCommittedAndEmbeddedBytes) {
    test_support::TempFolder folder;
    const fs::path& dir = folder.path();
    // Both paths are quoted so that spaces in them survive the shell.
    const std::string command = std::string("\"") + QUORVA_IRGEN_PATH + "\" \"" + dir.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path assets = fs::path(QUORVA_SOURCE_DIR) / "assets" / "irs";
    // Sizes are in bytes at four per float: 8192 speaker values make 32,768 and 786,432 microphone
    // values make 3,145,728.
    struct Case { const char* name; std::span<const uint8_t> embedded; size_t size; };
    const Case cases[] = {{"speakers.f32", embedded_speakers(), 32'768}, {"microphones.f32", embedded_microphones(), 3'145'728}};
    for (const auto& c : cases) {
        const auto generated = file_bytes(dir / c.name);
        EXPECT_EQ(generated.size(), c.size) << c.name;
        EXPECT_TRUE(generated == file_bytes(assets / c.name)) << c.name << " differs from the committed file";
        // The four-iterator form of std::equal also compares lengths, so a short embedded array is
        // a mismatch and not a read past its end.
        EXPECT_TRUE(std::equal(generated.begin(), generated.end(), c.embedded.begin(), c.embedded.end()))
            << c.name << " differs from the embedded bytes";
    }
    fs::remove_all(dir);
}

TEST(IrsBank, DecodesLittleEndianFloats) {
    // Least significant byte first, these are 0x3F800000 (1.0) and 0xC0000000 (-2.0). The ninth
    // byte can't fill a float and must be dropped.
    const uint8_t bytes[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0xFF};
    EXPECT_EQ(floats(bytes), (std::vector<float>{1.0f, -2.0f}));
    EXPECT_EQ(bank().speakers.size(), 8192u);
    EXPECT_EQ(bank().microphones.size(), 786'432u);
    EXPECT_EQ(&bank(), &bank());
}

// Blending adds responses sample by sample, so peaks far apart would leave two arrivals in the
// mix. The strict comparison keeps the first of equal peaks, and since a NaN never wins it,
// finiteness needs its own check.
TEST(IrsBank, DirectSoundArrivesAtTheSameSampleEverywhere) {
    for (size_t r = 0; r < MICROPHONE_RESPONSES; ++r) {
        const auto h = bank_response(r);
        size_t peak = 0;
        for (size_t i = 1; i < h.size(); ++i)
            if (std::fabs(h[i]) > std::fabs(h[peak])) peak = i;
        ASSERT_GE(peak, 14u) << r;
        ASSERT_LE(peak, 26u) << r;
        ASSERT_TRUE(std::all_of(h.begin(), h.end(), [](float v) { return std::isfinite(v); })) << r;
    }
}

TEST(MixedMicrophone, GridReadsAndBlends) {
    for (uint64_t m = 0; m < 4; ++m)
        for (uint64_t z = 0; z < 3; ++z) {
            // Spells out the storage order by hand instead of calling response_index: microphone,
            // size, position, distance, tilt, with tilt varying fastest. For m = 2, z = 1 this is
            // ((7 * 4 + 1) * 4 + 2) * 2 = 236.
            const size_t exact = (((m * 3 + z) * 4 + 1) * 4 + 2) * 2;
            EXPECT_EQ(mixed_microphone(m, z, 1.0f, 2.0f, 0.0f), bank_response(exact)) << m << " " << z;
        }
    // Position 1.5 lies midway between grid points 1 and 2, so each contributes half.
    const auto half = mixed_microphone(2, 1, 1.5f, 2.0f, 0.0f);
    const auto a = bank_response(response_index(2, 1, 1, 2, 0));
    const auto b = bank_response(response_index(2, 1, 2, 2, 0));
    for (size_t i = 0; i < BANK_TAPS; ++i) ASSERT_FLOAT_EQ(half[i], a[i] * 0.5f + b[i] * 0.5f) << i;

    // Out-of-range coordinates take the nearest grid edge, for example position 3.7 reads 3 and
    // microphone 9 reads 3. A NaN position reads 0.
    struct Case { uint64_t m, z; float p, d, t; size_t index; };
    const Case clamped[] = {
        {0, 0, 3.7f, 0.0f, 0.0f, response_index(0, 0, 3, 0, 0)},
        {1, 1, 2.0f, 1.0f, -0.2f, response_index(1, 1, 2, 1, 0)},
        {2, 4, 0.0f, 3.0f, 1.0f, response_index(2, 2, 0, 3, 1)},
        {9, 0, -1.0f, 5.0f, 2.0f, response_index(3, 0, 0, 3, 1)},
        {0, 0, std::nanf(""), 1.0f, 0.0f, response_index(0, 0, 0, 1, 0)},
    };
    for (const auto& c : clamped) EXPECT_EQ(mixed_microphone(c.m, c.z, c.p, c.d, c.t), bank_response(c.index)) << c.index;
}

TEST(ModelResponse, LengthsAndLevelAtEveryHostRate) {
    struct Case { float rate; size_t taps; };
    // 4095 taps at 96 kHz: once to 48 kHz (x2); at 96 kHz down and back up (x2, then x0.5).
    const Case cases[] = {{48000.0f, 2048}, {96000.0f, 4096}, {44100.0f, 1881}, {88200.0f, 3762}, {192000.0f, 8192}};
    const auto at48 = model_response(0, 0, 2, 1.0f, 0.0f, 0.0f, 48000.0f);
    for (const auto& c : cases) {
        const auto h = model_response(0, 0, 2, 1.0f, 0.0f, 0.0f, c.rate);
        EXPECT_EQ(h.size(), c.taps) << c.rate;
        // The resampling factors keep the response's gain where the guitar lives.
        for (double f : {300.0, 1000.0, 3000.0})
            EXPECT_NEAR(magnitude(h, f, c.rate) / magnitude(at48, f, 48000.0), 1.0, 0.02) << c.rate << " at " << f;
    }
    // The default cabinet sits at the energy a user response is normalised to (1/64 at 48 kHz).
    double energy = 0.0;
    // A user response is scaled by 0.125 / sqrt(energy), which leaves energy 0.125 squared, or
    // 1/64. Multiplying by 64 therefore brings the target to 1.
    for (float v : at48) energy += double(v) * v;
    EXPECT_NEAR(energy * 64.0, 1.0, 0.1);
}

TEST(ModelResponse, SpeakerIndexClampsAndTheSpeakerFilterApplies) {
    EXPECT_EQ(model_response(5, 1, 0, 2.0f, 1.0f, 0.0f, 48000.0f), model_response(3, 1, 0, 2.0f, 1.0f, 0.0f, 48000.0f));
    // Speakers 2 and 3 must differ, otherwise the clamping check above would also pass if the
    // speaker index were ignored.
    EXPECT_NE(model_response(2, 1, 0, 2.0f, 1.0f, 0.0f, 48000.0f), model_response(3, 1, 0, 2.0f, 1.0f, 0.0f, 48000.0f));
    // At 48 kHz: the 0.2-scaled microphone response convolved with the filter, resampled x2.
    const auto mic = mixed_microphone(1, 0, 2.0f, 1.0f, 0.0f);
    const float* filter = bank().speakers.data() + 3 * BANK_TAPS;
    std::vector<float> full(2 * BANK_TAPS - 1, 0.0f);
    for (size_t j = 0; j < BANK_TAPS; ++j)
        for (size_t i = 0; i < BANK_TAPS; ++i) full[i + j] += mic[i] * 0.2f * filter[j];
    auto expected = dsp::resample::resample(full, 96000.0f, 48000.0f);
    const auto got = model_response(3, 1, 0, 2.0f, 1.0f, 0.0f, 48000.0f);
    ASSERT_EQ(got.size(), expected.size());
    // Halving the rate leaves half as many taps, so each is doubled to keep the filter's gain.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expected[i] * 2.0f, 1e-6f) << i;
}

// The speaker convolution runs blocks of outputs over the filter instead of the filter over
// the output; every output must still be the same sum in the same order, to the bit.
TEST(ModelResponse, SpeakerConvolutionIsThePlainLoopToTheBit) {
    struct Case { uint64_t speaker, microphone, size; float position, distance, tilt; };
    // Across the four cases each speaker and each microphone appears once, with both whole and
    // fractional grid positions.
    constexpr Case cases[] = {{0, 0, 2, 1.0f, 0.0f, 0.0f}, {1, 3, 0, 2.5f, 1.5f, 0.5f},
                              {2, 2, 1, 0.0f, 3.0f, 1.0f}, {3, 1, 0, 2.0f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        auto mic = mixed_microphone(c.microphone, c.size, c.position, c.distance, c.tilt);
        for (float& v : mic) v *= 0.2f;
        const float* filter = bank().speakers.data() + c.speaker * BANK_TAPS;
        std::vector<float> full(2 * BANK_TAPS - 1, 0.0f);
        // The speaker index must stay in the outer loop: each output then gathers its products in
        // rising j. Swapping the loops reverses that order and can change the float rounding.
        for (size_t j = 0; j < BANK_TAPS; ++j)
            for (size_t i = 0; i < BANK_TAPS; ++i) full[i + j] += mic[i] * filter[j];
        auto expected = dsp::resample::resample(full, 96000.0f, 48000.0f);
        for (float& v : expected) v *= 2.0f;
        const auto got = model_response(c.speaker, c.microphone, c.size, c.position, c.distance, c.tilt, 48000.0f);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(expected[i])) << c.speaker << " at " << i;
    }
}

// Samples are interleaved by frame, and the gain is 0.125 / sqrt(energy). Here that is 0.125 /
// 1.118 = 0.1118, so the right channel becomes 0.1118, 0.0559, 0.
TEST(UserResponse, GainRuleAndChannels) {
    // Stereo at 48 kHz: left silent, right carries energy 1 + 0.25 = 1.25.
    const std::vector<float> stereo{0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f};
    const float gain = 0.125f / std::sqrt(1.25f);
    const auto right = user_response(stereo, 2, 1, 48000.0f, 48000.0f);
    EXPECT_EQ(right, (std::vector<float>{gain, 0.5f * gain, 0.0f}));
    EXPECT_EQ(user_response(stereo, 2, 0, 48000.0f, 48000.0f), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // A mono file feeds both sides.
    const std::vector<float> mono{0.5f, -0.5f};
    EXPECT_EQ(user_response(mono, 1, 1, 48000.0f, 48000.0f), user_response(mono, 1, 0, 48000.0f, 48000.0f));
    // At 96 kHz the energy counts twice as much per second.
    const auto fast = user_response(std::vector<float>{1.0f}, 1, 0, 96000.0f, 96000.0f);
    // One unit tap at 96 kHz counts as energy 96000 / 48000 = 2, giving a gain of about 0.0884.
    EXPECT_FLOAT_EQ(fast[0], 0.125f / std::sqrt(2.0f));
    // An all-zero file keeps gain 1 (and stays silent, without NaNs).
    for (float v : user_response(std::vector<float>(10, 0.0f), 1, 0, 48000.0f, 48000.0f)) EXPECT_EQ(v, 0.0f);
}

TEST(UserResponse, TwoSecondsAtMost) {
    // The cut is counted at the file's rate, before resampling: 240,000 frames at 96 kHz shrink to
    // 192,000, which become 96,000 taps at 48 kHz.
    struct Case { size_t frames; float file_rate; float host_rate; size_t taps; };
    const Case cases[] = {
        {240'000, 48000.0f, 48000.0f, 96'000},  // a 5-second file contributes its first 96,000 frames
        {1000, 48000.0f, 48000.0f, 1000},
        {240'000, 96000.0f, 48000.0f, 96'000},
        {100'000, 44100.0f, 44100.0f, 88'200},
    };
    for (const auto& c : cases) {
        std::vector<float> x(c.frames, 0.0f);
        // One nonzero sample keeps the input off the all-zero path.
        x[0] = 1.0f;
        EXPECT_EQ(user_response(x, 1, 0, c.file_rate, c.host_rate).size(), c.taps) << c.frames << " at " << c.file_rate;
    }
}

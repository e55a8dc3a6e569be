/*
 * Checks how WAV files become impulses and how an IrPath loads them in the background. Fixtures
 * are built from a Spec, written to a temporary folder and read through Impulse::read, which
 * yields either a shared impulse or the sentence shown to the user. The later tests follow an
 * IrPath from Loading to Ready or Failed, where a change counter records each step and a
 * generation number decides whose result counts. Tests of a real load must wait for it to settle
 * before looking at the result; those with an empty path or a PathsOnly holder need no wait.
 */
#include "ir.hpp"

#include <gtest/gtest.h>

#include "support/deadline.hpp"
#include "support/temp_folder.hpp"
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "ir/wav_fixture.hpp"

namespace fs = std::filesystem;
using wav_fixture::Spec;

namespace {

// These sentences are compared in full, so a change of wording in the reader has to be made here
// as well.
constexpr const char* ONLY_LOCAL = "Only files on this computer's drives are opened.";
constexpr const char* DAMAGED = "This WAV is damaged or uses an unsupported audio format.";
constexpr const char* NOT_FOUND = "File not found. Use Browse to locate the IR.";
constexpr const char* BAD_LAYOUT = "Choose a mono or stereo WAV with a valid sample rate.";
constexpr const char* NO_SAMPLES = "This WAV contains no audio samples.";
constexpr const char* TOO_LONG = "This IR exceeds the 64 MiB decoded-audio limit.";
constexpr const char* BAD_ENCODING = "Choose PCM or 32-bit floating-point WAV audio.";
constexpr const char* INCOMPLETE = "The WAV data is incomplete.";
constexpr const char* INVALID = "This WAV contains invalid audio samples.";

// Fixture files in a folder of the test's own.
class TempDir {
public:
    // Returns the full path, so that a fixture can be built, written and read in one expression.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        test_support::write_bytes(folder_ / name, bytes);
        return path(name);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

private:
    test_support::TempFolder folder_;
};

// Gives the sentence a file is refused with, or a marker when it is read, so that one table can
// hold refused and accepted files alike.
std::string refusal(const std::string& path) {
    auto result = ir::Impulse::read(path);
    if (auto* message = std::get_if<std::string>(&result)) return *message;
    return "(accepted)";
}

// Records the refusal as a failure but does not end the test; callers must assert that the pointer
// is not null before they use it.
std::shared_ptr<const ir::Impulse> accepted(const std::string& path) {
    auto result = ir::Impulse::read(path);
    if (auto* message = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << path << ": " << *message;
        return nullptr;
    }
    return std::get<std::shared_ptr<const ir::Impulse>>(result);
}

// Polls every millisecond until the state is no longer Loading, and returns the very state that
// ended the wait, so the caller judges what was seen and not a later reading.
ir::LoadState settled(const ir::IrPath& path) {
    ir::LoadState state = ir::Loading{};
    test_support::wait_until("the impulse's load to settle", [&] {
        state = path.selection().state;
        return !std::holds_alternative<ir::Loading>(state);
    }, test_support::HANG_GUARD, std::chrono::milliseconds(1));
    return state;
}

// Only the data is set: the rest relies on a default Spec describing mono 16-bit PCM.
Spec pcm16(const std::vector<int32_t>& values) {
    Spec spec;
    spec.data = wav_fixture::int_samples(values, 16);
    return spec;
}

}  // namespace

// An integer sample of any width is divided by 2 to the power (bits - 1). At 8 bits, -128 becomes
// -1 and 127 becomes 127 / 128. The lowest value is therefore -1 at every width.
TEST(ImpulseRead, EveryIntegerWidthAndFloat) {
    TempDir dir;
    for (int bits = 1; bits <= 32; ++bits) {
        // The shift is done in 64 bits because at 32 bits the limit, 2 to the 31st, does not fit
        // an int32_t.
        const int32_t top = static_cast<int32_t>((int64_t{1} << (bits - 1)) - 1);
        const int32_t bottom = static_cast<int32_t>(-(int64_t{1} << (bits - 1)));
        // One bit can hold only -1 and 0, so the value 1 is left out at that width.
        const std::vector<int32_t> values{bottom, -1, 0, top, bits > 1 ? 1 : 0, bottom};
        Spec spec;
        spec.bits = static_cast<uint16_t>(bits);
        spec.data = wav_fixture::int_samples(values, bits);
        auto impulse = accepted(dir.write("int" + std::to_string(bits) + ".wav", wav_fixture::build(spec)));
        ASSERT_TRUE(impulse) << bits;
        ASSERT_EQ(impulse->samples->size(), values.size()) << bits;
        // The expected value is scaled in double and rounded to float once, which matters above 24
        // bits, where a float can't hold every integer.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ((*impulse->samples)[i], static_cast<float>(std::ldexp(double(values[i]), -(bits - 1))))
                << bits << " sample " << i;
        EXPECT_EQ((*impulse->samples)[0], -1.0f) << bits;
    }
    Spec spec;
    spec.tag = 3;
    spec.bits = 32;
    spec.channels = 2;
    // Float samples are taken as they are: -1.5 and 3 lie outside the integer range and must be
    // neither clamped nor scaled.
    spec.data = wav_fixture::float_samples({0.25f, -1.5f, 3.0f, 0.0f});
    auto impulse = accepted(dir.write("float.wav", wav_fixture::build(spec)));
    ASSERT_TRUE(impulse);
    EXPECT_EQ(*impulse->samples, (std::vector<float>{0.25f, -1.5f, 3.0f, 0.0f}));
    EXPECT_EQ(impulse->channels, 2);
}

TEST(ImpulseRead, ExtensibleFormatsAndMetadataChunks) {
    TempDir dir;
    Spec spec;
    // The tag 0xFFFE marks the extensible format, where the real encoding is in the sub-format and
    // the valid bits may be fewer than the container's.
    spec.tag = 0xFFFE;
    spec.bits = 32;
    spec.valid_bits = 24;
    spec.data = wav_fixture::int_samples({-8388608, 4194304}, 24);
    // The 24 significant bits sit at the top of each 32-bit container.
    spec.data.clear();
    // The cast comes before the shift so that negative values are shifted as unsigned. After
    // scaling, -8388608 is -1 and 4194304, half of full scale, is 0.5.
    for (int32_t v : {-8388608, 4194304}) wav_fixture::put32(spec.data, static_cast<uint32_t>(v) << 8);
    // The chunk has an odd length of 3 and so a padding byte after it. A reader that skipped only
    // 3 bytes would look for the fmt chunk one byte too early.
    spec.extra_chunk_before_fmt = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    auto impulse = accepted(dir.write("ext24.wav", wav_fixture::build(spec)));
    ASSERT_TRUE(impulse);
    EXPECT_EQ(*impulse->samples, (std::vector<float>{-1.0f, 0.5f}));

    // Starts from a new Spec, or the 24 valid bits and the extra chunk would carry over into the
    // float file.
    spec = Spec{};
    spec.tag = 0xFFFE;
    spec.bits = 32;
    spec.sub_format = 3;
    spec.data = wav_fixture::float_samples({0.5f});
    impulse = accepted(dir.write("extfloat.wav", wav_fixture::build(spec)));
    ASSERT_TRUE(impulse);
    EXPECT_EQ(*impulse->samples, std::vector<float>{0.5f});
}

TEST(ImpulseRead, StereoTwentyFourBitFile) {
    TempDir dir;
    // 192000 samples are 96000 stereo frames, one second at 96 kHz; the size checked below counts
    // samples, not frames.
    std::vector<int32_t> values(192000);
    // The sine peaks at 8388607 and every seventh value is lowered by 1, so the data stays within
    // 24 bits, whose lowest value is -8388608, and the low bits vary.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>(std::lround(8388607.0 * std::sin(0.001 * double(i)))) - (i % 7 == 0);
    Spec spec;
    spec.channels = 2;
    spec.sample_rate = 96000;
    spec.bits = 24;
    spec.data = wav_fixture::int_samples(values, 24);
    auto impulse = accepted(dir.write("stereo24.wav", wav_fixture::build(spec)));
    ASSERT_TRUE(impulse);
    EXPECT_EQ(impulse->samples->size(), 192000u);
    EXPECT_EQ(impulse->channels, 2);
    EXPECT_EQ(impulse->sample_rate, 96000u);
    // An assertion rather than an expectation, so that a wrong scale stops at the first sample and
    // does not report thousands.
    for (float v : *impulse->samples) ASSERT_TRUE(v >= -1.0f && v < 1.0f) << v;
}

TEST(ImpulseRead, RefusalsInOrder) {
    struct Case { const char* name; Spec spec; const char* message; };
    // Starts each case from four good 16-bit samples and changes only what the case is about. The
    // samples are set first, so that a case may replace or clear them.
    auto with = [](auto change) { Spec s; s.data = wav_fixture::int_samples({1, 2, 3, 4}, 16); change(s); return s; };
    // A file can have more than one fault, and these cases fix which is named. The cap is
    // 16'777'216 samples, 64 MiB as 4-byte floats. Two samples more are refused as too long
    // although the file also lacks the data; exactly the cap passes that check and is then found
    // incomplete. The odd encodings get data of whole samples, such as 10 bytes for two of 40
    // bits, so that only the encoding is at fault.
    const Case cases[] = {
        {"three channels", with([](Spec& s) { s.channels = 3; s.data = wav_fixture::int_samples({1, 2, 3}, 16); }), BAD_LAYOUT},
        {"no channels", with([](Spec& s) { s.channels = 0; }), BAD_LAYOUT},
        {"rate zero", with([](Spec& s) { s.sample_rate = 0; }), BAD_LAYOUT},
        {"empty data", with([](Spec& s) { s.data.clear(); }), NO_SAMPLES},
        {"over the cap", with([](Spec& s) { s.declared_data_bytes = 2 * (16'777'216 + 2); }), TOO_LONG},
        {"exactly the cap, truncated", with([](Spec& s) { s.declared_data_bytes = 2 * 16'777'216; }), INCOMPLETE},
        {"float 64", with([](Spec& s) { s.tag = 3; s.bits = 64; s.data.assign(16, 0); }), BAD_ENCODING},
        {"float 16", with([](Spec& s) { s.tag = 3; s.bits = 16; }), BAD_ENCODING},
        {"int 40", with([](Spec& s) { s.bits = 40; s.data.assign(10, 0); }), BAD_ENCODING},
        {"declares more than it holds", with([](Spec& s) { s.declared_data_bytes = 100; }), INCOMPLETE},
        {"stereo odd count", with([](Spec& s) { s.channels = 2; s.data = wav_fixture::int_samples({1, 2, 3}, 16); }), INCOMPLETE},
        {"infinity", with([](Spec& s) { s.tag = 3; s.bits = 32; s.data = wav_fixture::float_samples({0.0f, std::numeric_limits<float>::infinity()}); }), INVALID},
        {"nan", with([](Spec& s) { s.tag = 3; s.bits = 32; s.data = wav_fixture::float_samples({std::nanf("")}); }), INVALID},
        {"adpcm", with([](Spec& s) { s.tag = 2; }), DAMAGED},
        {"zero bits", with([](Spec& s) { s.bits = 0; }), DAMAGED},
        {"extensible of another kind", with([](Spec& s) { s.tag = 0xFFFE; s.sub_format = 2; }), DAMAGED},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(refusal(dir.write(std::to_string(n++) + ".wav", wav_fixture::build(c.spec))), c.message) << c.name;
}

// A data chunk of unknown length, as programs writing a WAV to a pipe leave it (0xFFFFFFFF,
// or 2 GiB or so past the end of the file), runs to the end of the file, in whole samples;
// what it holds there is judged as any data. A shorter length past the end is a file cut
// short, and a long one that the file holds is taken as it stands.
TEST(ImpulseRead, DataOfUnknownLengthRunToTheEndOfTheFile) {
    // samples is the count the reader must report over all channels, and a null message means that
    // the file is accepted.
    struct Case {
        const char* name;
        uint32_t length;
        uint16_t channels;
        std::vector<uint8_t> data;
        uint64_t samples;
        const char* message;
    };
    const auto pcm = [](const std::vector<int32_t>& v) { return wav_fixture::int_samples(v, 16); };
    // Nine bytes are four 16-bit samples and one left over, which has to be dropped.
    auto odd_byte = pcm({1, 2, 3, 4});
    odd_byte.push_back(9);
    // 0x7FFFF000 is the smallest length here that is taken as unknown; two bytes less is an
    // ordinary length, 1073739775 samples, and is refused as too long. The end is rounded to whole
    // samples, not whole frames, so three samples in stereo are counted as 3 and then refused as
    // incomplete.
    const Case cases[] = {
        {"mono", 0xFFFFFFFF, 1, pcm({1, 2, 3, 4}), 4, nullptr},
        {"stereo", 0xFFFFFFFF, 2, pcm({1, 2, 3, 4}), 4, nullptr},
        {"2 GiB less 4 KiB", 0x7FFFF000, 1, pcm({1, 2, 3, 4}), 4, nullptr},
        {"2 GiB", 0x80000000, 2, pcm({1, 2, 3, 4}), 4, nullptr},
        {"a sample cut off at the end", 0xFFFFFFFF, 1, odd_byte, 4, nullptr},
        {"a frame cut off at the end", 0xFFFFFFFF, 2, pcm({1, 2, 3}), 3, INCOMPLETE},
        {"nothing after the header", 0xFFFFFFFF, 1, {}, 0, NO_SAMPLES},
        {"a shorter length past the end", 0x7FFFEFFE, 1, pcm({1, 2, 3, 4}), 0x7FFFEFFE / 2, TOO_LONG},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        Spec spec;
        spec.channels = c.channels;
        spec.data = c.data;
        spec.declared_data_bytes = c.length;
        // The outer RIFF length is left unknown too, so the reader can't lean on it to find the
        // end.
        spec.declared_riff_bytes = 0xFFFFFFFF;
        const auto bytes = wav_fixture::build(spec);
        const std::string path = dir.write(std::to_string(n++) + ".wav", bytes);
        // From a file and from memory alike.
        auto file = wav::Reader::open(path);
        auto memory = wav::Reader::from_bytes(bytes);
        // Both must hold a reader before std::get is used, as it throws on the other alternative.
        ASSERT_TRUE(std::holds_alternative<wav::Reader>(file) && std::holds_alternative<wav::Reader>(memory)) << c.name;
        EXPECT_EQ(std::get<wav::Reader>(file).declared_samples(), c.samples) << c.name;
        EXPECT_EQ(std::get<wav::Reader>(memory).declared_samples(), c.samples) << c.name;
        if (c.message) {
            EXPECT_EQ(refusal(path), c.message) << c.name;
            continue;
        }
        auto impulse = accepted(path);
        ASSERT_TRUE(impulse) << c.name;
        // Every accepted case holds the same four samples, so one expected list serves for all of
        // them.
        EXPECT_EQ(*impulse->samples, (std::vector<float>{1 / 32768.f, 2 / 32768.f, 3 / 32768.f, 4 / 32768.f})) << c.name;
    }
    // A file that holds what a long length says: the length stands (the data are zeros in a
    // sparse file), and what follows it is no sample.
    Spec spec;
    // No data is written here, so the file is a bare header until it is resized.
    spec.declared_data_bytes = 0x80000000;
    const std::string path = dir.write("long.wav", wav_fixture::build(spec));
    // The file grows by the 2 GiB that the header declares and 100 bytes more, which must not be
    // counted. file_size returns a 64-bit value here, so the sum does not wrap.
    fs::resize_file(path, fs::file_size(path) + 0x80000000 + 100);
    auto long_file = wav::Reader::open(path);
    ASSERT_TRUE(std::holds_alternative<wav::Reader>(long_file));
    // 0x80000000 bytes of 16-bit samples are 0x40000000 samples. Only the reader is opened, since
    // an impulse of that length is far over the cap.
    EXPECT_EQ(std::get<wav::Reader>(long_file).declared_samples(), 0x40000000u);
}

// Every fault in the header's structure gives the same sentence, from an empty file to a missing
// data chunk.
TEST(ImpulseRead, DamagedHeaders) {
    const auto good = wav_fixture::build(pcm16({1, 2}));
    struct Case { const char* name; std::vector<uint8_t> bytes; };
    // Both helpers work on a copy, so the good file stays whole for the next case. Offset 0 is the
    // start of RIFF, 8 the start of WAVE, and 16 the low byte of the fmt chunk's length.
    auto changed = [&](size_t at, uint8_t value) { auto b = good; b[at] = value; return b; };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    std::vector<uint8_t> short_fmt = good;
    short_fmt[16] = 8;  // fmt chunk of 8 bytes
    // The fmt chunk's content runs from byte 20 to 36, so a cut at 30 falls inside it and a cut at
    // 36 leaves a complete fmt chunk with no data chunk after it.
    const Case cases[] = {
        {"empty", {}},
        {"not riff", changed(0, 'X')},
        {"not wave", changed(8, 'X')},
        {"header cut", cut(10)},
        {"fmt cut", cut(30)},
        {"no data chunk", cut(36)},
        {"fmt too short", short_fmt},
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) EXPECT_EQ(refusal(dir.write(std::to_string(n++) + ".wav", c.bytes)), DAMAGED) << c.name;
}

// What counts is the file that a path leads to: a link to a regular file is read, while links to a
// pipe or a device are refused like the pipe or device itself.
TEST(ImpulseRead, OnlyRegularFilesAreOpened) {
    TempDir dir;
    const std::string wav = dir.write("good.wav", wav_fixture::build(pcm16({1})));
    const std::string fifo = dir.path("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path("folder.wav"));
    // /dev/zero has no end, so a reader that opened it and read on would never finish.
    fs::create_symlink("/dev/zero", dir.path("zero.wav"));
    fs::create_symlink(fifo, dir.path("link-to-pipe.wav"));
    fs::create_symlink(wav, dir.path("link-to-good.wav"));
    fs::create_symlink(dir.path("nowhere.wav"), dir.path("dangling.wav"));

    struct Case { std::string path; const char* message; };
    // The second path spells a device's name with an extra slash and a dot, so a plain comparison
    // with the prefix /dev/ would not notice it. A dangling link reads as a missing file, and so
    // does an empty path.
    const Case cases[] = {
        {"/dev/zero", ONLY_LOCAL},
        {"//dev/./null", ONLY_LOCAL},
        {fifo, ONLY_LOCAL},  // would block a plain open() for want of a writer
        {dir.path("link-to-pipe.wav"), ONLY_LOCAL},
        {dir.path("zero.wav"), ONLY_LOCAL},
        {dir.path("folder.wav"), ONLY_LOCAL},
        {dir.path("missing.wav"), NOT_FOUND},
        {dir.path("dangling.wav"), NOT_FOUND},
        {"", NOT_FOUND},
        {dir.path("link-to-good.wav"), "(accepted)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.path), c.message) << c.path;
    // The impulse keeps the path as given, not the resolved one.
    auto impulse = accepted(dir.path("link-to-good.wav"));
    ASSERT_TRUE(impulse);
    EXPECT_EQ(impulse->path, dir.path("link-to-good.wav"));
}

TEST(ImpulseRead, UnreadableFileIsAccessDenied) {
    // Root is not held back by file modes, so the read would succeed and the test would fail for
    // the wrong reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.write("locked.wav", wav_fixture::build(pcm16({1})));
    ::chmod(path.c_str(), 0);
    EXPECT_EQ(refusal(path), "Access denied. Choose a readable WAV file.");
}

// The summary holds 256 pairs of lowest and highest sample, taken over both channels. The left
// channel is positive and the right zero or negative, so each pair shows its frame's right sample
// and then its left. Dividing by powers of two keeps the values exact.
TEST(ImpulseRead, SummaryRepeatsFramesOfShortFiles) {
    TempDir dir;
    std::vector<float> values;
    for (int f = 0; f < 100; ++f) values.push_back(float(f + 1) / 128.0f), values.push_back(-float(f) / 256.0f);
    Spec spec;
    spec.tag = 3;
    spec.bits = 32;
    spec.channels = 2;
    spec.data = wav_fixture::float_samples(values);
    auto impulse = accepted(dir.write("short.wav", wav_fixture::build(spec)));
    ASSERT_TRUE(impulse);
    for (int i = 0; i < 256; ++i) {
        // With 100 frames for 256 buckets each frame serves two or three of them: buckets 0 to 2
        // show frame 0, bucket 3 gives 300 / 256 and shows frame 1, and bucket 255 shows frame 99.
        const int frame = 100 * i / 256;
        EXPECT_EQ(impulse->summary[i].first, -float(frame) / 256.0f) << i;
        EXPECT_EQ(impulse->summary[i].second, float(frame + 1) / 128.0f) << i;
    }

    // Longer files: every bucket spans its frames and the pair always brackets 0.
    values.assign(1000, 0.5f);
    // A single negative sample at the very end shows that the last bucket reaches the last frame.
    // The first bucket holds only 0.5, yet its low value is 0 because the pair takes in 0.
    values[999] = -0.25f;
    spec.channels = 1;
    spec.data = wav_fixture::float_samples(values);
    impulse = accepted(dir.write("long.wav", wav_fixture::build(spec)));
    ASSERT_TRUE(impulse);
    EXPECT_EQ(impulse->summary[0], std::make_pair(0.0f, 0.5f));
    EXPECT_EQ(impulse->summary[255], std::make_pair(-0.25f, 0.5f));
}

// Maps the error kinds straight to their sentences, which also covers Io, a kind that no file in
// the tests above brings about.
TEST(WavError, Sentences) {
    struct Case { wav::ErrorKind kind; const char* message; };
    const Case cases[] = {
        {wav::ErrorKind::Format, DAMAGED},
        {wav::ErrorKind::NotFound, NOT_FOUND},
        {wav::ErrorKind::PermissionDenied, "Access denied. Choose a readable WAV file."},
        {wav::ErrorKind::NotRegularFile, ONLY_LOCAL},
        {wav::ErrorKind::Io, "The WAV could not be read. Try another file."},
    };
    for (const auto& c : cases) EXPECT_EQ(ir::wav_error({c.kind, 0}), c.message);
}

// The result is checked right after the call without waiting: clearing is complete when load
// returns, and it counts as a single change.
TEST(IrPath, EmptyPathClearsWithoutAThread) {
    ir::IrPath path;
    const uint64_t before = path.change_counter();
    path.load("");
    EXPECT_EQ(path.path(), "");
    EXPECT_TRUE(std::holds_alternative<ir::Empty>(path.selection().state));
    EXPECT_EQ(path.try_decoded().kind, ir::Decoded::Kind::None);
    EXPECT_EQ(path.change_counter(), before + 1);
}

TEST(IrPath, LoadsOnAThreadAndSharesTheImpulse) {
    TempDir dir;
    const std::string file = dir.write("a.wav", wav_fixture::build(pcm16({16384})));
    ir::IrPath path;
    // The copy is taken before the load and still sees the path and the result, so copies share
    // one state.
    ir::IrPath copy = path;
    path.load(file);
    EXPECT_EQ(copy.path(), file);
    // Waits for the result before try_decoded is called, as the load is still running when load
    // returns.
    auto state = settled(copy);
    ASSERT_TRUE(std::holds_alternative<ir::Ready>(state));
    EXPECT_EQ((*std::get<ir::Ready>(state)->samples)[0], 0.5f);
    const auto decoded = path.try_decoded();
    EXPECT_EQ(decoded.kind, ir::Decoded::Kind::Ready);
    // Compares the pointers: both ways of asking must hand out the same impulse, not two decoded
    // copies.
    EXPECT_EQ(decoded.impulse, std::get<ir::Ready>(state));
    EXPECT_EQ(path.change_counter(), 2u) << "one for the load, one for the result";
}

// A failed load keeps its sentence in the selection, while try_decoded reports it just like having
// no impulse.
TEST(IrPath, RefusedFileEndsFailedAndReadsAsNone) {
    TempDir dir;
    ir::IrPath path;
    path.load(dir.path("missing.wav"));
    auto state = settled(path);
    ASSERT_TRUE(std::holds_alternative<ir::Failed>(state));
    EXPECT_EQ(std::get<ir::Failed>(state).message, NOT_FOUND);
    EXPECT_EQ(path.try_decoded().kind, ir::Decoded::Kind::None);
}

TEST(IrPath, LastLoadWins) {
    TempDir dir;
    // Four million samples take far longer to decode than one, so the first load is likely to
    // finish after the second.
    std::vector<int32_t> long_data(4'000'000, 1000);
    const std::string slow = dir.write("slow.wav", wav_fixture::build(pcm16(long_data)));
    const std::string quick = dir.write("quick.wav", wav_fixture::build(pcm16({8192})));
    ir::IrPath path;
    path.load(slow);
    path.load(quick);
    auto state = settled(path);
    ASSERT_TRUE(std::holds_alternative<ir::Ready>(state));
    EXPECT_EQ(std::get<ir::Ready>(state)->path, quick);
    // Give the first loader time to finish: its result must be dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state = path.selection().state;
    ASSERT_TRUE(std::holds_alternative<ir::Ready>(state));
    EXPECT_EQ(std::get<ir::Ready>(state)->path, quick);
}

// Checks the rule behind the last load winning, without threads or timing. A result carrying an
// older generation than the slot's changes neither the state nor the counter; one with the current
// generation is stored and counted once.
TEST(IrPath, FinishDropsStaleGenerations) {
    ir::Shared shared;
    shared.slot.generation = 3;
    shared.slot.state = ir::Loading{};
    shared.finish(2, ir::Failed{"old"});
    EXPECT_TRUE(std::holds_alternative<ir::Loading>(shared.slot.state));
    EXPECT_EQ(shared.change_counter.load(), 0u);
    shared.finish(3, ir::Failed{"new"});
    EXPECT_EQ(std::get<ir::Failed>(shared.slot.state).message, "new");
    EXPECT_EQ(shared.change_counter.load(), 1u);
}

// This kind of holder records the path but starts no load, so the state is Empty at once and the
// file need not exist.
TEST(IrPath, PathsOnlyHolderNeverDecodes) {
    ir::IrPath path(ir::Decoding::PathsOnly);
    path.load("/music/irs/a.wav");
    EXPECT_EQ(path.path(), "/music/irs/a.wav");
    EXPECT_TRUE(std::holds_alternative<ir::Empty>(path.selection().state));
}

// Reading a stored path that has the same components as the current one must leave the counter
// alone, so that restoring a session does not decode the same file again. Extra slashes and inner
// dots make no difference; a missing leading slash does.
TEST(IrPath, RestoringTheSamePathDoesNotReload) {
    namespace cs = norve_core::custom_state;
    ir::IrPath path(ir::Decoding::PathsOnly);
    path.load("/music/irs/a.wav");
    struct Case { const char* stored; bool reloads; };
    const Case cases[] = {{"/music/irs/a.wav", false}, {"/music/irs/a.wav/", false}, {"/music//irs/./a.wav", false},
                          {"/music/irs/b.wav", true}, {"music/irs/a.wav", true}};
    for (const auto& c : cases) {
        // Sets the path again in each round, because a case that reloads leaves another path
        // behind. The counter is read after this, since the load itself raises it.
        path.load("/music/irs/a.wav");
        const uint64_t before = path.change_counter();
        cs::Bytes bytes;
        cs::StateField::write_field(bytes, std::string_view(c.stored));
        cs::StateCursor cursor(bytes);
        path.persist_read(cursor);
        EXPECT_EQ(path.change_counter() != before, c.reloads) << c.stored;
    }
}

// The comparison is of text alone. Repeated and trailing slashes and inner dots are ignored, but a
// leading ./ counts, and .. is not resolved: if /a is a link, /a/../b may be another file than /b.
TEST(IrPath, SameComponents) {
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] = {{"/a/b", "/a/b/", true}, {"/a//b", "/a/b", true}, {"/a/./b", "/a/b", true},
                          {"a/b", "/a/b", false}, {"./a", "a", false}, {"/a/../b", "/b", false},
                          {"", "", true}, {"/", "//", true}};
    for (const auto& c : cases) EXPECT_EQ(ir::same_components(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(IrPath, PersistedPathIsAlwaysText) {
    namespace cs = norve_core::custom_state;
    ir::IrPath path(ir::Decoding::PathsOnly);
    // The byte E9 on its own is not valid UTF-8, though a file name on Linux may contain it.
    path.load("/irs/caf\xE9.wav");
    cs::Bytes bytes;
    path.persist_write(bytes);
    cs::StateCursor cursor(bytes);
    // The bad byte is written as U+FFFD, the bytes EF BF BD, so the stored field is valid text but
    // no longer the exact file name.
    EXPECT_EQ(cs::StateField::read_string(cursor), std::optional<std::string>("/irs/caf\xEF\xBF\xBD.wav"));
}

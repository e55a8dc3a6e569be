/*
 * Turns a mono signal into stereo float WAV data by feeding it through the engine in blocks. A
 * parameter tree is built first from a preset and its overrides, then a Session binds the engine
 * to that tree, and the writer puts a fixed-size header ahead of interleaved samples. The file
 * path streams in chunks and makes its cheap checks before the output is opened, while the
 * in-memory path takes and returns whole vectors. Errors travel back as text in an optional or a
 * variant, and the first one ends the run. A writer must be created, appended to, completed and
 * committed in that order.
 */
#include "commands/render.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "engine.hpp"
#include "ir.hpp"
#include "presets/source.hpp"
#include "wav.hpp"

namespace render {

namespace {

// Little-endian fields written at a cursor into a fixed buffer.
struct Cursor {
    // Moves forward with each write and is never checked against an end, so the caller must size
    // the buffer for everything it puts there.
    uint8_t* at;
    // Shifting the value rather than copying its memory gives the same bytes on any host: 0xFFFE
    // goes out as FE, then FF.
    void u16(uint16_t v) {
        for (int i = 0; i < 2; ++i) *at++ = uint8_t(v >> (8 * i));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) *at++ = uint8_t(v >> (8 * i));
    }
    void bytes(const uint8_t* p, size_t n) {
        std::memcpy(at, p, n);
        at += n;
    }
    // The array type admits exactly four characters plus the terminating zero, which is not
    // copied.
    void tag(const char (&t)[5]) { bytes(reinterpret_cast<const uint8_t*>(t), 4); }
};

// The IEEE-float sub-format GUID 00000003-0000-0010-8000-00AA00389B71, in its byte order.
constexpr uint8_t FLOAT_SUBFORMAT[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// 12 bytes of RIFF and WAVE, 8 + 40 of the format chunk and 8 of the data chunk's tag and size.
// The size fields below depend on this sum.
constexpr size_t HEADER_BYTES = 68;

// Header of an extensible-format float file; one channel is marked front-left, two front
// left and right.
std::array<uint8_t, HEADER_BYTES> header(uint32_t rate, uint64_t frames, uint16_t channels = 2) {
    const uint32_t frame_bytes = 4u * channels;
    // The product is taken in 64 bits and then capped, so that adding 60 below cannot wrap a
    // 32-bit field. MAX_FRAMES stereo frames come to 4294967232 bytes, just under the cap of
    // 4294967235.
    const uint32_t data_bytes = static_cast<uint32_t>(std::min<uint64_t>(frames * frame_bytes, 0xFFFFFFFFull - 60));
    std::array<uint8_t, HEADER_BYTES> out{};
    Cursor c{out.data()};
    c.tag("RIFF");
    // 60 is the header less its first 8 bytes. For 1000 stereo frames the data is 8000 bytes, this
    // field 8060 and the file 8068.
    c.u32(60 + data_bytes);  // file length - 8
    c.tag("WAVE");
    c.tag("fmt ");
    // Size of the format chunk's body, from the format code through the sub-format GUID.
    c.u32(40);
    c.u16(0xFFFE);
    c.u16(channels);
    c.u32(rate);
    // Bytes per second: stereo at 48000 Hz gives 48000 * 8 = 384000.
    c.u32(rate * frame_bytes);
    c.u16(static_cast<uint16_t>(frame_bytes));
    c.u16(32);
    // Bytes of the extension that follow this field: 2 for the valid bits, 4 for the channel mask
    // and 16 for the GUID.
    c.u16(22);
    c.u16(32);
    c.u32(channels == 1 ? 0x1 : 0x3);
    c.bytes(FLOAT_SUBFORMAT, sizeof FLOAT_SUBFORMAT);
    c.tag("data");
    c.u32(data_bytes);
    return out;
}

}  // namespace

std::variant<StereoWriter, std::string> StereoWriter::create(const std::filesystem::path& path, uint32_t sample_rate,
                                                             uint64_t frames) {
    auto begun = norve_utils::files::AtomicWriter::begin(path);
    if (auto* e = std::get_if<norve_utils::files::Error>(&begun)) return e->about(path);
    // A count above the limit is not refused here, only capped in the header; append() refuses the
    // frames that go beyond it.
    const uint64_t declared = std::min(frames, MAX_FRAMES);
    StereoWriter writer(path, sample_rate, declared, std::move(std::get<norve_utils::files::AtomicWriter>(begun)));
    // The header has to go out before any samples, since append() only adds after what is already
    // written.
    if (auto e = writer.file_.write(header(sample_rate, declared))) return writer.error(*e);
    return writer;
}

std::string StereoWriter::error(const norve_utils::files::Error& e) const { return e.about(path_); }

std::optional<std::string> StereoWriter::append(std::span<const float> left, std::span<const float> right) {
    const size_t n = std::min(left.size(), right.size());
    // Tested before the first piece, so a refused call writes none of its frames.
    if (frames_ + n > MAX_FRAMES)
        return fmt::format("{}: more than {} frames do not fit in one WAV file", path_.string(), MAX_FRAMES);
    // Interleaved in pieces, so that a long pair of channels needs no copy of its size.
    constexpr size_t PIECE = 8192;
    for (size_t start = 0; start < n; start += PIECE) {
        const size_t count = std::min(PIECE, n - start);
        // Eight bytes per frame, left then right. 10000 frames go out as pieces of 8192 and 1808,
        // the buffer being reused from piece to piece.
        bytes_.resize(8 * count);
        if constexpr (std::endian::native == std::endian::little) {
            // A float's bytes in memory are already the file's little-endian order.
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(bytes_.data() + 8 * i, &left[start + i], 4);
                std::memcpy(bytes_.data() + 8 * i + 4, &right[start + i], 4);
            }
        } else {
            Cursor c{bytes_.data()};
            for (size_t i = start; i < start + count; ++i) {
                c.u32(std::bit_cast<uint32_t>(left[i]));
                c.u32(std::bit_cast<uint32_t>(right[i]));
            }
        }
        if (auto e = file_.write(bytes_)) return error(*e);
    }
    // Counted only after every piece is written; a call that fails part way leaves the count as it
    // was.
    frames_ += n;
    return std::nullopt;
}

std::optional<std::string> StereoWriter::finish() {
    // A header that could not be corrected stops here, so commit() is not reached with wrong
    // sizes.
    if (auto e = complete()) return e;
    return commit();
}

std::optional<std::string> StereoWriter::complete() {
    // The replacement header has the same 68 bytes as the first, so it overwrites that one without
    // touching the samples behind it.
    if (frames_ != declared_)
        if (auto e = file_.write_at(0, header(rate_, frames_))) return error(*e);
    // Makes a second call do nothing, so finish() after complete() does not patch the header
    // again.
    declared_ = frames_;
    return std::nullopt;
}

std::optional<std::string> StereoWriter::commit() {
    if (auto e = file_.commit()) return error(*e);
    return std::nullopt;
}

std::optional<std::string> write_stereo(const std::filesystem::path& path, uint32_t sample_rate,
                                        const std::vector<float>& left, const std::vector<float>& right) {
    // The count is the same minimum append() uses, so the header is right from the start and
    // finish() has nothing to patch.
    auto created = StereoWriter::create(path, sample_rate, std::min(left.size(), right.size()));
    if (auto* error = std::get_if<std::string>(&created)) return *error;
    auto& writer = std::get<StereoWriter>(created);
    if (auto error = writer.append(left, right)) return error;
    return writer.finish();
}

std::optional<std::string> write_mono(const std::filesystem::path& path, uint32_t sample_rate,
                                      const std::vector<float>& samples) {
    const auto error = [&](const norve_utils::files::Error& e) { return e.about(path); };
    // A mono frame takes 4 bytes instead of 8, so twice as many fit. Checked before the file is
    // begun.
    if (samples.size() > 2 * MAX_FRAMES)
        return fmt::format("{}: more than {} frames do not fit in one WAV file", path.string(), 2 * MAX_FRAMES);
    auto begun = norve_utils::files::AtomicWriter::begin(path);
    if (auto* e = std::get_if<norve_utils::files::Error>(&begun)) return error(*e);
    auto& file = std::get<norve_utils::files::AtomicWriter>(begun);
    if (auto e = file.write(header(sample_rate, samples.size(), 1))) return error(*e);
    // The whole signal is converted in memory at once, unlike the stereo writer's pieces, so this
    // needs a second buffer as large as the samples.
    std::vector<uint8_t> bytes(4 * samples.size());
    Cursor c{bytes.data()};
    for (float v : samples) c.u32(std::bit_cast<uint32_t>(v));
    if (auto e = file.write(bytes)) return error(*e);
    if (auto e = file.commit()) return error(*e);
    return std::nullopt;
}

// The tree is held by reference and read again on every process() call, so it must outlive the
// session.
Session::Session(params::ProParams& params, double sample_rate) : params_(params) {
    engine_.reset(params, BLOCK, /*real_time=*/false, sample_rate);
}

void Session::process(const float* input, float* left, float* right, uint32_t frames) {
    // The second channel always points at BLOCK zeros, which is why frames must not exceed BLOCK:
    // a longer block would read past them.
    const float* inputs[2] = {input, silent_.data()};
    float* outputs[2] = {left, right};
    norve_core::AudioBuffers buffers{.inputs = inputs, .outputs = outputs, .offset = 0, .frames = frames};
    engine_.process(params_, buffers, *params_.telemetry, /*offline=*/true);
}

std::variant<std::shared_ptr<params::ProParams>, std::string> preset_params(
    const std::string& key, const std::vector<commands::Override>& overrides,
    const std::optional<std::filesystem::path>& presets_dir) {
    auto params = params::ProParams::create();
    if (key != "init") {
        if (auto error = apply_preset(key, *params, presets_dir)) return *error;
    }
    for (const auto& o : overrides) {
        // The lookup serves only to test that the id exists; an unknown one ends the call and the
        // half-changed tree is not returned.
        if (!params->get_plain(o.id)) return fmt::format("no parameter with id {} (override {})", o.id, o.text);
        // Plain assignment in list order, so the later of two overrides with the same id wins.
        params->set_plain(o.id, o.value);
    }
    return params;
}

std::pair<std::vector<float>, std::vector<float>> render_samples(params::ProParams& params,
                                                                 const std::vector<float>& input, double sample_rate) {
    Session session(params, sample_rate);
    const size_t n = input.size();
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    // The last block may be short: 600 samples run as 256, 256 and 88. An empty input runs none
    // and returns two empty vectors.
    for (size_t start = 0; start < n; start += BLOCK) {
        const auto frames = static_cast<uint32_t>(std::min<size_t>(BLOCK, n - start));
        session.process(input.data() + start, left.data() + start, right.data() + start, frames);
    }
    return {std::move(left), std::move(right)};
}

namespace {

// For refusals that carry no system error or format of their own; the detail, if any, is added to
// the text.
std::string input_message(const std::string& path, ir::Refusal refusal, std::string_view detail = {}) {
    return ir::command_line_message(path, ir::InputError{refusal, {}, {}}, detail);
}

}  // namespace

std::variant<uint64_t, std::string> render_file(const std::string& key, const std::string& input_path,
                                                const std::string& output_path,
                                                const std::vector<commands::Override>& overrides,
                                                const std::optional<std::filesystem::path>& presets_dir) {
    auto made = preset_params(key, overrides, presets_dir);
    if (auto* error = std::get_if<std::string>(&made)) return *error;
    // Only a reference: the tree stays alive through the pointer in made, which must therefore
    // outlast the session below.
    auto& params = *std::get<std::shared_ptr<params::ProParams>>(made);

    // Everything that can be judged from the header is, before a byte is written.
    auto opened = ir::open_input(input_path, std::numeric_limits<uint32_t>::max());
    if (auto* e = std::get_if<ir::InputError>(&opened)) {
        if (e->refusal == ir::Refusal::Layout)
            return ir::command_line_message(input_path, *e,
                                            fmt::format("{} channels at {} Hz", e->format.channels, e->format.sample_rate));
        if (e->refusal == ir::Refusal::Encoding)
            return ir::command_line_message(
                input_path, *e,
                fmt::format("{}-bit {} samples", e->format.bits_per_sample,
                            e->format.sample_format == wav::SampleFormat::Float ? "float" : "integer"));
        return ir::command_line_message(input_path, *e);
    }
    auto& reader = std::get<wav::Reader>(opened);
    const wav::Format format = reader.format();
    const size_t channels = format.channels;
    // Refused here because the session reports no error for such a rate and would render silence.
    if (!engine::runs_at(format.sample_rate))
        return fmt::format("{}: the sample rate {} Hz is outside the {} to {} Hz the engine runs at", input_path,
                           format.sample_rate, engine::MIN_SAMPLE_RATE, engine::MAX_SAMPLE_RATE);
    // The samples must divide into whole frames: 7 declared samples in a stereo file leave half a
    // frame over.
    if (reader.declared_samples() % channels != 0) return input_message(input_path, ir::Refusal::Incomplete);
    const uint64_t frames = reader.declared_samples() / channels;
    if (frames > MAX_FRAMES)
        return fmt::format("{}: {} frames are more than one output WAV file holds ({})", input_path, frames, MAX_FRAMES);

    // The output is judged (a folder is refused, a FIFO waits for its reader) before a block
    // is rendered.
    auto created = StereoWriter::create(output_path, format.sample_rate, frames);
    if (auto* error = std::get_if<std::string>(&created)) return *error;
    auto& output = std::get<StereoWriter>(created);

    Session session(params, static_cast<double>(format.sample_rate));
    // The file is read and the output written CHUNK frames at a time (a few system calls
    // rather than one per block); the engine still renders a block at a time.
    constexpr size_t CHUNK = 8 * BLOCK;
    // Room for 2048 frames of two channels. The read loop below relies on the input having no more
    // than that.
    std::array<float, 2 * CHUNK> interleaved{};
    std::array<float, CHUNK> mono{}, left{}, right{};
    // 5000 frames run as chunks of 2048, 2048 and 904. With no frames the loop is skipped and the
    // output is a header alone.
    for (uint64_t done = 0; done < frames;) {
        const auto chunk = static_cast<size_t>(std::min<uint64_t>(CHUNK, frames - done));
        const size_t wanted = chunk * channels;
        size_t filled = 0;
        // One read may return fewer samples than asked for, so reading goes on until the chunk is
        // full or a read returns nothing.
        while (filled < wanted) {
            auto got = reader.read_samples(std::span(interleaved).subspan(filled, wanted - filled));
            if (auto* e = std::get_if<wav::Error>(&got))
                return ir::command_line_message(input_path, ir::InputError{ir::Refusal::Unreadable, *e, format});
            if (std::get<size_t>(got) == 0) break;
            filled += std::get<size_t>(got);
        }
        // The data ended before the count the header declared, so the render fails rather than
        // writing a shorter result.
        if (filled < wanted) return input_message(input_path, ir::Refusal::Incomplete);
        // The whole chunk is checked before any of it reaches the engine, including the channel
        // that is not rendered. The frame reported counts from 0: in a stereo file's first chunk,
        // sample 5 is in frame 2.
        for (size_t i = 0; i < wanted; ++i)
            if (!std::isfinite(interleaved[i]))
                return input_message(input_path, ir::Refusal::InvalidSamples,
                                     fmt::format("frame {}", done + i / channels));
        // Keeps the first channel by stepping a whole frame at a time; a second one is dropped,
        // not mixed in.
        for (size_t i = 0; i < chunk; ++i) mono[i] = interleaved[i * channels];
        for (size_t start = 0; start < chunk; start += BLOCK) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(BLOCK, chunk - start));
            session.process(mono.data() + start, left.data() + start, right.data() + start, n);
        }
        if (auto error = output.append(std::span(left).first(chunk), std::span(right).first(chunk))) return *error;
        done += chunk;
    }
    // Needed even after the last append: until this succeeds, a file target is not in place.
    if (auto error = output.finish()) return *error;
    return frames;
}

}  // namespace render

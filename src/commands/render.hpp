// Offline render: plays a mono recording through a fresh engine in 256-frame blocks and
// writes the stereo result as a 32-bit float WAV. Runs on the calling thread, as fast as
// the machine allows; nothing here is real-time.
//
// render_file streams: the input is read, rendered and written one block at a time, so a
// recording of any length renders in the same small memory. The output is written by the
// one rule of norve_utils::files, judged before anything is rendered: a file (new, existing
// or named by a link) is replaced through a temporary sibling only once it is whole, so any
// failure (a bad sample half way, a full disk, a kill) leaves an existing file untouched; a
// pipe or a device gets the bytes as they come, and so does one of our own descriptors ("-",
// /dev/stdout, /dev/fd/N) from where it stands; a folder or a read-only file is refused. Its
// messages name the file and are worded for a command line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands.hpp"
#include "engine.hpp"
#include "norve/utils/files.hpp"
#include "params.hpp"

namespace render {

inline constexpr uint32_t BLOCK = 256;

// A parameter tree for a preset key ("init" for the defaults) with the overrides applied in
// order after it; the error text for an unknown key or an override id that names no parameter.
// presets_dir, when given, holds the "user:" presets in place of the user preset folder.
std::variant<std::shared_ptr<params::ProParams>, std::string> preset_params(
    const std::string& key, const std::vector<commands::Override>& overrides,
    const std::optional<std::filesystem::path>& presets_dir = std::nullopt);

// Renders a mono input through a fresh engine reset for this rate, in 256-frame blocks,
// offline. Left and right are exactly as long as the input.
std::pair<std::vector<float>, std::vector<float>> render_samples(params::ProParams& params,
                                                                 const std::vector<float>& input, double sample_rate);

// preset_params, read the input WAV (first channel), render, write; the frames rendered.
std::variant<uint64_t, std::string> render_file(const std::string& key, const std::string& input_path,
                                                const std::string& output_path,
                                                const std::vector<commands::Override>& overrides,
                                                const std::optional<std::filesystem::path>& presets_dir = std::nullopt);

// Writes a 2-channel 32-bit float WAV (extensible format) with min(left, right) frames.
// The error text of the file system when the file cannot be written.
std::optional<std::string> write_stereo(const std::filesystem::path& path, uint32_t sample_rate,
                                        const std::vector<float>& left, const std::vector<float>& right);
// The same with one channel (channel mask front-left), for staged recordings.
std::optional<std::string> write_mono(const std::filesystem::path& path, uint32_t sample_rate,
                                      const std::vector<float>& samples);

// The most frames one such file can hold: its sizes are 32-bit fields.
inline constexpr uint64_t MAX_FRAMES = (0xFFFFFFFFull - 60) / 8;

// A 2-channel 32-bit float WAV written block by block; a file target appears at finish(),
// whole, with its sizes filled in. Dropped unfinished, nothing reaches a file target.
// `frames` is the number of frames that will be appended, when known: the header then goes
// out with its final sizes at once, as a pipe, a device or a descriptor needs (none can be
// patched afterwards, so a reader of one gets a WAV whose sizes are right as it reads them);
// finish() patches the header only when the count came out different, which a stream
// refuses. Errors are "<path>: <the system's text>".
class StereoWriter {
public:
    static std::variant<StereoWriter, std::string> create(const std::filesystem::path& path, uint32_t sample_rate,
                                                          uint64_t frames = 0);
    // Appends min(left, right) frames.
    std::optional<std::string> append(std::span<const float> left, std::span<const float> right);
    // complete(), then commit().
    std::optional<std::string> finish();
    // finish() in two steps, for a run that moves several files into place only once all
    // of them are written: complete() makes the header count the frames appended, commit()
    // moves the file into place.
    std::optional<std::string> complete();
    std::optional<std::string> commit();

private:
    StereoWriter(std::filesystem::path path, uint32_t rate, uint64_t declared, norve_utils::files::AtomicWriter file)
        : path_(std::move(path)), rate_(rate), declared_(declared), file_(std::move(file)) {}
    std::string error(const norve_utils::files::Error& e) const;

    std::filesystem::path path_;
    uint32_t rate_;
    uint64_t declared_;  // the frames the header written first announces
    norve_utils::files::AtomicWriter file_;
    uint64_t frames_ = 0;
    std::vector<uint8_t> bytes_;  // one block's interleaved samples
};

// One render's engine: fresh, reset once for the rate (offline), fed blocks of at most
// BLOCK frames with a silent second input channel. A rate the engine cannot run renders
// silence.
class Session {
public:
    Session(params::ProParams& params, double sample_rate);
    void process(const float* input, float* left, float* right, uint32_t frames);
    // The delay the engine's oversampling adds, in samples at the session's rate.
    uint32_t latency() const { return engine_.latency(); }

private:
    params::ProParams& params_;
    engine::Engine engine_;
    std::array<float, BLOCK> silent_{};
};

}  // namespace render

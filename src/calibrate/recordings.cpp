/*
 * Turns WAV files into single-channel clips at a known rate. Both pair loaders go through
 * load_pair, which reads each file with load_clip and applies that loader's gains; the first error
 * stops the work and is handed up. Only the output variant then lengthens the clips.
 */
#include "calibrate/recordings.hpp"

#include <cmath>
#include <fmt/format.h>

#include "ir.hpp"

namespace calibrate {

namespace {

// Loads both audition recordings, each scaled by its gain; the humbucker file must share the
// single-coil file's rate.
std::variant<Recordings, std::string> load_pair(const std::filesystem::path& root, const float (&gains)[2]) {
    Recordings out{{}, 0.0f};
    const std::string_view paths[2] = {SINGLE_COIL, HUMBUCKER};
    for (size_t k = 0; k < 2; ++k) {
        auto loaded = load_clip(root / paths[k]);
        if (auto* error = std::get_if<std::string>(&loaded)) return std::move(*error);
        auto& [clip, rate] = std::get<Loaded>(loaded);
        // The first file sets the rate and the second must match it exactly, since Recordings
        // carries one rate for both clips.
        if (k == 0) out.rate = rate;
        else if (rate != out.rate) return fmt::format("{} is not at the other recordings' rate", HUMBUCKER);
        for (float& x : clip) x *= gains[k];
        out.clips.push_back(std::move(clip));
    }
    return out;
}

}  // namespace

std::variant<Loaded, std::string> load_clip(const std::filesystem::path& path) {
    auto read = ir::Impulse::read(path.string(), ir::Impulse::Wording::CommandLine);
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    const ir::Impulse& impulse = *std::get<std::shared_ptr<const ir::Impulse>>(read);
    const auto rate = static_cast<float>(impulse.sample_rate);
    if (rate < LOWEST_RATE)
        return fmt::format("{} is recorded at {} Hz; the tools need at least {} Hz", path.string(),
                           impulse.sample_rate, LOWEST_RATE);
    const auto& samples = *impulse.samples;
    const size_t channels = impulse.channels;
    Clip clip;
    // The count rounds up to match the loop below: 5 interleaved samples in 2 channels give
    // indices 0, 2 and 4.
    clip.reserve((samples.size() + channels - 1) / channels);
    for (size_t i = 0; i < samples.size(); i += channels) clip.push_back(samples[i]);
    return Loaded{std::move(clip), rate};
}

std::variant<Recordings, std::string> load_recordings(const std::filesystem::path& root) {
    return load_pair(root, {1.2589254f, 1.2589254f});
}

std::variant<Recordings, std::string> load_output_recordings(const std::filesystem::path& root) {
    auto loaded = load_pair(root, {2.2785811f, 0.725862f});
    // A render is exactly as long as its clip, so without these zeros the tail would be cut off;
    // at 48000 Hz this appends 48000 samples.
    if (auto* recordings = std::get_if<Recordings>(&loaded))
        for (Clip& clip : recordings->clips) clip.resize(clip.size() + size_t(std::floor(recordings->rate)), 0.0f);
    return loaded;
}

}  // namespace calibrate

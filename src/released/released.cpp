/*
 * Turns RMS ratios of clips run through a calibrate::Rig into power-stage feed levels. The 1.3.0
 * feed is derived rather than recorded: preset_feed and released_feed both take the rig's
 * uncorrected signal and scale it by release_feed_factor, while 1.3.0's Init level is read from
 * rendered files. run is meant to be called twice, first with stage set, then again once the
 * outside renders lie in the "1.3.0" subfolder. Failures travel as text in a variant or an
 * optional, where an empty optional means success. The measured values are only printed beside the
 * committed tables, never written back.
 */
#include "released/released.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fmt/format.h>
#include <ostream>

#include "calibrate/parallel.hpp"
#include "calibrate/recordings.hpp"
#include "calibrate/tables.hpp"
#include "commands/number_text.hpp"
#include "engine/settings.hpp"
#include "ir.hpp"
#include "levels/preset_levels.hpp"
#include "norve/utils/files.hpp"
#include "released/tables.hpp"
#include "commands/render.hpp"

namespace released {

namespace {

namespace fs = std::filesystem;
using commands::fixed;
using commands::Sign;

// The drive after the voicing's mapping, not the knob position, is the scale on which
// release_feed_factor looks up its table.
float drive_value(const dsp::mapping::AmpKnobs& knobs) { return dsp::mapping::AmpVoicing::from_knobs(knobs).drive; }

std::string file_name(std::string_view recording) { return fs::path(recording).filename().string(); }

// Values as source rows: lines of at most seven "{:.4}" values, each line ending in ",".
std::string feed_rows(std::span<const float> feeds) {
    // The length of feeds must be a multiple of 41, because the outer loop only checks that a
    // model's first value exists. Each model starts a fresh line and takes six: five of 7 values
    // and a last one of 6, so 123 values give 18 lines.
    std::string text;
    for (size_t model = 0; model * 41 < feeds.size(); ++model) {
        for (size_t start = 0; start < 41; start += 7) {
            if (!text.empty()) text += "\n";
            text += "        ";
            for (size_t i = start; i < std::min<size_t>(start + 7, 41); ++i) {
                if (i > start) text += ", ";
                text += fixed(feeds[model * 41 + i], 4);
            }
            text += ",";
        }
    }
    return text;
}

// The Init level comparison of one recording: (1.3.0 dB, this build before its headroom dB),
// or the reader's error.
std::variant<std::pair<float, float>, std::string> compare_init(const fs::path& reference, params::ProParams& init,
                                                                const calibrate::Clip& recording, float rate) {
    auto read = ir::Impulse::read(reference.string(), ir::Impulse::Wording::CommandLine);
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    const ir::Impulse& impulse = *std::get<std::shared_ptr<const ir::Impulse>>(read);
    const auto& samples = *impulse.samples;
    const size_t c = impulse.channels;
    std::vector<float> all;
    // Samples are interleaved, so a stride of c picks one channel. Both channels go into one list
    // to get a single RMS over the pair, the same way left and right are joined below. A mono file
    // is added twice, which leaves its RMS unchanged.
    for (size_t i = 0; i < samples.size(); i += c) all.push_back(samples[i]);
    for (size_t i = c > 1 ? 1 : 0; i < samples.size(); i += c) all.push_back(samples[i]);
    const float level = calibrate::rms(recording);
    const float ref_db = 20.0f * std::log10(calibrate::rms(all) / level);
    auto [left, right] = render::render_samples(init, recording, rate);
    left.insert(left.end(), right.begin(), right.end());
    // The added 4 dB takes this build's headroom back out, so that the result compares directly
    // with the reference. Both levels are relative to the same recording.
    const float this_db = 20.0f * std::log10(calibrate::rms(left) / level) + 4.0f;
    return std::pair(ref_db, this_db);
}

}  // namespace

// Returns a linear factor, not decibels; input must not be silent, as its RMS is the divisor.
float release_feed_factor(float v, std::span<const float> input, std::span<const float> output) {
    // Maps drive -1 to 1 onto table positions 0 to 9. The clamp keeps both indices inside the ten
    // entries: v = 1 would give 9.009, whose ceiling is 10.
    const float d = std::clamp((v + 1.0f) / 0.222f, 0.0f, 9.0f);
    const float lo = std::floor(d), hi = std::ceil(d), t = d - lo;
    // Linear interpolation between neighbours. For v = 0, d is about 4.505, so the scale is 0.505
    // of entry 5 plus 0.495 of entry 4, about 7.9e-05. At a whole position t is 0 and both indices
    // agree.
    const float s = t * RELEASE_DRIVE_SCALE[size_t(hi)] + (1.0f - t) * RELEASE_DRIVE_SCALE[size_t(lo)];
    const float g = s * 1.0381627f / 0.530222f / 0.030971201f;
    return g * calibrate::rms(output) / calibrate::rms(input);
}

std::variant<std::pair<float, float>, std::string> preset_feed(
    const std::string& key, const std::string& input, const std::vector<commands::Override>& overrides,
    const std::optional<std::filesystem::path>& presets_dir) {
    auto made = render::preset_params(key, overrides, presets_dir);
    if (auto* error = std::get_if<std::string>(&made)) return std::move(*error);
    auto loaded = calibrate::load_clip(input);
    if (auto* error = std::get_if<std::string>(&loaded)) return std::move(*error);
    const auto& [clip, rate] = std::get<calibrate::Loaded>(loaded);
    const auto settings = engine::Settings::from_params(*std::get<std::shared_ptr<params::ProParams>>(made), 1, rate);
    // The input setting is in decibels; the rig gets the clip with this gain already applied.
    const float gain = std::pow(10.0f, settings.input / 20.0f);
    calibrate::Clip x = clip;
    for (float& v : x) v *= gain;
    calibrate::Rig rig(dsp::calibration_data::CALIBRATED, rate);
    // Only the first amp of the preset is measured.
    const auto& knobs = settings.amps[0];
    const auto fed = rig.process(x, knobs, calibrate::RigMode::Feed);
    const auto raw = rig.process(x, knobs, calibrate::RigMode::UncorrectedFeed);
    // The ratio is taken against the amplified x, so multiplying by gain refers it back to the
    // clip as loaded. With input at 6 dB and a feed as loud as x, the result is +6 dB.
    const float this_build = 20.0f * std::log10(calibrate::rms(fed) / calibrate::rms(x) * gain);
    const float release = 20.0f * std::log10(release_feed_factor(drive_value(knobs), x, raw) * gain);
    return std::pair(this_build, release);
}

std::variant<std::vector<float>, std::string> released_feed(std::span<const calibrate::Clip> recordings, float rate) {
    const auto neutral = calibrate::neutral_calibration();
    const auto cells = calibrate::level_cells(neutral);
    // The results are read back by position, 41 per model, so their order must stay that of the
    // cells. The lambda captures nothing and works only on the rig, clips and cell it is handed.
    return calibrate::parallel(std::span<const dsp::mapping::AmpKnobs>(cells), rate, neutral, recordings,
                               [](calibrate::Rig& rig, std::span<const calibrate::Clip> clips,
                                  const dsp::mapping::AmpKnobs& cell) {
                                   const float v = drive_value(cell);
                                   float sum = 0.0f;
                                   for (const auto& clip : clips) {
                                       const auto out = rig.process(clip, cell, calibrate::RigMode::UncorrectedFeed);
                                       // Summing logarithms gives the geometric mean over the
                                       // clips, an average in decibels: factors 0.5 and 2 yield 1.
                                       // There must be at least one clip.
                                       sum += std::log(release_feed_factor(v, clip, out));
                                   }
                                   return std::exp(sum / static_cast<float>(clips.size()));
                               });
}

std::optional<std::string> run(const fs::path& root, const fs::path& directory, bool stage, std::ostream& out) {
    auto loaded = calibrate::load_recordings(root);
    if (auto* error = std::get_if<std::string>(&loaded)) return std::move(*error);
    const auto& [recordings, rate] = std::get<calibrate::Recordings>(loaded);
    if (auto error = norve_utils::files::create_folders(directory)) return error->about(directory);
    // Index k ties a name to its recording here and in the Init comparison, so both must keep the
    // same order. Only the last path component is used, which puts the clips directly in directory
    // and their renders under the same names in "1.3.0".
    const std::string names[2] = {file_name(calibrate::SINGLE_COIL), file_name(calibrate::HUMBUCKER)};
    for (size_t k = 0; k < 2; ++k)
        if (auto error = render::write_mono(directory / names[k], levels::rate_u32(rate), recordings[k])) return error;
    // Staging only prepares the files the reference renderer reads: say which, and where its
    // renders go.
    if (stage) {
        for (const auto& name : names) out << fmt::format("staged {}\n", (directory / name).string());
        out << fmt::format("render them with verification/reference/released into {}, then run released {}\n",
                           (directory / "1.3.0").string(), directory.string());
        return std::nullopt;
    }

    // Without both reference renders there is no Init comparison, which makes the run a
    // failure: say so before half a minute of measuring, not after.
    const fs::path references = directory / "1.3.0";
    bool missing = false;
    for (const auto& name : names) {
        std::error_code ec;
        // The link itself is tested, not its target, so a dangling link passes here and is left to
        // the reader in compare_init. A status that cannot be read counts as missing. The loop
        // goes on after a miss so that every absent render is listed.
        if (fs::exists(fs::symlink_status(references / name, ec))) continue;
        out << fmt::format("{} missing; render it with verification/reference/released\n", (references / name).string());
        missing = true;
    }
    if (missing)
        return fmt::format("the Init level cannot be compared with 1.3.0: {} needs both renders of "
                           "verification/reference/released",
                           references.string());

    auto computed = released_feed(recordings, rate);
    if (auto* error = std::get_if<std::string>(&computed)) return std::move(*error);
    const auto& feeds = std::get<std::vector<float>>(computed);
    out << "RELEASED_FEED as 1.3.0 fed its power stage on the staged recordings:\n\n";
    out << fmt::format("{}\n\n", feed_rows(feeds));
    for (size_t m = 0; m < 3; ++m) {
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (size_t i = 0; i < 41; ++i) {
            // 0 dB means the cell reproduces the committed value. NaN cells stay out of the range,
            // but a feed of zero gives minus infinity and shows as the low end.
            const float db = 20.0f * std::log10(feeds[41 * m + i] / RELEASED_FEED[41 * m + i]);
            if (std::isnan(db)) continue;
            lo = std::min(lo, db);
            hi = std::max(hi, db);
        }
        out << fmt::format("model {}: {} to {} dB from the committed table\n", m, fixed(lo, 2, Sign::Always),
                           fixed(hi, 2, Sign::Always));
    }

    // Override 107 at 0 is the setting the heading below reports as Sag off; both recordings are
    // rendered with these same parameters.
    auto init = render::preset_params("init", {{107, 0.0}});
    if (auto* error = std::get_if<std::string>(&init)) return std::move(*error);
    auto& init_params = *std::get<std::shared_ptr<params::ProParams>>(init);
    out << "\nInit with Sag off, output over input:\n";
    std::vector<float> differences;
    for (size_t k = 0; k < 2; ++k) {
        auto compared = compare_init(references / names[k], init_params, recordings[k], rate);
        if (auto* error = std::get_if<std::string>(&compared)) return std::move(*error);
        const auto [reference_db, this_db] = std::get<std::pair<float, float>>(compared);
        out << fmt::format("  {}: 1.3.0 {} dB, this build before its headroom {} dB\n", names[k],
                           fixed(reference_db, 2, Sign::Always), fixed(this_db, 2, Sign::Always));
        // Positive when 1.3.0 is louder than this build.
        differences.push_back(reference_db - this_db);
    }
    float sum = 0.0f;
    for (float d : differences) sum += d;
    const float mean = sum / static_cast<float>(differences.size());
    // The mean difference becomes a linear factor on the committed value: differences of 0.5 and
    // -0.1 dB average 0.2 dB, a factor of 1.0233, which proposes about 1.678 in place of 1.6398.
    const float proposal = std::pow(10.0f, mean / 20.0f) * RELEASED_OUTPUT;
    out << fmt::format(
        "RELEASED_OUTPUT matching 1.3.0: {} ({} dB from the committed {}); retained for RMS comparison; output "
        "grids use the full-cabinet strike anchor\n",
        fixed(proposal, 4), fixed(mean, 2, Sign::Always), fixed(RELEASED_OUTPUT, 4));
    return std::nullopt;
}

}  // namespace released

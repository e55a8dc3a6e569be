/*
 * Renders the presets through the engine, then measures folders of renders and prints them as
 * tables. Playing holds the test signal and the ranges to measure; run writes that signal and one
 * stereo file per preset, and only then lists the output folder, so the fresh renders are among
 * the folders tabled. table reads each file back, measures it over the same ranges and compares it
 * with the row named Init. Errors travel as strings, and the first one ends the run, leaving the
 * files and tables already written.
 */
#include "levels/preset_levels.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <ostream>

#include "calibrate/recordings.hpp"
#include "commands/number_text.hpp"
#include "ir.hpp"
#include "levels/measure.hpp"
#include "norve/utils/files.hpp"
#include "presets.hpp"
#include "commands/render.hpp"

namespace levels {

namespace {

namespace fs = std::filesystem;
using commands::fixed;
using commands::Sign;

struct Row {
    std::string name;
    std::vector<Measures> measures;
};

std::string delta(double value, double reference) { return fixed(value - reference, 2, Sign::Always); }

// The row's cells; init is the Init row when the folder has one.
std::string row_text(const Row& row, const Row* init) {
    // A plain average of the per-recording figures, in dB where the field is in dB. A single -inf
    // or NaN therefore carries into the mean.
    const auto mean = [](const std::vector<Measures>& ms, double Measures::*field) {
        double sum = 0;
        for (const Measures& m : ms) sum += m.*field;
        return sum / double(ms.size());
    };
    const double integrated = mean(row.measures, &Measures::integrated);
    std::string text = fmt::format("| {} | {} | {} |", row.name, fixed(integrated, 2),
                                   init ? delta(integrated, mean(init->measures, &Measures::integrated)) : "");
    // Indexing init by i relies on table giving every row one measurement per range of the same
    // Playing.
    for (size_t i = 0; i < row.measures.size(); ++i) {
        const Measures& m = row.measures[i];
        text += fmt::format(" {} | {} |", init ? delta(m.integrated, init->measures[i].integrated) : "",
                            init ? delta(m.strike, init->measures[i].strike) : "");
    }
    return text + fmt::format(" {} | {} | {} |\n", fixed(mean(row.measures, &Measures::lean), 2, Sign::Always),
                              fixed(mean(row.measures, &Measures::correlation), 3),
                              fixed(mean(row.measures, &Measures::side_mid), 1));
}

std::string header() {
    std::string head = "| Preset | LUFS | vs Init LU |";
    std::string align = "| --- | --: | --: |";
    // Two columns per label, while row_text writes two cells per range, so labels and recordings
    // must match in number and order.
    for (std::string_view label : calibrate::RECORDING_LABELS) {
        head += fmt::format(" {0} vs Init LU | {0} strike vs Init dB |", label);
        align += " --: | --: |";
    }
    return head + " Lean R\u2212L dB | Correlation | Side/mid dB |\n" + align + " --: | --: | --: |\n";
}

// A file name as the preset list shows it: "Init", or folder and name.
std::string render_name(const presets::Entry& entry) {
    return entry.folder ? fmt::format("{} {}", *entry.folder, entry.name) : entry.name;
}

}  // namespace

uint32_t rate_u32(float rate) {
    // Written as a negated comparison so that NaN is caught too. The upper limit is 2^32, since
    // casting a float outside the target's range is undefined.
    if (!(rate > 0.0f)) return 0;
    if (rate >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(rate);
}

std::variant<Playing, std::string> Playing::create(const fs::path& root) {
    auto loaded = calibrate::load_recordings(root);
    if (auto* error = std::get_if<std::string>(&loaded)) return std::move(*error);
    const auto& recordings = std::get<calibrate::Recordings>(loaded);
    Playing playing{{}, {}, rate_u32(recordings.rate)};
    // One second of zeros: at 44100 Hz each clip is followed by 44100 silent samples.
    const auto gap = static_cast<size_t>(std::floor(recordings.rate));
    for (const auto& clip : recordings.clips) {
        const size_t start = playing.samples.size();
        playing.samples.insert(playing.samples.end(), clip.begin(), clip.end());
        playing.samples.resize(playing.samples.size() + gap, 0.0f);
        // Taken after the resize, so the range includes the silence and the preset's ringing tail
        // is measured along with the clip.
        playing.ranges.emplace_back(start, playing.samples.size());
    }
    return playing;
}

std::variant<TableText, std::string> table(const fs::path& folder, const Playing& playing) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fmt::format("{}: {}", folder.string(), ec.message());
    std::vector<Row> rows;
    // A failed increment turns the iterator into the end iterator, so the loop just stops; the
    // check of ec after it tells an error from a finished listing.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        if (path.extension() != ".wav") continue;
        auto read = ir::Impulse::read(path.string(), ir::Impulse::Wording::CommandLine);
        if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
        const ir::Impulse& render = *std::get<std::shared_ptr<const ir::Impulse>>(read);
        const auto& samples = *render.samples;
        // Samples are interleaved, so half their number is the frame count. A longer render is
        // accepted and its excess ignored; a shorter one would let the ranges below run past the
        // end of left and right.
        if (render.channels != 2 || render.sample_rate != playing.rate || samples.size() / 2 < playing.samples.size())
            return fmt::format("{} is not a stereo render of input.wav at {} Hz", path.string(), playing.rate);
        std::vector<float> left(samples.size() / 2), right(samples.size() / 2);
        for (size_t i = 0; i < left.size(); ++i) left[i] = samples[2 * i], right[i] = samples[2 * i + 1];
        Row row{path.stem().string(), {}};
        for (const auto& [begin, end] : playing.ranges) {
            const std::span<const float> l(left.data() + begin, end - begin), r(right.data() + begin, end - begin);
            const auto m = measure(l, r, double(playing.rate));
            if (!m) return fmt::format("{} is not a stereo render of input.wav at {} Hz", path.string(), playing.rate);
            row.measures.push_back(*m);
        }
        rows.push_back(std::move(row));
    }
    if (ec) return fmt::format("{}: {}", folder.string(), ec.message());
    // Directory order is unspecified, so rows are sorted. false sorts before true, which puts Init
    // first and the other names in byte order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::pair(a.name != "Init", a.name) < std::pair(b.name != "Init", b.name);
    });
    // Points into rows, so the vector must not be changed or sorted again after this. Without an
    // Init row it stays null and the comparison cells are left blank.
    const Row* init = nullptr;
    for (const Row& row : rows)
        if (row.name == "Init") {
            init = &row;
            break;
        }
    std::string text = header();
    for (const Row& row : rows) text += row_text(row, init);
    return TableText{std::move(text)};
}

std::optional<std::string> run(const fs::path& root, const fs::path& output, std::ostream& out) {
    auto made = Playing::create(root);
    if (auto* error = std::get_if<std::string>(&made)) return std::move(*error);
    const Playing& playing = std::get<Playing>(made);
    // Creating "current" also provides the output folder that input.wav is written to next.
    if (auto error = norve_utils::files::create_folders(output / "current")) return error->about(output / "current");
    if (auto error = render::write_mono(output / "input.wav", playing.rate, playing.samples)) return error;

    for (const auto& entry : presets::Library().entries()) {
        // User presets are skipped, so the table does not depend on what is saved on this machine.
        if (entry.kind == presets::EntryKind::User) continue;
        auto params = render::preset_params(entry.key, {});
        if (auto* error = std::get_if<std::string>(&params)) return std::move(*error);
        auto [left, right] = render::render_samples(*std::get<std::shared_ptr<params::ProParams>>(params),
                                                    playing.samples, double(playing.rate));
        // The file's stem becomes the row name, so an entry named Init without a folder yields the
        // row the others are compared with.
        const fs::path file = output / "current" / fmt::format("{}.wav", render_name(entry));
        if (auto error = render::write_stereo(file, playing.rate, left, right)) return error;
    }

    std::error_code ec;
    fs::directory_iterator it(output, ec);
    if (ec) return fmt::format("{}: {}", output.string(), ec.message());
    std::vector<fs::path> folders;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        // An entry whose type cannot be read counts as no directory and is passed over instead of
        // ending the run.
        if (fs::is_directory(it->path(), kind)) folders.push_back(it->path());
    }
    if (ec) return fmt::format("{}: {}", output.string(), ec.message());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        auto made_table = table(folder, playing);
        if (auto* error = std::get_if<std::string>(&made_table)) return std::move(*error);
        out << fmt::format("\n{}\n\n{}\n", folder.string(), std::get<TableText>(made_table).text);
    }
    return std::nullopt;
}

}  // namespace levels

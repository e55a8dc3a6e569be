/*
 * Works out the per-user settings folder and carries options between an Options value and a small
 * text file. On the way in, load() reads the bytes up to a size limit, checks their encoding and
 * hands them to parse(), which gives each line to parse_setting(). On the way out, save() writes
 * what format_settings() returns. No state is kept between calls, and problems come back as text
 * for the caller to show.
 */
#include "norve/standalone/settings.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <variant>

#include "norve/core/custom_state.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/safe_filename.hpp"

namespace norve_standalone::settings {

namespace files = norve_utils::files;

std::optional<std::filesystem::path> folder(const std::optional<std::filesystem::path>& data_folder,
                                            std::string_view maker, std::string_view application) {
    // An empty path counts as no folder, since joining onto it would give a path relative to the
    // working directory.
    if (!data_folder || data_folder->empty()) return std::nullopt;
    const std::string safe_maker = norve_utils::safe_filename(maker);
    const std::string safe_application = norve_utils::safe_filename(application);
    // An empty maker would drop one level from the path, and an empty application would give the
    // maker's own folder.
    if (safe_maker.empty() || safe_application.empty()) return std::nullopt;
    return *data_folder / "Application Support" / safe_maker / safe_application;
}

Loaded parse(std::string_view text, std::string_view shown_path) {
    Loaded loaded;
    size_t line_number = 0;
    std::optional<size_t> first_bad;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline, the rest of the text is the last line and the empty view ends
        // the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line_number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        // The first "=" splits the line, so a value may itself contain one.
        const size_t eq = line.find('=');
        // A carriage return inside a line is no line ending of ours; the writer never
        // writes one, so the reader keeps no value it could not write back.
        const bool ok = eq != std::string_view::npos && line.find('\r') == std::string_view::npos &&
                        parse_setting(line.substr(0, eq), line.substr(eq + 1), loaded.options);
        if (!ok && !first_bad) first_bad = line_number;
    }
    if (first_bad)
        loaded.warning = fmt::format("norve: {} is damaged at line {}; that line is ignored", shown_path, *first_bad);
    return loaded;
}

Loaded load(const std::filesystem::path& file) {
    // Through a link, as save() writes through it: a dotfile manager links the file in.
    const auto read = files::read_regular_file(file, MAX_BYTES);
    const std::string shown = file.string();
    if (const auto* error = std::get_if<files::Error>(&read)) {
        if (error->code == ENOENT) return {};  // nothing remembered yet
        return {{}, fmt::format("norve: {} cannot be read ({}); using the default settings", shown, error->text)};
    }
    const auto* bytes = &std::get<files::Bytes>(read);
    // The view borrows the bytes held by read, which has to outlive the parsing.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!norve_core::custom_state::is_valid_utf8(text))
        return {{}, fmt::format("norve: {} is not UTF-8 text; using the default settings", shown)};
    return parse(text, shown);
}

std::optional<std::string> save(const std::filesystem::path& file, const Options& options) {
    const std::string text = format_settings(options);
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    auto error = files::create_folders(file.parent_path());
    // Tried only once the parent folder is there, so the first error is the one reported.
    if (!error) error = files::replace_file(file, {data, text.size()}, files::LinkToNothing::MakeItsFile);
    if (!error) return std::nullopt;
    const auto where = files::missing_file_behind_link(file).value_or(file);
    return fmt::format("norve: {} could not be saved: {}", where.string(), error->text);
}

}  // namespace norve_standalone::settings

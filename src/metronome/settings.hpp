// The standalone application's remembered metronome settings, "metronome.cfg": four lines
// "key=value" (tempo, beats, subdivision, volume_db) beside the standalone host's own
// settings file. Reading never fails: every line that does not parse is ignored and the
// result is clamped to the metronome's ranges. Writing goes through a temporary sibling
// renamed over the file. Editor thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "metronome.hpp"

namespace metronome {

struct Settings {
    uint32_t tempo = TEMPO_DEFAULT;
    uint32_t beats = BEATS_DEFAULT;
    Subdivision subdivision = Subdivision::None;
    int32_t volume_db = VOLUME_DEFAULT;

    bool operator==(const Settings&) const = default;

    // The settings of a metronome as they are now.
    static Settings of(const Metronome& m);
    // Gives a metronome these settings, clamped to its ranges again.
    void apply_to(Metronome& m) const;

    // The file's settings, or the defaults where it says nothing usable.
    static Settings load(const std::filesystem::path& path);
    static Settings parse(std::string_view text);

    std::string format() const;
    // Creates the parent folders, writes a temporary sibling and renames it over `path`.
    std::error_code save(const std::filesystem::path& path) const;
};

// Spelling of a subdivision in the settings file and the editor: "None", "8ths", "Triplets", "16ths".
std::string_view subdivision_name(Subdivision s);
std::optional<Subdivision> subdivision_from_name(std::string_view name);

// "metronome.cfg" in the standalone host's settings folder below the given per-user data
// folder (norve/utils/user_folders.hpp, where the design says "Library"); none without one.
std::optional<std::filesystem::path> settings_path(const std::optional<std::filesystem::path>& data_folder);

}  // namespace metronome

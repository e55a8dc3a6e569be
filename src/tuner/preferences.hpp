// Tuner preferences: the reference pitch of A4 (425..455 Hz, default 440) and the output
// mute choice, remembered per user in "Quorva Amp Pro tuner.json" in the maker folder.
// Loading never fails: a missing, unreadable or malformed file (not JSON, a repeated key, a
// value of the wrong type, trailing text) gives the defaults. Editor thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.hpp"

namespace tuner {

inline constexpr std::string_view PREFERENCES_FILE = build_settings::TUNER_PREFERENCES_FILE;
inline constexpr float REFERENCE_MIN = 425.0f, REFERENCE_MAX = 455.0f, REFERENCE_DEFAULT = 440.0f;

struct Preferences {
    float reference = REFERENCE_DEFAULT;
    bool mute = false;

    bool operator==(const Preferences&) const = default;

    static Preferences load(const std::filesystem::path& maker_folder);
    // Accepts {"reference": number, "mute": bool} (either key optional, others ignored) or
    // [reference, mute].
    static Preferences parse(std::string_view text);

    // The file's exact text: pretty-printed, two-space indent, no final newline.
    std::string format() const;
    // Creates the folder if needed and rewrites the file in place. On failure, the sentence
    // for the editor's status line.
    std::optional<std::string> save(const std::filesystem::path& maker_folder) const;
};

}  // namespace tuner

#include "tuner/preferences.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "norve/utils/files.hpp"
#include "norve/utils/strict_json.hpp"
#include "user/settings_file.hpp"

namespace tuner {

namespace {

namespace json = norve_utils::strict_json;

// Either key may be missing; keys of later versions are passed over.
constexpr json::Field FIELDS[] = {
    {"reference", json::Kind::number},
    {"mute", json::Kind::boolean},
};

// The stored reference: a non-finite number (or one beyond single precision) becomes 440.
float reference_from(double value) {
    if (!std::isfinite(value) || std::abs(value) > double(FLT_MAX)) return REFERENCE_DEFAULT;
    return std::clamp(float(value), REFERENCE_MIN, REFERENCE_MAX);
}

}  // namespace

Preferences Preferences::parse(std::string_view text) {
    const auto document = json::parse(text, settings_file::MAX_BYTES);
    if (!document) return {};
    double reference = REFERENCE_DEFAULT;
    bool mute = false;
    if (document->is_array()) {
        if (document->size() != 2 || !(*document)[0].is_number() || !(*document)[1].is_boolean()) return {};
        reference = (*document)[0].get<double>();
        mute = (*document)[1].get<bool>();
    } else {
        const auto fields = json::read_object(*document, FIELDS, json::Unknown::skip);
        if (!fields) return {};
        if (const auto* value = (*fields)[0]) reference = value->get<double>();
        if (const auto* value = (*fields)[1]) mute = value->get<bool>();
    }
    return {reference_from(reference), mute};
}

Preferences Preferences::load(const std::filesystem::path& maker_folder) {
    const auto text = settings_file::read_text(maker_folder / PREFERENCES_FILE);
    return text ? parse(*text) : Preferences{};
}

std::string Preferences::format() const {
    // Shortest text that reads back as the same single-precision value, always with a
    // fraction or exponent so it reads as a float ("440.0").
    std::string number = std::isfinite(reference) ? fmt::format("{}", reference) : "null";
    if (number.find_first_of(".en") == std::string::npos) number += ".0";
    return fmt::format("{{\n  \"reference\": {},\n  \"mute\": {}\n}}", number, mute ? "true" : "false");
}

std::optional<std::string> Preferences::save(const std::filesystem::path& maker_folder) const {
    // The failure names the folder or the file it happened to, and the system's reason.
    std::filesystem::path failed_at = maker_folder;
    std::error_code error = settings_file::create_folders(maker_folder);
    if (!error) {
        failed_at = maker_folder / PREFERENCES_FILE;
        error = settings_file::write_in_place(failed_at, format());
    }
    if (!error) return std::nullopt;
    return fmt::format("The tuner settings could not be saved: {}",
                       norve_utils::files::Error{error.message(), error.value()}.about(failed_at));
}

}  // namespace tuner

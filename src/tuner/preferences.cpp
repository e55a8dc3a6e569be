#include "tuner/preferences.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "user/settings_file.hpp"

namespace tuner {

namespace {

using json = nlohmann::json;

// Builds the document like the default parser but refuses a key repeated in the top-level
// object: which of two "reference" values was meant cannot be told, so neither is trusted.
class StrictSax : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    explicit StrictSax(json& out) : json_sax_dom_parser(out, false) {}
    bool start_object(std::size_t n) {
        if (++depth_ == 1) top_keys_.clear();
        return json_sax_dom_parser::start_object(n);
    }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool key(string_t& k) {
        if (depth_ == 1 && !top_keys_.insert(k).second) return false;
        return json_sax_dom_parser::key(k);
    }
    bool failed() const { return is_errored(); }

private:
    int depth_ = 0;
    std::set<std::string> top_keys_;
};

std::optional<json> parse_strict(std::string_view text) {
    // The parser takes a NUL byte for the end of the input; in valid JSON there is none.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    json out;
    StrictSax sax(out);
    // Nesting deeper than this is no preferences file; it also bounds the parser's recursion.
    int depth = 0, deepest = 0;
    for (char c : text) {
        if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        if (c == ']' || c == '}') --depth;
    }
    if (deepest > 64) return std::nullopt;
    if (!json::sax_parse(text, &sax, json::input_format_t::json, true, false) || sax.failed()) return std::nullopt;
    return out;
}

// The stored reference: a non-finite number (or one beyond single precision) becomes 440.
float reference_from(double value) {
    if (!std::isfinite(value) || std::abs(value) > double(FLT_MAX)) return REFERENCE_DEFAULT;
    return std::clamp(float(value), REFERENCE_MIN, REFERENCE_MAX);
}

}  // namespace

Preferences Preferences::parse(std::string_view text) {
    const auto document = parse_strict(text);
    if (!document) return {};
    double reference = REFERENCE_DEFAULT;
    bool mute = false;
    if (document->is_object()) {
        for (const auto& [key, value] : document->items()) {
            if (key == "reference") {
                if (!value.is_number()) return {};
                reference = value.get<double>();
            } else if (key == "mute") {
                if (!value.is_boolean()) return {};
                mute = value.get<bool>();
            }
        }
    } else if (document->is_array()) {
        if (document->size() != 2 || !(*document)[0].is_number() || !(*document)[1].is_boolean()) return {};
        reference = (*document)[0].get<double>();
        mute = (*document)[1].get<bool>();
    } else {
        return {};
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
    std::error_code error = settings_file::create_folders(maker_folder);
    if (!error) error = settings_file::write_in_place(maker_folder / PREFERENCES_FILE, format());
    if (!error) return std::nullopt;
    return fmt::format("The tuner settings could not be saved: {}", error.message());
}

}  // namespace tuner

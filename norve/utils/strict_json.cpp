/*
 * Turns text into a Json value under tighter rules than the library's own, checks objects against
 * a field table and writes them back. parse_explained feeds the library's events through
 * StrictBuilder, which fills the Json and stops with a reason at the first breach.
 * read_object_explained then matches a parsed object's members to table positions, using is_kind
 * for their values. The short forms call the explained ones and drop the reason, so both accept
 * the same input.
 */
#include "norve/utils/strict_json.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

namespace norve_utils::strict_json {

namespace {

// The library's own document builder, refusing repeated keys and deep nesting as it goes.
class StrictBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    // With false the base class throws nothing on a syntax error: it marks itself errored and
    // returns false. It holds a reference to out, which must outlive the builder.
    explicit StrictBuilder(Json& out) : json_sax_dom_parser(out, false) {}

    bool start_object(std::size_t n) {
        if (!enter()) return false;
        // Each open object has its own set, so {"a":{"a":1}} passes while {"a":1,"a":2} stops at
        // the second "a". Arrays push no set, and keys_.back() stays the innermost open object.
        keys_.emplace_back();
        return json_sax_dom_parser::start_object(n);
    }
    bool end_object() {
        --depth_;
        keys_.pop_back();
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t n) { return enter() && json_sax_dom_parser::start_array(n); }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }
    bool key(string_t& k) {
        if (!keys_.back().insert(k).second) {
            reason_ = "repeated key " + Json(k).dump(-1, ' ', false, Json::error_handler_t::replace);
            return false;
        }
        return json_sax_dom_parser::key(k);
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& last_token, const Exception& ex) {
        // The library's text, without its "[json.exception.parse_error.101] " tag.
        std::string_view what = ex.what();
        // The test stops at "[json.exception" so that it also matches the out_of_range tag of a
        // number too large for a double, such as 1e999.
        if (const auto tag_end = what.find("] "); what.starts_with("[json.exception") && tag_end != what.npos)
            what.remove_prefix(tag_end + 2);
        // Copies the text, since what only points into the exception.
        reason_ = what;
        return json_sax_dom_parser::parse_error(position, last_token, ex);
    }
    bool failed() const { return is_errored(); }
    const std::string& reason() const { return reason_; }

private:
    bool enter() {
        // Objects and arrays share this count: 64 nested brackets pass and the 65th is refused
        // before the base class builds anything for it.
        if (++depth_ <= MAX_DEPTH) return true;
        reason_ = fmt::format("nested deeper than {} levels", MAX_DEPTH);
        return false;
    }

    size_t depth_ = 0;
    std::vector<std::set<std::string>> keys_;
    std::string reason_;
};

std::string_view kind_text(Kind kind) {
    switch (kind) {
        case Kind::any: return "a value";
        case Kind::boolean: return "a boolean";
        case Kind::number: return "a number";
        case Kind::string: return "a string";
        case Kind::u8: return "an integer from 0 to 255";
        case Kind::u32: return "an integer from 0 to 4294967295";
        case Kind::u64: return "an integer from 0 to 18446744073709551615";
    }
    return "a value";
}

std::string quoted_key(std::string_view key) {
    return Json(std::string(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A literal above the 64-bit range, such as 18446744073709551616, is parsed as a floating-point
// number and so fails even for u64. A Json made in code from a signed int fails too, whatever its
// value.
bool unsigned_at_most(const Json& value, uint64_t max) {
    return value.is_number_unsigned() && value.get<uint64_t>() <= max;
}

}  // namespace

std::variant<Json, std::string> parse_explained(std::string_view text, size_t max_bytes) {
    if (text.size() > max_bytes) return fmt::format("longer than {} bytes", max_bytes);
    // The parser would take a NUL byte for the end of the input; valid JSON has none.
    if (text.find('\0') != std::string_view::npos) return std::string("NUL byte in the text");
    Json out;
    StrictBuilder builder(out);
    // The last two arguments demand the end of the input after the value and refuse comments. The
    // builder's methods hide the base's without being virtual, so the pointer passed must be of
    // type StrictBuilder.
    const bool parsed = Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
    // Both tests matter: a repeated key or deep nesting stops the parse without marking the base
    // as errored.
    if (!parsed || builder.failed()) return builder.reason().empty() ? std::string("not valid JSON") : builder.reason();
    return out;
}

std::optional<Json> parse(std::string_view text, size_t max_bytes) {
    auto parsed = parse_explained(text, max_bytes);
    if (auto* json = std::get_if<Json>(&parsed)) return std::move(*json);
    return std::nullopt;
}

bool is_kind(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::any: return !value.is_null();
        case Kind::boolean: return value.is_boolean();
        case Kind::number: return value.is_number();
        case Kind::string: return value.is_string();
        case Kind::u8: return unsigned_at_most(value, std::numeric_limits<uint8_t>::max());
        case Kind::u32: return unsigned_at_most(value, std::numeric_limits<uint32_t>::max());
        case Kind::u64: return unsigned_at_most(value, std::numeric_limits<uint64_t>::max());
    }
    return false;
}

// The pointers returned point into value, which must outlive them and stay unchanged. Members are
// visited in the sorted key order of Json, so with several faults the first in that order is
// reported, and missing keys come last.
std::variant<std::vector<const Json*>, std::string> read_object_explained(const Json& value,
                                                                         std::span<const Field> fields,
                                                                         Unknown unknown) {
    if (!value.is_object()) return std::string("expected an object");
    std::vector<const Json*> found(fields.size(), nullptr);
    // Kept apart from found because a required, nullable key given as null is present yet leaves a
    // null pointer.
    std::vector<bool> present(fields.size(), false);
    for (const auto& item : value.items()) {
        const std::string& key = item.key();
        const Json& member = item.value();
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key; });
        if (field == fields.end()) {
            if (unknown == Unknown::refuse) return "unknown key " + quoted_key(key);
            continue;
        }
        const auto index = static_cast<size_t>(field - fields.begin());
        present[index] = true;
        if (member.is_null() && field->nullable) continue;
        // A null where the field is not nullable ends here, as is_kind refuses null for every
        // kind, any included.
        if (!is_kind(member, field->kind)) return fmt::format("key {} must be {}", quoted_key(key), kind_text(field->kind));
        found[index] = &member;
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !present[i]) return "missing key " + quoted_key(fields[i].key);
    return found;
}

std::optional<std::vector<const Json*>> read_object(const Json& value, std::span<const Field> fields,
                                                    Unknown unknown) {
    auto read = read_object_explained(value, fields, unknown);
    if (auto* found = std::get_if<std::vector<const Json*>>(&read)) return std::move(*found);
    return std::nullopt;
}

std::string write_object(std::span<const std::pair<std::string_view, Json>> members) {
    // Starting from an explicit object makes an empty list come out as {} and not as null.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // A key given twice keeps its first place and takes the last value: a=1, b=2, a=3 gives
    // {"a":3,"b":2}.
    for (const auto& [key, value] : members) object[std::string(key)] = value;
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace norve_utils::strict_json

#include "norve/utils/strict_json.hpp"

#include <algorithm>
#include <limits>
#include <set>

namespace norve_utils::strict_json {

namespace {

// The library's own document builder, refusing repeated keys and deep nesting as it goes.
class StrictBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    explicit StrictBuilder(Json& out) : json_sax_dom_parser(out, false) {}

    bool start_object(std::size_t n) {
        if (!enter()) return false;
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
        if (!keys_.back().insert(k).second) return false;
        return json_sax_dom_parser::key(k);
    }
    bool failed() const { return is_errored(); }

private:
    bool enter() { return ++depth_ <= MAX_DEPTH; }

    size_t depth_ = 0;
    std::vector<std::set<std::string>> keys_;
};

bool unsigned_at_most(const Json& value, uint64_t max) {
    return value.is_number_unsigned() && value.get<uint64_t>() <= max;
}

}  // namespace

std::optional<Json> parse(std::string_view text, size_t max_bytes) {
    if (text.size() > max_bytes) return std::nullopt;
    // The parser would take a NUL byte for the end of the input; valid JSON has none.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Json out;
    StrictBuilder builder(out);
    const bool parsed = Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
    if (!parsed || builder.failed()) return std::nullopt;
    return out;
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

std::optional<std::vector<const Json*>> read_object(const Json& value, std::span<const Field> fields,
                                                    Unknown unknown) {
    if (!value.is_object()) return std::nullopt;
    std::vector<const Json*> found(fields.size(), nullptr);
    std::vector<bool> present(fields.size(), false);
    for (const auto& item : value.items()) {
        const std::string& key = item.key();
        const Json& member = item.value();
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key; });
        if (field == fields.end()) {
            if (unknown == Unknown::refuse) return std::nullopt;
            continue;
        }
        const auto index = static_cast<size_t>(field - fields.begin());
        present[index] = true;
        if (member.is_null() && field->nullable) continue;
        if (!is_kind(member, field->kind)) return std::nullopt;
        found[index] = &member;
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !present[i]) return std::nullopt;
    return found;
}

std::string write_object(std::span<const std::pair<std::string_view, Json>> members) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : members) object[std::string(key)] = value;
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace norve_utils::strict_json

// Strict JSON for the small documents the product reads from disk and from the network
// (the update notice and its cache, the tuner preferences, timeline scripts).
//
// parse() accepts one JSON text and nothing else: at most a given number of bytes, valid
// UTF-8, no NUL byte, nesting at most 64 deep, no key repeated within any one object
// (which of two values was meant cannot be told, so neither is trusted), and only white
// space after the value. Anything else is refused without an exception.
//
// read_object() checks a parsed object against a table of fields: required keys present,
// every known value of exactly its field's kind (an integer kind takes only a plain
// unsigned literal in its range, so 1.0, -0 and 1e2 are not integers), null only where the
// field allows it, and keys outside the table skipped or refused as the document decides.
//
// The *_explained forms run the same checks and say why a text or an object was refused,
// for documents whose reader shows the reason to a user; the short forms only refuse.
//
// write_object() writes an object compactly with its keys in the order given.
// Every function is pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace norve_utils::strict_json {

using Json = nlohmann::json;

inline constexpr size_t MAX_DEPTH = 64;

std::optional<Json> parse(std::string_view text, size_t max_bytes);
std::variant<Json, std::string> parse_explained(std::string_view text, size_t max_bytes);

enum class Kind : uint8_t { any, boolean, number, string, u8, u32, u64 };
enum class Unknown : uint8_t { skip, refuse };

struct Field {
    std::string_view key;
    Kind kind;
    bool required = false;
    bool nullable = false;
};

// Whether a value is of a kind (null never is).
bool is_kind(const Json& value, Kind kind);

// The object's value of every field in table order; null pointers for absent keys and for
// explicit nulls. Nothing when the value is no object or breaks the table.
std::optional<std::vector<const Json*>> read_object(const Json& value, std::span<const Field> fields,
                                                    Unknown unknown);
std::variant<std::vector<const Json*>, std::string> read_object_explained(const Json& value,
                                                                         std::span<const Field> fields,
                                                                         Unknown unknown);

// {"key":value,...} in the order given, no blanks; text that is not UTF-8 is written with
// U+FFFD in place of its bad bytes.
std::string write_object(std::span<const std::pair<std::string_view, Json>> members);

}  // namespace norve_utils::strict_json

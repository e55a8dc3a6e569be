#include "norve/utils/preset_file.hpp"

#include <array>

namespace norve_utils::preset_file {

namespace cs = norve_core::custom_state;

namespace {

constexpr uint32_t PRESET_MAGIC = 0x5350564E;  // "NVPS" read as a little-endian u32
constexpr uint32_t PRESET_VERSION = 1;

// The five plain text fields, in the order the writer emits them.
struct TextKey {
    std::string_view key;
    std::string PresetMeta::*field;
};
constexpr std::array<TextKey, 5> TEXT_KEYS = {{
    {"uuid", &PresetMeta::uuid},
    {"name", &PresetMeta::name},
    {"category", &PresetMeta::category},
    {"author", &PresetMeta::author},
    {"comment", &PresetMeta::comment},
}};

void apply_line(PresetMeta& meta, std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    for (const auto& text : TEXT_KEYS) {
        if (key == text.key) {
            meta.*text.field = std::string(value);
            return;
        }
    }
    if (key == "tags") {
        meta.tags.clear();
        size_t start = 0;
        while (start <= value.size()) {
            size_t comma = value.find(',', start);
            if (comma == std::string_view::npos) comma = value.size();
            if (comma > start) meta.tags.emplace_back(value.substr(start, comma - start));
            start = comma + 1;
        }
    } else if (key == "default") {
        meta.is_default = value == "1";
    }
}

// A value as a header line holds it: without carriage returns and line feeds, which would end
// the line, nor any of `more` (a tag's commas, which would split the tags line).
std::string line_value(std::string_view value, std::string_view more = {}) {
    std::string out;
    for (char c : value) {
        if (c != '\r' && c != '\n' && more.find(c) == std::string_view::npos) out.push_back(c);
    }
    return out;
}

}  // namespace

void push_meta_line(std::string& header, std::string_view key, std::string_view value) {
    header.append(key);
    header.push_back('=');
    header.append(line_value(value));
    header.push_back('\n');
}

// A value, or a tag, that is empty once cleaned is not written: the reader would find nothing
// there, so writing it would make a file that reads back to a different header. That way a
// file written once reads back and writes again byte for byte.
Bytes write_preset_file(const PresetMeta& meta, std::span<const uint8_t> blob) {
    std::string header;
    for (const auto& text : TEXT_KEYS) {
        const std::string value = line_value(meta.*text.field);
        if (!value.empty()) push_meta_line(header, text.key, value);
    }
    std::string joined;
    for (const auto& tag : meta.tags) {
        const std::string cleaned = line_value(tag, ",");
        if (cleaned.empty()) continue;
        if (!joined.empty()) joined.push_back(',');
        joined += cleaned;
    }
    if (!joined.empty()) push_meta_line(header, "tags", joined);
    if (meta.is_default) push_meta_line(header, "default", "1");

    Bytes out;
    out.reserve(header.size() + blob.size() + 20);
    cs::append_u32(out, PRESET_MAGIC);
    cs::append_u32(out, PRESET_VERSION);
    cs::append_u32(out, static_cast<uint32_t>(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    cs::append_u64(out, blob.size());
    cs::append_bytes(out, blob);
    return out;
}

std::optional<Sections> parse_sections(std::span<const uint8_t> file) {
    const size_t len = file.size();
    const uint8_t* data = file.data();
    if (len < 12 || cs::load_u32(data) != PRESET_MAGIC || cs::load_u32(data + 4) != PRESET_VERSION) return std::nullopt;
    const uint32_t header_length = cs::load_u32(data + 8);
    if (len < 20 || len - 20 < header_length) return std::nullopt;
    const std::string_view header(reinterpret_cast<const char*>(data + 12), header_length);
    if (!cs::is_valid_utf8(header)) return std::nullopt;

    Sections sections;
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find('\n', start);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = header.substr(start);  // a last line without a line feed keeps a trailing CR
            end = header.size();
        } else {
            line = header.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        apply_line(sections.meta, line);
        start = end + 1;
    }

    const size_t blob_at = 20 + size_t(header_length);
    const uint64_t blob_length = cs::load_u64(data + 12 + header_length);
    if (blob_length > len - blob_at) return std::nullopt;
    sections.blob = file.subspan(blob_at, blob_length);
    return sections;
}

std::optional<PresetFile> parse_preset_file(std::span<const uint8_t> file) {
    auto sections = parse_sections(file);
    if (!sections) return std::nullopt;
    return PresetFile{std::move(sections->meta), Bytes(sections->blob.begin(), sections->blob.end())};
}

}  // namespace norve_utils::preset_file

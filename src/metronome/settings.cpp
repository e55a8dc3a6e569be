/*
 * Moves four metronome settings between the shared Metronome's atomics, a key=value text and a
 * file. Loading hands the file's text to parse, which starts from the defaults, overlays the lines
 * it understands and clamps at the end; saving formats the values, creates the folder and replaces
 * the file. The two functions that touch the live Metronome load or store one atomic at a time, so
 * the four values are not a single snapshot.
 */
#include "metronome/settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "user/home.hpp"
#include "user/settings_file.hpp"

namespace metronome {

namespace {

// Indexed by the numeric value of Subdivision and matched exactly when a file is read, so
// reordering or respelling changes what stored files mean.
constexpr std::array<std::string_view, 4> SUBDIVISION_NAMES = {"None", "8ths", "Triplets", "16ths"};

// Unicode White_Space code points, so that a line typed in any editor trims as expected.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes one code point of valid UTF-8 starting at text[i]; returns its length.
size_t decode(std::string_view text, size_t i, char32_t& c) {
    // The lead byte gives the length, and 0x7F >> length masks off its marker bits. C2 A0 has
    // length 2: C2 & 1F = 02, then 02 << 6 | 20 = A0, a no-break space.
    const auto b = uint8_t(text[i]);
    size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - i);
    c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
    return length;
}

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        char32_t c;
        const size_t n = decode(text, 0, c);
        if (!is_white_space(c)) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point.
        size_t start = text.size() - 1;
        while (start > 0 && (uint8_t(text[start]) & 0xC0) == 0x80) --start;
        char32_t c;
        decode(text, start, c);
        if (!is_white_space(c)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// A signed 64-bit decimal integer with an optional sign and nothing else.
std::optional<int64_t> parse_integer(std::string_view text) {
    // std::from_chars takes a minus but no plus, so the plus is removed here; without the check
    // below, "+-5" would then read as -5.
    const bool plus = !text.empty() && text[0] == '+';
    if (plus) text.remove_prefix(1);
    const bool negative = !text.empty() && text[0] == '-';
    if (plus && negative) return std::nullopt;
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "120x" yields 120 with text left over and is
    // refused, as is a value beyond 64 bits.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Clamps before narrowing: 4294967416 cast straight to uint32_t would wrap to 120, but here it
// becomes the upper limit.
template <typename T>
T clamp_to(int64_t value, T low, T high) {
    return T(std::clamp<int64_t>(value, low, high));
}

}  // namespace

std::string_view subdivision_name(Subdivision s) { return SUBDIVISION_NAMES[std::min(uint32_t(s), 3u)]; }

std::optional<Subdivision> subdivision_from_name(std::string_view name) {
    for (size_t i = 0; i < SUBDIVISION_NAMES.size(); ++i)
        if (SUBDIVISION_NAMES[i] == name) return Subdivision(i);
    return std::nullopt;
}

Settings Settings::of(const Metronome& m) {
    return {m.tempo.load(), m.beats.load(), Subdivision(std::min(m.subdivision.load(), 3u)), m.volume_db.load()};
}

void Settings::apply_to(Metronome& m) const {
    m.tempo.store(std::clamp(tempo, TEMPO_MIN, TEMPO_MAX));
    m.beats.store(std::clamp(beats, BEATS_MIN, BEATS_MAX));
    m.subdivision.store(std::min(uint32_t(subdivision), 3u));
    m.volume_db.store(std::clamp(volume_db, VOLUME_MIN, VOLUME_MAX));
}

// A repeated key takes its last usable value: tempo=90 followed by tempo=abc gives 90.
Settings Settings::parse(std::string_view text) {
    int64_t tempo = TEMPO_DEFAULT, beats = BEATS_DEFAULT, volume = VOLUME_DEFAULT;
    Subdivision subdivision = Subdivision::None;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // npos + 1 would wrap to 0 and remove nothing, so a last line without a newline would be
        // parsed forever.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "subdivision") {
            if (auto s = subdivision_from_name(value)) subdivision = *s;
            continue;
        }
        const auto number = parse_integer(value);
        if (!number) continue;
        // A negative number counts as usable and ends at the lower limit, not at the default: -5
        // becomes 0, then TEMPO_MIN below.
        if (key == "tempo") tempo = std::max<int64_t>(*number, 0);
        else if (key == "beats") beats = std::max<int64_t>(*number, 0);
        else if (key == "volume_db") volume = *number;
    }
    return {clamp_to<uint32_t>(tempo, TEMPO_MIN, TEMPO_MAX), clamp_to<uint32_t>(beats, BEATS_MIN, BEATS_MAX),
            subdivision, clamp_to<int32_t>(volume, VOLUME_MIN, VOLUME_MAX)};
}

Settings Settings::load(const std::filesystem::path& path) {
    const auto text = settings_file::read_text(path);
    return text ? parse(*text) : Settings{};
}

std::string Settings::format() const {
    return fmt::format("tempo={}\nbeats={}\nsubdivision={}\nvolume_db={}\n", tempo, beats,
                       subdivision_name(subdivision), volume_db);
}

std::error_code Settings::save(const std::filesystem::path& path) const {
    if (path.has_parent_path())
        if (auto error = settings_file::create_folders(path.parent_path())) return error;
    return settings_file::write_replacing(path, format());
}

std::optional<std::filesystem::path> settings_path(const std::optional<std::filesystem::path>& data_folder) {
    // An empty folder would leave a relative path, which resolves against the current directory.
    if (!data_folder || data_folder->empty()) return std::nullopt;
    return *data_folder / build_settings::METRONOME_SETTINGS;
}

}  // namespace metronome

#include "presets/legacy.hpp"

#include <algorithm>
#include <charconv>
#include <locale.h>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <fmt/format.h>
#include <string>
#include <system_error>
#include <unordered_map>

#include "norve/utils/escaped_text.hpp"
#include "norve/utils/files.hpp"
#include "params.hpp"
#include "presets/factory.hpp"
#include "presets/names.hpp"

namespace presets::legacy {

namespace fs = std::filesystem;

namespace {

// What a side letter does to a base: the Spread twin ("s") everywhere it is sided, and the
// right cabinet ("r") only on the cabinet path parameters, which are the only ones 1.3
// kept per cabinet. On other bases "r" names the same parameter as no letter.
enum class Sided : uint8_t { No, Spread, SpreadAndRightCabinet };

struct Base {
    std::string_view name;
    uint32_t id;
    Sided sided;
};

constexpr Sided N = Sided::No, S = Sided::Spread, C = Sided::SpreadAndRightCabinet;

constexpr Base BASES[] = {
    {"id_inputLevel", 0, N},          {"id_outputLevel", 1, N},         {"id_gateLevel", 2, N},
    {"id_gateTime", 3, N},            {"id_cab_toggle", 4, N},          {"id_cab_useIRs", 5, N},
    {"id_cab_brightness", 6, S},      {"id_cab_stiffness", 7, S},       {"id_cab_balance", 8, N},
    {"id_cab_spread", 9, N},          {"id_cab_suspension", 10, S},     {"id_preAmp_drive", 100, S},
    {"id_preAmp_tight", 101, S},      {"id_preAmp_grit", 102, S},       {"id_preAmp_stages", 103, N},
    {"id_preAmp_filter", 104, S},     {"id_powerAmp_drive", 105, S},    {"id_powerAmp_tight", 106, S},
    {"id_powerAmp_sag", 107, S},      {"id_toneStack_low", 108, S},     {"id_toneStack_mid", 109, S},
    {"id_toneStack_high", 110, S},    {"id_toneStack_presence", 111, S}, {"id_toneStack_model", 112, N},
    {"id_post_QuorvaVerb_mix", 113, N}, {"id_post_QuorvaVerb_time", 114, N}, {"id_cab_size", 200, C},
    {"id_cab_speaker", 201, C},       {"id_cab_back", 202, C},          {"id_cab_mic", 203, C},
    {"id_cab_offset", 204, C},        {"id_cab_distance", 205, C},      {"id_cab_tilt", 206, C},
};

struct Word {
    std::string_view word;
    uint32_t offset;
};

constexpr Word MODELS[] = {{"GreenOD", 10}, {"OrangeDist", 20}, {"RodentFuzz", 30},
                           {"Comp", 40},    {"Chorus", 50},     {"Boost", 60}};

constexpr Word KNOBS[] = {{"drive", 0}, {"boost", 0}, {"threshold", 0}, {"rate", 0}, {"tone", 1},  {"time", 1},
                          {"freq", 1},  {"depth", 1}, {"mix", 2},       {"output", 3}, {"toggle", 4}};

constexpr uint32_t SPREAD_OFFSET = 50;
constexpr uint32_t RIGHT_OFFSET = 100;

// Spread twins of the tree and the tone-stack trims that 1.3 presets need to sound alike.
constexpr uint32_t SPREAD_IDS[] = {56, 57, 60, 150, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161};

struct Trim {
    uint32_t id;
    double add;
};
constexpr Trim TONE_TRIMS[] = {{108, -0.99}, {109, -0.22}, {110, -3.01}, {111, 0.49}};

constexpr double SINH_1 = 1.1752011936438014;
constexpr double LARGEST = std::numeric_limits<double>::max();

// No 1.3 preset comes near this; anything larger is not read.
constexpr uint64_t MAX_LEGACY_FILE_BYTES = 16u << 20;

// A slot number: decimal digits, optionally after one "+", within u32.
std::optional<uint64_t> slot_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<uint32_t> slot_id(uint64_t slot, uint32_t offset) {
    const uint64_t id = uint64_t(params::ids::PEDALS) + uint64_t(params::ids::PEDAL_STRIDE) * slot + offset;
    if (id > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(id);
}

std::optional<uint32_t> pedal_id(std::string_view name) {
    constexpr std::string_view SLOT = "id_pedalSlot_", SELECTION = "_selection", PEDAL = "id_pedal";
    if (name.starts_with(SLOT) && name.ends_with(SELECTION) && name.size() > SLOT.size() + SELECTION.size() - 1) {
        auto n = slot_number(name.substr(SLOT.size(), name.size() - SLOT.size() - SELECTION.size()));
        if (n) return slot_id(*n, 0);
    }
    if (!name.starts_with(PEDAL)) return std::nullopt;
    std::string_view rest = name.substr(PEDAL.size());
    while (rest.starts_with('_')) rest.remove_prefix(1);
    for (const auto& model : MODELS) {
        if (!rest.starts_with(model.word) || rest.substr(model.word.size()).substr(0, 1) != "_") continue;
        rest.remove_prefix(model.word.size() + 1);
        const size_t cut = rest.find('_');
        if (cut == std::string_view::npos) return std::nullopt;
        const auto n = slot_number(rest.substr(0, cut));
        if (!n) return std::nullopt;
        const std::string_view knob = rest.substr(cut + 1);
        for (const auto& k : KNOBS)
            if (k.word == knob) return slot_id(*n, model.offset + k.offset);
        return std::nullopt;
    }
    return std::nullopt;
}

// The text after the first `<name>="` of an element up to the next quotation mark, both
// inside the element.
std::optional<std::string_view> attribute(std::string_view element, std::string_view marker) {
    const size_t at = element.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t from = at + marker.size();
    const size_t to = element.find('"', from);
    if (to == std::string_view::npos) return std::nullopt;
    return element.substr(from, to - from);
}

// One PARAM element: the texts of its id and value attributes, each absent when the element
// has none of its own.
struct Element {
    std::optional<std::string_view> id, value;
};

// Calls `each` with every PARAM element of the text, in document order. An element runs from
// its "<PARAM " to its first ">" or to the next "<", whichever comes first (or to the end of
// the text): a tag cut short ends where the next one begins, so an element never reads an
// attribute of another. Elements never overlap, so the scan reads the text about once
// whatever it holds. The values and the report of what is left out both read elements here,
// and so always agree on what an element holds.
template <typename Each>
void each_element(std::string_view text, Each&& each) {
    constexpr std::string_view OPEN = "<PARAM ";
    size_t at = text.find(OPEN);
    // The first ">" at or after the element's start: found again only once the elements have
    // passed it, so that a text with few ">" is not searched to the end for every element.
    size_t close = text.find('>', std::min(at, text.size()));
    while (at != std::string_view::npos) {
        if (close < at) close = text.find('>', at);
        const size_t next = text.find('<', at + 1);  // where the next tag, perhaps a PARAM, begins
        const size_t end = std::min({close, next, text.size()});
        const std::string_view element = text.substr(at, end - at);
        each(Element{attribute(element, "id=\""), attribute(element, "value=\"")});
        if (next == std::string_view::npos) break;
        at = text.substr(next).starts_with(OPEN) ? next : text.find(OPEN, next + 1);
    }
}

// A decimal floating-point number filling the whole text ("+" allowed), finite and within
// double. "inf", "nan" and a value beyond double (1e400) are no number a knob can take: no
// 1.3 release wrote one, and a damaged file must not open at a range's end. A value too
// small for double reads as zero (or the nearest denormal), as the C library rounds it.
std::optional<double> decimal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Well-formed but beyond double either way: as the C library rounds it (in the C
        // locale, whatever the host set), infinity, refused below, or zero.
        static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        value = ::strtod_l(std::string(text).c_str(), nullptr, c_locale);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The pair an element gives, or none when the import leaves the element out.
std::optional<Pair> kept(const Element& element) {
    if (!element.id || !element.value) return std::nullopt;
    const auto mapped = map_id(*element.id);
    if (!mapped) return std::nullopt;
    const auto number = decimal(*element.value);
    if (!number) return std::nullopt;
    return Pair{*mapped, *number};
}

bool is_spread(uint32_t id) { return std::find(std::begin(SPREAD_IDS), std::end(SPREAD_IDS), id) != std::end(SPREAD_IDS); }

// A file damaged throughout could name a different value in every element: past this many
// different reasons, the rest are counted together.
constexpr size_t MAX_REASONS = 100;

// An id or value as a sentence shows it: escaped, so that a line break or a control
// character cannot split the line, and cut to a length a person reads.
constexpr size_t SHOWN_BYTES = 80;
std::string shown(std::string_view text) {
    if (text.size() <= SHOWN_BYTES) return norve_utils::escaped_text::escape(text);
    size_t cut = SHOWN_BYTES;
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    return norve_utils::escaped_text::escape(text.substr(0, cut)) + "\u2026";
}

}  // namespace

std::optional<uint32_t> map_id(std::string_view name) {
    if (name.starts_with("id_pedal")) return pedal_id(name);
    std::string_view base = name;
    char side = 0;
    const size_t last = name.rfind('_');
    if (last != std::string_view::npos && last + 2 == name.size() &&
        std::string_view("lmrs").find(name.back()) != std::string_view::npos) {
        base = name.substr(0, last);
        side = name.back();
    }
    for (const auto& b : BASES) {
        if (b.name != base) continue;
        if (side == 's' && b.sided != Sided::No) return b.id + SPREAD_OFFSET;
        if (side == 'r' && b.sided == Sided::SpreadAndRightCabinet) return b.id + RIGHT_OFFSET;
        return b.id;
    }
    return std::nullopt;
}

std::vector<Pair> values(std::string_view text) {
    std::vector<Pair> out;
    each_element(text, [&](const Element& element) {
        if (auto pair = kept(element)) out.push_back(*pair);
    });
    return out;
}

std::optional<std::vector<Pair>> convert(std::string_view text) {
    if (text.find(ROOT_MARK) == std::string_view::npos) return std::nullopt;
    const std::vector<Pair> list = values(text);

    // Later steps read the first value of each parameter; a spread replaces both of its pair's.
    std::unordered_map<uint32_t, double> first;
    for (const auto& [id, v] : list) first.try_emplace(id, v);

    // 1.3 moved one channel's knob towards 0 and the other towards 10 by a spread amount;
    // keep the midpoint as the knob and half the difference, on the Spread range, as Spread.
    // With e = sinh(v) / sinh(1), the low channel is c - k1 e and the high one c + k2 e,
    // where k1 and k2 are the room towards the end each moves to (k1 + k2 = 10). So the
    // midpoint is c + |e| (5 - c) and half the difference -e / 2: computed so, no amount a
    // damaged file holds (sinh overflowing, a repeated spread moving a knob ever further)
    // gives infinity minus infinity, and every value stays finite for the clamp below.
    // Each spread of the file, in order, starts from the knob as the spreads before it left it.
    for (const auto& [s, v] : list) {
        if (!is_spread(s)) continue;
        const uint32_t b = s - SPREAD_OFFSET;
        const auto known = first.find(b);
        const double c = known != first.end() ? known->second : params::info(b).default_value;
        const double e = std::clamp(std::sinh(v) / SINH_1, -LARGEST, LARGEST);
        first[b] = std::clamp(c + std::abs(e) * (5 - c), -LARGEST, LARGEST);
        first[s] = (0.0 - e) / 2;  // no spread is +0, as (low - high) / 20 gives
    }

    std::vector<Pair> out;
    for (const auto& info : params::ProParams::param_infos_static()) {
        const uint32_t id = info.id;
        if (id == params::ids::INPUT || id == params::ids::CABINET_ENABLED || id == params::ids::OVERSAMPLING) continue;
        const auto known = first.find(id);
        double v = known != first.end() ? known->second : info.default_value;
        for (const auto& trim : TONE_TRIMS)
            if (trim.id == id) v += trim.add;
        v = std::clamp(v, norve_core::range_min(info.range), norve_core::range_max(info.range));
        out.emplace_back(id, v);
    }
    return out;
}

std::optional<std::string> refusal(std::string_view text) {
    const size_t root = text.find(ROOT_MARK);
    if (root == std::string_view::npos) {
        // UTF-16 text has a NUL byte beside every ASCII letter, which hides the marker.
        if (text.find('\0') != std::string_view::npos) return "UTF-16 or binary, not UTF-8 text";
        return "not a 1.3 preset of this product";
    }
    if (text.find(ROOT_END, root) == std::string_view::npos) return fmt::format("cut off before {}", ROOT_END);
    if (values(text).empty()) return "no parameter values";
    return std::nullopt;
}

std::vector<Reason> ignored(std::string_view text) {
    std::vector<Reason> out;
    std::unordered_map<std::string, size_t> index;  // reason text -> its row in out
    size_t others = 0;                              // elements whose reason came after the last row
    const auto add = [&](std::string reason) {
        if (const auto row = index.find(reason); row != index.end()) {
            ++out[row->second].times;
        } else if (out.size() < MAX_REASONS) {
            index.emplace(reason, out.size());
            out.push_back({std::move(reason), 1});
        } else {
            ++others;
        }
    };
    // Every element values() leaves out is named here, but for those of parameters this
    // version does not have.
    each_element(text, [&](const Element& element) {
        if (kept(element)) return;
        if (!element.id) {
            add("a PARAM element without an id");
        } else if (!element.value) {
            add(fmt::format("the PARAM element of {} has no value", shown(*element.id)));
        } else if (map_id(*element.id)) {
            add(fmt::format("the value \"{}\" of {} is not a number", shown(*element.value), shown(*element.id)));
        }
    });
    if (others > 0) out.push_back({"a PARAM element left out for another reason", others});
    return out;
}

void collect_xml(const fs::path& folder, std::vector<fs::path>& out, std::vector<Skipped>* unlisted) {
    const auto say = [&](const std::error_code& ec) {
        if (unlisted) unlisted->push_back({folder, "cannot be read: " + ec.message(), 1, true});
    };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory) say(ec);
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return say(ec);
        std::error_code type_ec;
        const auto type = it->symlink_status(type_ec).type();
        if (type_ec) continue;
        if (type == fs::file_type::directory)
            collect_xml(it->path(), out, unlisted);
        else if (has_extension_icase(it->path(), "xml"))
            out.push_back(it->path());
    }
}

std::string converted_before(const fs::path& target) {
    return fmt::format("converted before: {} exists", norve_utils::escaped_text::escape(target.native()));
}

std::string converted_in_this_import(const fs::path& first, const fs::path& target) {
    return fmt::format("has the preset name of {}, converted in this import: {} exists",
                       norve_utils::escaped_text::escape(first.native()),
                       norve_utils::escaped_text::escape(target.native()));
}

namespace {

// Why a 1.3 file was not read, in words for the person importing: what it is, or the
// system's reason, which makes it unread.
Skipped not_read(const fs::path& file, const norve_utils::files::Error& error) {
    switch (error.code) {
        case EISDIR:
        case EINVAL: return {file, "not a regular file"};
        case EFBIG: return {file, fmt::format("larger than {} MiB", MAX_LEGACY_FILE_BYTES >> 20)};
        default: return {file, fmt::format("cannot be read: {}", error.text), 1, true};
    }
}

}  // namespace

std::vector<Pending> pending(const fs::path& scanned, const fs::path& user_folder, std::vector<Skipped>* skipped) {
    std::vector<fs::path> candidates;
    collect_xml(scanned, candidates, skipped);
    std::sort(candidates.begin(), candidates.end());

    std::vector<Pending> out;
    const auto skip = [&](const fs::path& file, std::string reason, bool unread = false) {
        if (skipped) skipped->push_back({file, std::move(reason), 1, unread});
    };
    for (const auto& x : candidates) {
        auto relative = strip_folder(x, scanned);
        if (!relative || relative->empty()) continue;
        relative->replace_extension();
        std::string embedded = utf8_lossy(relative->native()) + "." + std::string(PRESET_EXTENSION);
        std::replace(embedded.begin(), embedded.end(), '\\', '/');
        if (factory_index(embedded) != FACTORY_COUNT) {
            skip(x, "a 1.3 copy of a factory preset, which this version has built in");
            continue;
        }

        const fs::path target = preset_file(user_folder / *relative);
        std::error_code ec;
        const auto there = fs::symlink_status(target, ec).type();
        if (there != fs::file_type::not_found && ec) {
            // The target cannot even be looked at (a name too long for the file system, a
            // folder that cannot be searched): say why, since nothing was converted before.
            skip(x,
                 fmt::format("cannot be converted to {}: {}", norve_utils::escaped_text::escape(target.native()),
                             ec.message()),
                 true);
            continue;
        }
        if (there != fs::file_type::not_found) {
            skip(x, converted_before(target));
            continue;
        }

        const auto bytes = norve_utils::files::read_regular_file(x, MAX_LEGACY_FILE_BYTES);
        if (const auto* error = std::get_if<norve_utils::files::Error>(&bytes)) {
            if (skipped) skipped->push_back(not_read(x, *error));
            continue;
        }
        const auto& content = std::get<norve_utils::files::Bytes>(bytes);
        const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
        if (auto reason = refusal(text)) {
            skip(x, std::move(*reason));
            continue;
        }
        auto converted = convert(text);
        if (!converted) continue;  // refusal() has already named every text convert() turns down
        Pending conversion{x, target, std::move(*converted), {}};
        for (auto& what : ignored(text)) conversion.ignored.push_back({x, std::move(what.text), what.times});
        out.push_back(std::move(conversion));
    }
    return out;
}

}  // namespace presets::legacy

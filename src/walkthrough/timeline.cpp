/*
 * Turns the JSON script of a walkthrough into a Timeline and checks that it can be played. parse
 * handles the shape: it reads the top-level fields through a table, then hands each event to
 * read_event, which picks a row of KINDS by the event's "kind" word and lets that row's builder
 * make the Action. validate handles the meaning: value ranges, time order and ramp ends, checked
 * against the parameter infos. Timeline::read runs both in that order, while parse alone leaves
 * the values unchecked. Failures travel back as message strings, and the first one found stops the
 * work.
 */
#include "walkthrough/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "commands/number_text.hpp"
#include "norve/utils/files.hpp"
#include "norve/utils/strict_json.hpp"
#include "params.hpp"

namespace walkthrough {

namespace {

namespace sj = norve_utils::strict_json;
using sj::Json;
using sj::Kind;

// A timeline is a hand-written script; anything near this size is not one.
constexpr uint64_t MAX_FILE_BYTES = 16u << 20;

std::string num(double value) { return commands::shortest(value, commands::Point::Optional); }

// Required keys refuse null (a missing value); optional keys take null for absent.
constexpr sj::Field required(std::string_view key, Kind kind) { return {key, kind, true, false}; }
constexpr sj::Field optional(std::string_view key, Kind kind) { return {key, kind, false, true}; }

// The order is part of the format: parse picks the values by index, and as_object maps the array
// form onto the keys by position.
constexpr sj::Field TOP_FIELDS[] = {
    required("duration", Kind::number),   optional("initial_preset", Kind::string),
    optional("initial_name", Kind::string), optional("initial_params", Kind::any),
    required("events", Kind::any),
};

// Every event object: "time" and "kind" first, then the kind's own fields.
constexpr sj::Field PARAM_FIELDS[] = {
    required("time", Kind::number),   required("kind", Kind::string), required("id", Kind::u32),
    required("value", Kind::number), optional("end", Kind::number),  optional("end_value", Kind::number),
};
constexpr sj::Field POINTER_FIELDS[] = {
    required("time", Kind::number),   required("kind", Kind::string), optional("x", Kind::number),
    optional("y", Kind::number),      optional("target", Kind::string), optional("end", Kind::number),
    optional("end_x", Kind::number), optional("end_y", Kind::number),
};
constexpr sj::Field BUTTON_FIELDS[] = {
    required("time", Kind::number), required("kind", Kind::string), optional("button", Kind::any)};
constexpr sj::Field MODIFIER_FIELDS[] = {required("time", Kind::number), required("kind", Kind::string),
                                         optional("alt", Kind::boolean), optional("shift", Kind::boolean)};
constexpr sj::Field TAB_FIELDS[] = {
    required("time", Kind::number), required("kind", Kind::string), required("tab", Kind::string)};
constexpr sj::Field WINDOW_FIELDS[] = {
    required("time", Kind::number), required("kind", Kind::string), required("first_slot", Kind::u64)};
constexpr sj::Field PRESET_FIELDS[] = {
    required("time", Kind::number), required("kind", Kind::string), required("name", Kind::string)};
constexpr sj::Field MENU_FIELDS[] = {
    required("time", Kind::number), required("kind", Kind::string), required("id", Kind::u32)};
constexpr sj::Field CHOOSE_FIELDS[] = {required("time", Kind::number), required("kind", Kind::string),
                                       required("id", Kind::u32), required("index", Kind::u64),
                                       optional("count", Kind::u64)};

// The values of one event object's fields in table order (null when absent).
using Values = std::vector<const Json*>;

// Dereferences without a test, so it fits required fields; the opt_ forms below take the null of
// an absent one.
double f64(const Json* v) { return v->get<double>(); }
std::optional<double> opt_f64(const Json* v) { return v ? std::optional(v->get<double>()) : std::nullopt; }
// A number such as 1e300 does not fit a float; validate_action later refuses coordinates that are
// not finite.
std::optional<float> opt_f32(const Json* v) {
    return v ? std::optional(static_cast<float>(v->get<double>())) : std::nullopt;
}

// "left" / "right", or the same word as the single key of an object holding null.
std::optional<Button> button_of(const Json* v) {
    if (!v) return Button::Left;
    const Json* word = v;
    // Declared outside the block below because word points to it until the last comparison.
    Json key;
    if (v->is_object()) {
        // The size is tested first, so begin() is not dereferenced on an empty object.
        if (v->size() != 1 || !v->begin().value().is_null()) return std::nullopt;
        key = v->begin().key();
        word = &key;
    }
    // A value that is not a string compares unequal to both words and ends as nullopt.
    if (*word == "left") return Button::Left;
    if (*word == "right") return Button::Right;
    return std::nullopt;
}

using Build = std::variant<Action, std::string> (*)(const Values&);

// Ties a kind's word to its field table and its builder. The builder indexes the values by their
// place in that table, so reordering a table means changing the indexes in its builder too.
struct KindRow {
    std::string_view word;
    std::span<const sj::Field> fields;
    Build build;
};

std::variant<Action, std::string> press_or_release(const Values& v, bool press) {
    const auto button = button_of(v[2]);
    if (!button) return std::string(R"(key "button" must be "left" or "right")");
    if (press) return Action{Action::Press{*button}};
    return Action{Action::Release{*button}};
}

// A new kind needs a row here, a field table and an Action alternative. It also needs a branch in
// validate_action if its values have limits, since kinds without a branch there are accepted as
// they are.
const KindRow KINDS[] = {
    {"param", PARAM_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> {
         // Builders start at v[2]: v[0] is the time, which read_event stores in the Cue, and v[1]
         // is the kind word that chose the row.
         return Action{Action::Param{v[2]->get<uint32_t>(), f64(v[3]), opt_f64(v[4]), opt_f64(v[5])}};
     }},
    {"pointer", POINTER_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> {
         std::optional<std::string> target;
         if (v[4]) target = v[4]->get<std::string>();
         return Action{Action::Pointer{opt_f32(v[2]), opt_f32(v[3]), target, opt_f64(v[5]), opt_f32(v[6]), opt_f32(v[7])}};
     }},
    {"press", BUTTON_FIELDS, [](const Values& v) { return press_or_release(v, true); }},
    {"release", BUTTON_FIELDS, [](const Values& v) { return press_or_release(v, false); }},
    {"modifiers", MODIFIER_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> {
         // A missing key reads as false, so the event carries the state of both modifiers and not
         // a change to one of them.
         return Action{Action::Modifiers{v[2] && v[2]->get<bool>(), v[3] && v[3]->get<bool>()}};
     }},
    {"tab", TAB_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> { return Action{Action::Tab{v[2]->get<std::string>()}}; }},
    {"window", WINDOW_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> {
         return Action{Action::Window{v[2]->get<uint64_t>()}};
     }},
    {"preset", PRESET_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> {
         return Action{Action::Preset{v[2]->get<std::string>()}};
     }},
    {"menu", MENU_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> { return Action{Action::Menu{v[2]->get<uint32_t>()}}; }},
    {"choose", CHOOSE_FIELDS,
     [](const Values& v) -> std::variant<Action, std::string> {
         // Left empty when the script gives no count; option_count then derives it from the
         // parameter's range.
         std::optional<uint64_t> count;
         if (v[4]) count = v[4]->get<uint64_t>();
         return Action{Action::Choose{v[2]->get<uint32_t>(), v[3]->get<uint64_t>(), count}};
     }},
};

// Dumping through Json escapes quotes and control characters, so odd text from the script stays
// readable inside a message.
std::string json_quoted(std::string_view text) { return Json(std::string(text)).dump(); }

std::variant<Cue, std::string> read_event(const Json& event) {
    if (!event.is_object()) return std::string("expected an object");
    // The kind has to be known before a field table can be chosen, so this key is looked up and
    // checked by hand ahead of the table-driven read.
    const auto kind = event.find("kind");
    if (kind == event.end() || kind->is_null()) return std::string(R"(missing key "kind")");
    if (!kind->is_string()) return std::string(R"(key "kind" must be a string)");
    const auto& word = kind->get_ref<const std::string&>();
    const auto row = std::find_if(std::begin(KINDS), std::end(KINDS), [&](const KindRow& r) { return r.word == word; });
    if (row == std::end(KINDS)) return "unknown kind " + json_quoted(word);
    // Keys outside the row's own table are refused, so a "tab" key in a "param" event is an error
    // and is not silently dropped.
    auto values = sj::read_object_explained(event, row->fields, sj::Unknown::refuse);
    if (auto* why = std::get_if<std::string>(&values)) return *why;
    const auto& v = std::get<Values>(values);
    auto action = row->build(v);
    if (auto* why = std::get_if<std::string>(&action)) return *why;
    return Cue{f64(v[0]), std::move(std::get<Action>(action))};
}

// A parameter id written as a JSON key: decimal digits only, within u32.
std::optional<uint32_t> id_of_key(std::string_view key) {
    // Ten digits are enough for 4294967295, and the limit also keeps the sum below from
    // overflowing 64 bits. Leading zeros are accepted, so "07" is id 7.
    if (key.empty() || key.size() > 10) return std::nullopt;
    uint64_t id = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + uint64_t(c - '0');
    }
    // Ten digits can still exceed u32: 4294967296 passes the length test and is refused here.
    if (id > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(id);
}

std::variant<std::map<uint32_t, double>, std::string> read_initial_params(const Json& object) {
    if (!object.is_object()) return std::string(R"(key "initial_params" must be an object)");
    std::map<uint32_t, double> out;
    for (const auto& item : object.items()) {
        const auto id = id_of_key(item.key());
        if (!id) return fmt::format("initial_params: key {} is not a parameter id", json_quoted(item.key()));
        if (!item.value().is_number()) return fmt::format("initial_params: key {} must be a number", json_quoted(item.key()));
        // "7" and "07" are different keys of one id: which value was meant cannot be told.
        if (!out.emplace(*id, item.value().get<double>()).second)
            return fmt::format("initial_params: parameter id {} is given twice", *id);
    }
    return out;
}

// The array form lists the five top-level values in field order; it reads as that object.
std::variant<Json, std::string> as_object(const Json& document) {
    // Anything but an array goes on unchanged to the field reader that parse calls next.
    if (!document.is_array()) return document;
    constexpr size_t N = std::size(TOP_FIELDS);
    if (document.size() != N) return fmt::format("a top-level array must hold {} values", N);
    Json object = Json::object();
    // [60, null, null, null, []] becomes an object with duration 60 and an empty event list; the
    // three nulls stand for absent optional keys.
    for (size_t i = 0; i < N; ++i) object[std::string(TOP_FIELDS[i].key)] = document[i];
    return object;
}

// Unicode White_Space, for trimming a preset name as a reader of file names sees it.
constexpr char32_t WHITE_SPACE[] = {0x09, 0x0A, 0x0B, 0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The code points of valid UTF-8 text (the JSON reader has checked it).
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length, and 0x7F >> n keeps its payload bits. For C3
        // A9, n is 2, C3 & 1F is 3, and 3 << 6 | 29 makes U+00E9.
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        // The second bound keeps the loop from reading past the end if the last sequence were cut
        // short.
        for (size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

bool is_white(char32_t c) { return std::find(std::begin(WHITE_SPACE), std::end(WHITE_SPACE), c) != std::end(WHITE_SPACE); }

bool valid_preset_name(std::string_view name) {
    const auto points = code_points(name);
    // all_of is true for an empty range, so this refuses the empty name as well as one made of
    // white space.
    if (std::all_of(points.begin(), points.end(), is_white)) return false;
    // Refuses control characters (below 0x20, and 0x7F to 0x9F) and both path separators, whatever
    // the platform.
    for (char32_t c : points)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '/' || c == '\\') return false;
    // These two have no separator but name directories.
    return name != "." && name != "..";
}

// Linear search. The result points into infos, so it must not outlive the array behind the span.
const norve_core::ParamInfo* find_info(std::span<const norve_core::ParamInfo> infos, uint32_t id) {
    const auto it = std::find_if(infos.begin(), infos.end(), [&](const auto& i) { return i.id == id; });
    return it == infos.end() ? nullptr : &*it;
}

// A ramp's or drag's end: finite, after the event, within the timeline.
bool valid_end(double end, double time, double duration) { return std::isfinite(end) && end <= duration && end > time; }

// Checks one event on its own; n is its zero-based index, used in the messages. The time order
// between events is left to Timeline::validate.
std::optional<std::string> validate_action(std::span<const norve_core::ParamInfo> infos, size_t n, double time,
                                           double duration, const Action& action) {
    if (const auto* p = std::get_if<Action::Param>(&action.kind)) {
        if (auto error = check_param_value(infos, p->id, p->value)) return error;
        // Without an end this is an instant change, and an end_value alone is refused as half a
        // ramp.
        if (!p->end) {
            if (p->end_value) return fmt::format("Event {}: ramp requires end > time and end_value", n);
            return std::nullopt;
        }
        if (!p->end_value || !valid_end(*p->end, time, duration))
            return fmt::format("Event {}: ramp requires end > time and end_value", n);
        return check_param_value(infos, p->id, *p->end_value);
    }
    if (const auto* p = std::get_if<Action::Pointer>(&action.kind)) {
        // A target is enough by itself. Coordinates given beside it are still checked below.
        if (!p->target && !(p->x && p->y)) return fmt::format("Event {}: pointer needs target or x and y", n);
        for (const auto& c : {p->x, p->y})
            if (c && !std::isfinite(*c)) return fmt::format("Event {}: pointer coordinates must be finite", n);
        // A drag needs its end time and both end coordinates together.
        if (p->end && !(valid_end(*p->end, time, duration) && p->end_x && p->end_y && std::isfinite(*p->end_x) &&
                        std::isfinite(*p->end_y)))
            return fmt::format("Event {}: pointer ramp requires end, end_x and end_y", n);
        return std::nullopt;
    }
    if (const auto* t = std::get_if<Action::Tab>(&action.kind)) {
        constexpr std::string_view TABS[] = {"amp", "cab", "pedals", "cabinet", "amplifier"};
        if (std::find(std::begin(TABS), std::end(TABS), t->tab) == std::end(TABS))
            return fmt::format("Event {}: unknown tab {}", n, t->tab);
        return std::nullopt;
    }
    if (const auto* w = std::get_if<Action::Window>(&action.kind)) {
        if (w->first_slot > 5) return fmt::format("Event {}: first_slot must be 0..5", n);
        return std::nullopt;
    }
    if (const auto* m = std::get_if<Action::Menu>(&action.kind)) {
        if (!find_info(infos, m->id)) return fmt::format("Event {}: unknown selector parameter {}", n, m->id);
        return std::nullopt;
    }
    if (const auto* c = std::get_if<Action::Choose>(&action.kind)) {
        if (!find_info(infos, c->id)) return fmt::format("Event {}: unknown selector parameter {}", n, c->id);
        const uint64_t options = option_count(infos, *c);
        // Indexes count from zero: with 4 options, 3 passes and 4 is refused. A list with fewer
        // than two options leaves nothing to choose, so it fails for any index.
        if (options < 2 || c->index >= options)
            return fmt::format("Event {}: choice index {} outside {} options", n, c->index, options);
    }
    // Press, release, modifiers and preset events arrive here without a check of their values.
    return std::nullopt;
}

}  // namespace

std::string init() { return "init"; }

// Checks structure and types but not ranges or order, so a caller that uses it directly must also
// call validate.
std::variant<Timeline, std::string> parse(std::string_view text) {
    // The size limit is given again here because the text need not have come through
    // Timeline::read.
    auto parsed = sj::parse_explained(text, MAX_FILE_BYTES);
    if (auto* why = std::get_if<std::string>(&parsed)) return *why;
    auto object = as_object(std::get<Json>(parsed));
    if (auto* why = std::get_if<std::string>(&object)) return *why;
    auto read = sj::read_object_explained(std::get<Json>(object), TOP_FIELDS, sj::Unknown::refuse);
    if (auto* why = std::get_if<std::string>(&read)) return *why;
    const auto& v = std::get<Values>(read);

    Timeline timeline;
    timeline.duration = f64(v[0]);
    if (v[1]) timeline.initial_preset = v[1]->get<std::string>();
    if (v[2]) timeline.initial_name = v[2]->get<std::string>();
    if (v[3]) {
        auto params = read_initial_params(*v[3]);
        if (auto* why = std::get_if<std::string>(&params)) return *why;
        timeline.initial_params = std::move(std::get<std::map<uint32_t, double>>(params));
    }
    // The table takes any type for "events", so the array test is made here.
    if (!v[4]->is_array()) return std::string(R"(key "events" must be an array)");
    for (size_t i = 0; i < v[4]->size(); ++i) {
        auto cue = read_event((*v[4])[i]);
        // The index is zero-based, like the one in the messages of validate.
        if (auto* why = std::get_if<std::string>(&cue)) return fmt::format("events[{}]: {}", i, *why);
        timeline.events.push_back(std::move(std::get<Cue>(cue)));
    }
    return timeline;
}

std::variant<Timeline, std::string> Timeline::read(const std::filesystem::path& path) {
    auto bytes = norve_utils::files::read_regular_file(path, MAX_FILE_BYTES);
    if (auto* e = std::get_if<norve_utils::files::Error>(&bytes)) return e->about(path);
    const auto& b = std::get<norve_utils::files::Bytes>(bytes);
    auto parsed = parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    if (auto* why = std::get_if<std::string>(&parsed)) return fmt::format("{}: {}", path.string(), *why);
    auto& timeline = std::get<Timeline>(parsed);
    // Runs last, so a Timeline that is returned has passed both stages. Its messages go out
    // without the path that is put before parse errors.
    if (auto error = timeline.validate()) return *error;
    // timeline is a reference into the variant, so without the move the return would copy the
    // whole event list.
    return std::move(timeline);
}

std::span<const norve_core::ParamInfo> fresh_param_infos() { return params::ProParams::param_infos_static(); }

std::optional<std::string> Timeline::validate() const {
    // The negated form also refuses NaN, as do the similar tests further down.
    if (!(std::isfinite(duration) && duration > 0)) return "duration must be positive seconds";
    if (initial_name && !valid_preset_name(*initial_name))
        return "initial_name must be a nonempty preset file name without paths or control characters";
    const auto infos = fresh_param_infos();
    for (const auto& [id, value] : initial_params)
        if (auto error = check_param_value(infos, id, value)) return error;
    double previous = 0;
    for (size_t n = 0; n < events.size(); ++n) {
        const double time = events[n].time;
        // previous starts at 0, which rules out negative times. Equal times are allowed, so
        // several events can share one instant in file order. build_ramp depends on this order
        // when it searches forward for followers.
        if (!(std::isfinite(time) && time >= previous && time <= duration))
            return fmt::format("Event {}: time must be ordered between 0 and duration", n);
        previous = time;
        if (auto error = validate_action(infos, n, time, duration, events[n].action)) return error;
    }
    return std::nullopt;
}

// Returns nothing when the value is acceptable. Both limits are inclusive, and the message names
// the parameter but not the event that held the value.
std::optional<std::string> check_param_value(std::span<const norve_core::ParamInfo> infos, uint32_t id, double value) {
    const auto* info = find_info(infos, id);
    if (!info) return fmt::format("Unknown parameter id {}", id);
    const double min = norve_core::range_min(info->range), max = norve_core::range_max(info->range);
    if (std::isfinite(value) && min <= value && value <= max) return std::nullopt;
    return fmt::format("Parameter {} ({}) value {} must be between {} and {}", id, info->name, num(value), num(min),
                       num(max));
}

uint64_t option_count(std::span<const norve_core::ParamInfo> infos, const Action::Choose& choose) {
    // A count in the script wins over the parameter's range, and the id is then not looked up
    // here.
    if (choose.count) return *choose.count;
    const auto* info = find_info(infos, choose.id);
    if (!info) return 0;
    // One option for each whole value from 0 to the maximum: a maximum of 3 gives 4 options.
    const double n = norve_core::range_max(info->range) + 1.0;
    if (!(n > 0)) return 0;
    // 2^64 and above would not fit the cast below, so the count saturates; NaN and counts of zero
    // or less have already returned 0.
    if (n >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(n);
}

// On success returns the segment's end in seconds, with a missing end replaced by the duration, so
// callers need not resolve it again.
std::variant<double, std::string> Options::validate(double duration) const {
    const double last = end.value_or(duration);
    if (!(std::isfinite(start) && start >= 0 && std::isfinite(last) && start < last && last <= duration))
        return std::string("Segment requires 0 <= start < end <= duration");
    if (!(scale >= 0.5f && scale <= 8.0f) || fps < 1 || fps > 120)
        return std::string("scale must be 0.5..8 and fps 1..120");
    if (!audio_only) {
        const double frames = start * fps;
        // The tolerance absorbs binary rounding. At 30 fps a start of 0.5 s is frame 15 and
        // passes, while 0.51 s is frame 15.3 and is refused.
        if (!(std::abs(frames - std::round(frames)) <= 1e-7))
            return fmt::format("Visual segment start must lie on a frame boundary (multiples of 1/{} seconds); use "
                               "--audio-only for arbitrary sample positions",
                               fps);
    }
    return last;
}

}  // namespace walkthrough

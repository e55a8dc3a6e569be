/*
 * Turns text from the command line, the environment and the settings file into Options records,
 * and turns records back into settings lines and help text. Both directions walk one table of
 * rows, where a row pairs an option's name with a pointer to its Options member. A name is looked
 * up, its text goes through store, which parses by kind and writes the member, and a refusal
 * becomes one line naming the source. The parsers fill just the fields they were given, so merge
 * can later tell a chosen value from an absent one. Nothing here keeps state between calls.
 */
#include "norve/standalone/options.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "norve/utils/escaped_text.hpp"

namespace norve_standalone {

namespace {

namespace escaped_text = norve_utils::escaped_text;

// What an option's value is, and so how it parses and how a refusal reads.
enum class Kind : uint8_t { Switch, Bool, Text, Count, Tempo, DriverName };

using BoolField = std::optional<bool> Options::*;
using TextField = std::optional<std::string> Options::*;
using CountField = std::optional<uint32_t> Options::*;
using TempoField = std::optional<double> Options::*;
using DriverField = std::optional<Driver> Options::*;
using Field = std::variant<BoolField, TextField, CountField, TempoField, DriverField>;

// The member pointer in field must fit kind, with Switch and Bool both using a bool member: store
// takes it out with std::get, which throws on a mismatch, and the compiler does not check the
// pairing.
struct OptionRow {
    std::string_view name;  // without the leading "--"
    Kind kind;
    Field field;
    uint32_t min = 0, max = 0;  // Count and Tempo
    bool command_line = true;   // false: the settings file alone sets it
    bool remembered = false;    // the settings file keeps it
    std::string_view help = "";
};

// Also sets the end of input-route's range: 2 * 256 = 512 is 2k + 2 for k = 255, the last single
// channel counted from 0.
constexpr uint32_t MAX_CHANNELS = 256;

// Row order shows outside: it is the order of the help text and of the settings lines, and it
// decides which of several bad environment variables is reported. Names must be unique, as a
// lookup stops at the first match. A row with command_line false is skipped by the help text too,
// so input-route carries no help line.
const OptionRow OPTION_ROWS[] = {
    {"headless", Kind::Switch, &Options::headless, 0, 0, true, false, "run without a window until SIGINT, SIGTERM or SIGHUP"},
    {"list-devices", Kind::Switch, &Options::list_devices, 0, 0, true, false, "list the audio devices and exit"},
    {"list-midi", Kind::Switch, &Options::list_midi, 0, 0, true, false, "list the MIDI inputs and exit"},
    {"list-bus-layouts", Kind::Switch, &Options::list_bus_layouts, 0, 0, true, false, "list the plug-in's bus layouts and exit"},
    {"list-presets", Kind::Switch, &Options::list_presets, 0, 0, true, false, "list the presets and exit"},
    {"version", Kind::Switch, &Options::version, 0, 0, true, false, "print the program's name and version (also -v)"},
    {"help", Kind::Switch, &Options::help, 0, 0, true, false, "print this text (also -h)"},
    {"driver", Kind::DriverName, &Options::driver, 0, 0, true, true, "audio system: jack, pulse or alsa"},
    {"output", Kind::Text, &Options::output, 0, 0, true, true, "output device, by name (JACK: a client, or one client:port)"},
    {"input", Kind::Text, &Options::input, 0, 0, true, true, "input device, by name (JACK: a client, or one client:port)"},
    {"output-channels", Kind::Count, &Options::output_channels, 1, MAX_CHANNELS, true, true, "output channels to open"},
    {"input-channels", Kind::Count, &Options::input_channels, 1, MAX_CHANNELS, true, true, "input channels to open"},
    {"input-enabled", Kind::Bool, &Options::input_enabled, 0, 0, true, false, "start the input (true or false)"},
    {"output-enabled", Kind::Bool, &Options::output_enabled, 0, 0, true, false, "start the output (true or false)"},
    {"sample-rate", Kind::Count, &Options::sample_rate, 8000, 384000, true, true, "sample rate in Hz"},
    {"buffer", Kind::Count, &Options::buffer, 16, 8192, true, true, "buffer size in frames (default 128)"},
    {"input-route", Kind::Count, &Options::input_route, 0, 2 * MAX_CHANNELS, false, true},
    {"midi-input", Kind::Text, &Options::midi_input, 0, 0, true, true, "MIDI input port, by name"},
    {"midi-channel", Kind::Count, &Options::midi_channel, 0, 16, true, true, "MIDI channel 1 to 16, 0 for all"},
    {"qwerty-keys", Kind::Bool, &Options::qwerty_keys, 0, 0, true, false, "play notes from the computer keyboard (true or false)"},
    {"bus-layout", Kind::Count, &Options::bus_layout, 1, 64, true, false, "bus layout, numbered as --list-bus-layouts shows"},
    {"bpm", Kind::Tempo, &Options::bpm, 20, 400, true, false, "tempo in beats per minute"},
    {"state", Kind::Text, &Options::state, 0, 0, true, false, "load a state blob file at start"},
    {"preset", Kind::Text, &Options::preset, 0, 0, true, false, "load a preset at start, by key or name as --list-presets prints it"},
    {"presets-dir", Kind::Text, &Options::presets_dir, 0, 0, true, false, "folder of user presets"},
};

// Matches the full name exactly, so a shortened name such as "buf" finds nothing. The pointer is
// into the static table and stays valid.
const OptionRow* find_option(std::string_view name) {
    for (const auto& s : OPTION_ROWS)
        if (s.name == name) return &s;
    return nullptr;
}

std::string expected(const OptionRow& s) {
    switch (s.kind) {
        case Kind::Switch:
        case Kind::Bool: return "true or false";
        case Kind::Text: return "a non-empty text";
        case Kind::Count: return fmt::format("a whole number from {} to {}", s.min, s.max);
        case Kind::Tempo: return fmt::format("a tempo from {} to {} BPM", s.min, s.max);
        case Kind::DriverName: return "jack, pulse or alsa";
    }
    return {};
}

// Case counts: "true" is taken and "TRUE" is refused.
std::optional<bool> parse_bool(std::string_view v) {
    struct Word { std::string_view text; bool value; };
    static constexpr Word WORDS[] = {{"1", true}, {"true", true}, {"yes", true}, {"on", true},
                                     {"0", false}, {"false", false}, {"no", false}, {"off", false}};
    for (const auto& w : WORDS)
        if (w.text == v) return w.value;
    return std::nullopt;
}

std::optional<uint32_t> parse_count(std::string_view v, uint32_t min, uint32_t max) {
    uint32_t n = 0;
    if (v.empty() || v.front() < '0' || v.front() > '9') return std::nullopt;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The number must use up the whole text, so "48000Hz" is refused because parsing stops at the
    // "H". A number too big for 32 bits comes back as an error code instead of wrapping into the
    // range.
    if (ec != std::errc{} || end != v.data() + v.size() || n < min || n > max) return std::nullopt;
    return n;
}

std::optional<double> parse_tempo(std::string_view v, uint32_t min, uint32_t max) {
    double x = 0;
    // from_chars would also read a minus sign, "inf" and "nan"; asking for a digit or a point
    // first keeps them out, while ".5" gets as far as the range check.
    if (v.empty() || !((v.front() >= '0' && v.front() <= '9') || v.front() == '.')) return std::nullopt;
    // The fixed format reads no exponent: "1e2" stops after the 1 and is refused for its leftover
    // text. from_chars ignores the locale, so "120.5" parses everywhere and "120,5" nowhere.
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x, std::chars_format::fixed);
    if (ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(x) || x < min || x > max) return std::nullopt;
    return x;
}

std::optional<Driver> parse_driver(std::string_view v) {
    // Compares with the words driver_name gives, so a driver written to the settings file reads
    // back as the same one. A new driver must be added to this list as well as to DRIVER_NAMES.
    for (const Driver d : {Driver::Jack, Driver::Pulse, Driver::Alsa})
        if (driver_name(d) == v) return d;
    return std::nullopt;
}

// Stores value into the option's field in `options`; false when it does not parse.
bool store(const OptionRow& s, std::string_view value, Options& options) {
    switch (s.kind) {
        case Kind::Switch:
        case Kind::Bool:
            // The comma stores the value first and then makes the result true; when parsing fails
            // the field is left as it was.
            if (auto b = parse_bool(value)) return (options.*std::get<BoolField>(s.field) = *b), true;
            return false;
        case Kind::Text:
            // An empty text counts as a bad value, not as an absent one, so "--output=" is
            // refused.
            if (value.empty()) return false;
            options.*std::get<TextField>(s.field) = std::string(value);
            return true;
        case Kind::Count:
            if (auto n = parse_count(value, s.min, s.max)) return (options.*std::get<CountField>(s.field) = *n), true;
            return false;
        case Kind::Tempo:
            if (auto x = parse_tempo(value, s.min, s.max)) return (options.*std::get<TempoField>(s.field) = *x), true;
            return false;
        case Kind::DriverName:
            if (auto d = parse_driver(value)) return (options.*std::get<DriverField>(s.field) = *d), true;
            return false;
    }
    return false;
}

// where is the flag or the environment variable, as the user wrote it to set the option. A buffer
// of 5 gives "norve: --buffer takes a whole number from 16 to 8192, not" and then the quoted
// value.
OptionError bad_value(std::string_view where, const OptionRow& s, std::string_view value) {
    return {fmt::format("norve: {} takes {}, not {}", where, expected(s), escaped_text::quoted(value))};
}

std::string format_value(const OptionRow& s, const Options& options) {
    return std::visit(
        [&](auto field) -> std::string {
            // The field must hold a value, since it is dereferenced unchecked below;
            // format_settings asks present first.
            const auto& v = options.*field;
            using T = std::decay_t<decltype(*v)>;
            if constexpr (std::is_same_v<T, bool>) return *v ? "true" : "false";
            else if constexpr (std::is_same_v<T, Driver>) return std::string(driver_name(*v));
            else if constexpr (std::is_same_v<T, double>) return fmt::format("{}", *v);
            else return fmt::format("{}", *v);
        },
        s.field);
}

bool present(const OptionRow& s, const Options& options) {
    return std::visit([&](auto field) { return (options.*field).has_value(); }, s.field);
}

}  // namespace

namespace {

// Each audio system by its option word and by the name a player knows it under.
struct DriverNames {
    Driver driver;
    std::string_view word, shown;
};
constexpr DriverNames DRIVER_NAMES[] = {
    {Driver::Jack, "jack", "JACK"}, {Driver::Pulse, "pulse", "PulseAudio"}, {Driver::Alsa, "alsa", "ALSA"}};

const DriverNames& names_of(Driver d) {
    for (const auto& n : DRIVER_NAMES)
        if (n.driver == d) return n;
    // A value outside the table gets the first row's names, JACK's, so callers always receive a
    // usable reference.
    return DRIVER_NAMES[0];
}

}  // namespace

std::string_view driver_name(Driver d) { return names_of(d).word; }
std::string_view driver_shown_name(Driver d) { return names_of(d).shown; }

// Reads from left to right and stops at the first refusal. An option given twice keeps its last
// value, as store overwrites: "--buffer 128 --buffer 256" gives 256.
std::variant<Options, OptionError> parse_command_line(std::span<const std::string> args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h") arg = "--help";
        if (arg == "-v") arg = "--version";
        if (!arg.starts_with("--"))
            return OptionError{fmt::format("norve: unexpected argument {} (see --help)", escaped_text::quoted(arg))};
        std::string_view name = arg.substr(2);
        std::optional<std::string_view> value;
        // Splits at the first "=", so a value may hold more of them: "--output=a=b" gives the name
        // "output" and the value "a=b".
        if (const size_t eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionRow* s = find_option(name);
        // A settings-only option is refused with the same words as an unknown one, so
        // "--input-route" is not accepted here.
        if (!s || !s->command_line)
            return OptionError{
                fmt::format("norve: unknown option {} (see --help)", escaped_text::quoted(std::string("--") += name))};
        const std::string flag = fmt::format("--{}", s->name);
        if (s->kind == Kind::Switch) {
            // Even "--headless=true" is refused, although the environment takes a boolean for the
            // same switch.
            if (value) return OptionError{fmt::format("norve: {} takes no value", flag)};
            options.*std::get<BoolField>(s->field) = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) return OptionError{fmt::format("norve: {} needs a value", flag)};
            // The next argument is the value whatever it looks like, and the increment keeps the
            // loop from reading it again: "--bpm --help" is refused as a bad tempo and does not
            // ask for help.
            value = args[++i];
        }
        if (!store(*s, *value, options)) return bad_value(flag, *s, *value);
    }
    return options;
}

// Asks for each known name instead of listing the environment, so a misspelt NORVE_STANDALONE_
// variable goes unnoticed. A variable that is set but empty is not absent: no kind accepts empty
// text, so it is refused.
std::variant<Options, OptionError> parse_environment(const Getenv& getenv) {
    Options options;
    for (const auto& s : OPTION_ROWS) {
        if (!s.command_line) continue;
        const std::string name = environment_name(s.name);
        const char* value = getenv(name.c_str());
        if (value == nullptr) continue;
        if (!store(s, value, options)) return bad_value(name, s, value);
    }
    return options;
}

bool parse_setting(std::string_view name, std::string_view value, Options& options) {
    const OptionRow* s = find_option(name);
    if (!s || !s->remembered) return false;
    Options parsed;
    if (!store(*s, value, parsed)) return false;
    // Copies just this option's field out of the scratch record, so settings stored by earlier
    // calls stay. A name that comes again replaces its earlier value.
    std::visit([&](auto field) { options.*field = parsed.*field; }, s->field);
    return true;
}

std::string format_settings(const Options& options) {
    std::string text;
    for (const auto& s : OPTION_ROWS) {
        // Absent fields get no line, so reading the text back leaves them absent and a later
        // default can still apply.
        if (!s.remembered || !present(s, options)) continue;
        const std::string value = format_value(s, options);
        // A value that could not be read back (a line break in a device name) is not kept.
        if (value.find_first_of("\r\n") != std::string::npos) continue;
        text += fmt::format("{}={}\n", s.name, value);
    }
    return text;
}

// The pointers must not be null. Having a value is what counts, not what it is: an input_enabled
// of false in the first record beats a true in the second.
Options merge(std::span<const Options* const> by_precedence) {
    Options out;
    for (const auto& s : OPTION_ROWS) {
        std::visit(
            [&](auto field) {
                for (const Options* o : by_precedence) {
                    if ((o->*field).has_value()) {
                        out.*field = o->*field;
                        // Leaves the lambda, not merge: the search ends for this option and the
                        // outer loop goes on to the next.
                        return;
                    }
                }
            },
            s.field);
    }
    return out;
}

std::string environment_name(std::string_view option) {
    std::string name = "NORVE_STANDALONE_";
    // Converts ASCII letters by hand, so the locale has no say: "b" becomes 98 - 97 + 65 = 66,
    // "B". Other characters pass unchanged.
    for (const char c : option) name += c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

std::string help_text(std::string_view program) {
    std::string text = fmt::format("Usage: {} [options]\n\nOptions:\n", program);
    for (const auto& s : OPTION_ROWS) {
        if (!s.command_line) continue;
        const std::string left = s.kind == Kind::Switch ? fmt::format("--{}", s.name) : fmt::format("--{} <value>", s.name);
        // The left column is padded to 28 characters. The longest entry, "--output-channels
        // <value>", takes 25; one longer than 28 would not be cut but would push its help text to
        // the right.
        text += fmt::format("  {:<28} {}\n", left, s.help);
    }
    // Added as a plain string and not through fmt::format, so the braces around HH print as they
    // stand.
    text += "\nEvery option can also come from the environment as NORVE_STANDALONE_<NAME>\n"
            "(upper case, \"_\" for \"-\"). The command line wins over the environment, which\n"
            "wins over the program's defaults and the remembered settings (standalone.cfg).\n"
            "\n--list-presets prints one preset a line: its key, a tab, its name. In both a\n"
            "backslash is written \\\\, a tab \\t, a line break \\n or \\r, any other control\n"
            "character \\u{HH} (its code) and a byte that is not UTF-8 \\xHH; --preset takes\n"
            "keys and names in that form.\n";
    return text;
}

}  // namespace norve_standalone

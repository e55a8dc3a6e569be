// The standalone host's options: what the user can choose on the command line, in the
// environment (NORVE_STANDALONE_ followed by the option's name in upper case with "_" for
// "-", e.g. NORVE_STANDALONE_SAMPLE_RATE) and in the remembered settings file.
//
// Every source yields the same Options record with each field present or absent, and the
// record the host runs with takes each field from the first source that has it: command
// line, environment, the program's own defaults, the settings file, then the host's
// defaults (input off, output on, 128-frame buffer). One table describes every option
// (its name, its value, its help line and whether the settings file keeps it), so the
// parser, the environment, the settings file and the help text cannot drift apart.
//
// Parsing never touches a device: a bad value or an unknown option comes back as one line
// for standard error before anything opens. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norve_standalone {

// The audio system the host talks to. Default: JACK when a server runs, else PulseAudio,
// else ALSA.
enum class Driver : uint8_t { Jack, Pulse, Alsa };
std::string_view driver_name(Driver d);
// "JACK", "PulseAudio", "ALSA": the audio system as messages name it.
std::string_view driver_shown_name(Driver d);

struct Options {
    // One-shot actions and modes: command line and environment only.
    std::optional<bool> headless;
    std::optional<bool> list_devices;
    std::optional<bool> list_midi;
    std::optional<bool> list_bus_layouts;
    std::optional<bool> list_presets;
    std::optional<bool> version;
    std::optional<bool> help;
    // Devices and stream.
    std::optional<Driver> driver;
    std::optional<std::string> output;
    std::optional<std::string> input;
    std::optional<uint32_t> output_channels;
    std::optional<uint32_t> input_channels;
    std::optional<bool> input_enabled;
    std::optional<bool> output_enabled;
    std::optional<uint32_t> sample_rate;
    std::optional<uint32_t> buffer;
    // The input channels the plug-in hears: 0 all, 2k + 1 the pair from channel k,
    // 2k + 2 the single channel k. Kept in the settings file only.
    std::optional<uint32_t> input_route;
    // MIDI (the plug-in may ignore notes; the host still opens the port).
    std::optional<std::string> midi_input;
    std::optional<uint32_t> midi_channel;  // 0 all channels, 1..16 one channel
    std::optional<bool> qwerty_keys;
    // The plug-in.
    std::optional<uint32_t> bus_layout;  // 1-based, as --list-bus-layouts numbers them
    std::optional<double> bpm;
    std::optional<std::string> state;
    std::optional<std::string> preset;
    std::optional<std::string> presets_dir;

    bool operator==(const Options&) const = default;
};

// A refusal, worded as the one line the host prints (without the line feed).
struct OptionError {
    std::string text;
    bool operator==(const OptionError&) const = default;
};

// The command line after the program name. Values follow their option as the next
// argument or after "=" ("--buffer 256", "--buffer=256"); -h and -v are --help and
// --version. Anything that is not an option is refused.
std::variant<Options, OptionError> parse_command_line(std::span<const std::string> args);

// Every NORVE_STANDALONE_<NAME> variable that getenv finds. Switches take a boolean
// ("1", "true", "yes", "on" and their opposites).
using Getenv = std::function<const char*(const char*)>;
std::variant<Options, OptionError> parse_environment(const Getenv& getenv);

// One "name=value" setting of the settings file, stored into options; false (options
// unchanged) for a name the file does not keep or a value that does not parse.
bool parse_setting(std::string_view name, std::string_view value, Options& options);
// The remembered fields of options as "name=value" lines in table order.
std::string format_settings(const Options& options);

// Field by field: the value of the first record that has it.
Options merge(std::span<const Options* const> by_precedence);

// The host's own defaults, which apply last.
inline constexpr bool INPUT_ENABLED_DEFAULT = false;
inline constexpr bool OUTPUT_ENABLED_DEFAULT = true;
inline constexpr uint32_t BUFFER_DEFAULT = 128;

// The environment variable of an option ("sample-rate" -> "NORVE_STANDALONE_SAMPLE_RATE").
std::string environment_name(std::string_view option);

// The text of --help for a program.
std::string help_text(std::string_view program);

}  // namespace norve_standalone

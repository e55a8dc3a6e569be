// A walkthrough timeline: the script of one walkthrough run, in seconds from the first
// sample of the DI recording. Its events (cues) move parameters, steer a pointer over the
// editor, switch views and pick presets and menu entries; the renderer plays them against
// the recording.
//
// The file is strict JSON: every object takes only the keys the format names, a key given
// twice, a missing required key, an unknown kind or a value of the wrong type fails the read
// (an optional key given as null counts as absent). Numbers of seconds and values take any
// JSON number; ids, "first_slot", "index" and "count" take plain non-negative integers only
// (3.0 is not an id). A validated timeline has ordered event times within its duration and
// parameter values within their ranges; validate() gives the first rule broken.
//
// The segment options of a run (start, end, scale, fps, audio only) are checked here too.
// Everything here is pure; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norve/core/param.hpp"

namespace walkthrough {

enum class Button { Left, Right };

struct Action {
    // Sets a parameter (plain value); with end and end_value it ramps there.
    struct Param {
        uint32_t id = 0;
        double value = 0;
        std::optional<double> end, end_value;
        bool operator==(const Param&) const = default;
    };
    // Moves the pointer to a point or a control; with end it drags on to (end_x, end_y).
    struct Pointer {
        std::optional<float> x, y;
        std::optional<std::string> target;
        std::optional<double> end;
        std::optional<float> end_x, end_y;
        bool operator==(const Pointer&) const = default;
    };
    struct Press {
        Button button = Button::Left;
        bool operator==(const Press&) const = default;
    };
    struct Release {
        Button button = Button::Left;
        bool operator==(const Release&) const = default;
    };
    // The modifier keys held from now on.
    struct Modifiers {
        bool alt = false, shift = false;
        bool operator==(const Modifiers&) const = default;
    };
    struct Tab {
        std::string tab;
        bool operator==(const Tab&) const = default;
    };
    struct Window {
        uint64_t first_slot = 0;
        bool operator==(const Window&) const = default;
    };
    struct Preset {
        std::string name;
        bool operator==(const Preset&) const = default;
    };
    // Opens the selector of a parameter.
    struct Menu {
        uint32_t id = 0;
        bool operator==(const Menu&) const = default;
    };
    // Picks option `index` of a parameter's selector; count overrides the option count.
    struct Choose {
        uint32_t id = 0;
        uint64_t index = 0;
        std::optional<uint64_t> count;
        bool operator==(const Choose&) const = default;
    };

    std::variant<Param, Pointer, Press, Release, Modifiers, Tab, Window, Preset, Menu, Choose> kind;
    bool operator==(const Action&) const = default;
};

struct Cue {
    double time = 0;
    Action action;
    bool operator==(const Cue&) const = default;
};

// The default starting preset: the parameter tree's own defaults.
std::string init();

struct Timeline {
    double duration = 0;
    std::string initial_preset = init();
    std::optional<std::string> initial_name;
    std::map<uint32_t, double> initial_params;  // applied in ascending id order
    std::vector<Cue> events;                    // file order
    bool operator==(const Timeline&) const = default;

    // Reads and validates a timeline file. I/O failures carry the system's text alone;
    // format failures are "<path>: <reason>"; validation failures come as validate() words them.
    static std::variant<Timeline, std::string> read(const std::filesystem::path& path);
    // The first broken rule, or nothing.
    std::optional<std::string> validate() const;
};

// The file's text as a timeline (not yet validated), or the reader's reason.
std::variant<Timeline, std::string> parse(std::string_view text);

// The parameter descriptions of a fresh parameter set, which validation checks against.
std::span<const norve_core::ParamInfo> fresh_param_infos();

// Whether value is a finite value within the range of parameter id.
std::optional<std::string> check_param_value(std::span<const norve_core::ParamInfo> infos, uint32_t id, double value);

// The options of a choose event: its count when given, else the range maximum + 1
// (saturated to 0 .. the largest u64).
uint64_t option_count(std::span<const norve_core::ParamInfo> infos, const Action::Choose& choose);

struct Options {
    std::optional<double> end;  // absent: the timeline's duration
    double start = 0;
    float scale = 2;  // video pixels per logical pixel
    uint32_t fps = 60;
    bool audio_only = false;
    bool operator==(const Options&) const = default;

    // The segment end, or the first broken rule.
    std::variant<double, std::string> validate(double duration) const;
};

}  // namespace walkthrough

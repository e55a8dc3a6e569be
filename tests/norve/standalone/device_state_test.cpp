// What the devices resolve to at launch: the named or remembered input starts only when it
// is connected, a missing one keeps the input off (never another device), and the output
// falls back to the default device unless it waits for the one named. A name is a device's,
// or under JACK one port's.
#include "norve/standalone/device_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace norve_standalone;

const std::vector<Device> DEVICES = {
    {"Built-in", 2, 2, 48000, true, true, {}, {}},
    {"USB Guitar", 1, 0, 48000, false, false, {}, {}},
    {"Monitors", 0, 6, 48000, false, false, {}, {}},
};

TEST(StandaloneDeviceChoice, InputStartsWhenNamedOrRememberedAndConnected) {
    struct Case {
        const char* what;
        std::optional<std::string> input;
        std::optional<bool> input_enabled;
        bool rule;
        std::optional<std::string> runs;
        std::optional<std::string> missing;
    };
    const Case cases[] = {
        {"named and connected", "USB Guitar", std::nullopt, true, "USB Guitar", std::nullopt},
        {"named, not connected", "Old Box", std::nullopt, true, std::nullopt, "Old Box"},
        {"nothing named", std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
        {"named but the rule is off", "USB Guitar", std::nullopt, false, std::nullopt, std::nullopt},
        {"enabled outright: the default input", std::nullopt, true, false, "Built-in", std::nullopt},
        {"disabled outright", "USB Guitar", false, true, std::nullopt, std::nullopt},
        {"enabled, named but missing: stays off", "Old Box", true, true, std::nullopt, "Old Box"},
        {"an output-only device is no input", "Monitors", std::nullopt, true, std::nullopt, "Monitors"},
    };
    for (const auto& c : cases) {
        Options o;
        o.input = c.input;
        o.input_enabled = c.input_enabled;
        const DeviceChoice choice = choose_devices(o, DEVICES, c.rule);
        EXPECT_EQ(choice.input, c.runs) << c.what;
        EXPECT_EQ(choice.missing_input, c.missing) << c.what;
        EXPECT_EQ(choice.input_channels, c.runs == "USB Guitar" ? 1u : c.runs ? 2u : 0u) << c.what;
    }
}

TEST(StandaloneDeviceChoice, OutputFallsBackToTheDefaultAndKeepsTwoChannels) {
    struct Case {
        std::optional<std::string> output;
        std::optional<bool> enabled;
        std::optional<uint32_t> channels;
        DeviceChoice expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, {std::nullopt, "Built-in", std::nullopt, std::nullopt, 0, 2}},
        {"Monitors", std::nullopt, std::nullopt, {std::nullopt, "Monitors", std::nullopt, std::nullopt, 0, 2}},
        {"Monitors", std::nullopt, 6u, {std::nullopt, "Monitors", std::nullopt, std::nullopt, 0, 6}},
        {"Gone", std::nullopt, std::nullopt, {std::nullopt, "Built-in", std::nullopt, "Gone", 0, 2}},
        {"Monitors", false, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        Options o;
        o.output = c.output;
        o.output_enabled = c.enabled;
        o.output_channels = c.channels;
        EXPECT_EQ(choose_devices(o, DEVICES, true), c.expected) << c.output.value_or("(none)");
    }
}

TEST(StandaloneDeviceChoice, AMissingOutputThatWaitsLeavesTheOutputOff) {
    Options o;
    o.output = "Gone";
    const DeviceChoice waits = choose_devices(o, DEVICES, true, MissingOutput::Wait);
    EXPECT_EQ(waits, (DeviceChoice{std::nullopt, std::nullopt, std::nullopt, "Gone", 0, 0}));
    o.output = "Monitors";
    EXPECT_EQ(choose_devices(o, DEVICES, true, MissingOutput::Wait).output, "Monitors");
}

// Under JACK a client's whole name comes first, then one port's full name; other systems'
// devices list no ports, so a name with a colon there is only ever a whole device name.
TEST(StandaloneDeviceChoice, APortNamedInFullIsADeviceOfOneChannel) {
    const std::vector<Device> jack = {
        {"system", 2, 2, 48000, true, true, {"system:capture_1", "system:capture_2"}, {"system:playback_1", "system:playback_2"}},
        // A client whose name looks like another client's port.
        {"system:capture_2", 1, 0, 48000, false, false, {"system:capture_2:out"}, {}},
    };
    const std::vector<Device> alsa = {{"hw:0", 2, 2, 48000, true, true, {}, {}}};
    struct Case {
        const char* what;
        const std::vector<Device>& devices;
        std::string name;
        Direction direction;
        std::optional<std::vector<std::string>> ports;  // the device's ports that way; none: not found
    };
    const Case cases[] = {
        {"a client by its name", jack, "system", Direction::Output, std::vector<std::string>{"system:playback_1", "system:playback_2"}},
        {"one playback port", jack, "system:playback_1", Direction::Output, std::vector<std::string>{"system:playback_1"}},
        {"one capture port", jack, "system:capture_1", Direction::Input, std::vector<std::string>{"system:capture_1"}},
        {"a whole name before a port's", jack, "system:capture_2", Direction::Input, std::vector<std::string>{"system:capture_2:out"}},
        {"a capture port is no output", jack, "system:capture_1", Direction::Output, std::nullopt},
        {"a port that is not there", jack, "system:playback_3", Direction::Output, std::nullopt},
        {"part of a port's name", jack, "system:play", Direction::Output, std::nullopt},
        {"an ALSA device with a colon", alsa, "hw:0", Direction::Output, std::vector<std::string>{}},
        {"no port lookup without ports", alsa, "hw:0:1", Direction::Output, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = find_device(c.devices, c.name, c.direction);
        ASSERT_EQ(found.has_value(), c.ports.has_value()) << c.what;
        if (!found) continue;
        EXPECT_EQ(found->name, c.name) << c.what;
        const auto& ports = c.direction == Direction::Input ? found->input_ports : found->output_ports;
        const uint32_t channels = c.direction == Direction::Input ? found->inputs : found->outputs;
        if (!c.ports->empty()) EXPECT_EQ(ports, *c.ports) << c.what;
        EXPECT_EQ(channels, c.ports->empty() ? 2u : c.ports->size()) << c.what;
    }

    // Chosen by the port's name, each side runs that one channel.
    Options o;
    o.input = "system:capture_1";
    o.output = "system:playback_1";
    EXPECT_EQ(choose_devices(o, jack, true),
              (DeviceChoice{"system:capture_1", "system:playback_1", std::nullopt, std::nullopt, 1, 1}));
}

// A start that finds no device says what the audio system lacks, rather than that nothing
// was enabled; a machine without any (no sound server, no card) hears that no system has one,
// and PulseAudio asked for without its server hears that none runs.
TEST(StandaloneDeviceChoice, AStartWithoutDevicesSaysWhatIsMissing) {
    // PulseAudio's server is found by its socket in the runtime folder.
    test_support::TempFolder runtime;
    test_support::ScopedEnv runtime_folder("XDG_RUNTIME_DIR", runtime.path().string());
    test_support::ScopedEnv pulse_server("PULSE_SERVER", std::nullopt);
    const std::vector<Device> inputs_only = {{"USB Guitar", 1, 0, 48000, false, false, {}, {}}};
    struct Case {
        const char* what;
        std::vector<Device> devices;
        std::optional<Driver> chosen;  // --driver, or none: the fallback
        Driver driver;
        std::optional<bool> output_enabled, input_enabled;
        std::optional<std::string> reason;
        bool pulse_runs = true;
    };
    const Case cases[] = {
        {"no server, no card", {}, std::nullopt, Driver::Alsa, std::nullopt, std::nullopt,
         "no audio system has a device: no JACK or PulseAudio server runs, and ALSA has no sound card"},
        {"ALSA asked for", {}, Driver::Alsa, Driver::Alsa, std::nullopt, std::nullopt, "ALSA has no audio device"},
        {"PulseAudio without devices", {}, std::nullopt, Driver::Pulse, std::nullopt, std::nullopt,
         "PulseAudio has no audio device"},
        {"PulseAudio asked for, no server", {}, Driver::Pulse, Driver::Pulse, std::nullopt, std::nullopt,
         "no PulseAudio server is running", false},
        {"inputs only", inputs_only, std::nullopt, Driver::Alsa, std::nullopt, std::nullopt,
         "ALSA has no output device"},
        {"inputs only, the input on", inputs_only, std::nullopt, Driver::Alsa, std::nullopt, true, std::nullopt},
        {"both sides off", {}, std::nullopt, Driver::Alsa, false, false, std::nullopt},
        {"a device plays", DEVICES, std::nullopt, Driver::Alsa, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(runtime / "pulse");
        if (c.pulse_runs) {
            std::filesystem::create_directories(runtime / "pulse");
            std::ofstream(runtime / "pulse" / "native").put('\0');
        }
        Options o;
        o.driver = c.chosen;
        o.output_enabled = c.output_enabled;
        o.input_enabled = c.input_enabled;
        const DeviceChoice choice = choose_devices(o, c.devices, true);
        EXPECT_EQ(no_device_reason(o, choice, c.devices, c.driver), c.reason) << c.what;
    }
}

}  // namespace

// The device section of the standalone application's settings panel: the snapshot of the
// host's device state that the editor keeps, the pickers that send device actions, the
// input routes a picker offers, the status lines under the pickers, and `running`, which
// connects the editor to the standalone host's device service.
//
// Routes travel to the host as one number (route_number / route_of_number): 0 all channels,
// 2k + 1 the pair starting at channel k, 2k + 2 the single channel k. Device names are shown
// fitted to the picker's width; each name is measured once per thread.
//
// In the plug-ins (and before the host has opened its devices) there is no service: the
// editor holds no snapshot, `current` and `changed` give none and `apply` drops every
// action. Threads: the editor thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norve/gui/widget.hpp"
#include "norve/standalone/device_service.hpp"
#include "ui/device_action.hpp"
#include "ui/message.hpp"

namespace ui::devices {

// Display texts: "All channels", "Channels 3 & 4", "Channel 1"; "Off" and a device's
// shown name for the pickers.
std::string display_text(const Route& route);
std::string display_text(const InputChoice& choice);
std::string display_text(const Named& device);

uint32_t route_number(const Route& route);
Route route_of_number(uint32_t number);

// A device name fitted to 218 at 13 points, measured once per name on this thread.
std::string shown(const std::string& name);

// The host's device state as the editor last saw it.
struct Devices {
    Route route = route::All{};
    std::vector<std::string> inputs;   // empty when taken without the lists
    std::vector<std::string> outputs;
    std::optional<std::string> input;  // none while no input runs
    std::optional<std::string> output;
    std::optional<std::string> missing_input;
    std::optional<std::string> missing_output;
    uint64_t channels = 0;             // of the running input
    bool combined_interface = false;   // one interface for input and output
    bool microphone_warning = false;
    // The last device choice the host could not make (the devices before it still run).
    std::optional<norve_standalone::DeviceProblem> problem;
    bool operator==(const Devices&) const = default;

    // The channel picker's choices: all, each pair, each channel.
    std::vector<Route> routes() const;
    // The status lines under the pickers, in order; empty when all is well.
    std::vector<std::string> messages() const;
};

using Element = norve_gui::Element<ui::Message>;

// The label at 13 points, taking the width the picker leaves, then the picker.
Element selector_row(std::string_view label, Element picker);

// A picker of devices or routes (T is InputChoice, Named or Route): component
// "settings.{key}" with the selection's text, an accent border when warning, and picking a
// choice sends the matching device action.
template <class T>
Element selector(std::string_view key, const std::vector<T>& choices, const std::optional<T>& selection, bool warning,
                 std::string_view help);

namespace running {

// Carries an action out on the host; dropped without one.
void apply(const DeviceAction& action);

// A fresh snapshot, with the device lists when asked; none outside the standalone
// application or before its devices are open.
std::optional<Devices> current(bool lists);

// A new snapshot when the host's state differs from the one the editor holds, else none.
// While the settings panel is closed only an input appearing or going away, or a new
// problem, is noticed; while it is open the lists are taken and every field compared.
std::optional<Devices> changed(const std::optional<Devices>& held, bool settings_open);

// The footer's line for a problem that the fresh snapshot brings and the held one did not
// have ("The device did not change: ..." for a refused choice, the host's own words as a
// sentence for a device that went away); none for no new problem (or no snapshot held yet).
std::optional<std::string> problem_told(const std::optional<Devices>& held, const Devices& fresh);

}  // namespace running

}  // namespace ui::devices

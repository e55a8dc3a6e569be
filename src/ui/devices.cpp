/*
 * Carries device state between the standalone host and the settings panel. current() copies the
 * host's state into a Devices snapshot, whose routes() and messages() feed the panel; a pick comes
 * back as a DeviceAction through apply(), and changed() later notices what the host made of it.
 * The host is looked up afresh on each of these calls, so without one they do nothing or give
 * none. Routes cross to the host as a single number.
 */
#include "ui/devices.hpp"

#include <fmt/format.h>

#include <map>

#include "metronome.hpp"
#include "norve/standalone/device_service.hpp"
#include "ui/preset_menu/fitted.hpp"
#include "ui/visit.hpp"

namespace ui::devices {

namespace {

// Narrower than the 256 of the picker itself, which leaves 38 for its padding and arrow.
constexpr float PICKER_TEXT_WIDTH = 218;
constexpr float PICKER_TEXT_SIZE = 13;

// The host's service while this process is the standalone application and its devices
// are open; null otherwise.
norve_standalone::DeviceService* service() {
    if (!::metronome::standalone().load(std::memory_order_relaxed)) return nullptr;
    return norve_standalone::device_service();
}

}  // namespace

std::string display_text(const Route& route) {
    return std::visit(Visit{[](const route::All&) { return std::string("All channels"); },
                            [](const route::Pair& p) { return fmt::format("Channels {} & {}", p.first + 1, p.first + 2); },
                            [](const route::Single& s) { return fmt::format("Channel {}", s.channel + 1); }},
                      route);
}

std::string display_text(const Named& device) { return shown(device.name); }

std::string display_text(const InputChoice& choice) {
    if (auto* d = std::get_if<input::Device>(&choice)) return display_text(d->device);
    return "Off";
}

// For channels 3 & 4, first is 2 and the number 5; channel 3 alone is 6. Pairs are odd and singles
// even from 2 up, so no two routes share a number.
uint32_t route_number(const Route& route) {
    return std::visit(Visit{[](const route::All&) { return uint32_t(0); },
                            [](const route::Pair& p) { return uint32_t(2 * p.first + 1); },
                            [](const route::Single& s) { return uint32_t(2 * s.channel + 2); }},
                      route);
}

Route route_of_number(uint32_t number) {
    if (number == 0) return route::All{};
    // The exact inverse of route_number: 5 gives (5 - 1) / 2 = 2, the pair starting at channel
    // index 2, and 6 gives (6 - 2) / 2 = 2, that channel alone.
    if (number % 2 == 1) return route::Pair{(number - 1) / 2};
    return route::Single{(number - 2) / 2};
}

std::string shown(const std::string& name) {
    // Measuring text is slow next to a map lookup, and the pickers ask for the same names again
    // and again. Entries stay for the thread's life.
    thread_local std::map<std::string, std::string, std::less<>> fitted_names;
    auto found = fitted_names.find(name);
    if (found == fitted_names.end())
        found = fitted_names.emplace(name, preset_menu::fitted(name, "", PICKER_TEXT_WIDTH, PICKER_TEXT_SIZE)).first;
    return found->second;
}

std::vector<Route> Devices::routes() const {
    std::vector<Route> out{route::All{}};
    // Writing first + 1 < channels, not channels - 1, keeps the unsigned count from wrapping at 0.
    // An odd last channel gets no pair: 3 channels offer 1 & 2, then the singles 1, 2 and 3.
    for (uint64_t first = 0; first + 1 < channels; first += 2) out.push_back(route::Pair{first});
    for (uint64_t c = 0; c < channels; ++c) out.push_back(route::Single{c});
    return out;
}

std::vector<std::string> Devices::messages() const {
    std::vector<std::string> lines;
    if (!input) {
        // A remembered but absent device is named; with none to name, the line asks for a choice.
        lines.push_back(missing_input ? fmt::format("{} is not available, so the input is off.", *missing_input)
                                      : std::string("Choose the input your guitar is plugged into."));
    }
    // Without an input, a missing output of the same name is the device the first line
    // already names.
    if (missing_output && !(!input && missing_output == missing_input))
        lines.push_back(fmt::format("{} is not available.", *missing_output));
    if (microphone_warning)
        lines.push_back("The built-in microphone will feed back through the speakers. Use headphones.");
    return lines;
}

namespace running {

void apply(const DeviceAction& action) {
    norve_standalone::DeviceService* host = service();
    if (!host) return;
    std::visit(Visit{[&](const action::Input& a) {
                         if (auto* d = std::get_if<input::Device>(&a.choice)) host->choose_input(d->device.name);
                         else host->choose_input(std::nullopt);
                     },
                     [&](const action::Output& a) { host->choose_output(a.device.name); },
                     [&](const action::Channels& a) {
                         const uint32_t number = route_number(a.route);
                         // current() reads this same number back, so the next snapshot shows the
                         // route picked here.
                         host->route().store(number);
                         host->remember_route(number);
                     },
                     [&](const action::Refresh&) { host->refresh(); }},
               action);
}

std::optional<Devices> current(bool lists) {
    norve_standalone::DeviceService* host = service();
    if (!host) return std::nullopt;
    Devices d;
    d.route = route_of_number(host->route().load());
    // The route is read even while no input runs; channels then keeps its default of 0 and
    // routes() offers only all channels.
    if (host->input_running()) {
        d.input = host->input();
        d.channels = host->input_channels();
        d.microphone_warning = host->microphone_warning();
    }
    d.missing_input = host->missing_input();
    d.missing_output = host->missing_output();
    // With the panel closed the lists stay empty, which spares copying every device name.
    if (lists) {
        d.inputs = host->input_names();
        d.outputs = host->output_names();
    }
    d.output = host->output();
    d.problem = host->problem();
    d.combined_interface = false;
    return d;
}

std::optional<std::string> problem_told(const std::optional<Devices>& held, const Devices& fresh) {
    // Pass the held snapshot before replacing it with the fresh one; otherwise the problems
    // compare equal and the line is lost. A problem that has cleared tells nothing.
    if (!held || !fresh.problem || fresh.problem == held->problem) return std::nullopt;
    const std::string& line = fresh.problem->line;
    if (fresh.problem->kind == norve_standalone::DeviceProblem::Kind::Refused)
        return fmt::format("The device did not change: {}", line);
    // The host's line is a clause for its log ("the input device X went away"): the footer
    // makes a sentence of it.
    if (line.empty()) return std::nullopt;
    std::string sentence = line + ".";
    // Only an ASCII letter is raised, so a line that starts with any other byte stays as it is.
    if (sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = char(sentence[0] - 'a' + 'A');
    return sentence;
}

std::optional<Devices> changed(const std::optional<Devices>& held, bool settings_open) {
    // Without a held snapshot there is nothing to compare, so the first one has to come from
    // current().
    if (!held) return std::nullopt;
    if (!settings_open) {
        const norve_standalone::DeviceService* host = service();
        // Cheap checks come first, so a closed panel builds no snapshot while nothing has changed.
        if (!host || (host->input_running() == held->input.has_value() && host->problem() == held->problem))
            return std::nullopt;
    }
    // The first call after the panel opens usually differs from a snapshot held without lists, and
    // that difference is what brings the lists in.
    std::optional<Devices> now = current(settings_open);
    if (!now || *now == *held) return std::nullopt;
    return now;
}

}  // namespace running

}  // namespace ui::devices

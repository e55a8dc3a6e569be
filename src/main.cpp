// Entry point of the standalone program: a tool command, or the standalone host.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "commands.hpp"
#include "maintenance/deliverable.hpp"
#include "maintenance/editor_log.hpp"
#include "user/home.hpp"
#include "lib.hpp"
#include "metronome.hpp"
#include "metronome/settings.hpp"
#include "norve/standalone/host.hpp"
#include "presets.hpp"
#include "presets/factory.hpp"

namespace {

// The framework's host around the product: its name, the input that starts on its own
// when the user's guitar interface is known and connected, the embedded factory presets,
// and the metronome's remembered settings (then --bpm) on the new parameter tree. Only
// this branch installs the log; tool commands report on standard output and error alone.
int start_host(const std::vector<std::string>& args) {
    metronome::standalone().store(true);
    editor_log::install();  // tagged "Standalone": main set the deliverable first
    norve_standalone::HostConfig config;
    config.application = std::string(build_settings::PRODUCT);
    config.plugin_class = &quorva_plugin_class_with_editor();
    config.start_input_when_known = true;
    for (size_t i = 0; i < presets::FACTORY_COUNT; ++i)
        config.factory_presets.push_back({presets::FACTORY_PATHS[i], presets::factory_file(i)});
    config.prepare = [](norve_core::Params& tree, std::optional<double> bpm) {
        auto& m = *static_cast<params::ProParams&>(tree).metronome;
        if (const auto path = metronome::settings_path(home::home())) metronome::Settings::load(*path).apply_to(m);
        if (bpm) m.tempo.store(std::clamp(uint32_t(std::lround(*bpm)), metronome::TEMPO_MIN, metronome::TEMPO_MAX));
    };
    return norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    deliverable::set_current(deliverable::Format::standalone);
    std::vector<std::string> args(argv + 1, argv + argc);
    return commands::run(args, std::cout, std::cerr, [&] { return start_host(args); });
}

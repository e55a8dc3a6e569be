// The standalone host as a module of the standalone program: the framework's host around
// the product, with the editor window, the audio and MIDI devices and the JACK client. The
// program loads it only when no tool command was given, so a tool command (render, ...)
// starts without mapping and relocating the windowing, GL, text and device libraries, which
// cost several times what the command itself does. The module links its own copy of the
// product; only the entry below is exported, so the two copies never meet.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "commands.hpp"
#include "entry/standalone_host.hpp"
#include "lib.hpp"
#include "maintenance/deliverable.hpp"
#include "maintenance/editor_log.hpp"
#include "metronome.hpp"
#include "metronome/settings.hpp"
#include "norve/standalone/host.hpp"
#include "norve/utils/user_folders.hpp"
#include "presets.hpp"
#include "presets/factory.hpp"

// The framework's host around the product: its name, the input that starts on its own
// when the user's guitar interface is known and connected, the embedded factory presets,
// and the metronome's remembered settings (then --bpm) on the new parameter tree. Only
// this branch installs the log; tool commands report on standard output and error alone.
extern "C" __attribute__((visibility("default"))) int quorva_standalone_host(int argc, const char* const* argv) {
    // This module's copy of the process-wide state: the program set its own.
    deliverable::set_current(deliverable::Format::standalone);
    const std::vector<std::string> args(argv, argv + argc);
    metronome::standalone().store(true);
    editor_log::install();  // tagged "Standalone": the deliverable is set above
    norve_standalone::HostConfig config;
    config.application = std::string(build_settings::PRODUCT);
    config.plugin_class = &quorva_plugin_class_with_editor();
    config.start_input_when_known = true;
    for (size_t i = 0; i < presets::FACTORY_COUNT; ++i)
        config.factory_presets.push_back({presets::FACTORY_PATHS[i], presets::factory_file(i)});
    config.preset_keys = {presets::FACTORY_PREFIX, presets::USER_PREFIX, presets::INIT_KEY};
    config.log_target = "quorva_amp_pro::standalone";
    config.more_help = commands::tools_help();
    config.prepare = [](norve_core::Params& tree, std::optional<double> bpm) {
        auto& m = *static_cast<params::ProParams&>(tree).metronome;
        if (const auto path = metronome::settings_path(norve_utils::user_folders::data_folder()))
            metronome::Settings::load(*path).apply_to(m);
        if (bpm) m.tempo.store(std::clamp(uint32_t(std::lround(*bpm)), metronome::TEMPO_MIN, metronome::TEMPO_MAX));
    };
    return norve_standalone::end_of_program(
        norve_standalone::run(config, args, [](const char* name) { return std::getenv(name); }, std::cout, std::cerr));
}

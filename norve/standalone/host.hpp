// The framework's standalone host: runs one plug-in against the computer's audio and MIDI
// devices. It reads the whole command line and the environment itself (see options.hpp),
// remembers the user's device choices in standalone.cfg, opens the devices over the chosen
// driver, creates the plug-in, runs its per-block path from the device callback and keeps
// going until SIGINT, SIGTERM or SIGHUP, then stops and closes the streams in order. Unless run
// headless it shows the plug-in's editor in a top-level window (window_loop.hpp); closing
// that window, or Ctrl+Q in it, ends the run as a signal does. The plug-in starts with the
// state the last run ended with, unless --state or --preset names one, and that state is
// kept beside standalone.cfg a few seconds after every change and at the end of the run
// (kept_state.hpp); when it cannot be, the editor is told (a HostNotice, which the
// plug-in's editor shows where it shows its own messages) as well as standard error.
//
// It knows nothing of what the plug-in does: the program hands it the plug-in's class,
// its application name (which names the settings folder and the JACK client), its own
// defaults, its embedded factory presets and where a tempo goes.
//
// Exit status: 0 after a listing, help, or a run ended by a signal; 1 with one line on
// standard error for a bad option (before any device opens) or a device that fails.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "norve/editor/host.hpp"
#include "norve/shell/shell.hpp"
#include "norve/standalone/options.hpp"
#include "norve/standalone/startup_state.hpp"

namespace norve_standalone {

struct HostConfig {
    std::string application;                           // the settings folder's and JACK client's name
    const norve_shell::PluginClass* plugin_class = nullptr;
    // Start the input at launch when its device was named or saved and is connected.
    bool start_input_when_known = false;
    Options program_defaults;                          // between the environment and standalone.cfg
    std::vector<EmbeddedPreset> factory_presets;
    PresetKeyForms preset_keys;                        // how --list-presets writes keys
    // Appended to --help: what else the program's command line takes (its own commands).
    std::string more_help;
    // The log target under which the host's errors and warnings (every line it writes to
    // standard error) are logged; empty logs nothing.
    std::string log_target;
    // Called once the plug-in exists and its start state is loaded, before the audio
    // starts: the program's own set-up of the parameter tree, with the tempo --bpm asks for.
    std::function<void(norve_core::Params&, std::optional<double> bpm)> prepare;
    // Called on the main thread after every tick of the editor window (tests watch the
    // editor through it); empty for none.
    std::function<void(norve_editor::Host&)> window_ticked;
};

int run(const HostConfig& config, std::span<const std::string> args, const Getenv& getenv, std::ostream& out,
        std::ostream& err);

// For the program's entry, with run()'s status: returns it, unless a request to a JACK server
// that hangs is still inside the JACK library on a thread of its own. Then the program's end
// (static destructors, the library's own among them) must not run under that thread: the
// standard streams are flushed and the process ends at once with the status. The server
// drops the client when the process is gone.
int end_of_program(int status);

}  // namespace norve_standalone

// The plug-in object: the thin seam between the framework's shell and the product. It owns
// the audio engine and nothing else; parameter semantics live in the parameter tree, sound
// in the engine, host state in the framework.
//
// Also here: the plug-in's descriptor and bus layouts, the registration record the host
// wrappers build instances from, and the editor factory's size and message rules.
//
// Threads: construction and reset on the host's main thread; process on the audio thread
// (allocation-free, lock-free); latency and the descriptions from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine.hpp"
#include "metronome.hpp"
#include "norve/core/audio.hpp"
#include "norve/editor/app.hpp"
#include "norve/shell/shell.hpp"
#include "params.hpp"
#include "telemetry.hpp"

class QuorvaAmpPro {
public:
    QuorvaAmpPro();  // the plug-in's init: builds the engine at its construction defaults

    static const norve_shell::PluginDescriptor& descriptor();
    // Stereo to stereo (the default), mono to stereo, mono to mono.
    static std::span<const norve_shell::BusLayout> bus_layouts();

    void reset(params::ProParams& params, const norve_core::BufferConfig& config);
    uint32_t latency() const { return engine.latency(); }
    static uint32_t tail() { return 0; }

    // One chunk: stores the chunk's parameter changes in list order, then renders.
    void process(params::ProParams& params, norve_core::AudioBuffers& buffers, telemetry::Telemetry& telemetry,
                 const norve_core::ProcessContext& context);
    // The render half of process: flush-to-zero and denormals-are-zero around the engine,
    // and (standalone only) the metronome following the transport. The library exports call
    // it directly; their caller stores parameter changes itself.
    void render(params::ProParams& params, norve_core::AudioBuffers& buffers, telemetry::Telemetry& telemetry,
                const norve_core::ProcessContext& context);

    // The editor factory, on the host's main thread each time the host opens the editor:
    // pins the module and installs the process log first. Until the editor exists it offers
    // a stand-in showing the editor's background at its size and the saved interface size.
    static norve_editor::EditorSetup editor(const std::shared_ptr<params::ProParams>& params);

    engine::Engine engine;
};

// The registration record of the plug-in for the framework's host wrappers.
const norve_shell::PluginClass& quorva_plugin_class();
// The same record with the editor factory: for the deliverables that show the editor, which
// link the editor library (src/ui/editor_factory.cpp).
const norve_shell::PluginClass& quorva_plugin_class_with_editor();

namespace editor {

inline constexpr double LOGICAL_WIDTH = 864.0;
inline constexpr double LOGICAL_HEIGHT = 476.0;

// The settings the editor host is given when the editor opens.
struct EditorSettings {
    double logical_width = LOGICAL_WIDTH;
    double logical_height = LOGICAL_HEIGHT;
    double window_width = LOGICAL_WIDTH;
    double window_height = LOGICAL_HEIGHT;
    double min_width = 1.0;
    double min_height = 1.0;
    bool resizable = false;
    bool maximisable = false;
    bool power_of_two_sizes = false;
    std::string default_font = "PT Sans Regular";
    bool operator==(const EditorSettings&) const = default;
};

// Interface size percent to zoom: percent / 100 when that is positive and finite, else 1.
double zoom_factor(double percent);
// Logical size 864 x 476, window = logical size x zoom.
EditorSettings editor_settings(double zoom);
// The settings the editor opens with: the zoom from the interface size file in the maker
// folder (100 percent without a folder, a readable file or an accepted size).
EditorSettings opening_settings(const std::optional<std::filesystem::path>& maker_folder);
// What the editor host shows when the GPU cannot be used. shown_log is the log file's
// shown path (home folder as "~"); absent or empty gives the short form.
std::string gpu_failure_message(const std::optional<std::string>& shown_log, std::string_view support_address);

}  // namespace editor

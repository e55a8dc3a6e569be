// The plug-in object: the thin seam between the framework's shell and the product. It owns
// the audio engine and nothing else; parameter semantics live in the parameter tree, sound
// in the engine, host state in the framework.
//
// Also here: the plug-in's descriptor and bus layouts, the registration record the host
// wrappers build instances from.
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
    // The latency once the engine follows the Oversampling choice the tree holds now (after
    // a state load, before the next block).
    uint32_t settled_latency(const params::ProParams& params) const { return engine.settled_latency(params); }
    static uint32_t tail() { return 0; }

    // One chunk: stores the chunk's parameter changes in list order, then renders. A chunk of
    // no frames (hosts flush parameter changes that way) still takes the settings snapshot
    // and follows the Oversampling choice; only no audio is touched.
    void process(params::ProParams& params, norve_core::AudioBuffers& buffers, telemetry::Telemetry& telemetry,
                 const norve_core::ProcessContext& context);
    // The render half of process: (standalone only) the metronome following the transport,
    // then the engine, which runs with flush-to-zero and denormals-are-zero. The library
    // exports call it directly; their caller stores parameter changes itself.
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

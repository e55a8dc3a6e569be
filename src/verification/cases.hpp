// The verification states: fixed, reproducible editor states the image tools draw and
// measure. A state is an editor over a fresh parameter tree with the same eight pedals in
// every slot layout; a case is a state with a name suffix, set up to show one panel, display
// or preset situation. Everything is built without a host, an audio device or a window:
// parameters are set on the tree, the telemetry and the tuner input are fed from synthetic
// or recorded signals, and the editor catches up through ProUi::sync.
//
// The states list their user presets from a folder private to this process (created with
// mode 0700 on first use and removed when the process ends), so nothing another user or an
// earlier run left in the temporary directory can change what the images show.
//
// Main thread of a tool only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "params.hpp"
#include "ui.hpp"

namespace verification {

struct State {
    std::unique_ptr<ui::ProUi> ui;
    std::shared_ptr<params::ProParams> tree;
};

struct Case {
    std::unique_ptr<ui::ProUi> ui;
    std::shared_ptr<params::ProParams> tree;
    std::string suffix;  // empty for the plain views

    // The view key of the state followed by the suffix ("amp-stereo").
    std::string full_name() const;
};

// The pedals every state holds in slots 0 to 7 (Effect choices).
inline constexpr uint32_t PEDAL_SET[8] = {1, 2, 3, 4, 5, 6, 1, 2};

// A parameter cache read from a tree: normalized values of every parameter.
ui::Cache cache_of(const std::shared_ptr<params::ProParams>& tree);

// The folder the states list user presets from: private to this process, made on first use.
const std::optional<std::filesystem::path>& user_presets_folder();

// tab 0 Amp, 1 Pedals, 2 Cabinet; `first` the carousel's first visible slot.
State state(uint8_t tab, size_t first, bool use_irs);
// amp, pedals, cab-model, cab-ir, in that order.
std::vector<State> views();

// The meters and scope of a tone through the amplifier: `inverse` swaps a quiet input and
// a hot preamp for a hot input and a hot power amp.
State signal_case(bool inverse);
// Raises the tap's open-panel count and starts a session as the tuner panel does.
void open_case_tuner(ui::ProUi& editor, params::ProParams& tree);
// The pedals view with the tuner open, fed `samples` at `rate` in 50 ms chunks.
Case tuner_case(std::string suffix, const std::vector<float>& samples, double rate);

// The impulse-response fixture: 2 channels, 48 kHz, 32-bit float, 2048 frames.
std::optional<std::string> write_ir_fixture(const std::filesystem::path& path);

// The part of the tuner recording the real-pluck case feeds: everything after its first
// 6.5 s (nothing of a shorter clip), where the string rings on its own.
std::vector<float> after_attack(const std::vector<float>& recording, double rate);
// The tuner recording: QUORVA_TUNER_RECORDING when set, else the one below the project root.
std::filesystem::path tuner_recording(const std::filesystem::path& project_root);

// Every case, in the table's order; fixture files go below `fixtures`.
std::variant<std::vector<Case>, std::string> cases(const std::filesystem::path& fixtures);

}  // namespace verification

// The editor's help sentences: the footer shows one of them while the pointer is over a
// control and the default text while nothing is hovered. Every text is fixed English and
// shown exactly as written here.
//
// Pure and read-only. Texts built from templates (the knob variants, the slot-dot texts,
// the default text) are built once per process on first use, under the one-time guard of
// function-local statics, and then handed out as views that live as long as the process;
// so a lookup allocates nothing after the first. Only imported() returns a new text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace help {

// The key that turns a knob drag into a stereo-width drag, as the help texts name it.
inline constexpr std::string_view WIDTH_MODIFIER = "Alt";

// Controls that carry a fixed text and are not parameters, in the order of their rows in
// the help table (after the seven cabinet-path rows).
enum class Control : uint8_t {
    AmpTab,
    PedalsTab,
    CabinetTab,
    PresetSelector,
    PreviousPreset,
    NextPreset,
    NewPreset,
    SavePreset,
    PresetFolder,
    ScrollTowardsGuitar,
    ScrollTowardsAmplifier,
    PedalPower,
    MovePedal,
    CabinetModel,
    CabinetImpulse,
    CabinetBypass,
    BrowseIr,
    ClearIr,
    Microphone,
    Oversampling,
    Displays,
    Tuner,
    TunerReference,
    TunerMute,
    Settings,
    ClosePanel,
    SettingsWithDevices,
    InterfaceSize,
    InputDevice,
    OutputDevice,
    InterfaceDevice,
    InputChannels,
    Metronome,
    MetronomePlay,
    Tempo,
    TapTempo,
    Beats,
    Subdivision,
    ClickVolume,
    CopyDiagnostics,
};

// The control's text: the help table's row at the control's position plus seven.
std::string_view text(Control control);

// The text of a parameter id; the default text for ids without one. Pedal-slot ids
// (1000 to 1799) go to pedal().
std::string_view parameter(uint32_t id);

// The text of a pedal-slot parameter id.
std::string_view pedal(uint32_t id);

// The text for a knob: for the knobs with a stereo-width twin their parameter text followed
// by how to drag the width; for every other id parameter(id).
std::string_view knob(uint32_t id);

// The footer's text while nothing is hovered.
std::string_view default_text();

// The standalone application's Input knob and footer while no input device is open.
inline constexpr std::string_view INPUT_OFF = "The input is off. Choose one in Settings.";

// The carousel dot of a pedal slot (0 to 7) showing an effect choice (0 none, 1 Green to
// 6 Boost; larger values count as 6).
std::string_view slot(uint64_t slot, uint64_t effect);

// The footer sentence after importing the earlier version's presets.
std::string imported(uint64_t count);

}  // namespace help

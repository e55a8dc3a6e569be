// The editor's messages: everything a user does in the editor, and every answer of a file
// dialog, arrives at the editor's update as one UiMessage value. Widgets never change state
// or parameters themselves; they send these values (and parameter gestures, which the
// framework applies). Plain, comparable values.
//
// Each message has a debug text: the variant's name, followed, for a variant with fields,
// by the fields' debug texts in parentheses separated by ", " ("Tab(Amp)", "CabinetMode(0)",
// "BrowseIr(Left)", "TunerMute", "Choose(7, 1, 3)"). Component ids are built from it, so it
// is part of the layout's identity.
#pragma once

#include "dialogs.hpp"
#include "ir.hpp"
#include "norve/editor/editor_message.hpp"
#include "ui/debug_text.hpp"
#include "ui/device_action.hpp"
#include "ui/metronome_action.hpp"
#include "widgets/custom.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

namespace ui {

enum class Tab : uint8_t { Amp, Pedals, Cabinet };
std::string_view enum_name(Tab tab);  // "Amp", "Pedals", "Cabinet"

// The preset bar's and the preset menu's requests.
namespace preset_action {
struct Select {  // load the preset with this key
    std::string key;
    bool operator==(const Select&) const = default;
    auto fields() const { return std::tie(key); }
};
struct Previous {
    bool operator==(const Previous&) const = default;
};
struct Next {
    bool operator==(const Next&) const = default;
};
struct New {  // save as: choose a file for a new preset
    bool operator==(const New&) const = default;
};
struct Save {  // save the selected user preset
    bool operator==(const Save&) const = default;
};
struct Folder {  // reveal the user preset folder
    bool operator==(const Folder&) const = default;
};
struct Import {  // import the presets of the earlier version
    bool operator==(const Import&) const = default;
};
struct Menu {  // open or close the preset menu
    bool open = false;
    bool operator==(const Menu&) const = default;
    auto fields() const { return std::tie(open); }
};
}  // namespace preset_action

using PresetAction = std::variant<preset_action::Select, preset_action::Previous, preset_action::Next,
                                  preset_action::New, preset_action::Save, preset_action::Folder,
                                  preset_action::Import, preset_action::Menu>;

// The variants of UiMessage, in declaration order.
namespace message {
struct Tab {
    ui::Tab tab = ui::Tab::Amp;
    bool operator==(const Tab&) const = default;
    auto fields() const { return std::tie(tab); }
};
struct Window {  // show the pedal carousel from this slot
    uint64_t slot = 0;
    bool operator==(const Window&) const = default;
    auto fields() const { return std::tie(slot); }
};
struct Help {  // a text for the footer
    std::string text;
    bool operator==(const Help&) const = default;
    auto fields() const { return std::tie(text); }
};
struct Enter {  // the pointer entered an element with this hover text
    std::string text;
    bool operator==(const Enter&) const = default;
    auto fields() const { return std::tie(text); }
};
struct Leave {  // ... and left it
    std::string text;
    bool operator==(const Leave&) const = default;
    auto fields() const { return std::tie(text); }
};
// A knob with a stereo-width twin shows or withdraws its width help (sent by the knob).
using WidthHelp = widgets::WidthHelp;
struct Preset {
    PresetAction action;
    bool operator==(const Preset&) const = default;
    auto fields() const { return std::tie(action); }
};
struct PresetHover {
    bool hovered = false;
    bool operator==(const PresetHover&) const = default;
    auto fields() const { return std::tie(hovered); }
};
// The save-as dialog's answer, as the picker sends it; none when cancelled.
using PresetNamed = dialogs::PresetNamed;
struct Choose {  // choice `index` of `count` for an integer parameter
    uint32_t id = 0;
    uint64_t index = 0;
    uint64_t count = 0;
    bool operator==(const Choose&) const = default;
    auto fields() const { return std::tie(id, index, count); }
};
struct TogglePedal {
    uint64_t slot = 0;
    bool operator==(const TogglePedal&) const = default;
    auto fields() const { return std::tie(slot); }
};
struct CabinetMode {  // 0 model, 1 impulse responses, 2 bypass
    uint64_t mode = 0;
    bool operator==(const CabinetMode&) const = default;
    auto fields() const { return std::tie(mode); }
};
struct CabinetLink {
    bool operator==(const CabinetLink&) const = default;
};
struct Oversampling {
    bool operator==(const Oversampling&) const = default;
};
struct Displays {
    bool operator==(const Displays&) const = default;
};
struct Tuner {
    bool open = false;
    bool operator==(const Tuner&) const = default;
    auto fields() const { return std::tie(open); }
};
struct TunerReference {  // change the reference pitch by a step in hertz
    int32_t step = 0;
    bool operator==(const TunerReference&) const = default;
    auto fields() const { return std::tie(step); }
};
struct TunerMute {
    bool operator==(const TunerMute&) const = default;
};
struct Reorder {  // move the pedal of slot `from` to slot `to`
    uint64_t from = 0;
    uint64_t to = 0;
    bool operator==(const Reorder&) const = default;
    auto fields() const { return std::tie(from, to); }
};
struct BrowseIr {
    ir::Side side = ir::Side::Left;
    bool operator==(const BrowseIr&) const = default;
    auto fields() const { return std::tie(side); }
};
// The impulse-response dialog's answer, as the picker sends it; none when cancelled.
using IrPicked = dialogs::IrPicked;
struct ClearIr {
    ir::Side side = ir::Side::Left;
    bool operator==(const ClearIr&) const = default;
    auto fields() const { return std::tie(side); }
};
struct Settings {
    bool open = false;
    bool operator==(const Settings&) const = default;
    auto fields() const { return std::tie(open); }
};
struct Browse {  // open a path or web address with the system
    std::string target;
    bool operator==(const Browse&) const = default;
    auto fields() const { return std::tie(target); }
};
struct Notices {
    bool operator==(const Notices&) const = default;
};
struct CopyDiagnostics {
    bool operator==(const CopyDiagnostics&) const = default;
};
struct Metronome {
    metronome::MetronomeAction action;
    bool operator==(const Metronome&) const = default;
    auto fields() const { return std::tie(action); }
};
struct InterfaceSize {  // percent
    uint16_t percent = 100;
    bool operator==(const InterfaceSize&) const = default;
    auto fields() const { return std::tie(percent); }
};
struct Devices {
    devices::DeviceAction action;
    bool operator==(const Devices&) const = default;
    auto fields() const { return std::tie(action); }
};
}  // namespace message

using UiMessage =
    std::variant<message::Tab, message::Window, message::Help, message::Enter, message::Leave, message::WidthHelp,
                 message::Preset, message::PresetHover, message::PresetNamed, message::Choose, message::TogglePedal,
                 message::CabinetMode, message::CabinetLink, message::Oversampling, message::Displays,
                 message::Tuner, message::TunerReference, message::TunerMute, message::Reorder, message::BrowseIr,
                 message::IrPicked, message::ClearIr, message::Settings, message::Browse, message::Notices,
                 message::CopyDiagnostics, message::Metronome, message::InterfaceSize, message::Devices>;

// What the editor's update receives: a parameter gesture, a UiMessage or the poll tick. The
// editor's widgets publish it directly (a knob's width help converts to a UiMessage).
using Message = norve_editor::EditorMessage<UiMessage>;

// The debug text described at the top.
std::string debug_text(const UiMessage& message);
std::string debug_text(const PresetAction& action);

// A file dialog's answer as the message it stands for; a dialog that could not be shown
// becomes its sentence for the footer (Help).
UiMessage from_picker(dialogs::PickerMessage answer);

}  // namespace ui

template <>
struct ui::debug::VariantNames<ui::PresetAction> {
    static constexpr std::array<std::string_view, 8> names = {"Select", "Previous", "Next",   "New",
                                                               "Save",   "Folder",   "Import", "Menu"};
};

template <>
struct ui::debug::VariantNames<ui::UiMessage> {
    static constexpr std::array<std::string_view, 29> names = {
        "Tab",         "Window",      "Help",           "Enter",         "Leave",        "WidthHelp",
        "Preset",      "PresetHover", "PresetNamed",    "Choose",        "TogglePedal",  "CabinetMode",
        "CabinetLink", "Oversampling", "Displays",      "Tuner",         "TunerReference", "TunerMute",
        "Reorder",     "BrowseIr",    "IrPicked",       "ClearIr",       "Settings",     "Browse",
        "Notices",     "CopyDiagnostics", "Metronome",  "InterfaceSize", "Devices"};
};

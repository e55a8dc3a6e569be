// Small pieces the editor's view builders are assembled from: the fixed button tables
// (tabs, cabinet mode, interface sizes), the carousel's slot dots, the texts that follow
// live state (placement values, the cabinet IR status), the slot parameter list behind a
// reorder, and the style table that colours panels, buttons, lists and links. Plain
// functions of the editor's state; the builders turn them into widgets, the same way for
// the drawing and the measuring renderer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ir.hpp"
#include "layout.hpp"
#include "norve/editor/param_cache.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/pick_list.hpp"
#include "norve/gui/widgets/scrollable.hpp"
#include "ui/message.hpp"

namespace ui {

// A slider's face: whether its section is live, and the value it shows.
struct SliderFace {
    bool live = false;
    float value = 0;
    bool operator==(const SliderFace&) const = default;
};

// One button of a fixed row: its label, what it sends, whether it shows selected, its help.
struct ActionRow {
    std::string_view label;
    UiMessage message;
    bool selected = false;
    std::string_view help;
};

std::array<ActionRow, 3> tab_buttons(Tab current);
// cabinet on = Cabinet Enabled, ir = Use IRs, both from the cache.
std::array<ActionRow, 3> cabinet_mode_buttons(bool cabinet_on, bool ir);
inline constexpr std::array<uint16_t, 4> INTERFACE_SIZES = {75, 100, 125, 150};
// "{}%" and its component "settings.interface-size.{}".
std::string interface_size_label(uint16_t percent);
layout::Component interface_size_component(uint16_t percent);

// A carousel slot dot: the colour of its effect, filled when the slot holds one, the
// window it shows when pressed (the slot in the middle where possible) and its layout
// component. Its help is the slot's text for the effect, an unknown effect counting as 6.
struct SlotDot {
    norve_gui::Color colour;
    bool filled = false;
    size_t window = 0;
    layout::Component component;
};
norve_gui::Color dot_colour(uint32_t effect);
SlotDot slot_dot(size_t slot, uint32_t effect);

// The placement row's value text: the plain value with one decimal; the right path shows
// the left path's value while the cabinets are linked.
uint32_t placement_shown_id(const norve_editor::ParamCache& cache, uint32_t id);
std::string placement_value_text(double plain);
layout::Component placement_value_component(uint32_t id, std::string text);

// What a cabinet path in IR mode plays: its own fallback ("IR not loaded", "IR unavailable")
// when the cabinet is off or the path is not heard, else what the other path offers.
enum class OtherIr : uint8_t { Missing, Loading, Ready };
OtherIr other_ir_state(const ir::LoadState& state);
std::string ir_status(std::string_view fallback, ir::Side side, bool cabinet_on, bool audible, OtherIr other);

// (offset, value of the source slot, value at the same offset of the target slot) for
// every parameter of the source slot, read completely before any edit is sent.
struct SlotParameter {
    uint32_t offset = 0;
    double from = 0;
    double to = 0;
    bool operator==(const SlotParameter&) const = default;
};
std::vector<SlotParameter> slot_parameters(const norve_editor::ParamCache& cache, size_t from, size_t to);

// The styles of the pieces the view kit does not draw itself (its surfaces, sections,
// scrim, action buttons and parameter choices carry their own).
namespace look {
norve_gui::ContainerStyle editor_root(bool over_artwork);
norve_gui::ContainerStyle overlay_card();
norve_gui::ContainerStyle preset_menu_card();
norve_gui::ContainerStyle carousel_frame();
norve_gui::ButtonStyle preset_selector(norve_gui::ButtonStatus status);
norve_gui::ButtonStyle link(norve_gui::ButtonStatus status);
norve_gui::ScrollableStyle preset_list();
}  // namespace look

}  // namespace ui

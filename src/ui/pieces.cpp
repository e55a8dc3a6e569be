/*
 * Turns editor and cache state into plain data for the view builders: button tables with their
 * messages, layout components, display texts and style records. No widget is built and no state is
 * kept, so equal input gives equal output. Some functions feed one another: slot_dot takes its
 * colour from dot_colour, and the result of other_ir_state is the last argument of ir_status.
 */
#include "ui/pieces.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "params.hpp"
#include "style/controls.hpp"

namespace ui {

namespace {

using norve_gui::ButtonStatus;
using norve_gui::Color;

constexpr Color TEXT = style::LIGHT_TEXT;
constexpr Color MUTED = style::GREY;
constexpr Color ACCENT = style::ACCENT;
// Shared by the preset selector and the menu card, so both have the same fill.
constexpr Color LIST_FILL = style::LIST_BACKGROUND;
constexpr Color CONTROL_EDGE{0.08f, 0.09f, 0.1f, 1};
// Half-transparent grey, used for the borders of both cards and again for the scroller of the
// preset list.
constexpr Color CARD_EDGE = style::GREY.with_alpha(0.4f);

using params::ids::CABINET_LINK;

// Colours of the slot dots by effect: none, Green, Orange, Rodent, Comp, Chorus, Boost.
constexpr std::array<Color, 7> DOT_COLOURS = {{
    {0.53f, 0.59f, 0.61f, 0.5f},
    {0.09f, 0.6f, 0.09f, 1},
    {0.96f, 0.45f, 0.2f, 1},
    {0.05f, 0.055f, 0.06f, 1},
    {0.48f, 0.48f, 0.48f, 1},
    {0.23f, 0.64f, 0.83f, 1},
    {0.8f, 0.14f, 0.08f, 1},
}};

norve_gui::Border edge(Color colour, float width, float radius) {
    return {colour, width, norve_gui::Radius::all(radius)};
}

}  // namespace

std::array<ActionRow, 3> tab_buttons(Tab current) {
    return {{
        {"AMP", message::Tab{Tab::Amp}, current == Tab::Amp,
         "Show the amplifier: pre amp, tone stack, power amp and reverb."},
        {"PEDALS", message::Tab{Tab::Pedals}, current == Tab::Pedals,
         "Show the eight pedal slots in front of the amplifier."},
        {"CAB", message::Tab{Tab::Cabinet}, current == Tab::Cabinet,
         "Show the cabinet model, impulse responses and stereo mix."},
    }};
}

// Exactly one button is selected for any input. With the cabinet off that is Bypass, even while ir
// is still true, so the IR choice does not show through.
std::array<ActionRow, 3> cabinet_mode_buttons(bool cabinet_on, bool ir) {
    return {{
        {"Model", message::CabinetMode{0}, cabinet_on && !ir, "Use the built-in cabinet model."},
        {"IR", message::CabinetMode{1}, cabinet_on && ir,
         "Load impulse responses instead of using the built-in cabinet model."},
        {"Bypass", message::CabinetMode{2}, !cabinet_on,
         "Disable cabinet emulation. In this case you should use a cabinet plugin after this plugin."},
    }};
}

std::string interface_size_label(uint16_t percent) { return fmt::format("{}%", percent); }

layout::Component interface_size_component(uint16_t percent) {
    layout::Component c(fmt::format("settings.interface-size.{}", percent), "button", "native");
    c.text = interface_size_label(percent);
    return c;
}

// An effect above 6 falls back to the colour of an empty slot instead of reading past the table.
Color dot_colour(uint32_t effect) { return DOT_COLOURS[effect <= 6 ? effect : 0]; }

SlotDot slot_dot(size_t slot, uint32_t effect) {
    SlotDot dot;
    dot.colour = dot_colour(effect);
    dot.filled = effect != 0;
    // The window starts one slot before the pressed one to centre it, limited to 0 to 5: slot 4
    // gives 3, slots 0 and 1 give 0, and slots 6 and 7 give 5. Slot 0 is tested first because an
    // unsigned 0 - 1 would wrap and be clamped to 5.
    dot.window = std::clamp<size_t>(slot >= 1 ? slot - 1 : 0, 0, 5);
    dot.component = layout::Component(fmt::format("pedals.dot.{}", slot), "button", "dot");
    // The second value repeats whether the dot is filled, so the layout shows an occupied slot
    // without its colour.
    dot.component.control_state = layout::ControlState{0.0f, effect != 0 ? 1.0f : 0.0f, 0.0f, 0.0f};
    return dot;
}

// Ids 300 to 306 map to 200 to 206 while the link is on, so 303 shows 203. Other ids pass through
// unchanged, and a link that cannot be read counts as off.
uint32_t placement_shown_id(const norve_editor::ParamCache& cache, uint32_t id) {
    const bool linked = cache.get(CABINET_LINK).value_or(0.0) > 0.5;
    return linked && id >= 300 && id <= 306 ? id - 100 : id;
}

std::string placement_value_text(double plain) { return fmt::format("{:.1f}", plain); }

// The id is that of the row itself, even when the text was taken from the linked path.
layout::Component placement_value_component(uint32_t id, std::string text) {
    layout::Component c(fmt::format("parameter.{}.value", id), "value", "live-text");
    c.parameter = id;
    c.text = std::move(text);
    return c;
}

OtherIr other_ir_state(const ir::LoadState& state) {
    if (std::holds_alternative<ir::Loading>(state)) return OtherIr::Loading;
    // Ready holds a pointer, and a null one counts as Missing, so Ready is reported only when
    // there is something to play.
    if (const ir::Ready* ready = std::get_if<ir::Ready>(&state); ready != nullptr && *ready != nullptr)
        return OtherIr::Ready;
    return OtherIr::Missing;
}

// Side is the path being described, so the text names the opposite one: a left path beside a
// loaded right one reads "Playing the right IR". Missing leaves the switch and ends at the cabinet
// model.
std::string ir_status(std::string_view fallback, ir::Side side, bool cabinet_on, bool audible, OtherIr other) {
    if (!cabinet_on || !audible) return std::string(fallback);
    switch (other) {
    case OtherIr::Loading: return "Loading…";
    case OtherIr::Ready: return fmt::format("Playing the {} IR", side == ir::Side::Left ? "right" : "left");
    case OtherIr::Missing: break;
    }
    return "Playing the cabinet model";
}

std::vector<SlotParameter> slot_parameters(const norve_editor::ParamCache& cache, size_t from, size_t to) {
    const uint32_t from_base = params::ids::pedal_base(static_cast<uint32_t>(from));
    const uint32_t to_base = params::ids::pedal_base(static_cast<uint32_t>(to));
    std::vector<SlotParameter> out;
    // A slot owns the hundred ids from its base, its Effect choice at offset 0 included. Both
    // slots use the same offsets, so the parameter at offset 32 is paired with to_base + 32. The
    // result follows the order of the parameter list.
    for (const norve_core::ParamInfo& info : params::ProParams::param_infos_static())
        if (info.id >= from_base && info.id < from_base + 100)
            out.push_back({info.id - from_base, cache.value_or_zero(info.id),
                           cache.value_or_zero(to_base + info.id - from_base)});
    return out;
}

namespace look {

norve_gui::ContainerStyle editor_root(bool over_artwork) {
    norve_gui::ContainerStyle s;
    s.text_color = TEXT;
    // Over artwork the background stays unset, so the picture behind remains visible.
    if (!over_artwork) s.background = Color{0.115f, 0.13f, 0.14f, 1};
    return s;
}

norve_gui::ContainerStyle overlay_card() {
    norve_gui::ContainerStyle s;
    s.background = Color{0.085f, 0.095f, 0.105f, 1};
    s.border = edge(CARD_EDGE, 1, 5);
    s.shadow = {{0, 0, 0, 0.45f}, {0, 5}, 14};
    return s;
}

norve_gui::ContainerStyle preset_menu_card() {
    norve_gui::ContainerStyle s;
    s.background = LIST_FILL;
    s.border = edge(CARD_EDGE, 1, 5);
    s.shadow = {{0, 0, 0, 0.3f}, {0, 3}, 8};
    return s;
}

norve_gui::ContainerStyle carousel_frame() {
    norve_gui::ContainerStyle s;
    s.border = edge(ACCENT, 1, 5);
    return s;
}

// The status is ignored, so the selector looks the same hovered, pressed or idle.
norve_gui::ButtonStyle preset_selector(ButtonStatus) {
    norve_gui::ButtonStyle s;
    s.text_color = TEXT;
    s.background = LIST_FILL;
    s.border = edge(CONTROL_EDGE, 1, 5);
    return s;
}

norve_gui::ButtonStyle link(ButtonStatus status) {
    norve_gui::ButtonStyle s;
    // Only hovering brings the accent; every other status is grey.
    s.text_color = status == ButtonStatus::Hovered ? ACCENT : MUTED;
    return s;
}

norve_gui::ScrollableStyle preset_list() {
    norve_gui::ScrollableStyle s;
    s.rail = Color::transparent();
    s.scroller = CARD_EDGE;
    s.scroller_radius = norve_gui::Radius::all(2);
    return s;
}

}  // namespace look

}  // namespace ui

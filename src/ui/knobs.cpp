/*
 * Builds knob cells from the editor state and the parameter cache, plus the text button for links.
 * Each cell starts from one face that the editor supplies: its glow helps decide whether the knob
 * is enabled, its value feeds the control, and its arc or value can take the place of the stored
 * parameter in the readout. A row settles its shared box height first and passes it to every cell.
 * Editor and cache are only read here; presses leave as messages.
 */
#include "ui/knobs.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "help.hpp"
#include "layout.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/mouse_area.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/pieces.hpp"
#include "widgets/knob.hpp"

namespace ui {

using norve_gui::Color;
using norve_gui::Length;
namespace text = norve_gui::text;

namespace {

constexpr Color DARK_GREY{0.35f, 0.39f, 0.40f, 1};
constexpr uint32_t FIRST_PEDAL = params::ids::pedal_base(0);


// Turns a 0 to 1 position into the parameter's own units, for readouts that follow the face
// instead of the stored value.
double denormalized(uint32_t id, double normalized) {
    return norve_core::denormalize(params::info(id).range, normalized);
}

// Empty when the cache holds no parameters, so each caller picks its own fallback: 0.0 for a
// readout, model 1 for a pedal.
std::optional<double> plain(const Cache& cache, uint32_t id) {
    if (!cache.params()) return std::nullopt;
    return cache.params()->get_plain(id);
}

// A pedal knob of a visible slot's current model while the carousel moves: its readout
// follows the moving face rather than the parameter.
bool moving_pedal_knob(const ProUi& editor, const Cache& cache, uint32_t id) {
    // The id test has to precede the subtraction below, because an unsigned id under FIRST_PEDAL
    // would wrap round to a huge slot.
    if (!editor.transition || id < FIRST_PEDAL) return false;
    // Slots are taken to lie 100 ids apart, with a model's four knobs starting at 10 times its
    // number. Offset 123 is therefore slot 1, and it matches only while that slot's model is 2,
    // whose knobs are offsets 120 to 123.
    const uint32_t slot = (id - FIRST_PEDAL) / 100;
    if (slot < editor.carousel_first || slot > editor.carousel_first + 2) return false;
    const uint32_t base = params::ids::pedal_base(slot);
    uint32_t model = 1;
    // A missing or non-finite value leaves model 1; converting NaN or infinity to an integer would
    // be undefined. A value of 0.2 rounds to 0 and is raised to 1, while 2.5 rounds to 3.
    if (std::optional<double> v = plain(cache, base); v && std::isfinite(*v))
        model = static_cast<uint32_t>(std::max(1.0, std::round(*v)));
    const uint32_t first = base + 10 * model;
    return id >= first && id < first + 4;
}

std::string upper(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: toupper is undefined for negative char values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace

bool input_off(const ProUi& editor, uint32_t id) { return id == params::ids::INPUT && editor.input_off(); }

std::string knob_value_text(const ProUi& editor, const Cache& cache, uint32_t id, const widgets::KnobFace& face) {
    if (input_off(editor, id)) return "OFF";
    if (face.arc) {
        // The arc spreads to both sides of the position and is clamped before conversion: value
        // 0.9 with arc 0.2 gives positions 0.7 and 1.0, not 1.1. Being tested first, an arc wins
        // over the level and pedal cases below.
        const double v = face.value, s = *face.arc;
        return fmt::format("L {:.1f}  R {:.1f}", denormalized(id, std::clamp(v - s, 0.0, 1.0)),
                           denormalized(id, std::clamp(v + s, 0.0, 1.0)));
    }
    if (id < 2) return fmt::format("{:+.1f} dB", plain(cache, id).value_or(0.0));
    if (moving_pedal_knob(editor, cache, id)) return fmt::format("{:.1f}", denormalized(id, face.value));
    return fmt::format("{:.1f}", plain(cache, id).value_or(0.0));
}

Element knob(const ProUi& editor, const Cache& cache, bool hidden, uint32_t id, std::string_view label, float height,
             float fade, bool large) {
    const widgets::KnobFace face = editor.knob_face(cache, id, large);
    std::optional<widgets::Target> twin;
    if (params::ids::has_spread_twin(id) && !editor.mono) {
        // The twin parameter sits 50 ids above its knob. In mono no twin is attached, so the help
        // falls back to the single parameter's text.
        const uint32_t t = id + 50;
        twin = widgets::Target{t, static_cast<float>(cache.get(t).value_or(0.0)),
                               static_cast<float>(params::normalized_default(t))};
    }
    // With no input device open the Input knob has nothing to set: it reads OFF and a press
    // on it opens the settings, where an input is chosen.
    const bool off = input_off(editor, id);
    const bool enabled = face.glow > 0.5f && !off;
    const std::string_view help = off ? help::INPUT_OFF : twin ? help::knob(id) : help::parameter(id);

    widgets::Knob widget;
    widget.twin = twin;
    widget.face = face;
    widget.control = {id, face.value, static_cast<float>(params::normalized_default(id))};
    widget.large = large;
    widget.enabled = enabled;
    widget.hidden = hidden;
    Element face_element = widgets::element<Message>(widget);
    // Only the face is wrapped, so pressing the name or readout does not open the settings.
    if (off)
        face_element = norve_gui::MouseArea<Message>(std::move(face_element))
                           .on_press(Message(UiMessage(message::Settings{true})))
                           .interaction(norve_gui::Interaction::Pointer);
    Element box = Container(std::move(face_element))
                      .width(Length::fill())
                      .height(Length::fixed(height))
                      .align_y(norve_gui::Alignment::Center)
                      .align_x(norve_gui::Alignment::Center);

    Element name = Container(label_faded(fmt::format("parameter.{}.label", id), upper(label), 13, fade))
                       .width(Length::fill())
                       .align_x(norve_gui::Alignment::Center);

    std::string value = knob_value_text(editor, cache, id, face);
    const Color colour = off ? style::ACCENT : enabled ? style::GREY : DARK_GREY;
    // The longer two-number text gets the smaller size, and the absolute line height keeps the row
    // equally high either way. Text must receive the value before the component below moves it
    // away.
    Element shown = Text(value)
                        .size(face.arc ? 11 : 13)
                        .line_height(text::LineHeight::absolute(16))
                        .align_x(text::Alignment::Center)
                        .color(colour.with_alpha(fade));
    Element readout = layout::mark(placement_value_component(id, std::move(value)), std::move(shown));

    Element cell = Column().spacing(4).width(Length::fill()).push(std::move(box)).push(std::move(name)).push(
        std::move(readout));
    return hint(help, std::move(cell));
}

Element knobs_faded(const ProUi& editor, const Cache& cache, bool hidden, const std::vector<KnobSpec>& knobs,
                    float fade) {
    const bool any_large = std::any_of(knobs.begin(), knobs.end(), [](const KnobSpec& k) { return k.large; });
    const float height = any_large ? 68 : 48;
    Row row = Row().spacing(6).align(norve_gui::Alignment::Start);
    for (const KnobSpec& k : knobs) row.push(knob(editor, cache, hidden, k.id, k.label, height, fade, k.large));
    return row;
}

Element link(std::string label, std::string address) {
    Element button = norve_gui::Button<Message>(regular(label, 12))
                         .padding({3, 0, 3, 0})
                         .style(look::link)
                         .on_press(Message(UiMessage(message::Browse{std::move(address)})));
    // The id needs the label before the next line moves it out.
    layout::Component c(fmt::format("settings.link.{}", label), "button", "native");
    c.text = std::move(label);
    return layout::mark(std::move(c), std::move(button));
}

}  // namespace ui

/*
 * Builds the pedal page from the parameter cache and the editor's carousel state: pedals_view lays
 * out three slot columns with slot_section and puts carousel_strip below them. Two slot numbers
 * run through a column: n, the slot the window is set to, supplies parameter ids and messages,
 * while s, the slot the editor reports as shown, supplies the selected effect, knob names and
 * power text. Nothing is stored here, so the cache, the transition and the clock are read afresh
 * on each build.
 */
#include "ui/pedals.hpp"
#include "ui/kit.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "help.hpp"
#include "layout.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/stack.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/knobs.hpp"
#include "ui/pieces.hpp"
#include "widgets/glyph.hpp"
#include "widgets/panel.hpp"

namespace ui {

using norve_gui::Length;
namespace text = norve_gui::text;

namespace {

constexpr norve_gui::Color GROOVE{0.06f, 0.068f, 0.074f, 1};

// The two knob names label the parameters at offsets 0 and 1 of a model's block of ten ids; Mix,
// Out and the on switch follow at 2, 3 and 4 and are named the same for every model.
struct Model {
    std::string_view name;
    std::string_view knob0;
    std::string_view knob1;
};
// Index 0 stands for an empty slot, which shows the first model's knobs.
constexpr std::array<Model, 7> MODELS = {{
    {"None", "Drive", "Tone"},
    {"Green", "Drive", "Tone"},
    {"Orange", "Drive", "Tone"},
    {"Rodent", "Drive", "Tone"},
    {"Comp", "Thresh", "Time"},
    {"Chorus", "Rate", "Depth"},
    {"Boost", "Boost", "Freq"},
}};
// The position of a label is the value of the Effect choice, so the order has to agree with MODELS
// here and with the dot colours in pieces.cpp.
constexpr std::array<std::string_view, 7> EFFECT_LABELS = {"None", "Green", "Orange", "Rodent", "Comp", "Chorus", "Boost"};

// The base id is itself the slot's Effect choice; the parameters of effect e start at base + 10 *
// e.
uint32_t base_of(size_t slot) { return params::ids::pedal_base(static_cast<uint32_t>(slot)); }

// Outlined like the kit's sections; the artwork paints the outline when baked.
norve_gui::ContainerStyle section_look(bool hidden) {
    norve_gui::ContainerStyle s;
    s.border = {GROOVE, hidden ? 0.0f : 1.0f, norve_gui::Radius::all(0)};
    return s;
}

// At rest this is a plain label for slot n. During a move the word SLOT stands still and only the
// number rolls from the column's old slot to its new one, so the window going from 0 to 1 rolls
// column 0 from 1 to 2.
Element heading(const ProUi& editor, size_t k, size_t n, size_t s) {
    const std::string id = fmt::format("pedal.slot.{}.heading", n);
    if (!editor.transition) return label_faded(id, fmt::format("SLOT {}", n + 1), 13, 1);
    const size_t o = editor.transition->old_slots[k];
    const float t = editor.transition->time(editor.services.clock.now());
    const float i = Transition::ease(t);
    // The sign tells the roll which way to turn: 1 towards a higher slot number, -1 towards a
    // lower one, 0 when the column keeps its slot.
    const float d = n > o ? 1.0f : n < o ? -1.0f : 0.0f;
    widgets::Rolling rolling;
    rolling.font = BOLD;
    // The leading space separates the number from SLOT, because the row that holds them has no
    // spacing.
    rolling.outgoing = fmt::format(" {}", o + 1);
    rolling.incoming = fmt::format(" {}", n + 1);
    rolling.colour = style::LIGHT_TEXT;
    rolling.progress = i;
    rolling.direction = d;
    rolling.size = 13;
    rolling.line_height = 16;
    rolling.width = 12;
    Element row = Row()
                      .spacing(0)
                      .align(norve_gui::Alignment::Center)
                      .push(Text("SLOT").font(BOLD).size(13).line_height(text::LineHeight::absolute(16)).color(
                          style::LIGHT_TEXT))
                      .push(widgets::element<Message>(std::move(rolling)));
    layout::Component c(id, "label", "live-text");
    // The component names one whole number, that of the shown slot, while the control state
    // carries both numbers, the eased progress and the direction for a reader that needs the roll
    // itself.
    c.text = fmt::format("SLOT {}", s + 1);
    c.control_state = layout::ControlState{static_cast<float>(o + 1), static_cast<float>(n + 1), i, d};
    return layout::mark(std::move(c), std::move(row));
}

// k is the column, 0 to 2, and fade the alpha shared by the column's contents. The section outline
// and the heading do not take the fade.
Element slot_section(const ProUi& editor, const Cache& cache, bool hidden, size_t k, float fade) {
    const size_t n = editor.carousel_first + k;
    const size_t s = editor.shown_slot(k);
    const uint32_t e_new = pedal_effect(cache, n);
    const uint32_t e_shown = pedal_effect(cache, s);
    // An empty slot borrows model 1, so its knobs still have names and valid ids instead of
    // pointing at the block that starts with the Effect choice.
    const uint32_t m_new = std::max<uint32_t>(e_new, 1);
    const Model& shown_model = MODELS[std::max<uint32_t>(e_shown, 1)];
    // With effect 4 in slot n the knobs sit at base + 40 and base + 41, Mix at base + 42 and Out
    // at base + 43.
    const uint32_t id = base_of(n) + 10 * m_new;

    // The choice writes to slot n but shows the effect of slot s; an effect above 6 shows as the
    // last label.
    Element choice = choice_showing(base_of(n), EFFECT_LABELS, true, std::min<uint32_t>(e_shown, 6), fade);

    Element knobs = knobs_faded(editor, cache, hidden, {{shown_model.knob0, id}, {shown_model.knob1, id + 1}}, fade);
    // The tint follows the effect of slot n from the start of a move, unlike the knob names, which
    // follow slot s.
    Element field = layout::mark(
        layout::Component(fmt::format("pedal.{}.field", n), "field", "tinted"),
        Element(widgets::Field<Message>(Container(std::move(knobs)).padding({10, 8, 10, 8}), dot_colour(e_new))));
    Element mix_out = knobs_faded(editor, cache, hidden, {{"Mix", id + 2}, {"Out", id + 3}}, fade);

    // power_glow takes the column k, not a slot number.
    const PowerGlow glow = editor.power_glow(cache, k);
    // An empty slot leaves the message unset, which gives the button nothing to send and so
    // disables it.
    std::optional<Message> toggle;
    if (e_new != 0) toggle = Message(UiMessage(message::TogglePedal{n}));
    Element power = norve_gui::Button<Message>(widgets::element<Message>(widgets::PowerIcon{glow.glow, glow.occupied}))
                        .padding(norve_gui::Padding::all(6))
                        .style(style::power_button)
                        .on_press_maybe(std::move(toggle));
    layout::Component pc(fmt::format("pedal.{}.power", n), "button", "power");
    pc.text = power_text(cache, s, e_shown);
    Element power_box = Container(hint(help::text(help::Control::PedalPower), layout::mark(std::move(pc), std::move(power))))
                            .width(Length::fill())
                            .align_x(norve_gui::Alignment::Center);

    Element body = Container(Column()
                                 .spacing(12)
                                 .width(Length::fill())
                                 .push(std::move(field))
                                 .push(std::move(mix_out))
                                 .push(std::move(power_box)))
                       .height(Length::fill())
                       .align_y(norve_gui::Alignment::Center);
    Element slot_column = Container(Column().spacing(12).width(Length::fill()).push(std::move(choice)).push(std::move(body)))
                              .height(Length::fill())
                              .align_y(norve_gui::Alignment::Center);

    // The arrows act on slot n, but their limits are tested on s: the first slot cannot go left
    // and the last, 7, cannot go right.
    Element header = Row()
                         .spacing(5)
                         .align(norve_gui::Alignment::Center)
                         .push(heading(editor, k, n, s))
                         .push(Space(Length::fill(), Length::shrink()))
                         .push(reorder(n, Direction::Left, s > 0, fade))
                         .push(reorder(n, Direction::Right, s < 7, fade));
    Element box = Container(Column().spacing(8).push(std::move(header)).push(std::move(slot_column)))
                      .padding({10, 12, 10, 12})
                      .width(Length::fill())
                      .height(Length::fill())
                      .style(section_look(hidden));
    Element section =
        layout::mark(layout::Component(fmt::format("pedal.slot.{}", n), "section", "engraved-boundary"), std::move(box));
    // The wrapper goes outside the marked section, so the layout component stays the same while
    // the whole column stops taking input.
    if (editor.transition) return widgets::Inert<Message>(std::move(section));
    return section;
}

// The strip takes no fade and is not made inert during a move.
Element carousel_strip(const ProUi& editor, const Cache& cache, bool hidden) {
    Row dots = Row().spacing(3);
    for (size_t slot = 0; slot < 8; ++slot) {
        const SlotDot d = slot_dot(slot, pedal_effect(cache, slot));
        Element button = norve_gui::Button<Message>(widgets::element<Message>(widgets::Dot{d.colour, d.filled}))
                             .padding(norve_gui::Padding::all(4))
                             .style(style::power_button)
                             .on_press(Message(UiMessage(message::Window{d.window})));
        dots.push(hint(help::slot(slot, pedal_effect(cache, slot)), layout::mark(d.component, std::move(button))));
    }
    // The ring spans three dots: the step of 21 is an 18 point button plus the gap of 3, and 3 *
    // 18 + 2 * 3 gives its width of 60. The spaces on both sides always add up to 21 * 5, so the
    // frame keeps the full 165 points of the eight dots; at position 2 they are 42 and 63. A
    // fractional position slides the ring between dots.
    const float p = editor.carousel_position();
    norve_gui::ContainerStyle ring;
    ring.border = {style::ACCENT, 1, norve_gui::Radius::all(5)};
    Element frame = Row()
                        .push(Space(Length::fixed(21 * p), Length::shrink()))
                        .push(Container(Space(Length::fixed(60), Length::fixed(18))).style(ring))
                        .push(Space(Length::fixed(21 * (5 - p)), Length::shrink()));
    Element stacked = norve_gui::Stack<Message>().push(std::move(dots)).push(std::move(frame));

    const size_t first = editor.carousel_first;
    // The window starts at slot 5 at the latest, since it shows three of eight slots. At either
    // end the message stays empty and that arrow has nothing to send.
    std::optional<UiMessage> previous, next;
    if (first > 0) previous = message::Window{first - 1};
    if (first < 5) next = message::Window{first + 1};
    Element prev_button = layout::mark(layout::Component("pedals.previous", "button", "previous"),
                                       tool(widgets::GlyphKind::Previous, previous, false,
                                            help::text(help::Control::ScrollTowardsGuitar)));
    Element next_button = layout::mark(layout::Component("pedals.next", "button", "next"),
                                       tool(widgets::GlyphKind::Next, next, false,
                                            help::text(help::Control::ScrollTowardsAmplifier)));
    Element row = Row()
                      .spacing(8)
                      .align(norve_gui::Alignment::Center)
                      .push(std::move(prev_button))
                      .push(std::move(stacked))
                      .push(std::move(next_button));
    Element centred = Container(Container(std::move(row)).width(Length::fill()).align_x(norve_gui::Alignment::Center))
                          .height(Length::fill())
                          .align_y(norve_gui::Alignment::Center);
    Element strip = layout::mark(layout::Component("pedals.carousel", "section", "engraved-boundary"),
                                 Element(Container(std::move(centred))
                                             .padding({10, 12, 10, 12})
                                             .width(Length::fill())
                                             .height(Length::fill())
                                             .style(section_look(hidden))));
    return Container(std::move(strip)).height(Length::fixed(44));
}

}  // namespace

// An absent parameter tree, an unreadable value and a NaN or infinity all give 0, the empty slot.
// The cap at 1e6 keeps the conversion to uint32_t in range, but the result can still exceed 6, so
// callers that index a table must limit it.
uint32_t pedal_effect(const Cache& cache, size_t slot) {
    if (!cache.params()) return 0;
    std::optional<double> v = cache.params()->get_plain(base_of(slot));
    if (!v || !std::isfinite(*v)) return 0;
    const double r = std::round(*v);
    return r > 0 ? static_cast<uint32_t>(std::min(r, 1e6)) : 0;
}

std::string power_text(const Cache& cache, size_t slot, uint32_t effect) {
    if (effect == 0) return "Empty slot";
    // The on switch of Rodent, effect 3, is at base + 34. A switch that cannot be read counts as
    // off, so the text offers Enable.
    const bool enabled = cache.get(base_of(slot) + 10 * effect + 4).value_or(0.0) > 0.5;
    return fmt::format("{} {}", enabled ? "Bypass" : "Enable", MODELS[std::min<uint32_t>(effect, 6)].name);
}

// Linear in the transition's time, without the easing the headings use: 0.25 gives 0.5, 0.5 gives
// 0, and both ends give 1.
float pedal_fade(const ProUi& editor) {
    if (!editor.transition) return 1;
    return std::fabs(2 * editor.transition->time(editor.services.clock.now()) - 1);
}

Element pedals_view(const ProUi& editor, const Cache& cache, bool hidden) {
    // Computed once, so the three columns share exactly the same alpha within a build.
    const float fade = pedal_fade(editor);
    Row slots = Row().spacing(0).height(Length::fill());
    for (size_t k = 0; k < 3; ++k) slots.push(slot_section(editor, cache, hidden, k, fade));
    return Column().spacing(0).height(Length::fill()).push(std::move(slots)).push(carousel_strip(editor, cache, hidden));
}

}  // namespace ui

/*
 * Builds the small pieces from which the metronome panel is put together, as functions that keep
 * no state. Buttons come from small, which wraps the action for the editor with sent; stepper and
 * choice_row build on it, so their buttons share its look, its help hint and its component naming.
 * The readout and the beat dots show just the values they are given, so the caller has to build
 * them anew to show a change.
 */
#include "ui/metronome_panel.hpp"

#include <fmt/format.h>

#include "layout.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/kit.hpp"

namespace ui::metronome {

namespace {

using namespace norve_gui;
using Msg = ui::Message;

using style::ACCENT;
using style::GREY;

// The action is wrapped in layers: into the metronome message, then the editor's UiMessage, then
// the message type the widgets emit.
Msg sent(MetronomeAction action) { return Msg(UiMessage(message::Metronome{std::move(action)})); }

// The first beat is accented with a larger dot.
constexpr float FIRST_DOT = 11;
constexpr float OTHER_DOT = 8;

// A corner radius of half the size turns the square box into a circle. Without a fill only the
// outline is left, which makes a ring.
Element dot(float size, std::optional<Color> fill, Color edge) {
    ContainerStyle style;
    style.background = fill;
    style.border = {edge, 1.2f, Radius::all(size / 2)};
    return Container(Space(Length::fixed(size), Length::fixed(size))).style(style);
}

}  // namespace

Element caption(std::string_view text) {
    return Container(regular(std::string(text), 12).color(GREY)).width(Length::fixed(CAPTION_WIDTH)).align_x(Alignment::End);
}

Element line(std::string_view label, Element content) {
    return Row().spacing(10).align(Alignment::Center).push(caption(label)).push(std::move(content));
}

Element small(std::string_view key, std::string_view label, bool on, MetronomeAction action, std::string_view help) {
    // The label fills the button's width so that centring has room to work; the container around
    // the button decides that width, 24 in stepper and an equal share in choice_row.
    Element button = Button<Msg>(regular(std::string(label), 12).width(Length::fill()).align_x(text::Alignment::Center))
                         .padding({3, 6, 3, 6})
                         .style(style::outlined_faded(style::Outlined{1, on}))
                         .on_press(sent(std::move(action)));
    return ui::hint(help, marked(fmt::format("metronome.{}", key), "button", "native", std::string(label), std::move(button)));
}

Element stepper(std::string_view key, Element content, MetronomeAction down, MetronomeAction up, std::string_view help) {
    // The end is added to the key here and the "metronome." prefix in small, so "beats" becomes
    // "metronome.beats.down". Both buttons carry the same help text.
    auto step = [&](std::string_view end, std::string_view label, MetronomeAction action) -> Element {
        return Container(small(fmt::format("{}.{}", key, end), label, false, std::move(action), help))
            .width(Length::fixed(STEP_BUTTON_WIDTH));
    };
    return Row()
        .spacing(5)
        .align(Alignment::Center)
        .push(step("down", "\u2212", std::move(down)))
        .push(std::move(content))
        .push(step("up", "+", std::move(up)));
}

Element readout(std::string_view key, std::string_view text, float width) {
    return Container(marked(fmt::format("metronome.{}.value", key), "value", "live-text", std::string(text),
                            regular(std::string(text), 13).color(style::LIGHT_TEXT)))
        .width(Length::fixed(width))
        .align_x(Alignment::Center);
}

Element beat_dots(uint32_t beats, uint32_t beat, std::optional<bool> lit) {
    layout::Component component("metronome.beats.indicator", "value", "live-text");
    // The text tells running from stopped, not lit from dimmed: beat 2 of 4 reads "2/4" in both
    // phases, and "-/4" when lit is absent.
    component.text = lit ? fmt::format("{}/{}", beat, beats) : fmt::format("-/{}", beats);
    Row dots = Row().spacing(6).align(Alignment::Center);
    for (uint32_t i = 1; i <= beats; ++i) {
        const float size = i == 1 ? FIRST_DOT : OTHER_DOT;
        // A beat of 0 or one above beats matches no dot, so all of them stay rings.
        if (lit && i == beat) {
            const Color on = ACCENT.with_alpha(*lit ? 1.0f : 0.45f);
            dots.push(dot(size, on, on));
        } else {
            dots.push(dot(size, std::nullopt, GREY.with_alpha(0.6f)));
        }
    }
    return layout::mark<Msg>(std::move(component),
                             Container(std::move(dots)).height(Length::fixed(13)).align_y(Alignment::Center));
}

Row choice_row(const std::vector<Choice>& choices, std::string_view prefix, help::Control help, Row row) {
    // The label is part of the component id, so labels within one row must differ for the ids to
    // differ. "8ths" under "subdivision" becomes "metronome.subdivision.8ths".
    for (const auto& c : choices)
        row.push(Container(small(fmt::format("{}.{}", prefix, c.label), c.label, c.on, c.action, help::text(help)))
                     .width(Length::fill_portion(1)));
    return row;
}

ButtonStyle editable(ButtonStatus status) {
    ButtonStyle s;
    s.background = style::hover_fill(status);
    s.text_color = style::LIGHT_TEXT;
    // The outline follows the fill: it brightens exactly when hover_fill returned a background.
    s.border = {GREY.with_alpha(s.background ? 0.8f : 0.3f), 1, Radius::all(5)};
    return s;
}

}  // namespace ui::metronome

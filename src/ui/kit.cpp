/*
 * Supplies the small parts the views are put together from: marked texts, framed boxes, buttons, a
 * selector and the veil behind a modal panel. They are wired alike: an optional message decides
 * whether a button reacts, a layout mark gives the part its id and kind, and hint goes around the
 * outside to report the help text on hover. Nothing is remembered between calls, so whatever a
 * part shows comes from its arguments or, for the path selectors, from the parameter cache.
 */
#include "ui/kit.hpp"

#include "help.hpp"
#include "layout.hpp"
#include "style/controls.hpp"
#include "widgets/panel.hpp"

#include "norve/core/params.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/mouse_area.hpp"
#include "norve/gui/widgets/opaque.hpp"
#include "norve/gui/widgets/pick_list.hpp"
#include "norve/gui/widgets/rule.hpp"
#include "norve/gui/widgets/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ui {

using norve_gui::Color;
using norve_gui::Length;
using norve_gui::Padding;
namespace text = norve_gui::text;

namespace {

using style::ACCENT;
using style::DISABLED_ALPHA;
using style::GREY;
constexpr Color LIGHT = style::LIGHT_TEXT;
constexpr Color PANEL{0.16f, 0.18f, 0.19f, 1};
constexpr Color GROOVE{0.06f, 0.068f, 0.074f, 1};  // panel and section outlines
constexpr Color FIELD = style::LIST_BACKGROUND;
constexpr Color FIELD_EDGE{0.08f, 0.09f, 0.1f, 1};
constexpr Color VEIL{0, 0, 0, 0.85f};
constexpr text::Font REGULAR{};
using params::ids::CABINET_LINK;

using Button = norve_gui::Button<Message>;
using Rule = norve_gui::Rule<Message>;

// The outline of panels and sections: none where the artwork scene paints it.
norve_gui::Border groove(bool baked) { return {GROOVE, baked ? 0.0f : 1.0f, norve_gui::Radius::all(0)}; }

// A function rather than a fixed style, so that the fill follows the button's status as the
// pointer comes and goes.
norve_gui::ButtonStyle tab_style(norve_gui::ButtonStatus status) {
    norve_gui::ButtonStyle s;
    s.background = style::hover_fill(status);
    s.text_color = LIGHT;
    return s;
}

Element tab_face(const std::string& label, bool selected) {
    return Column()
        .width(Length::fixed(54))
        .spacing(3)
        .align(norve_gui::Alignment::Center)
        .push(Rule::horizontal(2, Color::transparent()))
        .push(Text(label).font(BOLD).size(15).color(selected ? LIGHT : GREY))
        .push(Rule::horizontal(2, selected ? ACCENT : Color::transparent()));
}

}  // namespace

// The line height follows the size: at size 13 a line is 16.9 high.
Text regular(std::string content, float size) {
    return Text(std::move(content)).size(size).line_height(text::LineHeight::relative(1.3f));
}

Element marked(std::string id, std::string kind, std::string appearance, std::optional<std::string> text,
               Element content) {
    layout::Component c(std::move(id), std::move(kind), std::move(appearance));
    c.text = std::move(text);
    return layout::mark(std::move(c), std::move(content));
}

Element label(std::string id, std::string text, float size) {
    return label_faded(std::move(id), std::move(text), size, 1);
}

Element label_faded(std::string id, std::string text, float size, float alpha, text::Alignment align) {
    // The widget gets a copy of the text, because the same string is moved into the mark
    // afterwards. Fading changes the colour alone, so the marked text is the same at any alpha.
    Element shown = Text(text).font(BOLD).size(size).line_height(text::LineHeight::absolute(16)).align_x(align).color(
        LIGHT.with_alpha(alpha));
    return marked(std::move(id), "label", "live-text", std::move(text), std::move(shown));
}

// The box fills its space either way. With `baked` it sets no background and brings the border to
// width 0, since painting here would cover the artwork.
Element surface(std::string id, std::string appearance, bool baked, Element content) {
    norve_gui::ContainerStyle style;
    if (!baked) style.background = PANEL;
    style.border = groove(baked);
    Element panel = Container(std::move(content)).width(Length::fill()).height(Length::fill()).style(style);
    return marked(std::move(id), "panel", std::move(appearance), std::nullopt, std::move(panel));
}

Element section(std::string id, std::optional<std::string> title, bool baked, Element content) {
    std::optional<Element> heading;
    if (title) {
        std::string upper = *title;
        // Works byte by byte, so in the "C" locale just ASCII letters change. The unsigned char
        // parameter matters: std::toupper is undefined for the negative values a plain char can
        // hold.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The heading's id is derived from `id`, so it has to be built before `id` is moved into
        // the call below.
        heading = label_faded(id + ".heading", std::move(upper), 13, 1);
    }
    return section_headed(std::move(id), std::move(heading), baked, std::move(content));
}

Element section_headed(std::string id, std::optional<Element> heading, bool baked, Element content) {
    // The body takes the height left under the heading, and clipping cuts taller content at its
    // edge instead of letting it run over the border.
    Element body = Container(std::move(content)).height(Length::fill()).clip(true);
    Element column = Column().spacing(8).push_maybe(std::move(heading)).push(std::move(body));
    norve_gui::ContainerStyle style;
    style.border = groove(baked);
    Element box = Container(std::move(column))
                      .width(Length::fill())
                      .height(Length::fill())
                      .padding({10, 12, 10, 12})
                      .style(style);
    return marked(std::move(id), "section", "engraved-boundary", std::nullopt, std::move(box));
}

// The text is copied into both messages, so they may outlive the view. Leave carries it too, which
// lets the receiver tell which control was left even if a neighbour's Enter came first.
Element hint(std::string_view help, Element content) {
    return norve_gui::MouseArea<Message>(std::move(content))
        .on_enter(message::Enter{std::string(help)})
        .on_exit(message::Leave{std::string(help)});
}

Element tool(widgets::GlyphKind glyph, std::optional<UiMessage> message, bool lit, std::string_view help) {
    // A missing message takes precedence over `lit`: a dead button is dimmed grey even when the
    // caller asks for the accent colour.
    Color colour = !message ? GREY.with_alpha(DISABLED_ALPHA) : lit ? ACCENT : GREY;
    Element face = widgets::element<Message>(widgets::Glyph{colour, 16, glyph});
    std::optional<Message> sent;
    if (message) sent = Message(std::move(*message));
    Element button = Button(std::move(face)).padding(Padding::all(3)).style(style::power_button).on_press_maybe(
        std::move(sent));
    return hint(help, std::move(button));
}

Element action(std::string label, UiMessage message, bool selected, std::string_view help, bool enabled) {
    // The id and the tab test both read the message, so they must come before it is moved into
    // `sent`.
    std::string id = fmt::format("action.{}.{}", debug_text(message), label);
    const bool tab = std::holds_alternative<message::Tab>(message);
    std::optional<Message> sent;
    // Tabs ignore `enabled` and can be pressed regardless; other buttons without it are built with
    // no message.
    if (tab || enabled) sent = Message(std::move(message));
    Element button = tab ? Element(Button(tab_face(label, selected))
                                       .padding({1, 2, 1, 2})
                                       .style(tab_style)
                                       .on_press_maybe(std::move(sent)))
                         : Element(Button(Text(label).font(REGULAR).size(13))
                                       .padding({6, 11, 6, 11})
                                       .style(style::outlined_faded({1, selected}))
                                       .on_press_maybe(std::move(sent)));
    return hint(help, marked(std::move(id), "button", "native", std::move(label), std::move(button)));
}

// An arrow that asks to move a pedal one place: the right arrow of slot 2 sends a move from 2 to
// 3. The number of slots is not known here, so the caller has to pass `enabled` as false for the
// right arrow of the last one.
Element reorder(uint64_t slot, Direction direction, bool enabled, float fade) {
    const bool right = direction == Direction::Right;
    std::string arrow = right ? "→" : "←";
    std::optional<Message> sent;
    // Slot 0 has no left neighbour: its left arrow can never send a move out of the range.
    if (enabled && (right || slot > 0)) sent = Message(message::Reorder{slot, right ? slot + 1 : slot - 1});
    Element button = Button(Text(arrow).font(REGULAR).size(11).line_height(text::LineHeight::absolute(16)))
                         .padding({0, 6, 0, 6})
                         .style(style::outlined_faded({fade, false}))
                         .on_press_maybe(std::move(sent));
    std::string id = fmt::format("pedal.{}.reorder.{}", slot, right ? "next" : "previous");
    return hint(help::text(help::Control::MovePedal),
                marked(std::move(id), "button", "native", std::move(arrow), std::move(button)));
}

Element choice_showing(uint32_t parameter, std::span<const std::string_view> labels, bool enabled, size_t index,
                       float fade) {
    std::vector<std::string> options(labels.begin(), labels.end());
    std::optional<size_t> shown;
    // An index past the end shows the last label: with 3 labels, 7 shows row 2. The empty case is
    // tested first because size() - 1 would wrap around.
    if (!options.empty()) shown = std::min(index, options.size() - 1);
    // A picked row names its label; the message carries the first position of that label.
    auto pick = [parameter, options](size_t row) {
        // With the labels A, B, A, picking row 2 sends position 0. The lambda holds its own copy
        // of the options, since the original is moved into the list below.
        size_t first = std::find(options.begin(), options.end(), options[row]) - options.begin();
        return Message(message::Choose{parameter, first, options.size()});
    };
    const float a = fade * (enabled ? 1.0f : DISABLED_ALPHA);
    norve_gui::PickListStyle style;
    style.background = FIELD;
    style.text_color = LIGHT.with_alpha(a);
    style.placeholder_color = GREY.with_alpha(a);
    style.arrow_color = GREY.with_alpha(a);
    style.border = {FIELD_EDGE, 1, norve_gui::Radius::all(5)};
    Element list = norve_gui::PickList<Message>(std::move(options), shown, pick)
                       .font(REGULAR)
                       .text_size(13)
                       .padding(Padding::all(6))
                       .width(Length::fill())
                       .style(style)
                       .menu_style(style::menu());
    layout::Component c(fmt::format("parameter.{}.selector", parameter), "selector", "native");
    c.parameter = parameter;
    // Being disabled shows in three places: the dimmed colours above, this control state and the
    // inert wrapper around the list.
    c.control_state = layout::ControlState{0, enabled ? 1.0f : 0.0f, 0, 0};
    return hint(help::parameter(parameter),
                layout::mark(std::move(c), widgets::inert<Message>(enabled, std::move(list))));
}

size_t path_index(uint32_t parameter, const norve_editor::ParamCache& cache) {
    const bool linked = cache.get(CABINET_LINK).value_or(0) > 0.5;
    // While the link is on, parameters 300 to 306 show the values of 200 to 206, so 303 reads 203.
    // Other numbers are read as they are.
    const uint32_t shown = linked && parameter >= 300 && parameter <= 306 ? parameter - 100 : parameter;
    std::optional<double> plain;
    if (cache.params()) plain = cache.params()->get_plain(shown);
    // Must precede the cast below, which is undefined for NaN. The clamp then turns negative
    // values into 0 and keeps huge ones within the range of size_t.
    if (!plain || !std::isfinite(*plain)) return 0;
    // std::round rounds halves away from zero; past the labels the last one shows anyway.
    return static_cast<size_t>(std::clamp(std::round(*plain), 0.0, 1e9));
}

Element path_choice(uint32_t parameter, std::span<const std::string_view> labels,
                    const norve_editor::ParamCache& cache, bool enabled) {
    // The link redirects just the value shown; the id, the help text and the message of a pick
    // keep the parameter's own number.
    return choice_showing(parameter, labels, enabled, path_index(parameter, cache), 1);
}

// The nesting order carries the behaviour. The inner Opaque keeps a press on the panel from
// reaching the mouse area, so `press` is sent for the veil around it; the outer one keeps presses
// from the editor underneath. The modal wrapper holds the `escape` message and the widget to
// focus, if one is given.
Element scrim(Element panel, UiMessage press, UiMessage escape, std::optional<norve_gui::WidgetId> focus) {
    norve_gui::ContainerStyle veil;
    veil.background = VEIL;
    Element layer = Container(norve_gui::Opaque<Message>(std::move(panel)))
                        .width(Length::fill())
                        .height(Length::fill())
                        .center()
                        .style(veil);
    Element area = norve_gui::MouseArea<Message>(std::move(layer)).on_press(Message(std::move(press)));
    return widgets::Modal<Message>(std::move(focus), Message(std::move(escape)),
                                   norve_gui::Opaque<Message>(std::move(area)));
}

}  // namespace ui

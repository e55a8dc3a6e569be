/*
 * Wraps the plain data of pieces.cpp in widgets: dots, size buttons, live texts and the placement
 * rows. The functions share one pattern: build the visible element, attach a layout component with
 * layout::mark so the drawn and the measured view agree, and add help on the outside where there
 * is any. Presses leave as messages, and nothing is kept between calls.
 */
#include "ui/pieces_view.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "help.hpp"
#include "style/controls.hpp"
#include "widgets/panel.hpp"
#include "widgets/slider.hpp"

#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/text.hpp"

namespace ui {

namespace {

using norve_gui::Length;
using norve_gui::Padding;
namespace text = norve_gui::text;

// Value text of a placement row whose section is not live.
constexpr norve_gui::Color FADED_VALUE{0.35f, 0.39f, 0.4f, 1};

}  // namespace

Element slot_dot_button(size_t slot, uint32_t effect) {
    SlotDot dot = slot_dot(slot, effect);
    Element face = widgets::element<Message>(widgets::Dot{dot.colour, dot.filled});
    Element button = norve_gui::Button<Message>(std::move(face))
                         .padding(Padding::all(4))
                         .style(style::unchanging)
                         .on_press(Message(message::Window{dot.window}));
    // The help is limited to effect 6, while the dot built above receives the effect unlimited, so
    // an unknown effect gets the last effect's text but the empty slot's colour.
    return hint(help::slot(slot, std::min<uint32_t>(effect, 6)), layout::mark(dot.component, std::move(button)));
}

// The button is outlined as selected when its own percent equals current; if current is not among
// the offered sizes, none is.
Element interface_size_button(uint16_t percent, uint16_t current) {
    std::string label = interface_size_label(percent);
    // Full width, so the sizes share their row equally.
    Element button = norve_gui::Button<Message>(regular(label, 13)
                                                    .width(Length::fill())
                                                    .align_x(text::Alignment::Center))
                         .width(Length::fill())
                         .padding({5, 0, 5, 0})
                         .style(style::outlined_faded({1, percent == current}))
                         .on_press(Message(message::InterfaceSize{percent}));
    return layout::mark(interface_size_component(percent), std::move(button));
}

Element live_text(std::string id, std::string content, norve_gui::Color colour, text::Font font, float size) {
    layout::Component c(std::move(id), "value", "live-text");
    // The component copies the text before it is moved into the widget; the other way round it
    // would record a moved-from string.
    c.text = content;
    Element shown = norve_gui::Text<Message>(std::move(content))
                        .font(font)
                        .size(size)
                        .line_height(text::LineHeight::absolute(16))
                        .color(colour);
    return layout::mark(std::move(c), std::move(shown));
}

// The slider and the number are fed separately: the slider stands at face.value, while the number
// prints shown_plain, which lets a linked row print another parameter's value.
Element placement_row(const PlacementRow& row, bool over_artwork) {
    std::string upper(row.label);
    // The characters pass through unsigned char because toupper is undefined for negative values.
    // It works byte by byte, so it suits single-byte letters only.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    // Right-aligned against the slider: a name wider than its 52 points overflows to the left.
    Element label = norve_gui::Container<Message>(
                        label_faded(fmt::format("parameter.{}.label", row.id), upper, 13, 1, text::Alignment::End))
                        .width(Length::fixed(52))
                        .align_x(norve_gui::Alignment::End);
    widgets::Slider slider;
    slider.control = {row.id, row.face.value, row.default_value};
    slider.shown = row.face.value;
    // A row that is not live is both unlit and disabled; over artwork the slider is also flagged
    // hidden.
    slider.lit = row.face.live;
    slider.enabled = row.face.live;
    slider.hidden = over_artwork;
    std::string value = placement_value_text(row.shown_plain);
    Element shown = norve_gui::Text<Message>(value).size(13).line_height(text::LineHeight::absolute(16)).color(
        row.face.live ? style::GREY : FADED_VALUE);
    Element value_text = layout::mark(placement_value_component(row.id, value), std::move(shown));
    // Label, value and the two gaps take a fixed 52 + 28 + 16 = 96 points, so the slider keeps its
    // length when the number gains or loses a digit.
    Element line = norve_gui::Row<Message>()
                       .spacing(8)
                       .height(Length::fixed(22))
                       .align(norve_gui::Alignment::Center)
                       .push(std::move(label))
                       .push(widgets::element<Message>(slider))
                       .push(norve_gui::Container<Message>(std::move(value_text)).width(Length::fixed(28)));
    // The help covers the whole line, so it also answers over the label and the number.
    return hint(help::parameter(row.id), std::move(line));
}

}  // namespace ui

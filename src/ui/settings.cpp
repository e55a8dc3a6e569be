// The settings card: product line and close button, the update notice while a newer
// release is known, the audio device pickers of the standalone application, the interface
// size, and the links, licences and diagnostics row. It only reads the editor state; the
// layered composition puts it over the editor behind the scrim.
#include "ui/panels.hpp"

#include <fmt/format.h>

#include "build_settings.hpp"
#include "help.hpp"
#include "layout.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/rule.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/devices.hpp"
#include "ui/knobs.hpp"
#include "ui/pieces.hpp"
#include "ui/pieces_view.hpp"

namespace ui {

namespace {

using norve_gui::Alignment;
using norve_gui::Length;
using norve_gui::Padding;
namespace text = norve_gui::text;

constexpr std::string_view PRODUCT_LINE = "Quorva Amp Pro 2.0.0 (build 559)";

// A text button in the link style: "settings.{key}".
Element link_button(std::string key, std::string label, UiMessage message) {
    // The label is drawn here and moved into the component's text below, so the button has to be
    // built first. The key "notices" yields the component id "settings.notices".
    Element button = norve_gui::Button<Message>(regular(label, 12))
                         .padding({3, 0, 3, 0})
                         .style(look::link)
                         .on_press(Message(std::move(message)));
    layout::Component c(fmt::format("settings.{}", key), "button", "native");
    c.text = std::move(label);
    return layout::mark(std::move(c), std::move(button));
}

Element rule() { return norve_gui::Rule<Message>::horizontal(1, style::GREY.with_alpha(0.25f)); }

// Builds the device rows from one snapshot. A combined interface serves input and output together,
// so its picker comes first and the input picker only turns that device's input on or off.
// Otherwise the order is input, channels, output.
Element device_section(const devices::Devices& d) {
    using namespace devices;
    const bool combined = d.combined_interface;
    // Off is offered in both modes. With separate devices A and B the list is Off, A, B; with a
    // combined interface it is Off and the current output device, or Off alone when there is no
    // output.
    std::vector<InputChoice> inputs{input::Off{}};
    if (combined) {
        if (d.output) inputs.push_back(input::Device{Named{*d.output}});
    } else {
        for (const std::string& name : d.inputs) inputs.push_back(input::Device{Named{name}});
    }
    // With no input running the picker shows Off and warns.
    const InputChoice current_input = d.input ? InputChoice(input::Device{Named{*d.input}}) : InputChoice(input::Off{});
    Element input = selector_row("Input", selector("input", inputs, std::optional<InputChoice>(current_input),
                                                   !d.input.has_value(), help::text(help::Control::InputDevice)));

    std::vector<Named> outputs;
    for (const std::string& name : d.outputs) outputs.push_back(Named{name});
    // Stays empty when no output is open, so the picker gets no current choice. The warning is
    // separate: it follows the snapshot's missing output, not this value.
    std::optional<Named> current_output;
    if (d.output) current_output = Named{*d.output};
    Element output = selector_row(
        combined ? "Interface" : "Output",
        selector("output", outputs, current_output, d.missing_output.has_value(),
                 help::text(combined ? help::Control::InterfaceDevice : help::Control::OutputDevice)));

    // Routing is a choice only from two channels up; with fewer the optional stays empty and no
    // row is added.
    std::optional<Element> channels;
    if (d.channels >= 2)
        channels = selector_row("Input channels", selector("input-channels", d.routes(), std::optional<Route>(d.route),
                                                           false, help::text(help::Control::InputChannels)));

    // Rows are pushed in display order. The output row is moved into the column in exactly one of
    // the two branches, depending on the combined flag.
    Column column = Column().spacing(8);
    if (combined) column.push(std::move(output));
    column.push(std::move(input));
    if (channels) column.push(std::move(*channels));
    if (!combined) column.push(std::move(output));
    const std::vector<std::string> lines = d.messages();
    if (!lines.empty()) {
        // Messages are joined with line breaks into a single note, so two messages give one text
        // of two lines. The same string serves as the marked component's value.
        std::string note = fmt::format("{}", fmt::join(lines, "\n"));
        column.push(marked("settings.devices.note", "value", "live-text", note,
                                Text(note).size(12).line_height(text::LineHeight::absolute(16)).color(style::ACCENT).width(
                                    Length::fill())));
    }
    return column;
}

}  // namespace

// Lays the card out from top to bottom out of the editor state. Its buttons only emit messages;
// the state changes when ProUi::handle_one receives them, and the next build of the panel shows
// the result.
Element settings_panel(const ProUi& editor) {
    // The filling space takes the spare width and so pushes the product line and the close button
    // to the right edge.
    Element title = Row()
                        .spacing(10)
                        .align(Alignment::Center)
                        .push(label("settings.title", "Settings", 15))
                        .push(Space(Length::fill(), Length::shrink()))
                        .push(marked("settings.product", "value", "live-text", std::string(PRODUCT_LINE),
                                          regular(std::string(PRODUCT_LINE), 12).color(style::GREY)))
                        .push(close_button("settings.close", 14, message::Settings{false}));
    Column column = Column().spacing(8);
    column.push(std::move(title));

    // Without a known notice the row is left out entirely. The text fills the width, which keeps
    // the download link at the right; the link opens the page the notice itself carries.
    if (editor.notice) {
        std::string available = fmt::format("Quorva Amp Pro {} is available", editor.notice->version);
        column.push(Row()
                        .spacing(8)
                        .align(Alignment::Center)
                        .push(marked("settings.notice", "value", "live-text", available,
                                          Text(available)
                                              .size(13)
                                              .line_height(text::LineHeight::absolute(16))
                                              .color(style::ACCENT)
                                              .width(Length::fill())))
                        .push(link("Download", editor.notice->page)));
    }

    // The device snapshot is optional, and without one the card goes straight on to the interface
    // size.
    if (editor.devices) column.push(device_section(*editor.devices));

    // One button per offered size in a row of fixed width. Each button also gets the current
    // percentage, so it can tell whether it is the selected one.
    Row sizes = Row().spacing(6).width(Length::fixed(256));
    for (uint16_t percent : INTERFACE_SIZES)
        sizes.push(interface_size_button(percent, editor.interface_size_percent));
    column.push(Row()
                    .align(Alignment::Center)
                    .push(regular("Interface size", 13).color(
                        style::LIGHT_TEXT).width(Length::fill()))
                    .push(hint(help::text(help::Control::InterfaceSize), std::move(sizes))));

    column.push(rule());
    column.push(rule());

    // The diagnostics label reads "Copied" once the report has been put on the clipboard. Any
    // Settings message clears that flag, so reopening the card shows "Copy diagnostics" again.
    column.push(Row()
                    .spacing(14)
                    .align(Alignment::Center)
                    .push(link("Manual", std::string(build_settings::MANUAL_ADDRESS)))
                    .push(link("Support", std::string(build_settings::SUPPORT_PAGE_ADDRESS)))
                    .push(link_button("notices", "Licences", message::Notices{}))
                    .push(Space(Length::fill(), Length::shrink()))
                    .push(hint(help::text(help::Control::CopyDiagnostics),
                               link_button("diagnostics", editor.copied ? "Copied" : "Copy diagnostics",
                                           message::CopyDiagnostics{}))));

    return Container(std::move(column)).width(Length::fixed(416)).padding(Padding::all(16)).style(look::overlay_card());
}

}  // namespace ui

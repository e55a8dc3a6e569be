/*
 * Builds element trees from a const editor: a strip that stacks scope, level columns and gate
 * knobs, and a one-line footer. The strip takes its meter levels and scope points from
 * editor.telemetry_copy, so one build shows one moment. In the footer, footer_text picks the line
 * and its result also decides whether the maker mark is shown. footer_status stands apart: it
 * works on a failure text alone and shortens long words without splitting a UTF-8 character.
 */
#include "ui/utility.hpp"
#include "ui/kit.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "displays/meter.hpp"
#include "displays/scope.hpp"
#include "help.hpp"
#include "layout.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/knobs.hpp"
#include "ui/measured.hpp"
#include "ui/preset_menu.hpp"
#include "widgets/panel.hpp"

namespace ui {

using norve_gui::Length;
namespace text = norve_gui::text;

namespace {

// The telemetry holds the meters as left/right pairs, one pair per channel: c is 0 for input and 1
// for output, k is 0 for left and 1 for right. Output right is therefore meters[2 * 1 + 1], the
// entry at index 3.
Element meter_column(const ProUi& editor, bool hidden, std::string_view name, uint32_t c, uint32_t k) {
    const std::string_view side = k == 0 ? "left" : "right";
    displays::Meter meter;
    meter.level = editor.telemetry_copy.meters[2 * c + k];
    meter.kind = static_cast<uint8_t>(c);
    meter.hidden = hidden;
    Element marked_meter = marked(fmt::format("utility.{}-{}-meter", name, side), "meter",
                                  fmt::format("{}-{}", name, side), std::nullopt, widgets::element<Message>(meter));
    // The holder fills what the column's fixed height leaves: 108 less 16 for the letter and 4 for
    // the spacing gives 88, of which the top padding takes about 1.
    Element holder = Container(std::move(marked_meter)).height(Length::fill()).padding({1.0839996f, 0, 0, 0});
    Element letter = Text(k == 0 ? "L" : "R").font(BOLD).size(11).line_height(text::LineHeight::absolute(16)).color(
        style::GREY);
    return Column()
        .spacing(4)
        .height(Length::fixed(108))
        .align(norve_gui::Alignment::Center)
        .push(std::move(holder))
        .push(std::move(letter));
}

// A meter pair and the channel's large level knob.
Element level_column(const ProUi& editor, const Cache& cache, bool hidden, std::string_view name, uint32_t id) {
    // The id does double duty: it selects the meter pair and is also the id handed to the knob.
    // Changing one use without the other would put a knob beside the wrong meters.
    Element meters = Row().spacing(3).push(meter_column(editor, hidden, name, id, 0)).push(
        meter_column(editor, hidden, name, id, 1));
    // The lower-case name stays in the marker ids, and just the visible label is capitalised
    // ("input" becomes "Input"). The cast to unsigned char matters because std::toupper is
    // undefined for negative char values.
    std::string label(name);
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return Row().spacing(6).width(Length::fill()).push(std::move(meters)).push(
        knob(editor, cache, hidden, id, label, 68, 1, true));
}

}  // namespace

Element utility_strip(const ProUi& editor, const Cache& cache, bool hidden, bool plain) {
    displays::Scope scope;
    scope.points = editor.telemetry_copy.points;
    // The lag is worked out from the write count in the same telemetry copy as the points; a count
    // from another moment would not match the points being drawn.
    scope.lag = editor.scope_scroll.lag(editor.telemetry_copy.points_written);
    scope.shown = plain;
    Element scope_box = marked("utility.scope", "display", "surface", std::nullopt,
                               Container(widgets::element<Message>(scope)).width(Length::fill()).height(Length::fixed(92)));
    Element monitor = Container(section_headed("utility.monitor", std::nullopt, hidden, std::move(scope_box)))
                          .height(Length::fixed(112));

    // The ids 0 and 1 must stay in step with the names, since they choose the meters as well as
    // the knobs.
    Element levels = Row().spacing(12).push(level_column(editor, cache, hidden, "input", 0)).push(
        level_column(editor, cache, hidden, "output", 1));
    Element io = Container(section("utility.io", "Input / Output", hidden, std::move(levels))).height(Length::fixed(152));

    Element gate = section("utility.gate", "Gate", hidden,
                           knobs_faded(editor, cache, hidden, {{"Level", 2, false}, {"Time", 3, false}}, 1));

    Element column = Column().spacing(0).height(Length::fill()).push(std::move(monitor)).push(std::move(io)).push(
        std::move(gate));
    return surface("surface.utility", "graphite-monitor", hidden, std::move(column));
}

namespace {

// The limit must stay at least twice FOOTER_WORD_END so that the two kept ends cannot overlap. The
// shortest word that is cut has 65 bytes and comes out at no more than 30 + 3 + 30 = 63, the
// ellipsis taking three bytes.
constexpr size_t LONGEST_FOOTER_WORD = 64;
constexpr size_t FOOTER_WORD_END = 30;

// UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9) the first byte masks to C0 and is
// a start, the second masks to 80 and is a continuation.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The word cut to its first and last FOOTER_WORD_END bytes, moved off the middle of a
// UTF-8 sequence.
std::string shortened(std::string_view word) {
    // Needs a word of at least FOOTER_WORD_END bytes, or the subtraction wraps; footer_status
    // calls it above 64. The head moves back and the tail forward, so a split character is dropped
    // whole: with "é" at bytes 29 and 30, the head ends at 29.
    size_t head = FOOTER_WORD_END, tail = word.size() - FOOTER_WORD_END;
    while (head > 0 && continuation(word[head])) --head;
    while (tail < word.size() && continuation(word[tail])) ++tail;
    return fmt::format("{}\u2026{}", word.substr(0, head), word.substr(tail));
}

}  // namespace

// Splits at the space character alone, so a tab or line break counts as part of a word. Runs of
// spaces survive: in "a  b" the second space ends an empty word, which adds nothing but its own
// space.
std::string footer_status(std::string_view failure) {
    std::string out;
    size_t at = 0;
    while (at < failure.size()) {
        const size_t blank = failure.find(' ', at);
        const size_t end = blank == std::string_view::npos ? failure.size() : blank;
        const std::string_view word = failure.substr(at, end - at);
        out += word.size() > LONGEST_FOOTER_WORD ? shortened(word) : std::string(word);
        if (end < failure.size()) out += ' ';
        // After the last word this is one past the size, which still ends the loop.
        at = end + 1;
    }
    return out;
}

std::string footer_text(const ProUi& editor, const Cache& cache) {
    // The test for a value comes before the dereferences and guards them by short-circuit.
    if (!editor.settings_open && editor.width_help && params::ids::has_spread_twin(*editor.width_help) && !editor.mono &&
        editor.section_enabled(cache, *editor.width_help))
        return "Stereo width: drag to set, right-click to clear.";
    if (editor.status_text) return *editor.status_text;
    if (!editor.settings_open && editor.preset_hover) {
        const PresetState& s = editor.preset_state;
        // With nothing selected the first entry's name stands in, and with no entries the name is
        // empty.
        const std::string name = s.selected ? s.selected->name : s.entries.empty() ? std::string() : s.entries.front().name;
        return preset_menu::hover_help(name, editor.preset_modified());
    }
    if (editor.input_off()) return std::string(help::INPUT_OFF);
    return std::string(help::default_text());
}

Element footer(const ProUi& editor, const Cache& cache) {
    std::string shown = footer_text(editor, cache);
    const bool mark = maker_fits(shown);
    // The help text fills the free width, which pushes the maker mark to the right edge. When the
    // mark does not fit, push_maybe gets an empty optional and the text has the room to itself.
    Element help_line = marked("footer.help", "value", "live-text", shown,
                               Text(shown).size(12).color(style::GREY).width(Length::fill()));
    std::optional<Element> maker;
    if (mark)
        maker = marked("footer.maker", "label", "live-text", std::string(MAKER_MARK),
                       Text(std::string(MAKER_MARK)).size(12).color(style::GREY));
    Element row = Row()
                      .spacing(8)
                      .height(Length::fixed(22))
                      .align(norve_gui::Alignment::Center)
                      .push(widgets::element<Message>(widgets::InfoIcon{}))
                      .push(std::move(help_line))
                      .push_maybe(std::move(maker));
    return marked("surface.footer", "panel", "graphite-header", std::nullopt,
                  Container(std::move(row)).width(Length::fill()).padding({3, 12, 3, 12}));
}

}  // namespace ui

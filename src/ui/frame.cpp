/*
 * Builds the editor's widget tree from the current state and the parameter cache: a header bar,
 * the selected tab's view beside a strip of fixed width, and the footer. The builders take the
 * editor by const reference and change nothing. A press or a hover travels as a message attached
 * to its widget, and the next tree built from the changed state shows the outcome. A button that
 * has nothing to do is still built, but without a message, so the layout does not shift when it
 * goes dead.
 */
#include "ui/frame.hpp"
#include "ui/kit.hpp"

#include <algorithm>
#include <cmath>

#include "help.hpp"
#include "layout.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/mouse_area.hpp"
#include "norve/gui/widgets/scrollable.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/amp.hpp"
#include "ui/cabinet.hpp"
#include "ui/pedals.hpp"
#include "ui/measured.hpp"
#include "ui/pieces.hpp"
#include "ui/preset_menu/dropdown.hpp"
#include "ui/utility.hpp"
#include "widgets/glyph.hpp"

namespace ui {

using norve_gui::Color;
using norve_gui::Length;
using widgets::GlyphKind;
namespace text = norve_gui::text;

namespace {

constexpr Color BRIGHT = style::LIGHT_TEXT;
constexpr Color MUTED = style::GREY;

// Takes the component ready made, unlike the overload in kit.cpp that builds it from strings, so a
// caller such as icon_action can fill in control_state first.
Element marked(layout::Component c, std::optional<std::string> text, Element e) {
    c.text = std::move(text);
    return layout::mark(std::move(c), std::move(e));
}

// One gap of the header: the first space stretches over whatever the fixed pad leaves of the gap's
// width, and the pad keeps the neighbours apart when little is left.
Element fill_gap(float pad) {
    return Row().spacing(0).width(Length::fill()).push(Space(Length::fill(), Length::shrink())).push(
        Space(Length::fixed(pad), Length::shrink()));
}

Element brand() {
    Element row = Row()
                      .spacing(6)
                      .push(Text("QUORVA AMP").font(BOLD).size(24).color(BRIGHT))
                      .push(Text("PRO").size(24).color(style::ACCENT));
    // The name is drawn as two texts because the second has its own colour, so the marked text
    // joins them by hand; change both together.
    return marked({"header.brand", "label", "live-text"}, "QUORVA AMP PRO", std::move(row));
}

Element tabs(const ProUi& editor) {
    Row row = Row().spacing(2).align(norve_gui::Alignment::Center);
    for (const ActionRow& t : tab_buttons(editor.tab))
        row.push(action(std::string(t.label), t.message, t.selected, t.help, true));
    return row;
}

// The selected preset, else the first one listed, else null when there is no selection and the
// list is empty. The pointer leads into the PresetState, so it must not be kept past a change to
// the selection or the entries.
const presets::Entry* shown_entry(const PresetState& s) {
    if (s.selected) return &*s.selected;
    return s.entries.empty() ? nullptr : &s.entries.front();
}

Element preset_group(const ProUi& editor) {
    const PresetState& s = editor.preset_state;
    const bool modified = editor.preset_modified();
    const presets::Entry* shown = shown_entry(s);
    const std::string name = shown ? shown->name : std::string();

    // Of the button's width of 150, the side padding takes 16 and this label 120, which leaves at
    // most 14 for the chevron. Without wrapping, a long preset name cannot break onto a second
    // line and make the button taller.
    Element label = Text(preset_menu::field_label(name, modified))
                        .size(13)
                        .line_height(text::LineHeight::absolute(16.9f))
                        .width(Length::fixed(120))
                        .wrapping(text::Wrapping::None);
    Element chevron = Text("\xEE\xA0\x80")  // U+E800, the toolkit's downward chevron
                          .size(14)
                          .line_height(text::LineHeight::absolute(16.9f))
                          .width(Length::fill())
                          .align_x(text::Alignment::End)
                          .color(MUTED);
    // The message carries the state wanted, the opposite of the current one, so the same button
    // opens and closes the menu.
    Element button = norve_gui::Button<Message>(Row().width(Length::fill()).push(std::move(label)).push(std::move(chevron)))
                         .width(Length::fixed(150))
                         .padding({5, 8, 5, 8})
                         .style(look::preset_selector)
                         .on_press(Message(UiMessage(message::Preset{preset_action::Menu{!editor.preset_menu_open}})));
    Element area = norve_gui::MouseArea<Message>(std::move(button))
                       .on_enter(Message(UiMessage(message::PresetHover{true})))
                       .on_exit(Message(UiMessage(message::PresetHover{false})));
    Element selector = marked({"header.presets.selector", "selector", "native"}, std::nullopt, std::move(area));

    std::optional<Element> menu;
    // The rows are built just while the menu is open; a closed drop-down gets no menu element at
    // all.
    if (editor.preset_menu_open) {
        norve_gui::Column<Message> rows =
            preset_menu::list_rows(s.menu.rows, shown ? std::string_view(shown->key) : std::string_view(),
                                   Column().width(Length::fill()));
        Element list = norve_gui::ScrollableArea<Message>(std::move(rows))
                           .scrollbar({4, 4, 0})
                           .style(look::preset_list())
                           .id(norve_gui::WidgetId("preset-menu"));
        Element panel = Container(std::move(list))
                            .padding(norve_gui::Padding::all(1))
                            .width(Length::fixed(s.menu.width))
                            .style(look::preset_menu_card());
        menu = marked({"header.presets.menu", "menu", "native"}, s.menu.text(), std::move(panel));
    }
    // Measured over the same rows the list draws, so the offset fits the open menu. It is absent
    // when there is no entry to show or its key is not among the rows.
    std::optional<float> offset = shown ? selected_row_offset(s.menu.rows, shown->key) : std::nullopt;
    Element dropdown = preset_menu::Dropdown<Message>(Message(UiMessage(message::Preset{preset_action::Menu{false}})),
                                                      std::move(selector), std::move(menu), offset, 20);

    // Returns an optional so that it can stand opposite std::nullopt in the conditionals below; a
    // bare message would share no type with it.
    const auto preset = [](PresetAction a) { return std::optional<UiMessage>(message::Preset{std::move(a)}); };
    // Both arrows are tried in advance from the shown entry, which may be the first one listed
    // without being selected. An arrow whose step finds nothing gets no message and is drawn dead.
    const bool has_previous = shown && step(s.entries, *shown, false).has_value();
    const bool has_next = shown && step(s.entries, *shown, true).has_value();
    // Saving needs a changed preset of the User kind. For other kinds the plus button, which has
    // no condition, remains available.
    const bool can_save = modified && shown && shown->kind == presets::EntryKind::User;
    Element group = Row()
                        .spacing(1)
                        .align(norve_gui::Alignment::Center)
                        .push(std::move(dropdown))
                        .push(tool(GlyphKind::Previous, has_previous ? preset(preset_action::Previous{}) : std::nullopt,
                                   false, help::text(help::Control::PreviousPreset)))
                        .push(tool(GlyphKind::Next, has_next ? preset(preset_action::Next{}) : std::nullopt, false,
                                   help::text(help::Control::NextPreset)))
                        .push(tool(GlyphKind::Plus, preset(preset_action::New{}), false,
                                   help::text(help::Control::NewPreset)))
                        .push(tool(GlyphKind::Save, can_save ? preset(preset_action::Save{}) : std::nullopt, can_save,
                                   help::text(help::Control::SavePreset)))
                        .push(tool(GlyphKind::Folder, preset(preset_action::Folder{}), false,
                                   help::text(help::Control::PresetFolder)));
    return marked({"header.presets", "group", "native"}, std::nullopt, std::move(group));
}

// An icon button of the action row; `lit` is the g of its control state.
struct IconAction {
    // The views own nothing. icon_action copies them into strings, so they have to live just until
    // it returns.
    std::string_view id;
    std::string_view appearance;
    GlyphKind glyph;
    Color colour;
    // Drives the outlined look and is kept apart from `lit`, because on the settings button `on`
    // follows the open panel while `lit` follows a pending notice.
    bool on = false;
    bool lit = false;
    UiMessage message;
    std::string_view help;
};

Element icon_action(const IconAction& a) {
    Element button = norve_gui::Button<Message>(widgets::element<Message>(widgets::Glyph{a.colour, 8.8f, a.glyph}))
                         .padding({8.4f, 6, 8.4f, 6})
                         .style(style::outlined_faded({1.0f, a.on}))
                         .on_press(Message(a.message));
    layout::Component c(std::string(a.id), "button", std::string(a.appearance));
    c.control_state = layout::ControlState{0, a.lit ? 1.0f : 0.0f, 0, 0};
    return hint(a.help, marked(std::move(c), std::nullopt, std::move(button)));
}

Element oversampling_button(const ProUi& editor, const Cache& cache) {
    const OversamplingFace f = oversampling_face(editor, cache);
    std::string component_text = f.label;
    // The sign takes two bytes in UTF-8, so the literal's own size is replaced rather than one
    // character: "2×" becomes "2X". The loop ends because the replacement does not contain the
    // sign. The drawn label keeps it.
    for (size_t at; (at = component_text.find("×")) != std::string::npos;) component_text.replace(at, std::string("×").size(), "X");
    Element button = norve_gui::Button<Message>(Text(f.label)
                                                    .size(12)
                                                    .width(Length::fill())
                                                    .align_x(text::Alignment::Center)
                                                    .color(f.on ? BRIGHT : MUTED))
                         .width(Length::fixed(oversampling_width()))
                         .padding({5, 8, 5, 8})
                         .style(style::outlined_faded({1.0f, f.on}))
                         .on_press(Message(UiMessage(message::Oversampling{})));
    return hint(help::text(help::Control::Oversampling),
                marked({"action.Oversampling", "button", "native"}, std::move(component_text), std::move(button)));
}

Element action_row(const ProUi& editor, const Cache& cache) {
    const bool notice = editor.notice.has_value();
    const bool tuner_open = editor.tuner_session.has_value();
    Row row = Row().spacing(4).align(norve_gui::Alignment::Center);
    // The metronome button exists in the standalone program alone, so the row is one button
    // shorter in the plug-ins.
    if (editor.standalone) {
        const bool open = editor.metronome_panel_open;
        row.push(icon_action({"action.Metronome", "metronome", GlyphKind::Metronome, BRIGHT, open, open,
                              message::Metronome{metronome::MetronomeAction{metronome::action::Panel{!open}}},
                              help::text(help::Control::Metronome)}));
    }
    row.push(icon_action({"action.Tuner", "fork", GlyphKind::Fork, BRIGHT, tuner_open, tuner_open,
                          message::Tuner{!tuner_open}, help::text(help::Control::Tuner)}));
    row.push(oversampling_button(editor, cache));
    row.push(icon_action({"action.Displays", "pulse", GlyphKind::Pulse, editor.displays_shown ? BRIGHT : MUTED,
                          editor.displays_shown, editor.displays_shown, message::Displays{},
                          help::text(help::Control::Displays)}));
    // A pending notice changes the icon, the colour, the appearance name and `lit`, yet the press
    // still opens or closes the settings.
    row.push(icon_action({"action.Settings", notice ? "update" : "settings", notice ? GlyphKind::Download : GlyphKind::Cog,
                          notice ? style::ACCENT : BRIGHT, editor.settings_open, notice,
                          message::Settings{!editor.settings_open},
                          help::text(editor.standalone ? help::Control::SettingsWithDevices : help::Control::Settings)}));
    return row;
}

Element tab_view(const ProUi& editor, const Cache& cache, bool hidden) {
    switch (editor.tab) {
    case Tab::Amp: return amp_view(editor, cache, hidden);
    case Tab::Cabinet: return cabinet_view(editor, cache, hidden);
    case Tab::Pedals: return pedals_view(editor, cache, hidden);
    }
    // Reached just by a value outside the enumerators. The switch has no default, so a compiler
    // that checks switches can point out a Tab added without a case.
    return amp_view(editor, cache, hidden);
}

}  // namespace

// Adds up row heights until the key is met. With a heading, entries A and B, a heading and entry
// C, A is at 20, B at 40 and C at 87 (60 plus 27). The heights must agree with those list_rows
// draws, or the offset points at the wrong row.
std::optional<float> selected_row_offset(const std::vector<preset_menu::MenuRow>& rows, std::string_view key) {
    float y = 0;
    for (const preset_menu::MenuRow& r : rows) {
        if (std::holds_alternative<preset_menu::MenuRow::Heading>(r.row)) {
            // A sum of exactly 0 means no row has been counted yet, so this heading is the first
            // row.
            y += y == 0 ? 20 : 27;
        } else if (const auto* e = std::get_if<preset_menu::MenuRow::Entry>(&r.row)) {
            if (e->key == key) return y;
            y += 20;
        }
    }
    return std::nullopt;
}

OversamplingFace oversampling_face(const ProUi& editor, const Cache& cache) {
    int64_t k = 0;
    // The finite test comes before the cast because std::clamp lets NaN through, and converting
    // NaN to an integer is undefined. Without parameters or a usable value, k stays 0, the
    // automatic choice.
    if (cache.params())
        if (std::optional<double> v = cache.params()->get_plain(params::ids::OVERSAMPLING); v && std::isfinite(*v))
            k = static_cast<int64_t>(std::clamp(std::round(*v), 0.0, 3.0));
    std::optional<uint32_t> index = editor.running_oversampling;
    // The running factor wins when one is reported; this fills in from the choice when none is.
    // Choice 2 then gives index 1 and a lit button, choice 1 gives index 0 and an unlit one. The
    // automatic choice leaves the index empty, which also counts as lit.
    if (!index && k > 0) index = static_cast<uint32_t>(k - 1);
    return {oversampling_label(k != 0, index), !index || *index > 0};
}

Element header(const ProUi& editor, const Cache& cache) {
    // One pad for each of the three gaps, in order from left to right; the push order below has to
    // match.
    const std::array<float, 3> pads = header_gap_pads();
    Element row = Row()
                      .spacing(0)
                      .align(norve_gui::Alignment::Center)
                      .push(brand())
                      .push(fill_gap(pads[0]))
                      .push(tabs(editor))
                      .push(fill_gap(pads[1]))
                      .push(preset_group(editor))
                      .push(fill_gap(pads[2]))
                      .push(action_row(editor, cache));
    Element bar = Container(std::move(row))
                      .width(Length::fill())
                      .height(Length::fixed(52))
                      .padding({0, 12, 0, 12})
                      .align_y(norve_gui::Alignment::Center);
    return marked({"surface.header", "panel", "graphite-header"}, std::nullopt, std::move(bar));
}

Element editor(const ProUi& editor, const Cache& cache, bool hidden, bool plain) {
    Element controls = surface("surface.controls", "graphite", hidden, tab_view(editor, cache, hidden));
    // At the logical width of 864 this leaves 610 for the controls surface, which fills the rest
    // of the row.
    Element utility = Container(utility_strip(editor, cache, hidden, plain)).width(Length::fixed(254));
    Element body = Row().spacing(0).height(Length::fill()).push(std::move(controls)).push(std::move(utility));
    Element column = Column()
                         .spacing(0)
                         .push(header(editor, cache))
                         .push(std::move(body))
                         .push(footer(editor, cache));
    return Container(std::move(column))
        .width(Length::fill())
        .height(Length::fill())
        .style(look::editor_root(hidden));
}

}  // namespace ui

/*
 * Builds the cabinet page: the left path above the right path, with a row of shape, mix and mode
 * sections below. USE_IRS switches both paths together between a form of modelled choices with a
 * microphone diagram and a form for a loaded impulse response. Mono output and the cabinet link
 * then decide which controls of the right path respond. The page changes nothing itself: it reads
 * the cache, the editor and the impulse selections, and its buttons carry messages.
 */
#include "ui/cabinet.hpp"
#include "ui/kit.hpp"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "displays/diagram.hpp"
#include "displays/ir_preview.hpp"
#include "help.hpp"
#include "layout.hpp"
#include "norve/gui/unicode.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/stack.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/knobs.hpp"
#include "ui/pieces.hpp"
#include "ui/pieces_view.hpp"
#include "widgets/glyph.hpp"

namespace ui {

using norve_gui::Length;

namespace {

using params::ids::CABINET_ENABLED, params::ids::USE_IRS, params::ids::CABINET_LINK;

// One side of the cabinet. The parameters of a path sit at fixed offsets from its base: +0 to +3
// are the four choices, +4 to +6 are position, distance and tilt, so the right path's distance is
// 305. The name also goes into the layout ids, such as "cab.Right.diagram".
struct Path {
    ir::Side side;
    std::string_view name;     // "Left", "Right"
    std::string_view heading;  // upper case
    uint32_t base;
};
// The page places entry 0 above entry 1.
constexpr std::array<Path, 2> PATHS = {{{ir::Side::Left, "Left", "LEFT", 200}, {ir::Side::Right, "Right", "RIGHT", 300}}};

constexpr std::array<std::string_view, 3> SIZES = {"1×12", "2×12", "4×12"};
constexpr std::array<std::string_view, 4> SPEAKERS = {"Green", "Red", "Vintage", "Blue"};
constexpr std::array<std::string_view, 2> BACKS = {"Open back", "Closed back"};
constexpr std::array<std::string_view, 4> MICROPHONES = {"Dyn. 57", "Dyn. 421", "Rib. 121", "Cond. NT1A"};

// A parameter missing from the cache counts as off, and so does exactly 0.5.
bool on(const Cache& cache, uint32_t id) { return cache.get(id).value_or(0.0) > 0.5; }

// Separates the parameter a control belongs to from the one whose value it draws. The default
// comes from the control's own id, even when the value is read from another.
widgets::Target target(const Cache& cache, uint32_t id, uint32_t shown) {
    return {id, static_cast<float>(cache.get(shown).value_or(0.0)), static_cast<float>(params::normalized_default(id))};
}

Element link_button(bool linked, bool mono) {
    Element glyph = widgets::element<Message>(
        widgets::Glyph{linked ? style::LIGHT_TEXT : style::GREY, 10, widgets::GlyphKind::Link});
    std::optional<Message> sent;
    // In mono no message is attached, so the button stays visible and still shows the link state
    // but cannot be pressed.
    if (!mono) sent = Message(UiMessage(message::CabinetLink{}));
    Element button = norve_gui::Button<Message>(std::move(glyph))
                         .padding({3, 5, 3, 5})
                         .style(style::outlined_faded({1.0f, linked}))
                         .on_press_maybe(std::move(sent));
    layout::Component c("action.CabinetLink", "button", "link");
    c.parameter = CABINET_LINK;
    c.control_state = layout::ControlState{0, linked ? 1.0f : 0.0f, 0, 0};
    return hint(help::parameter(CABINET_LINK), layout::mark(std::move(c), std::move(button)));
}

// One placement row; the linked right path reads the left path's values. Over the artwork the
// slider draws nothing: the scene shows its slot and its thumb.
Element placement_of(const ProUi& editor, const Cache& cache, uint32_t id, std::string_view label, bool hidden) {
    const uint32_t shown = placement_shown_id(cache, id);
    // The slider face and the default go by the row's own id, while the plain value comes from the
    // shown id. Without a parameter tree, or without a value for that id, the plain value is 0.
    const PlacementRow row{id, label, editor.slider_face(cache, id),
                           cache.params() ? cache.params()->get_plain(shown).value_or(0.0) : 0.0,
                           static_cast<float>(params::normalized_default(id))};
    return placement_row(row, hidden);
}

// The form for a modelled cabinet: choices on the left, the microphone diagram in the middle and
// the placement sliders on the right. `own` is false when the link makes this path follow the left
// one, and `live` is false when mono output leaves it unused; the choices need both.
Element model_form(const ProUi& editor, const Cache& cache, const Path& path, bool own, bool live, bool hidden) {
    const uint32_t b = path.base;
    const bool enabled = own && live;
    Element choices =
        Column()
            .spacing(8)
            .push(Row().spacing(8).push(path_choice(b, SIZES, cache, enabled)).push(path_choice(b + 1, SPEAKERS, cache, enabled)))
            .push(Row().spacing(8).push(path_choice(b + 2, BACKS, cache, enabled)).push(
                path_choice(b + 3, MICROPHONES, cache, enabled)));

    // Resolved once for the base, then offset like b itself. If the right path's base 300 resolves
    // to 200, the position target carries id 304 but draws the value of 204.
    const uint32_t s = placement_shown_id(cache, b);
    displays::CabinetDiagram diagram;
    diagram.side = std::string(path.name);
    diagram.position = target(cache, b + 4, s + 4);
    diagram.distance = target(cache, b + 5, s + 5);
    diagram.tilt = target(cache, b + 6, s + 6);
    // Asks the editor about the position parameter rather than using `enabled`, so the diagram can
    // differ from the choices in whether it responds.
    diagram.enabled = editor.section_enabled(cache, b + 4);
    layout::Component c(fmt::format("cab.{}.diagram", path.name), "display", "surface");
    c.control_state = layout::ControlState{diagram.position.value, diagram.distance.value, diagram.tilt.value,
                                           diagram.enabled ? 1.0f : 0.0f};
    // Copied now because the diagram is moved into its element on the next step, and the hint
    // below still depends on it. The component's control state is filled in earlier for the same
    // reason.
    const bool diagram_live = diagram.enabled;
    Element marked_diagram = layout::mark(std::move(c), widgets::element<Message>(std::move(diagram)));
    if (diagram_live) marked_diagram = hint(help::text(help::Control::Microphone), std::move(marked_diagram));

    Element placement = Column()
                            .spacing(11)
                            .push(placement_of(editor, cache, b + 4, "POSITION", hidden))
                            .push(placement_of(editor, cache, b + 5, "DISTANCE", hidden))
                            .push(placement_of(editor, cache, b + 6, "TILT", hidden));
    return Row()
        .spacing(10)
        .align(norve_gui::Alignment::Center)
        .push(Container(std::move(choices)).width(Length::fixed(194)))
        .push(std::move(marked_diagram))
        .push(Container(std::move(placement)).width(Length::fixed(186)));
}

// An editor without a parameter tree (measuring an empty state) has nothing chosen.
ir::Selection selection_of(const ProUi& editor, ir::Side side) {
    if (!editor.parameters) return {};
    return (side == ir::Side::Left ? editor.parameters->ir_left : editor.parameters->ir_right).selection();
}

// The form for an impulse response: file name, detail line and buttons on the left, the preview on
// the right. The link plays no part here, so only `live` dims the name and disables the buttons.
Element ir_form(const ProUi& editor, const Cache& cache, const Path& path, bool live) {
    const ir::Selection selection = selection_of(editor, path.side);
    const ir::Side other_side = path.side == ir::Side::Left ? ir::Side::Right : ir::Side::Left;
    // The state of the opposite path is needed because the status wording for an empty or failed
    // path depends on it as well.
    const OtherIr other = other_ir_state(selection_of(editor, other_side).state);

    Element name = Container(regular(ir_name(selection.path), 13)
                                 .font(BOLD)
                                 .color(style::LIGHT_TEXT.with_alpha(live ? 1.0f : style::DISABLED_ALPHA)))
                       .height(Length::fixed(16))
                       .clip(true);
    Element detail = Container(regular(ir_detail(selection.state), 11).color(style::GREY))
                         .height(Length::fixed(15))
                         .clip(true);
    Element buttons = Row()
                          .spacing(8)
                          .push(action("Browse…", message::BrowseIr{path.side}, false,
                                       help::text(help::Control::BrowseIr), live))
                          .push(action("Clear", message::ClearIr{path.side}, false, help::text(help::Control::ClearIr),
                                       live));
    Element facts = Container(Column().spacing(8).push(std::move(name)).push(std::move(detail)).push(std::move(buttons)))
                        .width(Length::fixed(252));

    const bool cabinet_on = on(cache, CABINET_ENABLED);
    // Exactly one of these two ends up set for a path: a ready response fills `impulse` and leaves
    // the text empty, while the other states set the text and leave `impulse` null.
    std::string status;
    std::shared_ptr<const ir::Impulse> impulse;
    std::visit(
        [&](const auto& st) {
            using T = std::decay_t<decltype(st)>;
            if constexpr (std::is_same_v<T, ir::Empty>)
                status = ir_status("IR not loaded", path.side, cabinet_on, live, other);
            else if constexpr (std::is_same_v<T, ir::Loading>)
                status = "Loading…";
            else if constexpr (std::is_same_v<T, ir::Ready>)
                impulse = st;
            else
                status = ir_status("IR unavailable", path.side, cabinet_on, live, other);
        },
        selection.state);
    // The text layer is built even when the status is empty, so the stack has the same two layers
    // in each state. Its fixed height of 88 centres the message over the preview.
    Element over = Container(regular(status, 13).color(style::GREY))
                       .width(Length::fill())
                       .height(Length::fixed(88))
                       .center();
    Element preview = norve_gui::Stack<Message>()
                          .push(widgets::element<Message>(displays::IrPreview{impulse}))
                          .push(std::move(over));
    Element marked_preview =
        layout::mark(layout::Component(fmt::format("cab.{}.ir-preview", path.name), "display", "surface"), std::move(preview));
    return Row().spacing(10).align(norve_gui::Alignment::Center).push(std::move(facts)).push(std::move(marked_preview));
}

// Works out which form a path shows and how far it responds. Both `live` and `own` can be false
// only for the right path; the left one is always live and its own master.
Element path_section(const ProUi& editor, const Cache& cache, bool hidden, const Path& path) {
    const bool irs = on(cache, USE_IRS);
    const bool linked = on(cache, CABINET_LINK);
    const bool right = path.side == ir::Side::Right;
    const bool live = !(editor.mono && right);
    const bool own = !(linked && right);
    const std::string id = fmt::format("cab.{}", path.name);

    Element label = label_faded(id + ".heading", std::string(path.heading), 13, 1);
    // The link button joins the heading only on the right path and only for modelled cabinets,
    // since the impulse form ignores the link. `label` is moved in whichever branch is taken, so
    // it must not be used afterwards.
    Element heading = right && !irs ? Element(Row()
                                                  .spacing(6)
                                                  .align(norve_gui::Alignment::Center)
                                                  .push(std::move(label))
                                                  .push(link_button(linked, editor.mono)))
                                    : std::move(label);
    Element body = irs ? ir_form(editor, cache, path, live) : model_form(editor, cache, path, own, live, hidden);
    return section_headed(id, std::move(heading), hidden, std::move(body));
}

}  // namespace

// Shows the last component of the path. An empty path, or one ending in a separator such as
// "irs/", has no file name and reads as not loaded. File names need not be valid UTF-8, so the
// bytes are repaired before they reach the text widgets.
std::string ir_name(const std::string& path) {
    const std::string last = std::filesystem::path(path).filename().string();
    if (last.empty()) return "IR not loaded";
    return norve_gui::text::repair_utf8(last);
}

// One line for each load state; the failed state supplies its own message.
std::string ir_detail(const ir::LoadState& state) {
    return std::visit(
        [](const auto& st) -> std::string {
            using T = std::decay_t<decltype(st)>;
            if constexpr (std::is_same_v<T, ir::Empty>) return "Choose a WAV impulse response.";
            else if constexpr (std::is_same_v<T, ir::Loading>) return "Loading impulse response…";
            else if constexpr (std::is_same_v<T, ir::Ready>) {
                // A ready state with a null impulse, a zero rate or zero channels reads as nothing
                // chosen, which also keeps the divisions below away from zero.
                if (!st || st->sample_rate == 0 || st->channels == 0) return "Choose a WAV impulse response.";
                const double rate = st->sample_rate;
                // The sample count covers all channels together, so it is divided by the channel
                // count to get frames. With 48000 samples, 2 channels and a rate of 48000 there
                // are 24000 frames, shown as "48.0 kHz · Stereo · 500.0 ms". Missing sample data
                // gives 0.0 ms.
                const double frames = static_cast<double>(st->samples ? st->samples->size() : 0) / st->channels;
                return fmt::format("{:.1f} kHz · {} · {:.1f} ms", rate / 1000, st->channels == 1 ? "Mono" : "Stereo",
                                   frames / rate * 1000);
            } else
                return st.message;
        },
        state);
}

Element cabinet_view(const ProUi& editor, const Cache& cache, bool hidden) {
    const bool cabinet_on = on(cache, CABINET_ENABLED);
    Row modes = Row().spacing(6);
    // Which mode is selected follows from the cabinet switch and USE_IRS together. These buttons
    // are always enabled, even with the cabinet off, so a mode can be picked from there.
    for (const ActionRow& m : cabinet_mode_buttons(cabinet_on, on(cache, USE_IRS)))
        modes.push(action(std::string(m.label), m.message, m.selected, m.help, true));

    Element bottom = Row()
                         .spacing(0)
                         .height(Length::fill())
                         .push(section("cab.shape", "Shape", hidden,
                                       knobs_faded(editor, cache, hidden, {{"Resonance", 6}, {"Highs", 7}}, 1)))
                         .push(section("cab.mix", "Mix", hidden,
                                       knobs_faded(editor, cache, hidden, {{"Balance", 8}, {"Width", 9}}, 1)))
                         .push(Container(section("cab.mode", "Mode", hidden, std::move(modes))).width(Length::fixed(190)));
    // Both paths and the bottom row ask to fill the height, so none of them has a fixed share
    // here. In the bottom row only the mode section is given a fixed width.
    return Column()
        .spacing(0)
        .push(Container(path_section(editor, cache, hidden, PATHS[0])).height(Length::fill()))
        .push(Container(path_section(editor, cache, hidden, PATHS[1])).height(Length::fill()))
        .push(std::move(bottom));
}

}  // namespace ui

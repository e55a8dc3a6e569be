/*
 * Builds the tuner and metronome panels and lays the open ones over the editor's main view.
 * layered chooses the panels from the editor's state; the tuner panel turns the current tuner face
 * into text and colours through tuner_readout, and the metronome panel reads the shared metronome
 * cells and assembles its rows from the metronome view functions. The views take the editor as
 * const: presses, typed text and wheel movements leave as messages, and their effect shows when
 * the panels are built again.
 */
#include "ui/panels.hpp"
#include "ui/kit.hpp"

#include <cmath>

#include <fmt/format.h>

#include "help.hpp"
#include "layout.hpp"
#include "metronome.hpp"
#include "displays/pitch_trace.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/mouse_area.hpp"
#include "norve/gui/widgets/opaque.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/stack.hpp"
#include "norve/gui/widgets/text.hpp"
#include "norve/gui/widgets/text_input.hpp"
#include "style/controls.hpp"
#include "tuner/preferences.hpp"
#include "ui/metronome_panel.hpp"
#include "ui/pieces.hpp"
#include "widgets/glyph.hpp"

namespace ui {

namespace {

using norve_gui::Alignment;
using norve_gui::Color;
using norve_gui::Length;
using norve_gui::Padding;
namespace text = norve_gui::text;
namespace act = metronome::action;

constexpr Color GREEN{0.36f, 0.80f, 0.46f, 1};
constexpr text::Font MONO{"JetBrains Mono", text::Weight::Normal};
// Used both for the green of the readout and for the tolerance of the trace, so the two agree on
// what counts as in tune.
constexpr float IN_TUNE_CENTS = 3;

// A readout is marked only while it shows something, so before the first reading the
// measured layout holds only the hint.
Element readout(std::string id, const std::string& shown, Element e) {
    if (shown.empty()) return e;
    return marked(std::move(id), "value", "live-text", shown, std::move(e));
}

// Stops at UiMessage, the type that close_button and scrim are given; the widget callbacks below
// wrap it once more in Message.
UiMessage metronome_message(metronome::MetronomeAction a) { return message::Metronome{std::move(a)}; }

}  // namespace

// Splits a note number into letter, accidental and octave, with 60 as C4. The sharp has two
// spellings: the musical sign for drawing, and a plain "#" in live, so 61 has the live text "C#4".
NoteName note_name(int32_t note) {
    static constexpr std::array<char, 12> LETTERS{'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
    static constexpr std::array<bool, 12> SHARP{false, true, false, true, false, false,
                                                true,  false, true, false, true, false};
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -1 gives 11, the letter B. With the octave below, -1 becomes "B-2" and -12
    // becomes "C-2".
    const int32_t index = ((note % 12) + 12) % 12;
    // Floor division, so notes below 0 land in octave -2 and lower.
    const int32_t octave = (note >= 0 ? note / 12 : -((-note + 11) / 12)) - 1;
    NoteName n;
    n.letter = std::string(1, LETTERS[index]);
    n.accidental = SHARP[index] ? "\u266F" : "";
    n.live = fmt::format("{}{}{}", n.letter, SHARP[index] ? "#" : "", octave);
    return n;
}

// The sign is chosen after rounding, so -0.4 shows as "0" and not as a signed zero. -7.6 shows as
// 8 with a true minus sign, and 2.5 as "+2".
std::string cents_text(float cents) {
    // fmt rounds the exact binary value half to even, as the display wants.
    const std::string digits = fmt::format("{:.0f}", std::fabs(cents));
    if (digits == "0") return "0";
    return (cents > 0 ? "+" : "\u2212") + digits;
}

// Turns a reading into the texts and colours of the tuner panel. A live reading is drawn in full;
// one that is neither live nor absent keeps its texts but is faded to 0.4.
TunerReadout tuner_readout(const tuner::Reading& reading) {
    TunerReadout r;
    r.note_colour = style::LIGHT_TEXT;
    r.cents_colour = style::GREY;
    // Without a reading the texts stay empty, and that is what makes the readout helper leave
    // their components unmarked.
    if (reading.state == tuner::ReadingState::None) return r;
    const bool live = reading.state == tuner::ReadingState::Live;
    // The limit itself is in tune, so both +3.0 and -3.0 count. A reading that is no longer live
    // is never shown as in tune, however close it was.
    const bool in_tune = live && std::fabs(reading.cents) <= IN_TUNE_CENTS;
    r.alpha = live ? 1.0f : 0.4f;
    r.name = note_name(reading.note);
    // The octave is what follows the letter and the "#" in live: "C#4" skips two characters and
    // leaves "4", "C-2" skips one and leaves "-2". The accidental's own length would not do, as
    // the musical sign takes several bytes in UTF-8.
    r.octave = r.name.live.substr(r.name.letter.size() + (r.name.accidental.empty() ? 0 : 1));
    r.cents = cents_text(reading.cents);
    r.cents_unit = "cents";
    r.frequency = frequency_text(reading.frequency);
    r.note_colour = in_tune ? GREEN : style::LIGHT_TEXT.with_alpha(r.alpha);
    // Green wins over the accent colour, and a reading that is not live is grey whatever its
    // cents.
    r.cents_colour = !live ? style::GREY : in_tune ? GREEN : style::ACCENT;
    return r;
}

std::string frequency_text(float hz) { return fmt::format("{:.2f} Hz", hz); }

// std::round sends halves away from zero, while the format alone would send them to the even
// number: 440.5 shows as "441 Hz", not "440 Hz". It is the same rounding that tuner_panel uses for
// its limits.
std::string reference_text(float reference) { return fmt::format("{:.0f} Hz", std::round(reference)); }

// The message is a parameter, so one button serves both panels: the tuner closes through its own
// message and the metronome through its Panel action.
Element close_button(std::string id, float size, UiMessage message) {
    Element glyph = widgets::element<Message>(widgets::Glyph{style::GREY, size, widgets::GlyphKind::Close});
    Element button = norve_gui::Button<Message>(std::move(glyph))
                         .padding(Padding::all(3))
                         .style(style::power_button)
                         .on_press(Message(std::move(message)));
    return hint(help::text(help::Control::ClosePanel), marked(std::move(id), "button", "native", std::nullopt, std::move(button)));
}

Element tuner_panel(const ProUi& editor) {
    // The limits are compared with the rounded reference, the number the user sees, so the step
    // buttons end where the display does.
    const float reference = std::round(editor.tuner_reference);
    const std::string_view reference_help = help::text(help::Control::TunerReference);
    // At a limit tool is given no message, so that button has nothing to send. The strict
    // comparisons below mean that a step is offered just while the shown value lies inside the
    // limit on that side.
    auto step = [&](widgets::GlyphKind glyph, int32_t by, bool allowed) {
        return tool(glyph, allowed ? std::optional<UiMessage>(message::TunerReference{by}) : std::nullopt, false,
                    reference_help);
    };
    const std::string reference_shown = reference_text(editor.tuner_reference);
    Element header = Row()
                         .spacing(5)
                         .align(Alignment::Center)
                         .push(label("tuner.heading", "TUNER", 13))
                         .push(Space(Length::fill(), Length::shrink()))
                         .push(regular("A4", 13).color(style::GREY))
                         .push(step(widgets::GlyphKind::Previous, -1, reference > tuner::REFERENCE_MIN))
                         .push(hint(reference_help,
                                    marked("tuner.reference", "value", "live-text", reference_shown,
                                           regular(reference_shown, 13).color(style::LIGHT_TEXT).width(Length::fixed(42)))))
                         .push(step(widgets::GlyphKind::Next, +1, reference < tuner::REFERENCE_MAX))
                         .push(Space(Length::fixed(10), Length::shrink()))
                         .push(action("Mute output", message::TunerMute{}, editor.tuner_mute,
                                      help::text(help::Control::TunerMute), true))
                         .push(close_button("tuner.close", 14, message::Tuner{false}));

    // Taken once, so the readouts, the hint and the trace all describe the same moment. The
    // references below point into face and r, which therefore have to stay alive until the panel
    // is built.
    const TunerFace face = editor.tuner_face();
    const tuner::Reading& shown = face.shown.reading;
    const bool has_reading = shown.state != tuner::ReadingState::None;
    const TunerReadout r = tuner_readout(shown);
    const float a = r.alpha;
    const NoteName& name = r.name;
    const Color note_colour = r.note_colour, cents_colour = r.cents_colour;
    const std::string& octave = r.octave;
    const std::string& cents = r.cents;
    const std::string& frequency = r.frequency;

    // The stretching space pushes the accidental to the top and the octave to the bottom beside
    // the large letter. The column has a fixed width, so a note without an accidental takes as
    // much room as one with it.
    Element note_row = Row()
                           .spacing(3)
                           .align(Alignment::End)
                           .push(Text(name.letter).font(BOLD).size(115).line_height(text::LineHeight::absolute(115)).color(note_colour))
                           .push(Column()
                                     .width(Length::fixed(32))
                                     .height(Length::fixed(98.9f))
                                     .push(regular(name.accidental, 44).font(MONO).color(note_colour))
                                     .push(Space(Length::shrink(), Length::fill()))
                                     .push(regular(octave, 33).font(BOLD).color(style::GREY.with_alpha(a))));
    Element cents_row = Row()
                            .spacing(5)
                            .align(Alignment::End)
                            .push(Text(cents).font(BOLD).size(38).line_height(text::LineHeight::absolute(42)).color(cents_colour))
                            .push(regular(r.cents_unit, 13).color(style::GREY.with_alpha(a)));

    std::string hint_text;
    // The advice to play one string comes first, even while a reading is still shown. With a
    // reading and a pitched sound the hint stays empty, and its component is then left unmarked.
    if (face.unpitched) hint_text = "Play one string at a time";
    else if (!has_reading) hint_text = "Play a string";

    // The fixed width keeps the trace beside it from moving as the texts change length.
    Element readouts = Column()
                           .width(Length::fixed(157))
                           .spacing(3)
                           .push(readout("tuner.note", name.live, std::move(note_row)))
                           .push(readout("tuner.cents", cents, std::move(cents_row)))
                           .push(readout("tuner.frequency", frequency,
                                         Text(frequency).size(15).line_height(text::LineHeight::absolute(19)).color(
                                             style::GREY.with_alpha(a))))
                           .push(Space(Length::shrink(), Length::fixed(8)))
                           .push(readout("tuner.hint", hint_text,
                                         Text(hint_text).size(13).line_height(text::LineHeight::absolute(17)).color(style::GREY)));

    // The history is copied from the face point by point, each with its age, note and cents.
    displays::PitchTrace trace;
    trace.tolerance = IN_TUNE_CENTS;
    for (const auto& [age, point] : face.trace) trace.history.push_back({age, point.note, point.cents});
    layout::Component trace_component("tuner.trace", "display", "surface");
    // Without a live value the trace keeps its history but gets no current point, and the
    // component gets no control state. This must happen before the trace is moved into the body
    // below.
    if (face.live_cents) {
        trace.current = *face.live_cents;
        trace_component.control_state = layout::ControlState{*trace.current, IN_TUNE_CENTS, 0, 0};
    }
    Element body = Row()
                       .spacing(19)
                       .push(Container(std::move(readouts)).height(Length::fill()).align_y(Alignment::Center))
                       .push(layout::mark(std::move(trace_component), widgets::element<Message>(std::move(trace))));

    // The card fills the fixed box around it, so the panel keeps its size whether or not there is
    // a reading.
    Element card = Container(Column().spacing(13).push(std::move(header)).push(std::move(body)))
                       .width(Length::fill())
                       .padding(Padding::all(16))
                       .style(look::overlay_card());
    Element box = Container(std::move(card)).width(Length::fixed(624)).height(Length::fixed(352));
    // Both messages close the tuner; there is no draft to abandon first, as there is in the
    // metronome panel, and no field to focus.
    return scrim(std::move(box), message::Tuner{false}, message::Tuner{false}, std::nullopt);
}

// Shows the tempo as a text field while a draft exists and as a button otherwise. Both are 36
// wide, so the minus and plus buttons beside them stay in place when typing begins.
Element tempo_value(const ProUi& editor, uint32_t tempo) {
    const std::string_view help = help::text(help::Control::Tempo);
    if (editor.tempo_draft) {
        norve_gui::TextInputStyle look;
        look.background = {0.17f, 0.19f, 0.20f, 1};
        look.border = {style::ACCENT, 1, norve_gui::Radius::all(5)};
        look.focused_border = look.border;
        look.placeholder_color = style::GREY;
        look.value_color = style::LIGHT_TEXT;
        // The field shows the editor's draft and not a text of its own. Each change goes out as a
        // TempoDraft, the editor filters it, and the next build shows the result: typing "12x"
        // leaves "12".
        Element field = norve_gui::TextInput<Message>("", *editor.tempo_draft)
                            .id(norve_gui::WidgetId("metronome.tempo"))
                            .size(13)
                            .width(Length::fixed(36))
                            .padding({3, 5, 3, 5})
                            .style(look)
                            .on_input([](std::string typed) {
                                return Message(metronome_message(act::TempoDraft{std::move(typed)}));
                            })
                            .on_submit(Message(metronome_message(act::CommitTempo{})));
        return hint(help, marked("metronome.tempo.field", "input", "native", std::nullopt, std::move(field)));
    }
    const std::string digits = std::to_string(tempo);
    // A press sends EditTempo, which creates the draft, so the next build takes the branch above.
    Element button = norve_gui::Button<Message>(
                         regular(digits, 13).color(style::LIGHT_TEXT).width(Length::fill()).align_x(text::Alignment::Center))
                         .width(Length::fixed(36))
                         .padding({3, 0, 3, 0})
                         .style(metronome::editable)
                         .on_press(Message(metronome_message(act::EditTempo{})));
    return hint(help, marked("metronome.tempo.value", "button", "native", digits, std::move(button)));
}

// The editor's parameters must not be null, as they are dereferenced at once; layered checks this
// before it calls here.
Element metronome_panel(const ProUi& editor) {
    const ::metronome::Metronome& m = *editor.parameters->metronome;
    // Each cell is read once per build, so the pieces made from it agree: the number of dots and
    // the beats readout come from the same value, even if the cell changes meanwhile.
    const uint32_t tempo = m.tempo.load(std::memory_order_relaxed);
    const uint32_t beats = m.beats.load(std::memory_order_relaxed);
    // Held to 3, as in the actions, so one of the four choices is always shown as on.
    const uint32_t subdivision = std::min<uint32_t>(m.subdivision.load(std::memory_order_relaxed), 3);
    const int32_t volume = m.volume_db.load(std::memory_order_relaxed);
    const bool running = m.running.load(std::memory_order_relaxed);

    Element header = Row()
                         .align(Alignment::Center)
                         .push(label("metronome.heading", "METRONOME", 13))
                         .push(Space(Length::fill(), Length::shrink()))
                         .push(close_button("metronome.close", 12, metronome_message(act::Panel{false})));

    // The icon name, the control state, the glyph and the button's style all follow the one
    // running value read above. The press sends the same StartStop in both states, and the editor
    // decides from the live cell which way to switch.
    layout::Component start("metronome.start", "button", running ? "stop" : "play");
    start.control_state = layout::ControlState{0, running ? 1.0f : 0.0f, 0, 0};
    Element play = Container(widgets::element<Message>(widgets::Glyph{
                                 style::LIGHT_TEXT, 10, running ? widgets::GlyphKind::Stop : widgets::GlyphKind::Play}))
                       .width(Length::fill())
                       .align_x(Alignment::Center);
    Element start_button = norve_gui::Button<Message>(std::move(play))
                               .width(Length::fill())
                               .padding({6, 0, 6, 0})
                               .style(style::outlined_faded({1, running}))
                               .on_press(Message(metronome_message(act::StartStop{})));
    Element stepper = metronome::stepper("tempo", tempo_value(editor, tempo), act::Tempo{-1}, act::Tempo{+1},
                                         help::text(help::Control::Tempo));
    // The wheel area encloses the whole stepper, so the wheel also works over the minus and plus
    // buttons. The movement is passed on as it is, because the editor turns it into steps and
    // keeps the pixels left over.
    Element scrolled = norve_gui::MouseArea<Message>(std::move(stepper)).on_scroll([](norve_gui::ScrollDelta d) {
        return Message(metronome_message(act::Scroll{d}));
    });
    Element tempo_row =
        Row()
            .spacing(10)
            .align(Alignment::Center)
            .push(Container(hint(help::text(help::Control::MetronomePlay), layout::mark(std::move(start), std::move(start_button))))
                      .width(Length::fixed(68)))
            .push(std::move(scrolled))
            .push(regular("BPM", 12).color(style::GREY))
            .push(Space(Length::fill(), Length::shrink()))
            .push(Container(metronome::small("tap", "TAP", false, act::Tap{}, help::text(help::Control::TapTempo)))
                      .width(Length::fixed(42)));

    const BeatCopy& b = editor.beat_copy;
    std::optional<bool> lit;
    // A lit value of 2 means there is no beat to show, so lit stays empty and no dot is filled. 1
    // gives the current dot its full colour, and other values dim it.
    if (b.lit != 2) lit = b.lit == 1;
    // The empty caption still takes its fixed width, which puts the dots in line with the contents
    // of the rows below.
    Element beat_row = metronome::line("", metronome::beat_dots(beats, b.beat, lit));
    Element beats_row = metronome::line(
        "Beats", metronome::stepper("beats", metronome::readout("beats", std::to_string(beats), 32), act::Beats{-1},
                                    act::Beats{+1}, help::text(help::Control::Beats)));

    using S = ::metronome::Subdivision;
    // The highlight compares the stored number, while a press stores the enum value cast to a
    // number. The enumerators must therefore keep the values 0 to 3 in this order, or a press
    // would light another button.
    const std::vector<metronome::Choice> choices{
        {"None", subdivision == 0, act::Subdivision{S::None}},
        {"8ths", subdivision == 1, act::Subdivision{S::Eighths}},
        {"Triplets", subdivision == 2, act::Subdivision{S::Triplets}},
        {"16ths", subdivision == 3, act::Subdivision{S::Sixteenths}},
    };
    Element subdivision_row = metronome::line(
        "Subdivision", metronome::choice_row(choices, "subdivision", help::Control::Subdivision, Row().spacing(5)));
    // Each press asks for 3 dB and the editor clamps the sum, so the last step before a limit can
    // be shorter.
    Element volume_row = metronome::line(
        "Volume", metronome::stepper("volume", metronome::readout("volume", fmt::format("{} dB", volume), 45),
                                     act::Volume{-3}, act::Volume{+3}, help::text(help::Control::ClickVolume)));

    Element column = Column()
                         .spacing(11)
                         .push(std::move(header))
                         .push(std::move(tempo_row))
                         .push(std::move(beat_row))
                         .push(std::move(beats_row))
                         .push(std::move(subdivision_row))
                         .push(std::move(volume_row));
    Element card = Container(std::move(column))
                       .width(Length::fixed(308))
                       .padding({13, 14, 13, 14})
                       .style(look::overlay_card());
    // A press in the card that no control takes ends the typing (or does nothing), so a
    // typed tempo is kept when the user clicks beside the field.
    const bool typing = editor.tempo_draft.has_value();
    // Both branches are converted to MetronomeAction because a conditional expression needs one
    // common type for its two different action structs.
    Element pressed = norve_gui::MouseArea<Message>(std::move(card))
                          .on_press(Message(metronome_message(typing ? metronome::MetronomeAction(act::CommitTempo{})
                                                                     : metronome::MetronomeAction(act::Nothing{}))));
    // Opaque keeps presses on the card from reaching the layers under it, so a click beside a
    // control does not count as a click outside the panel.
    Element panel = marked("metronome.panel", "overlay", "native", std::nullopt,
                           norve_gui::Opaque<Message>(std::move(pressed)));
    std::optional<norve_gui::WidgetId> focus;
    // This must be the id that tempo_value gives its field, or the focus request would find no
    // widget. It is set just while typing, since the field does not exist otherwise.
    if (typing) focus = norve_gui::WidgetId("metronome.tempo");
    // The two messages treat a draft differently: Panel{false} commits the typed tempo and then
    // hides the panel, while Escape first discards the draft and closes the panel just when there
    // is none.
    return scrim(std::move(panel), metronome_message(act::Panel{false}), metronome_message(act::Escape{}), std::move(focus));
}

// Later layers lie on top: the metronome over the main view, the tuner over the metronome and the
// settings over both. With nothing open the main view is returned as it is, without a stack.
Element layered(const ProUi& editor, Element base, const Cache&) {
    std::optional<Element> tuner;
    if (editor.tuner_session) tuner = tuner_panel(editor);
    // The null check belongs to this condition because metronome_panel reads the parameters
    // without checking them.
    const bool metronome_shown = editor.standalone && editor.metronome_panel_open && editor.parameters != nullptr;
    if (!metronome_shown && !tuner && !editor.settings_open) return base;
    norve_gui::Stack<Message> stack;
    stack.push(std::move(base));
    if (metronome_shown) stack.push(metronome_panel(editor));
    if (tuner) stack.push(std::move(*tuner));
    if (editor.settings_open)
        stack.push(scrim(settings_panel(editor), message::Settings{false}, message::Settings{false}, std::nullopt));
    return stack;
}

}  // namespace ui

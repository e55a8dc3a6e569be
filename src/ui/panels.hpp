// The overlay panels over the finished main view: the metronome panel (standalone only),
// the tuner panel and the settings panel, each a card centred over a dimming scrim that
// closes it on a press outside or on Escape (in the metronome panel Escape first abandons
// a tempo being typed). With nothing open the main view is returned as it is, so the
// measured layout of a plain view holds no trace of the overlays. The panels only read the
// editor state and the parameter tree; every control sends a message.
#pragma once

#include <cstdint>
#include <string>

#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

// `base` alone when no panel is open; otherwise a stack of `base` and the open cards in the
// order metronome, tuner, settings, sized by `base`.
Element layered(const ProUi& editor, Element base, const Cache& cache);

Element tuner_panel(const ProUi& editor);
Element metronome_panel(const ProUi& editor);
// The tempo in the metronome panel: the typed text in a field while a tempo is typed,
// else a button that starts typing.
Element tempo_value(const ProUi& editor, uint32_t tempo);
// The settings card (settings.cpp), without its scrim.
Element settings_panel(const ProUi& editor);

// The close button of a card: the grey close glyph, marked (id, "button", "native").
Element close_button(std::string id, float size, UiMessage message);

// The tuner's texts. A note number splits into a letter, "♯" or nothing, and the live text
// (letter, "#" when sharp, octave): 61 is C, ♯, "C#4"; -1 is B, "", "B-2".
struct NoteName {
    std::string letter;
    std::string accidental;
    std::string live;
    bool operator==(const NoteName&) const = default;
};
NoteName note_name(int32_t note);
// The cents magnitude rounded half to even: "0", else "+2" or "−3" (minus sign U+2212).
std::string cents_text(float cents);
// What the tuner's readout column shows of a reading: empty texts without one; a held
// reading faded to 0.4 with grey cents; a live one green within 3 cents, else its cents
// orange.
struct TunerReadout {
    NoteName name;
    std::string octave;
    std::string cents;
    std::string cents_unit;  // "cents" beside a value; nothing without one
    std::string frequency;
    norve_gui::Color note_colour;
    norve_gui::Color cents_colour;
    float alpha = 1;
};
TunerReadout tuner_readout(const tuner::Reading& reading);
// "440.00 Hz".
std::string frequency_text(float hz);
// The reference rounded half away from zero: "440 Hz".
std::string reference_text(float reference);

}  // namespace ui

// The small view functions of the standalone application's metronome panel: a labelled row
// (line with its caption), a small text button, a minus/plus pair around a value, a numeric
// readout, the beat indicator, the row of choice buttons and the style of the typed-tempo
// button. Every control sends a MetronomeAction inside the editor's message; the editor
// carries it out on the shared metronome state.
//
// All text is "PT Sans" regular with line height 1.3. Each function builds fresh elements
// from its arguments; the same elements serve drawing and measuring. (The file is not named
// metronome.hpp so that "metronome.hpp" keeps meaning the shared metronome state for the
// files of this folder.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "help.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "ui/message.hpp"
#include "ui/metronome_action.hpp"

namespace ui::metronome {

using Element = norve_gui::Element<ui::Message>;

inline constexpr float CAPTION_WIDTH = 68;
inline constexpr float STEP_BUTTON_WIDTH = 24;

// The text at 12 points in grey, right-aligned in a box 68 wide, so rows line up.
Element caption(std::string_view text);

// The caption, then the content, 10 apart, centred vertically.
Element line(std::string_view label, Element content);

// A text button that fills the width it is given: component "metronome.{key}".
Element small(std::string_view key, std::string_view label, bool on, MetronomeAction action, std::string_view help);

// "−" and "+" buttons ("metronome.{key}.down" and ".up"), each 24 wide, around the content.
Element stepper(std::string_view key, Element content, MetronomeAction down, MetronomeAction up, std::string_view help);

// A value at 13 points, centred in a box of the given width: component "metronome.{key}.value".
Element readout(std::string_view key, std::string_view text, float width);

// One dot per beat, the first larger; while running (lit present) the current beat's dot is
// filled, in full accent when lit and dimmed when not. beat counts from 1.
Element beat_dots(uint32_t beats, uint32_t beat, std::optional<bool> lit);

struct Choice {
    std::string label;
    bool on = false;
    MetronomeAction action;
};

// Appends one button per choice ("metronome.{prefix}.{label}"), each taking an equal share
// of the row's width; the caller sets the row's spacing.
norve_gui::Row<ui::Message> choice_row(const std::vector<Choice>& choices, std::string_view prefix, help::Control help,
                                       norve_gui::Row<ui::Message> row);

// The typed-tempo button: a hover fill and a brighter outline while hovered or pressed.
norve_gui::ButtonStyle editable(norve_gui::ButtonStatus status);

}  // namespace ui::metronome

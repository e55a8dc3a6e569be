// The drag gesture that knobs and sliders share: their tree state and the steps that move
// it. A drag is begin edit at a hovered left press, one set per cursor movement, and end
// edit at the release, Escape, the window closing or losing focus, or the control being
// disabled. Every way out sends exactly one end edit for the parameter the begin named;
// a press that arrives while a drag is still marked (its release was lost) ends that drag
// before it begins the next, so the host never sees two open gestures.
#pragma once

#include "widgets/custom.hpp"

#include "norve/gui/event.hpp"

#include <optional>

namespace widgets {

// The parameter a control edits; value and default normalised to 0..1.
struct Target {
    uint32_t id = 0;
    float value = 0;
    float default_value = 0;
    bool operator==(const Target&) const = default;
};

struct Drag {
    bool dragging = false;
    uint32_t parameter = 0;
    float value = 0;   // the normalised value being dragged
    float last = 0;    // the cursor coordinate at the previous drag step (knob y, slider x)
    std::optional<norve_gui::Point> cursor;  // remembered from the last cursor-moved event
    bool outside = false;     // the cursor left the window (knob only)
    bool fine = false;        // Shift at the last keyboard event
    bool spread = false;      // Alt at the last keyboard event (knob only)
    bool focus = false;       // takes the arrow, Home and End keys
    bool width_help = false;  // width help announced and not yet withdrawn (knob only)
};

// What an event means to a control before its own handling: the window closing or losing
// focus, or any event at all while the control is disabled, ends whatever it holds (End);
// other window events pass it by (Ignore); everything else is handled (Handle).
enum class Gate { Handle, Ignore, End };
Gate gate(const norve_gui::Event& event, bool enabled);

// One batch of begin, set (clamped) and end for the target.
norve_editor::ParamMessage one_shot(const Target& target, float value);

// Sends a one-shot edit, taking the event and asking for a redraw.
void send_edit(Reaction& r, norve_editor::ParamMessage message);

// Starts a drag of the target from the coordinate; ends a drag that is still marked first.
void start_drag(Drag& d, const Target& target, float coordinate, Reaction& r);
// Moves the drag by `delta` of the full range per `divisor` units.
void drag_by(Drag& d, float coordinate, float delta, float divisor, Reaction& r);
// Ends a running drag; `captured` says whether the event is taken (a release or Escape is,
// the ending step is not).
void finish_drag(Drag& d, Reaction& r, bool captured);

// Lines of a wheel event (pixels / 30).
float wheel_lines(const norve_gui::ScrollDelta& delta);

// The value a key press sets on a focused control that is not dragging, if any: arrows by
// step, Home 0, End 1.
std::optional<float> key_value(const norve_gui::Key& key, float value, float step);

}  // namespace widgets

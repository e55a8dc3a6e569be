// What the events of a timeline do to the headless editor: each action finds its control
// on the view as laid out now and clicks it, as a person would; the native menus of presets
// and selectors are opened, scrolled and picked from the same way. Between events the
// pointer travels to the next control along a planned approach, and a held button over a
// ramping control drags with the value.
//
// Every failure is the run's error: a control that is not on screen, a pick without an open
// menu, a click that selected something else. Approach planning never fails: a control it
// cannot find simply gets no approach.
#pragma once

#include <optional>
#include <string>

#include "walkthrough/editor/editor.hpp"
#include "walkthrough/ramp.hpp"
#include "walkthrough/timeline.hpp"

namespace walkthrough {

// Performs any event but a param event on the editor; a pointer event may start (or end)
// the drag path the renderer moves the pointer along.
std::optional<std::string> perform(const Cue& cue, Editor& editor, std::optional<PointerPath>& drag);

// From shortly before a preset or choose event: with its menu open, the pointer settles on
// the entry and the click's ripple starts there; the click at the event's time adds none.
std::optional<std::string> hover_menu_item(Editor& editor, const Cue& cue);

// The approach from the pointer to the control of `cue`, arriving at `effective`, starting
// no earlier than `now`.
std::optional<PointerPath> plan_approach(Editor& editor, const Cue& cue, double now, double effective);

// The drag that shows a ramp of parameter `id` while the left button is held.
std::optional<DragGesture> drag_gesture(uint32_t id, Editor& editor);

}  // namespace walkthrough

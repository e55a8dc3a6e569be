// The pedals view: three neighbouring slots of the eight-slot pedal chain side by side
// (effect choice, the model's two knobs on a tinted field, Mix and Out, power, reorder
// arrows) and the carousel strip under them (a dot per slot, the frame ringing the shown
// three, previous and next). While the window moves the headings roll, the contents fade
// out and in around the half-way point and nothing takes input. Time comes only from the
// editor's clock.
#pragma once

#include <string>

#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

Element pedals_view(const ProUi& editor, const Cache& cache, bool hidden);

// The effect of a slot: its Effect choice rounded half away from zero, at least 0; 0 when
// it cannot be read.
uint32_t pedal_effect(const Cache& cache, size_t slot);
// The power button's component text: "Bypass {name}" / "Enable {name}", or "Empty slot".
std::string power_text(const Cache& cache, size_t slot, uint32_t effect);
// The contents' alpha: |2t - 1| during a move, 1 without one.
float pedal_fade(const ProUi& editor);

}  // namespace ui

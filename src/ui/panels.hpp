// The overlay panels over the finished main view: the metronome panel (standalone only),
// the tuner panel and the settings panel, each a card centred over a dimming scrim that
// closes it on a press outside or on Escape. With nothing open the main view is returned
// as it is, so the measured layout of a plain view holds no trace of the overlays.
#pragma once

#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

// `base` alone when no panel is open; otherwise a stack of `base` and the open cards in the
// order metronome, tuner, settings, sized by `base`.
Element layered(const ProUi& editor, Element base, const Cache& cache);

}  // namespace ui

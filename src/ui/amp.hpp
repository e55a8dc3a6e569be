// The amplifier view: the fifteen amplifier knobs in four titled sections, pre amp and power
// amp above, tone stack and reverb below. The pre amp and tone stack sections have fixed
// widths so the artwork baked for this arrangement lines up; their neighbours take the rest.
#pragma once

#include "ui.hpp"
#include "ui/kit.hpp"

namespace ui {

Element amp_view(const ProUi& editor, const Cache& cache, bool hidden);

}  // namespace ui

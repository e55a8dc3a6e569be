// The root of every drawn view. Without a baked artwork scene for the current layout the
// editor tree draws itself completely (panels, knob faces, scope and meters are the
// widgets' own) and the display path has nothing extra to draw.
#include "ui.hpp"
#include "ui/frame.hpp"
#include "ui/panels.hpp"

namespace ui {

norve_gui::Element<Message> ProUi::compose(const Cache& cache, bool) const {
    return layered(*this, editor(*this, cache, false, true), cache);
}

}  // namespace ui

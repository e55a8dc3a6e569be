// The thumbnail of a loaded user impulse response: its envelope (the 256 bucket extremes of
// the decoded response, scaled to the tallest) filled and outlined, inside the display
// frame. Without an impulse only the frame is drawn. Takes no input.
#pragma once

#include "widgets/custom.hpp"

#include "ir.hpp"

#include "norve/gui/path.hpp"

#include <memory>

namespace displays {

struct IrPreview {
    using State = widgets::NoState;

    std::shared_ptr<const ir::Impulse> impulse;

    // The envelope's closed path in a frame of w x h: the maxima left to right, then the
    // minima back; empty without an impulse.
    norve_gui::path::Path envelope(float w, float h) const;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

}  // namespace displays

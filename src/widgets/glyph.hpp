// The editor's vector icons: fourteen line drawings in units of size / 20 around the box's
// centre (y down). Stroke widths are points and do not scale with the size. A glyph is a
// button face: it takes no events (the button around it does) and reports nothing.
#pragma once

#include "widgets/custom.hpp"

#include "norve/gui/path.hpp"

namespace widgets {

enum class GlyphKind : uint8_t {
    Previous, Next, Plus, Save, Folder, Cog, Download, Close, Pulse, Metronome, Play, Stop, Fork, Link,
};

struct Glyph {
    using State = NoState;

    norve_gui::Color colour;
    float size = 16;  // the icon's height in points
    GlyphKind kind = GlyphKind::Plus;

    // The box: wider than high for Pulse (1.5) and Link (1.6).
    norve_gui::Size box() const;
    // The drawing in a frame of the box's size.
    norve_gui::path::Geometry drawing() const;

    norve_gui::SizeLengths lengths() const;
    norve_gui::Node layout(const norve_gui::Limits& limits) const;
    void draw(norve_gui::Painter& painter, norve_gui::Rectangle bounds) const;
    std::vector<layout::Component> components(norve_gui::Rectangle) const { return {}; }
};

}  // namespace widgets

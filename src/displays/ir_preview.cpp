// The impulse-response thumbnail.
#include "displays/ir_preview.hpp"

#include "displays/meter.hpp"
#include "widgets/pen.hpp"

#include <cmath>

namespace displays {

using namespace norve_gui;

// Turns an impulse's low and high bucket extremes into one closed shape, which draw() fills and
// strokes before adding the frame. Values are scaled by the largest finite-or-infinite magnitude
// found, with NaN skipped in that search, so the tallest peak reaches 6 points from the top or
// bottom. Horizontally the buckets spread from 10 to w - 6.
path::Path IrPreview::envelope(float w, float h) const {
    path::Path p;
    if (!impulse) return p;
    const auto& s = impulse->summary;
    float peak = 0;
    for (const auto& [lo, hi] : s) {
        if (!std::isnan(lo)) peak = std::fmax(peak, std::fabs(lo));
        if (!std::isnan(hi)) peak = std::fmax(peak, std::fabs(hi));
    }
    // A silent response would divide by zero below; this floor turns it into a flat line at
    // mid-height.
    if (!(peak > 1e-6f)) peak = 1e-6f;
    const float n = float(s.size() - 1);
    auto x = [&](size_t k) { return 10 + float(k) * (w - 16) / n; };
    auto y = [&](float v) { return h / 2 - v / peak * (h / 2 - 6); };
    p.move_to({x(0), y(s[0].second)});
    for (size_t k = 1; k < s.size(); ++k) p.line_to({x(k), y(s[k].second)});
    for (size_t k = s.size(); k-- > 0;) p.line_to({x(k), y(s[k].first)});
    return p.close();
}

SizeLengths IrPreview::lengths() const { return {Length::fill(), Length::fixed(88)}; }

Node IrPreview::layout(const Limits& limits) const { return widgets::leaf(limits, lengths(), {0, 88}); }

void IrPreview::draw(Painter& painter, Rectangle b) const {
    path::Geometry g;
    g.size = {b.width, b.height};
    if (impulse) {
        path::Path env = envelope(b.width, b.height);
        g.fill(env, {Color{0.83f, 0.86f, 0.87f, 0.14f}});
        g.stroke(env, widgets::pen({0.83f, 0.86f, 0.87f, 0.72f}, 1));
    }
    // Outside the condition, so the frame appears with or without an impulse.
    outline(g, b.width, b.height);
    painter.draw_geometry(g, {b.x, b.y});
}

}  // namespace displays

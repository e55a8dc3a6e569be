// The tuner's pitch plot.
#include "displays/pitch_trace.hpp"

#include "widgets/pen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace displays {

using namespace norve_gui;

namespace {

// Plots recent pitch readings against time, with age running leftward and cents upward. plot()
// layers the tolerance band, grid, trace and current-reading marker into one geometry, and draw()
// adds the text labels over it. cents_y() places all of these vertically, so labels, grid and
// trace line up. Green and orange mark readings inside and outside the tolerance.
const Color MUTED{0.53f, 0.59f, 0.61f, 1};
const Color GREEN{0.36f, 0.8f, 0.46f, 1};
const Color ORANGE{0.96f, 0.45f, 0.2f, 1};

Color alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

path::Path line(Point a, Point b) {
    path::Path p;
    p.move_to(a).line_to(b);
    return p;
}

}  // namespace

// Leaves 8 points above and below the range. At h = 100, +10 cents lies at 50 - 0.4 * 42 = 33.2,
// and anything beyond 25 cents stays on the edge line.
float PitchTrace::cents_y(float cents, float h) {
    return h / 2 - std::clamp(cents / 25.0f, -1.0f, 1.0f) * (h / 2 - 8);
}

std::vector<path::Geometry::StrokePath> PitchTrace::trace(float w, float h) const {
    std::vector<path::Geometry::StrokePath> out;
    const float right = w - 8, p = w - 38;
    // Age 0 falls on the right edge and each second takes a quarter of the plot width, so age 4
    // lands at x = 30.
    auto x = [&](double age) { return right - float(age) * 0.25f * p; };
    for (size_t i = 1; i < history.size(); ++i) {
        const TraceEntry& a = history[i - 1];
        const TraceEntry& b = history[i];
        // The history runs oldest first, so a.age - b.age is the time between neighbours. A
        // skipped pair leaves a gap in the trace.
        if (a.note != b.note || a.age - b.age > 0.05) continue;
        // Each segment is its own stroke because its colour follows its newer end; round caps
        // cover the joints between them.
        path::Stroke s = widgets::pen(std::fabs(b.cents) <= tolerance ? GREEN : ORANGE, 1.6f, path::LineCap::Round, path::LineJoin::Round);
        out.push_back({line({x(a.age), cents_y(a.cents, h)}, {x(b.age), cents_y(b.cents, h)}), s});
    }
    return out;
}

path::Geometry PitchTrace::plot(float w, float h) const {
    const float right = w - 8, p = w - 38, mid = h / 2;
    const bool in_tune = current && std::fabs(*current) <= tolerance;
    path::Geometry g;
    g.size = {w, h};
    const float top = cents_y(tolerance, h), bottom = cents_y(-tolerance, h);
    path::Path band;
    band.rectangle({30, top, right - 30, bottom - top});
    g.fill(band, {alpha(GREEN, in_tune ? 0.07f : 0.04f)});
    path::Path edges = line({30, top}, {right, top});
    // The second move_to starts a separate line, so the band's sides are not drawn.
    edges.move_to({30, bottom}).line_to({right, bottom});
    g.stroke(edges, widgets::pen(alpha(GREEN, in_tune ? 0.6f : 0.35f), 1));
    for (int c : {-25, -10, -5, 5, 10, 25}) {
        float y = cents_y(float(c), h);
        g.stroke(line({30, y}, {right, y}), widgets::pen(alpha(MUTED, 0.12f), 0.6f));
    }
    g.stroke(line({30, mid}, {right, mid}), widgets::pen(alpha(GREEN, 0.7f), 1));
    // Five ticks, one for each second from 0 to 4.
    for (int k = 0; k <= 4; ++k) {
        float x = right - float(k) / 4 * p;
        g.stroke(line({x, h - 6}, {x, h - 2}), widgets::pen(alpha(MUTED, 0.4f), 1));
    }
    std::vector<path::Geometry::Op> inner;
    for (auto& s : trace(w, h)) {
        // trace() works in whole-plot coordinates, while the sub-frame counts x from its own left
        // edge at 30.
        for (auto& seg : s.path.segments) seg.p.x -= 30;
        inner.emplace_back(std::move(s));
    }
    g.sub_frame({30, 0, p, h}, std::move(inner));
    if (current) {
        path::Path marker;
        // Added to the plot itself, as half of the circle lies beyond the sub-frame's right edge.
        marker.circle({right, cents_y(*current, h)}, 3.5f);
        g.fill(marker, {in_tune ? GREEN : ORANGE});
    }
    path::Path frame;
    frame.rounded_rectangle({29.5f, 0.5f, w - 30, h - 1}, 5);
    g.stroke(frame, widgets::pen(alpha(MUTED, 0.5f), 1));
    return g;
}

SizeLengths PitchTrace::lengths() const { return {Length::fill(), Length::fill()}; }

Node PitchTrace::layout(const Limits& limits) const { return widgets::leaf(limits, lengths(), {0, 0}); }

void PitchTrace::draw(Painter& painter, Rectangle b) const {
    painter.draw_geometry(plot(b.width, b.height), {b.x, b.y});
    for (int c : {-25, -10, -5, 0, 5, 10, 25}) {
        text::Text t;
        t.content = c == 0 ? std::string("0") : c > 0 ? fmt::format("+{}", c) : fmt::format("\u2212{}", -c);
        t.size = 11;
        t.line_height = text::LineHeight::relative(1.2f);
        t.wrapping = text::Wrapping::None;
        text::Paragraph para(t);
        Size sz = para.min_bounds();
        // Right-aligned to x = 22, leaving 8 points before the plot, and centred on the grid line.
        painter.fill_paragraph(para, {b.x + 22 - sz.width, b.y + cents_y(float(c), b.height) - sz.height / 2},
                               alpha(MUTED, 0.8f));
    }
}

}  // namespace displays

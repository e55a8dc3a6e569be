// The scope widget, its uniform and the scroll follower.
#include "displays/scope.hpp"

#include <algorithm>
#include <cmath>

namespace scope {

// Smooths a point count that grows in bursts into a scroll position, and builds the shader data
// that shows the points at that offset. follow() must run with successive clock times and counts,
// as it compares each call with the last; lag() then gives the distance behind the newest point,
// which Scope::uniform() turns into a horizontal shift.
void Scroll::follow(double now, uint64_t written) {
    const uint64_t last_count = count;
    const std::optional<double> last_time = time;
    time = now;
    if (written < last_count) {  // a new engine started counting again
        position = double(written);
        rate = 0;
        count = written;
        return;
    }
    count = written;
    if (!last_time) {
        position = double(written);
        rate = 0;
        return;
    }
    const double dt = std::max(now - *last_time, 0.0);
    const double w = double(written);
    const double old = position;
    const double advanced = std::min(old + dt / 0.01, w);
    const double decayed = rate * std::exp2(-dt);
    const double burst = std::max(decayed, double(written - last_count));
    // Batches of 5 points give a lag of 6 columns, enough to keep moving until the next batch.
    const double lag = std::min(1 + burst, 20.0);
    const double target = w - lag;
    // Too far behind to catch up smoothly, so jump to the target.
    if (target - advanced > 20) {
        position = target;
        rate = decayed;
        return;
    }
    rate = burst;
    // The position had run out of points before this batch, so the lag is set up again at once.
    if (written != last_count && old >= double(last_count)) {
        position = target;
        return;
    }
    if (advanced >= w) {
        position = w;
        return;
    }
    // Eases toward the target; the lower bound keeps this path from scrolling backwards.
    position = std::clamp(advanced + (1 - std::exp(-2 * dt)) * (target - advanced), std::min(old, w), w);
}

float Scroll::lag(uint64_t written) const { return float(std::clamp(double(written) - position, 0.0, 40.0)); }

}  // namespace scope

namespace displays {

using namespace norve_gui;

std::array<scope::Vec4, scope::HISTORY> trace(const std::array<telemetry::ScopePoint, scope::HISTORY>& points,
                                              float centre, float half) {
    std::array<scope::Vec4, scope::HISTORY> columns;
    auto y = [&](float v) { return centre - std::clamp(v, -1.0f, 1.0f) * half; };
    for (size_t k = 0; k < points.size(); ++k) {
        const auto& p = points[k];
        columns[k] = {y(p.input_low), y(p.input_high), y(p.output_low), y(p.output_high)};
    }
    return columns;
}

scope::Uniform Scope::uniform(float w, float h) const {
    scope::Uniform u;
    const float centre = h * 0.5f, half = centre - 6;
    const float spacing = w / scope::VISIBLE_COLUMNS;
    // At lag 0 the newest column, index 287, sits at 229.5 spacings, the centre of the last
    // visible column. Each column of lag moves everything one spacing right.
    u.frame = {w, h, spacing, (lag - 57.5f) * spacing};
    u.axis = {centre, half, 5.0f, 0};
    u.input = scope::INPUT;
    u.output = scope::OUTPUT;
    u.muted = scope::MUTED;
    u.columns = trace(points, centre, half);
    return u;
}

SizeLengths Scope::lengths() const { return {Length::fill(), Length::fixed(92)}; }

Node Scope::layout(const Limits& limits) const { return widgets::leaf(limits, lengths(), {0, 92}); }

void Scope::draw(Painter& painter, Rectangle b) const {
    if (!shown) return;
    painter.draw_primitive(b, std::make_shared<scope::Trace>(uniform(b.width, b.height)));
}

}  // namespace displays

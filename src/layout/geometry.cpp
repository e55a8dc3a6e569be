/*
 * Reduces a measured manifest to the lists the compositor needs, with one pass over the components
 * per kind, so each list keeps component order. Components of other kinds are skipped.
 */
#include "layout/geometry.hpp"

#include "norve/core/fail.hpp"

namespace layout {

namespace {
// A name's position is its channel number, so reordering the rows renumbers the channels:
// "output-left" is 2.
constexpr std::string_view METER_CHANNELS[] = {"input-left", "input-right", "output-left", "output-right"};
}

uint32_t meter_channel(std::string_view appearance) {
    for (uint32_t i = 0; i < std::size(METER_CHANNELS); ++i)
        if (METER_CHANNELS[i] == appearance) return i;
    norve_core::fail("Meter channel must be explicit");
}

ViewGeometry ViewGeometry::from_manifest(const Manifest& m) {
    ViewGeometry g;
    g.physical = m.physical_sha256;
    for (const auto& c : m.components) {
        if (c.kind != "knob") continue;
        if (!c.parameter) norve_core::fail("Knobs export their parameter");
        auto [x, y, w, h] = c.bounds;
        // Bounds of 10, 20, 40, 50 give the centre 30, 45 and the radius 20.
        g.knobs.push_back({*c.parameter, {x + w / 2, y + h / 2}, w / 2, c.appearance == "aluminum-ring"});
    }
    for (const auto& c : m.components) {
        if (c.kind != "slider") continue;
        if (!c.parameter) norve_core::fail("Sliders export their parameter");
        g.sliders.push_back({c.bounds, *c.parameter});
    }
    for (const auto& c : m.components) {
        if (c.kind != "meter") continue;
        g.meters.push_back({c.bounds, meter_channel(c.appearance), c.appearance.starts_with("output")});
    }
    g.marker = m.marker;
    g.profile = m.physical.profile;
    for (const auto& c : m.components) {
        if (c.id == "utility.scope") {
            g.scope = c.bounds;
            // The first match wins; without one, scope stays empty.
            break;
        }
    }
    return g;
}

}  // namespace layout

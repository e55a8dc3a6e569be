// The view geometry: what the artwork compositor needs of a measured view — knob centres
// and radii, slider and meter rectangles, the scope rectangle, the marker constants and the
// style — each list in component order. The editor keeps one per geometry key and drops
// the manifest it came from.
//
// from_manifest stops the program on a view that breaks the builders' invariants (a knob or
// slider without its parameter, a meter whose appearance names no channel); our own views
// never do. Knobs are checked first, then sliders, then meters.
#pragma once

#include "layout/manifest.hpp"

namespace layout {

struct KnobGeometry {
    uint32_t parameter = 0;
    std::array<float, 2> center{};
    float radius = 0;   // half the component's width, whatever its height
    bool ring = false;  // the knob has a light ring ("aluminum-ring")
    bool operator==(const KnobGeometry&) const = default;
};

struct SliderGeometry {
    Bounds bounds{};
    uint32_t parameter = 0;
    bool operator==(const SliderGeometry&) const = default;
};

struct MeterGeometry {
    Bounds bounds{};
    uint32_t channel = 0;  // 0 input left, 1 input right, 2 output left, 3 output right
    bool output = false;
    bool operator==(const MeterGeometry&) const = default;
};

struct ViewGeometry {
    std::string physical;  // the physical layout's fingerprint
    std::vector<KnobGeometry> knobs;
    std::vector<SliderGeometry> sliders;
    std::vector<MeterGeometry> meters;
    std::array<float, 4> marker{};
    style::PhysicalStyle profile = style::PROFILE;
    std::optional<Bounds> scope;  // the component "utility.scope"
    bool operator==(const ViewGeometry&) const = default;

    static ViewGeometry from_manifest(const Manifest& manifest);
};

// The meter channel an appearance names; stops on any other appearance.
uint32_t meter_channel(std::string_view appearance);

}  // namespace layout

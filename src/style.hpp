// The physical style of the panel and the fonts every editor text uses.
//
// PhysicalStyle holds the constants the artwork scenes were baked from: material colours,
// depths and bevels, knob, thumb, light-ring and meter geometry, and the sampling of the
// baked reflection images. Only one value of it exists, PROFILE. Its serialized form is part
// of the physical layout whose hash picks the baked scene, so every field and every digit
// counts even where the running editor never reads the field. Field order is the key order
// of that serialized form; for_each_field walks it.
//
// Colours are linear RGB; lengths are logical points of the 864 x 476 editor unless a
// comment says "knob radii"; angles are degrees.
//
// load_fonts registers the three embedded faces with the toolkit's registry once per
// process; any thread may call it, and concurrent first calls register each face once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace style {

using Rgb = std::array<float, 3>;

struct PhysicalStyle {
    Rgb panel_color;                 // main faceplate (any panel appearance but the two below)
    Rgb monitor_color;               // inset panels ("graphite-monitor")
    Rgb header_color;                // header and footer panels ("graphite-header"), chassis
    Rgb metal_color;                 // brushed aluminium of knobs and thumbs
    float metal_roughness;
    float metal_anisotropy;          // radial on knobs, along the travel on thumbs
    float panel_depth;
    float panel_bevel;               // chassis edge
    float groove_depth;
    float groove_bevel;              // every faceplate edge, channels included
    float groove_width;              // channel along every panel and section outline
    float knob_height;
    float knob_bevel;
    std::array<float, 2> thumb_size; // along the travel, across it
    float thumb_height;
    float thumb_lift;                // underside above the panel
    float thumb_bevel;
    float slot_half;                 // half-width of a slider's slot
    float slot_depth;
    float thumb_margin;              // around the thumb in its baked sprite
    float collar_radius;             // knob radii
    float ring_radius;               // knob radii
    float ring_half_width;           // knob radii
    float ring_start;                // zero end, counter-clockwise from +x
    float ring_sweep;                // clockwise from the start to the full end
    Rgb ring_radiance;               // emitted; may exceed 1
    float reflection_extent;         // half-size of the reflecting square, knob radii
    std::array<float, 2> reflection_radial_knots;  // knob radii
    std::array<float, 2> reflection_radial_rows;   // fractions of the image height
    std::array<uint32_t, 2> reflection_resolution; // angles (one turn) x radii
    uint32_t reflection_steps;       // ring-brightness steps of the reflection library
    Rgb diffuser_color;
    float diffuser_roughness;
    float diffuser_transmission;
    float diffuser_ior;
    float meter_recess;
    float meter_diffuser_depth;
    float meter_diffuser_thickness;
    float meter_emitter_depth;
    float meter_cell_inset;
    uint32_t meter_bars;             // cells, bottom to top
    float meter_gap;                 // dark fraction of a cell's pitch
    float meter_reflection_extent;
    std::array<Rgb, 2> meter_radiance;  // input meters, output meters; emitted

    bool operator==(const PhysicalStyle&) const = default;
};

// The one panel the scenes were baked from.
inline constexpr PhysicalStyle PROFILE{
    {0.014f, 0.02f, 0.026f},
    {0.008f, 0.012f, 0.016f},
    {0.007f, 0.01f, 0.013f},
    {0.46f, 0.49f, 0.53f},
    0.32f,
    0.38f,
    5.0f,
    0.8f,
    2.2f,
    0.12f,
    2.0f,
    26.33f,
    1.36f,
    {21.0f, 11.0f},
    5.6f,
    0.8f,
    1.12f,
    4.0f,
    3.52f,
    10.0f,
    1.09f,
    1.22f,
    0.046f,
    225.0f,
    270.0f,
    {2.7f, 0.42f, 0.045f},
    4.0f,
    {0.86f, 1.28f},
    {0.125f, 0.875f},
    {256, 96},
    12,
    {0.62f, 0.65f, 0.69f},
    0.42f,
    1.0f,
    1.46f,
    3.36f,
    1.12f,
    0.64f,
    2.24f,
    0.56f,
    10,
    0.25f,
    16.0f,
    {{{0.084f, 1.512f, 4.2f}, {4.2f, 0.546f, 0.0924f}}},
};

// Calls f(name, value) for every field in declaration order.
template <class F>
void for_each_field(const PhysicalStyle& s, F&& f) {
    f("panel_color", s.panel_color);
    f("monitor_color", s.monitor_color);
    f("header_color", s.header_color);
    f("metal_color", s.metal_color);
    f("metal_roughness", s.metal_roughness);
    f("metal_anisotropy", s.metal_anisotropy);
    f("panel_depth", s.panel_depth);
    f("panel_bevel", s.panel_bevel);
    f("groove_depth", s.groove_depth);
    f("groove_bevel", s.groove_bevel);
    f("groove_width", s.groove_width);
    f("knob_height", s.knob_height);
    f("knob_bevel", s.knob_bevel);
    f("thumb_size", s.thumb_size);
    f("thumb_height", s.thumb_height);
    f("thumb_lift", s.thumb_lift);
    f("thumb_bevel", s.thumb_bevel);
    f("slot_half", s.slot_half);
    f("slot_depth", s.slot_depth);
    f("thumb_margin", s.thumb_margin);
    f("collar_radius", s.collar_radius);
    f("ring_radius", s.ring_radius);
    f("ring_half_width", s.ring_half_width);
    f("ring_start", s.ring_start);
    f("ring_sweep", s.ring_sweep);
    f("ring_radiance", s.ring_radiance);
    f("reflection_extent", s.reflection_extent);
    f("reflection_radial_knots", s.reflection_radial_knots);
    f("reflection_radial_rows", s.reflection_radial_rows);
    f("reflection_resolution", s.reflection_resolution);
    f("reflection_steps", s.reflection_steps);
    f("diffuser_color", s.diffuser_color);
    f("diffuser_roughness", s.diffuser_roughness);
    f("diffuser_transmission", s.diffuser_transmission);
    f("diffuser_ior", s.diffuser_ior);
    f("meter_recess", s.meter_recess);
    f("meter_diffuser_depth", s.meter_diffuser_depth);
    f("meter_diffuser_thickness", s.meter_diffuser_thickness);
    f("meter_emitter_depth", s.meter_emitter_depth);
    f("meter_cell_inset", s.meter_cell_inset);
    f("meter_bars", s.meter_bars);
    f("meter_gap", s.meter_gap);
    f("meter_reflection_extent", s.meter_reflection_extent);
    f("meter_radiance", s.meter_radiance);
}

// Registers PT Sans Regular, PT Sans Bold and JetBrains Mono Regular, once per process.
void load_fonts();

// SHA-256 of the embedded PT Sans Regular and PT Sans Bold files, in that order, as 64
// lower-case hexadecimal digits each: a manifest names the faces its layout was measured
// with, so a scene baked with other text metrics is recognisable.
std::array<std::string, 2> font_sha256();

}  // namespace style

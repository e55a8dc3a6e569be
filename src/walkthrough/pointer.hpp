// The synthetic pointer of a walkthrough video: how it travels to the next control, and what
// is drawn for it (the dot, its shadow, click ripples). Only geometry lives here; the editor
// side decides where controls are and when a path starts.
//
// A move to a target takes Fitts's-law time, 0.2 + 0.13 log2(D / W + 1) seconds for a
// distance D and a target size W, kept within 0.3 .. 0.9 s, with an ease-out-quintic
// progress and a slight sideways bulge, as a hand moving a mouse curves a little.
//
// Points are editor logical pixels (f32); times are timeline seconds (f64). Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "walkthrough/encoder.hpp"

namespace walkthrough {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct PointerPath {
    Point from, to;
    double start = 0, end = 0;
    bool operator==(const PointerPath&) const = default;

    // Where the pointer is at time t: `to` from the end time on.
    Point position(double t) const;
};

// Seconds for a move of `distance` pixels to a target `size` pixels across (sizes below 8
// count as 8).
double approach_duration(double distance, double size);

// The move from the pointer to a target that must arrive at `arrive`, starting no earlier
// than `now`; nothing for a hop under one pixel or when less than 0.05 s would be left.
std::optional<PointerPath> approach_path(Point pointer, Point target, float size, double now, double arrive);

// A press of the left button as the video shows it.
struct ClickMark {
    Point at;
    double time = 0;
    bool operator==(const ClickMark&) const = default;
};

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// A filled disc with an optional border drawn inside its radius.
struct Disc {
    Point centre;
    float radius = 0;
    Rgba fill;
    float border_width = 0;
    Rgba border;
    bool operator==(const Disc&) const = default;
};

// The ripple of a click at UI time `now`: growing from 7 to 28 pixels and fading over 0.5 s.
std::optional<Disc> ripple(const ClickMark& mark, double now);

// How far the dot has turned into its pressed look (0..1): it eases in over 0.08 s after the
// last click mark while the left button is held.
float press_amount(const std::optional<ClickMark>& last_mark, bool pressed, double now);

// The pointer's soft shadow (three discs) and the dot itself, in drawing order.
std::vector<Disc> pointer_discs(Point pointer, float press);

// Draws discs over an RGBA frame (rows top to bottom) whose pixels are `scale` logical pixels
// wide, blending each over what is there with anti-aliased edges.
void paint_discs(std::span<uint8_t> frame, FrameSize size, float scale, std::span<const Disc> discs);

}  // namespace walkthrough

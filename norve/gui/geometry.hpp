// Plain geometry of the toolkit, in f32 logical points: y grows downwards and the origin is
// the top-left corner. The zoom is applied only when painting, so nothing here knows a scale.
#pragma once

#include <algorithm>
#include <cmath>

namespace norve_gui {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

struct Rectangle {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const Rectangle&) const = default;
};

// A displacement; separate from Point so that adding two positions does not compile.
struct Vector {
    float x = 0;
    float y = 0;
    bool operator==(const Vector&) const = default;
};

// Insets of a box, in the order top, right, bottom, left.
struct Padding {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;
    bool operator==(const Padding&) const = default;
    static constexpr Padding all(float p) { return {p, p, p, p}; }
    static constexpr Padding symmetric(float vertical, float horizontal) {
        return {vertical, horizontal, vertical, horizontal};
    }
    constexpr float horizontal() const { return left + right; }
    constexpr float vertical() const { return top + bottom; }
};

// RGBA, each component 0..1, sRGB for the 2-D drawing.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    bool operator==(const Color&) const = default;
    static constexpr Color transparent() { return {0, 0, 0, 0}; }
    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
};

inline Point operator+(Point p, Vector v) { return {p.x + v.x, p.y + v.y}; }
inline Point operator-(Point p, Vector v) { return {p.x - v.x, p.y - v.y}; }
inline Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
inline Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
inline Vector operator-(Vector a) { return {-a.x, -a.y}; }

inline Rectangle operator+(Rectangle r, Vector v) { return {r.x + v.x, r.y + v.y, r.width, r.height}; }
inline Point center(const Rectangle& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Edges are half open: a point on the right or bottom edge lies outside.
inline bool contains(const Rectangle& r, Point p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// The common part of two rectangles; width or height 0 when they do not meet.
inline Rectangle intersection(const Rectangle& a, const Rectangle& b) {
    float left = std::max(a.x, b.x);
    float top = std::max(a.y, b.y);
    float right = std::min(a.x + a.width, b.x + b.width);
    float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f)};
}

inline Size expand(Size s, const Padding& p) { return {s.width + p.horizontal(), s.height + p.vertical()}; }

}  // namespace norve_gui

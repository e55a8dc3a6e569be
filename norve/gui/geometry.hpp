// Plain geometry of the toolkit, in f32 logical points: y grows downwards and the origin is
// the top-left corner. The zoom is applied only when painting, so nothing here knows a scale.
#pragma once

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

}  // namespace norve_gui

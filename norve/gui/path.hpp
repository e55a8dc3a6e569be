// Two-dimensional paths and the drawings made of them ("geometry"), as plain data that
// widgets build and paint (Painter::draw_geometry); the GPU renderer rasterises them with
// cairo on the CPU at the frame's physical scale.
// Coordinates are logical points relative to the geometry's top-left corner, y down;
// angles are radians from +x towards +y, so a positive sweep turns clockwise on screen.
// Colours are sRGB with straight alpha; cairo blends in sRGB inside one geometry, and the
// finished image is composited into the linear-light frame in draw order.
#pragma once

#include <variant>
#include <vector>

#include <cstdint>

#include "norve/gui/geometry.hpp"

namespace norve_gui::path {

struct PathSegment {
    enum class Kind : uint8_t { Move, Line, Arc, Cubic, Quadratic, Close };
    Kind kind = Kind::Move;
    Point p;              // end point; for Arc the centre
    Point c1, c2;         // control points (Cubic: both, Quadratic: c1)
    float radius = 0;     // Arc
    float start = 0;      // Arc start angle
    float end = 0;        // Arc end angle; end < start sweeps anticlockwise on screen
    bool operator==(const PathSegment&) const = default;
};

struct Path {
    std::vector<PathSegment> segments;
    bool operator==(const Path&) const = default;

    Path& move_to(Point p);
    Path& line_to(Point p);
    // Joins the current point to the arc's start with a line, as a pen would.
    Path& arc(Point centre, float radius, float start, float end);
    Path& bezier_to(Point c1, Point c2, Point p);
    Path& quadratic_to(Point c, Point p);
    Path& close();
    // Closed shapes, each a sub-path of its own.
    Path& rectangle(Rectangle r);
    Path& rounded_rectangle(Rectangle r, float radius);
    Path& circle(Point centre, float radius);
};

struct ColorStop {
    float offset = 0;  // 0..1 along the gradient
    Color color;
    bool operator==(const ColorStop&) const = default;
};

// Linear gradient between two points in the geometry's coordinates; colours interpolate
// in sRGB as cairo does.
struct LinearGradient {
    Point start, end;
    std::vector<ColorStop> stops;
    bool operator==(const LinearGradient&) const = default;
};

using Paint = std::variant<Color, LinearGradient>;

enum class FillRule : uint8_t { NonZero, EvenOdd };
enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };

struct Fill {
    Paint paint = Color{};
    FillRule rule = FillRule::NonZero;
    bool operator==(const Fill&) const = default;
};

struct Stroke {
    Paint paint = Color{};
    float width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::vector<float> dash;  // on, off, on, ... lengths; empty = solid
    float dash_offset = 0;
    bool operator==(const Stroke&) const = default;
};

// A drawing of a fixed size: paths filled and stroked in order, and clipped, translated
// sub-drawings. What falls outside the size is cut off.
struct Geometry {
    struct FillPath { Path path; Fill fill; bool operator==(const FillPath&) const = default; };
    struct StrokePath { Path path; Stroke stroke; bool operator==(const StrokePath&) const = default; };
    struct SubFrame;
    using Op = std::variant<FillPath, StrokePath, SubFrame>;
    struct SubFrame {
        Rectangle clip;            // in this geometry's coordinates
        std::vector<Op> ops;       // drawn with the origin at the clip's top-left corner
        bool operator==(const SubFrame&) const = default;
    };

    Size size;
    std::vector<Op> ops;

    void fill(Path path, Fill fill) { ops.emplace_back(FillPath{std::move(path), std::move(fill)}); }
    void stroke(Path path, Stroke stroke) { ops.emplace_back(StrokePath{std::move(path), std::move(stroke)}); }
    void sub_frame(Rectangle clip, std::vector<Op> inner) { ops.emplace_back(SubFrame{clip, std::move(inner)}); }
    bool operator==(const Geometry&) const = default;
};

}  // namespace norve_gui::path

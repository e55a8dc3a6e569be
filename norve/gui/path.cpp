/*
 * Builds paths by appending segments to one list in call order. The single-segment methods each
 * append one entry and return the path, so calls can be chained; the closed shapes are composed
 * from them. Nothing is checked against earlier segments, so the caller's order decides the
 * outline.
 */
#include "norve/gui/path.hpp"

#include <algorithm>
#include <numbers>

namespace norve_gui::path {

namespace {
PathSegment segment(PathSegment::Kind kind, Point p = {}, Point c1 = {}, Point c2 = {}) {
    PathSegment s;
    s.kind = kind;
    s.p = p;
    s.c1 = c1;
    s.c2 = c2;
    return s;
}
}  // namespace

Path& Path::move_to(Point p) {
    segments.push_back(segment(PathSegment::Kind::Move, p));
    return *this;
}
Path& Path::line_to(Point p) {
    segments.push_back(segment(PathSegment::Kind::Line, p));
    return *this;
}
Path& Path::arc(Point centre, float radius, float start, float end) {
    PathSegment s = segment(PathSegment::Kind::Arc, centre);
    s.radius = radius;
    s.start = start;
    s.end = end;
    segments.push_back(s);
    return *this;
}
Path& Path::bezier_to(Point c1, Point c2, Point p) {
    segments.push_back(segment(PathSegment::Kind::Cubic, p, c1, c2));
    return *this;
}
Path& Path::quadratic_to(Point c, Point p) {
    // The single control point goes into c1; c2 keeps its default.
    segments.push_back(segment(PathSegment::Kind::Quadratic, p, c));
    return *this;
}
Path& Path::close() {
    segments.push_back(segment(PathSegment::Kind::Close));
    return *this;
}
Path& Path::rectangle(Rectangle r) {
    float right = r.x + r.width, bottom = r.y + r.height;
    return move_to({r.x, r.y}).line_to({right, r.y}).line_to({right, bottom}).line_to({r.x, bottom}).close();
}
Path& Path::rounded_rectangle(Rectangle r, float radius) {
    float right = r.x + r.width, bottom = r.y + r.height;
    constexpr float quarter = std::numbers::pi_v<float> / 2;
    // Half the shorter side is the largest radius at which opposite corners still fit: a 40 x 20
    // rectangle with radius 15 gets k = 10, and its left and right edges shrink to zero length.
    float k = std::clamp(radius, 0.0f, std::min(r.width, r.height) / 2);
    move_to({r.x + k, r.y});
    line_to({right - k, r.y});
    // Each arc starts where the preceding line ended, so the joining line has no length. With y
    // down, -quarter points up and 0 points right, giving a clockwise outline.
    arc({right - k, r.y + k}, k, -quarter, 0);
    line_to({right, bottom - k});
    arc({right - k, bottom - k}, k, 0, quarter);
    line_to({r.x + k, bottom});
    arc({r.x + k, bottom - k}, k, quarter, 2 * quarter);
    line_to({r.x, r.y + k});
    arc({r.x + k, r.y + k}, k, 2 * quarter, 3 * quarter);
    return close();
}
Path& Path::circle(Point centre, float radius) {
    // Starts at the arc's angle 0; otherwise the arc would be joined by a line from wherever an
    // earlier sub-path ended.
    move_to({centre.x + radius, centre.y});
    arc(centre, radius, 0, 2 * std::numbers::pi_v<float>);
    return close();
}

}  // namespace norve_gui::path

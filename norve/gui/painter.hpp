// The painter: the one drawing interface of the toolkit. Widgets draw only through it, and
// layout never touches it, so a measuring pass (which paints nothing) and a drawing pass lay
// out the same tree identically.
//
// Coordinates are logical points of the window, y downwards. The implementation applies the
// zoom (and the window's scale) when it rasterises; widgets never see it.
//
// State is a stack: push_clip, push_layer and push_translation each open a scope that the
// matching pop closes, strictly nested. A clip is given in the current (translated)
// coordinates and is intersected with the enclosing clip. A layer orders drawing: whatever
// is drawn inside it lies above everything drawn before it, whatever the kinds (a renderer
// may batch quads before text within one layer, never across layers).
#pragma once

#include "norve/gui/geometry.hpp"
#include "norve/gui/path.hpp"
#include "norve/gui/text.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace norve_gui {

// Corner radii in points, clockwise from the top-left.
struct Radius {
    float top_left = 0;
    float top_right = 0;
    float bottom_right = 0;
    float bottom_left = 0;
    bool operator==(const Radius&) const = default;
    static constexpr Radius all(float r) { return {r, r, r, r}; }
};

struct Border {
    Color color = Color::transparent();
    float width = 0;
    Radius radius;
    bool operator==(const Border&) const = default;
};

// A soft shadow under a quad: the quad's shape moved by offset and blurred by blur_radius.
struct Shadow {
    Color color = Color::transparent();
    Vector offset;
    float blur_radius = 0;
    bool operator==(const Shadow&) const = default;
};

struct Quad {
    Rectangle bounds;
    Border border;
    Shadow shadow;
    bool operator==(const Quad&) const = default;
};

// Straight (not premultiplied) sRGB pixels, row after row, 4 bytes each. The id tells a
// renderer that two images are the same so it can keep one texture; 0 means "upload again".
struct ImageData {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    uint64_t id = 0;
};

// A drawing that the painter cannot describe (the artwork scene, the scope trace). The
// renderer that knows the concrete type draws it; others ignore it. The object is shared so
// that a renderer may keep it until its frame is presented.
class Primitive {
public:
    virtual ~Primitive() = default;
};

class Painter {
public:
    virtual ~Painter() = default;

    virtual void fill_quad(const Quad& quad, Color background) = 0;
    // The paragraph as laid out by the text engine, its top-left corner at `position`.
    virtual void fill_paragraph(const text::Paragraph& paragraph, Point position, Color color) = 0;
    virtual void draw_image(const std::shared_ptr<const ImageData>& image, const Rectangle& bounds) = 0;
    virtual void draw_primitive(const Rectangle& bounds, const std::shared_ptr<const Primitive>& primitive) = 0;
    // A path drawing (canvas), its top-left corner at `position`. Painters that have no use
    // for paths (a measuring pass) keep this default, which draws nothing.
    virtual void draw_geometry(const path::Geometry& geometry, Point position) {
        (void)geometry;
        (void)position;
    }

    virtual void push_clip(const Rectangle& bounds) = 0;
    virtual void pop_clip() = 0;
    virtual void push_layer() = 0;
    virtual void pop_layer() = 0;
    virtual void push_translation(Vector translation) = 0;
    virtual void pop_translation() = 0;
};

// Scopes that cannot be left unbalanced by an early return.
class ClipScope {
public:
    ClipScope(Painter& p, const Rectangle& bounds) : p_(p) { p_.push_clip(bounds); }
    ~ClipScope() { p_.pop_clip(); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
private:
    Painter& p_;
};

class LayerScope {
public:
    explicit LayerScope(Painter& p) : p_(p) { p_.push_layer(); }
    ~LayerScope() { p_.pop_layer(); }
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;
private:
    Painter& p_;
};

class TranslationScope {
public:
    TranslationScope(Painter& p, Vector v) : p_(p) { p_.push_translation(v); }
    ~TranslationScope() { p_.pop_translation(); }
    TranslationScope(const TranslationScope&) = delete;
    TranslationScope& operator=(const TranslationScope&) = delete;
private:
    Painter& p_;
};

// A painter that draws nothing: what a measuring pass hands to draw when it wants to prove
// that drawing has no effect on layout, and what code paths use when there is no frame.
class NullPainter final : public Painter {
public:
    void fill_quad(const Quad&, Color) override {}
    void fill_paragraph(const text::Paragraph&, Point, Color) override {}
    void draw_image(const std::shared_ptr<const ImageData>&, const Rectangle&) override {}
    void draw_primitive(const Rectangle&, const std::shared_ptr<const Primitive>&) override {}
    void push_clip(const Rectangle&) override {}
    void pop_clip() override {}
    void push_layer() override {}
    void pop_layer() override {}
    void push_translation(Vector) override {}
    void pop_translation() override {}
};

}  // namespace norve_gui

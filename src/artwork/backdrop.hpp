// The scene compositor's view side: the editor's widget tree sandwiched between layers of a
// baked scene. From the bottom: the base layer (the lit panel with knob markers and slider
// thumbs stamped in), the widgets, the shadow layer (multiplied over them), the lit layer
// (ring light, halos and reflections added) and, when given, the displays layer (meters and
// scope inside the scene, for frames in which a panel covers the editor).
//
// Every live value reaches the GPU through one Uniform: std140, every member a vec4 or an
// array of them, 1,584 bytes copied as they are. uniform() fills it from the scene, the
// measured view geometry and the two face functions on every view rebuild; the three layer
// programs differ only in emission.w. The capacities (4 meters, 32 knobs, 8 sliders) are
// the shader's array sizes; exceeding one, or a knob or meter without its reflection
// family, is a broken build and stops the program: a scene is used only when its layout
// fingerprint matches, and the standalone check proves the families before a package ships.
// Editor thread only.
#pragma once

#include "artwork/package.hpp"
#include "displays/scope.hpp"
#include "layout/geometry.hpp"
#include "widgets/knob.hpp"

#include "norve/gpu/primitive.hpp"
#include "norve/gui/widgets/shader.hpp"
#include "norve/gui/widgets/stack.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace artwork {

using Vec4 = scope::Vec4;

struct Control {
    Vec4 geometry;
    Vec4 state;
    bool operator==(const Control&) const = default;
};

inline constexpr size_t METERS = 4;
inline constexpr size_t KNOBS = 32;
inline constexpr size_t SLIDERS = 8;

// Layer modes, emission.w.
enum class Mode { Base = 0, Shadow = 1, Lit = 2, Displays = 3 };

struct Uniform {
    Vec4 scene;        // logical width, height, knobs filled, steps
    Vec4 ring;         // radius, half width (knob radii), start, sweep (radians)
    Vec4 emission;     // ring radiance, layer mode
    Vec4 marker;       // travel circle factor, divot depth, divot radius factor, 0
    Vec4 polar;        // reflection radial knots and rows
    Vec4 extent;       // reflection extent, its diagonal, 0, 0
    Vec4 meter_style;  // bars, gap, reflection extent, meters filled
    std::array<Vec4, 2> meter_colors;  // input, output radiance
    Vec4 thumb_style;  // sprite width, height, sliders filled, thumb divot radius
    Vec4 sampling;     // mip level of base and shadow, of the thumbs (set when drawn)
    std::array<Control, METERS> meters;
    std::array<Control, KNOBS> controls;  // the shader's `knobs`
    std::array<Control, SLIDERS> sliders;
    bool operator==(const Uniform&) const = default;
};

static_assert(sizeof(Control) == 32);
static_assert(sizeof(Uniform) == 1584);
static_assert(offsetof(Uniform, scene) == 0);
static_assert(offsetof(Uniform, ring) == 16);
static_assert(offsetof(Uniform, emission) == 32);
static_assert(offsetof(Uniform, marker) == 48);
static_assert(offsetof(Uniform, polar) == 64);
static_assert(offsetof(Uniform, extent) == 80);
static_assert(offsetof(Uniform, meter_style) == 96);
static_assert(offsetof(Uniform, meter_colors) == 112);
static_assert(offsetof(Uniform, thumb_style) == 144);
static_assert(offsetof(Uniform, sampling) == 160);
static_assert(offsetof(Uniform, meters) == 176);
static_assert(offsetof(Uniform, controls) == 304);
static_assert(offsetof(Uniform, sliders) == 1328);

// What the editor shows for a knob (its parameter id and whether it has a ring) and for a
// slider (its parameter id): lit and value.
using KnobFaceFn = std::function<widgets::KnobFace(uint32_t id, bool ring)>;
struct SliderFace {
    bool lit = false;
    float value = 0;
};
using SliderFaceFn = std::function<SliderFace(uint32_t id)>;

// The uniform of a view in mode Base, every control filled in geometry order.
Uniform uniform(const Scene& scene, const layout::ViewGeometry& geometry, const KnobFaceFn& knob_face,
                const SliderFaceFn& slider_face);

// The scope drawn inside the scene: its rectangle in points and its trace.
struct ScopePart {
    layout::Bounds bounds{};
    scope::Uniform trace{};
};

struct Displays {
    const Scene* scene = nullptr;
    std::array<float, 4> levels{};  // 0..1, in the order of the meter slots
    std::optional<ScopePart> scope;
};

struct Composite {
    const Scene* scene = nullptr;
    Uniform uniform{};
};

// The GPU primitive of one scene layer or of the displays; its prepare and draw are the
// pipeline's (artwork/pipeline.hpp).
class ScenePrimitive final : public norve_gpu::Primitive {
public:
    explicit ScenePrimitive(Composite c) : what_(std::move(c)) {}
    explicit ScenePrimitive(Displays d) : what_(std::move(d)) {}
    const std::variant<Composite, Displays>& what() const { return what_; }
    void prepare(norve_gpu::PrimitiveStorage& storage, const norve_gpu::Rectangle& bounds,
                 const norve_gpu::Viewport& viewport) const override;
    void draw(norve_gpu::PrimitiveStorage& storage, const norve_gpu::PixelRect& visible) const override;

private:
    std::variant<Composite, Displays> what_;
};

// One layer's program: the primitive it draws over whatever space the toolkit's shader
// widget is given (the whole view).
struct SceneProgram {
    std::shared_ptr<const ScenePrimitive> primitive;

    template <class Message>
    norve_gui::Element<Message> element() const {
        return norve_gui::Shader<Message>(
            [p = primitive](const norve_gui::Rectangle&) -> std::shared_ptr<const norve_gui::Primitive> { return p; });
    }
};

SceneProgram scene_program(const Scene& scene, const Uniform& uniform, Mode mode);
SceneProgram displays_program(Displays displays);

// The content between the scene's layers; the stack takes its size from the base layer.
template <class Message>
norve_gui::Element<Message> backdrop(norve_gui::Element<Message> content, const Scene& scene,
                                     const layout::ViewGeometry& geometry, const KnobFaceFn& knob_face,
                                     const SliderFaceFn& slider_face, std::optional<Displays> displays) {
    const Uniform u = uniform(scene, geometry, knob_face, slider_face);
    auto stack = norve_gui::Stack<Message>().width(norve_gui::Length::fill()).height(norve_gui::Length::fill());
    stack.push(scene_program(scene, u, Mode::Base).element<Message>());
    stack.push(std::move(content));
    stack.push(scene_program(scene, u, Mode::Shadow).element<Message>());
    stack.push(scene_program(scene, u, Mode::Lit).element<Message>());
    if (displays) stack.push(displays_program(std::move(*displays)).element<Message>());
    return norve_gui::Element<Message>(std::move(stack));
}

}  // namespace artwork

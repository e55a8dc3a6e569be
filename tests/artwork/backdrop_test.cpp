// The control uniform: the fixed members from the shipped style, each control array filled
// in geometry order with its family, the slider sprite placement and the capacity stops.
#include "artwork/backdrop.hpp"

#include "norve/gui/recording_painter.hpp"
#include "norve/gui/user_interface.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

// Sizes without levels are enough, because these tests build uniforms and record draws but upload
// no texels. The base has two texels per point (1728 x 952 for 864 x 476), and the sprite leaves
// 10 points on each side of the thumb: (41 - 21) / 2 and (31 - 11) / 2.
artwork::Scene shipped_scene() {
    artwork::Scene s;
    s.view = "amp";
    s.steps = 12;
    s.base = {1728, 952, 1, {}};
    s.thumbs = {82, 62, 3, {}};
    s.thumb = {21, 11};
    s.thumb_sprite = {41, 31};
    s.radii = {26};
    s.meter_sizes = {{16, 6.5187f}};
    return s;
}

layout::ViewGeometry geometry() {
    layout::ViewGeometry g;
    g.marker = layout::MARKER;
    return g;
}

const artwork::KnobFaceFn no_knobs = [](uint32_t, bool) { return widgets::KnobFace{}; };
const artwork::SliderFaceFn no_sliders = [](uint32_t) { return artwork::SliderFace{}; };

void expect_vec(const artwork::Vec4& got, const artwork::Vec4& want, const char* what) {
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.z, want.z) << what;
    EXPECT_FLOAT_EQ(got.w, want.w) << what;
}

TEST(ArtworkBackdrop, FixedMembersComeFromTheStyleAndScene) {
    const artwork::Scene s = shipped_scene();
    const artwork::Uniform u = artwork::uniform(s, geometry(), no_knobs, no_sliders);
    expect_vec(u.scene, {864, 476, 0, 12}, "scene");
    // The ring starts at 3.9269907 (225 degrees) and sweeps 4.712389 (270 degrees), which leaves a
    // gap of 90 degrees.
    expect_vec(u.ring, {1.22f, 0.046f, 3.9269907f, 4.712389f}, "ring");
    // The zero in emission.w is the composite mode: the layer test below reads the same member as
    // 0, 1 and 2 for base, shadow and lit.
    expect_vec(u.emission, {2.7f, 0.42f, 0.045f, 0}, "emission");
    expect_vec(u.marker, {0.77f, 0.4f, 0.1067f, 0}, "marker");
    expect_vec(u.polar, {0.86f, 1.28f, 0.125f, 0.875f}, "polar");
    expect_vec(u.extent, {4, 5.656854f, 0, 0}, "extent");
    expect_vec(u.meter_style, {10, 0.25f, 16, 0}, "meter_style");
    expect_vec(u.meter_colors[0], {0.084f, 1.512f, 4.2f, 0}, "input colour");
    expect_vec(u.meter_colors[1], {4.2f, 0.546f, 0.0924f, 0}, "output colour");
    expect_vec(u.thumb_style, {41, 31, 0, 1.7f}, "thumb_style");
    expect_vec(u.sampling, {0, 0, 0, 0}, "sampling");
    // A view without controls leaves every slot zero.
    for (const auto& c : u.meters) EXPECT_EQ(c, artwork::Control{});
    for (const auto& c : u.controls) EXPECT_EQ(c, artwork::Control{});
}

TEST(ArtworkBackdrop, ControlsInGeometryOrder) {
    const artwork::Scene s = shipped_scene();
    layout::ViewGeometry g = geometry();
    g.meters = {{{700, 100, 16, 86.916f}, 0, false}, {{720, 100, 16, 86.916f}, 3, true}};
    // Only a ringed knob needs a reflection family. Radius 26.005 is close enough to match the
    // family of 26, index 0 in geometry.w, while radius 20 matches none and gets -1 without
    // stopping the program.
    g.knobs = {{5, {100, 200}, 26.005f, true}, {6, {200, 200}, 20, false}};
    // The second face has no spread. The uniform then carries 0 with a zero flag in state.w, so a
    // missing spread stays distinct from a spread of 0.
    std::map<uint32_t, widgets::KnobFace> faces{{5, {0.0123f, 0.7f, 1, false}}, {6, {std::nullopt, 0.25f, 1, false}}};
    const artwork::Uniform u = artwork::uniform(
        s, g, [&](uint32_t id, bool) { return faces.at(id); }, no_sliders);
    EXPECT_EQ(u.meter_style.w, 2);
    expect_vec(u.meters[0].geometry, {700, 100, 16, 86.916f}, "meter 0");
    // The 12 agrees with the layer that follows the single knob family's 12 steps (layers 0 to
    // 11). The level in state.x stays 0, since the uniform is built without meter levels.
    expect_vec(u.meters[0].state, {0, 12, 0, 0}, "input meter");
    expect_vec(u.meters[1].state, {0, 12, 1, 0}, "output meter");
    EXPECT_EQ(u.scene.z, 2);
    expect_vec(u.controls[0].geometry, {100, 200, 26.005f, 0}, "ringed knob");
    expect_vec(u.controls[0].state, {0.7f, 1, 0.0123f, 1}, "spread shown");
    expect_vec(u.controls[1].geometry, {200, 200, 20, -1}, "knob without a ring");
    expect_vec(u.controls[1].state, {0.25f, 1, 0, 0}, "no spread");
}

TEST(ArtworkBackdrop, SliderSpritesSitOnTheThumb) {
    struct Case { artwork::SliderFace face; layout::Bounds bounds; artwork::Vec4 geometry; artwork::Vec4 state; };
    // The expected x is bounds.x + 4 + value * max(w - 29, 1) - 10, with the value held to 1, and
    // y is bounds.y + (22 - 11) / 2 - 10. Both are rounded to whole points. For value 1.5 at width
    // 120, x is 0 + 4 + 91 - 10 = 85.
    const Case cases[] = {
        // thumb at (4, 5.5), the sprite 10 further left and up: -4.5 rounds to -5.
        {{true, 0}, {0, 0, 120, 22}, {-6, -5, 41, 31}, {0, 1, 0, 0}},
        // 10.5 rounds away from zero to 11 ...
        {{true, 0}, {16.5f, 29.5f, 120, 22}, {11, 25, 41, 31}, {0, 1, 0, 0}},
        // ... and -10.5 to -11.
        {{false, 0}, {-4.5f, 29.5f, 120, 22}, {-11, 25, 41, 31}, {0, 0, 0, 0}},
        // 1.5 is placed as 1 and kept as reported.
        {{true, 1.5f}, {0, 29.5f, 120, 22}, {85, 25, 41, 31}, {1.5f, 1, 0, 0}},
        // A slider of 29 points or less travels one point.
        {{true, 1}, {0, 29.5f, 29, 22}, {-5, 25, 41, 31}, {1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        layout::ViewGeometry g = geometry();
        g.sliders = {{c.bounds, 304}};
        const artwork::Uniform u = artwork::uniform(shipped_scene(), g, no_knobs, [&](uint32_t) { return c.face; });
        EXPECT_EQ(u.thumb_style.z, 1);
        expect_vec(u.sliders[0].geometry, c.geometry, "geometry");
        expect_vec(u.sliders[0].state, c.state, "state");
    }
}

TEST(ArtworkBackdrop, CapacityAndFamiliesStopTheProgram) {
    struct Case { const char* name; size_t meters, knobs, sliders; float radius; float meter_height; const char* message; };
    // Each row breaks one rule and keeps the others: the counts are one above the capacities of 4,
    // 32 and 8, and radius 26.02 falls outside the tolerance that accepts 26.005. A meter's family
    // goes by its bar height, height / 10 * 0.75: 86.916 gives the stored 6.5187, while 93.3 gives
    // about 7.
    const Case cases[] = {
        {"5 meters", 5, 0, 0, 26, 86.916f, "Increase meter capacity"},
        {"33 knobs", 0, 33, 0, 26, 86.916f, "Increase compositor control capacity"},
        {"9 sliders", 0, 0, 9, 26, 86.916f, "Increase compositor slider capacity"},
        {"radius 26.02", 0, 1, 0, 26.02f, 86.916f, "Reflection family must exist"},
        {"meter bar 7", 1, 0, 0, 26, 93.3f, "Meter reflection family must exist"},
    };
    for (const auto& c : cases) {
        layout::ViewGeometry g = geometry();
        g.meters.assign(c.meters, {{700, 100, 16, c.meter_height}, 0, false});
        g.knobs.assign(c.knobs, {1, {100, 100}, c.radius, true});
        g.sliders.assign(c.sliders, {{0, 0, 120, 22}, 304});
        // EXPECT_DEATH runs the call in a child process, so the loop goes on after each stop. The
        // message is matched as a regular expression against what the child wrote to stderr.
        EXPECT_DEATH(artwork::uniform(shipped_scene(), g, no_knobs, no_sliders), c.message) << c.name;
    }
    // Full arrays work.
    layout::ViewGeometry g = geometry();
    g.meters.assign(4, {{700, 100, 16, 86.916f}, 0, false});
    g.knobs.assign(32, {1, {100, 100}, 26, true});
    g.sliders.assign(8, {{0, 0, 120, 22}, 304});
    const artwork::Uniform u = artwork::uniform(shipped_scene(), g, no_knobs, no_sliders);
    EXPECT_EQ(u.meter_style.w, 4);
    EXPECT_EQ(u.scene.z, 32);
    EXPECT_EQ(u.thumb_style.z, 8);
}

// The layers from the bottom: base, the widgets, shadow, lit and, when given, the displays.
TEST(ArtworkBackdrop, StacksTheLayersAroundTheWidgets) {
    using Msg = int;
    // An empty primitive is enough, because its record is recognised by address and not by
    // content.
    struct Widgets final : norve_gui::Primitive {};
    const auto widgets = std::make_shared<const Widgets>();
    const artwork::Scene s = shipped_scene();
    for (bool with_displays : {false, true}) {
        // The content is moved into the backdrop below, so each pass has to build a new one.
        auto content = norve_gui::Shader<Msg>([&](const norve_gui::Rectangle&) -> std::shared_ptr<const norve_gui::Primitive> {
            return widgets;
        });
        std::optional<artwork::Displays> displays;
        // Displays holds a pointer to s, so the scene has to outlive the interface that draws it.
        if (with_displays) displays = artwork::Displays{&s, {0.5f, 0, 0, 0}, std::nullopt};
        norve_gui::UserInterface<Msg> ui(
            artwork::backdrop<Msg>(std::move(content), s, geometry(), no_knobs, no_sliders, displays), {864, 476});
        norve_gui::RecordingPainter painter;
        ui.draw(painter, {}, norve_gui::Cursor::unavailable());
        std::vector<std::string> order;
        for (const auto& r : painter.records()) {
            EXPECT_EQ(r.bounds, (norve_gui::Rectangle{0, 0, 864, 476}));
            if (r.object == widgets.get()) {
                order.push_back("widgets");
                continue;
            }
            // The cast is unchecked and relies on every remaining record being a ScenePrimitive,
            // which is why the widget's record is handled first and skipped.
            const auto* p = static_cast<const artwork::ScenePrimitive*>(r.object);
            if (const auto* c = std::get_if<artwork::Composite>(&p->what()))
                order.push_back("mode " + std::to_string(int(c->uniform.emission.w)));
            else
                order.push_back("displays");
        }
        std::vector<std::string> want{"mode 0", "widgets", "mode 1", "mode 2"};
        if (with_displays) want.push_back("displays");
        EXPECT_EQ(order, want);
    }
}

}  // namespace

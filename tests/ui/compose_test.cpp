// The editor over a baked scene. This test links its own package in place of the empty
// one: a scene baked from the measured amplifier view (its physical fingerprint taken from
// a first measuring pass), and a cabinet scene from a layout that no longer exists.
#include "../artwork/fixture.hpp"
#include "artwork/backdrop.hpp"
#include "support/editor_harness.hpp"
#include "support/ui_harness.hpp"
#include "ui/editor_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using test_support::EditorHarness;

std::vector<uint8_t>& package_bytes() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

// A scene for a measured view: one reflection family per ringed knob radius and one per
// meter size, as the baker would give it.
artwork::Scene scene_for(fixture::Payload& p, std::string view, const layout::ViewGeometry& g) {
    artwork::Scene s = fixture::small_scene(p, std::move(view));
    s.physical_sha256 = g.physical;
    s.radii.clear();
    for (const auto& k : g.knobs)
        if (k.ring && std::ranges::find(s.radii, k.radius) == s.radii.end()) s.radii.push_back(k.radius);
    std::ranges::sort(s.radii);
    s.meter_sizes.clear();
    for (const auto& m : g.meters) {
        const float bar = m.bounds[3] / float(g.profile.meter_bars) * (1 - g.profile.meter_gap);
        const std::array<float, 2> size{m.bounds[2], bar};
        if (std::ranges::find(s.meter_sizes, size) == s.meter_sizes.end()) s.meter_sizes.push_back(size);
    }
    const auto layers = static_cast<uint32_t>(s.steps * s.radii.size() + s.meter_sizes.size());
    s.reflections = p.image(4, 4, layers, 1);
    return s;
}

// Built before anything asks for the scenes: measuring a view never does.
void bake_once() {
    if (!package_bytes().empty()) return;
    EditorHarness h;
    h.tick();
    const layout::ViewGeometry amp = h.ui().geometry_cache.at("amp");
    fixture::Payload p;
    const artwork::Scene baked = scene_for(p, "amp", amp);
    // The cabinet's scene shares everything but its view and layout.
    artwork::Scene stale = baked;
    stale.view = "cab-model";
    stale.physical_sha256 = std::string(64, 'c');
    const std::vector<artwork::Scene> scenes{baked, stale};
    package_bytes() = fixture::package(fixture::header(scenes), p.bytes);
}

class Compose : public ::testing::Test {
protected:
    void SetUp() override {
        bake_once();
        ASSERT_EQ(artwork::scenes().size(), 2u);
        h.tick();
    }
    EditorHarness h;
};

// Keeps every primitive drawn (a widget may make its primitive afresh in each draw).
struct KeepingPainter final : norve_gui::Painter {
    std::vector<std::pair<norve_gui::Rectangle, std::shared_ptr<const norve_gui::Primitive>>> drawn;
    void fill_quad(const norve_gui::Quad&, norve_gui::Color) override {}
    void fill_paragraph(const norve_gui::text::Paragraph&, norve_gui::Point, norve_gui::Color) override {}
    void draw_image(const std::shared_ptr<const norve_gui::ImageData>&, const norve_gui::Rectangle&) override {}
    void draw_primitive(const norve_gui::Rectangle& b, const std::shared_ptr<const norve_gui::Primitive>& p) override {
        drawn.emplace_back(b, p);
    }
    void push_clip(const norve_gui::Rectangle&) override {}
    void pop_clip() override {}
    void push_layer() override {}
    void pop_layer() override {}
    void push_translation(norve_gui::Vector) override {}
    void pop_translation() override {}
};

// The scene layers a view paints, bottom first: the mode of each composite, 3 for displays.
struct Layers {
    std::vector<int> modes;
    std::optional<artwork::Displays> displays;
};

Layers layers_of(ui_harness::Harness& view) {
    KeepingPainter painter;
    view.driver().runtime().draw(painter);
    Layers out;
    for (const auto& drawn : painter.drawn) {
        const auto* p = dynamic_cast<const artwork::ScenePrimitive*>(drawn.second.get());
        if (p == nullptr) continue;
        if (const auto* c = std::get_if<artwork::Composite>(&p->what())) {
            out.modes.push_back(static_cast<int>(c->uniform.emission.w));
        } else {
            out.modes.push_back(3);
            out.displays = std::get<artwork::Displays>(p->what());
        }
    }
    return out;
}

TEST_F(Compose, BakedFindsTheSceneOfTheCurrentLayoutOnly) {
    struct Case {
        const char* name;
        ui::Tab tab;
        bool artwork;
        const char* scene;  // the view of the scene found, or none
        bool geometry;
    };
    const Case cases[] = {
        {"amplifier, baked", ui::Tab::Amp, true, "amp", true},
        {"amplifier, artwork switched off", ui::Tab::Amp, false, nullptr, true},
        {"cabinet, baked from another layout", ui::Tab::Cabinet, true, nullptr, true},
        {"pedals, not measured yet", ui::Tab::Pedals, true, nullptr, false},
    };
    for (const Case& c : cases) {
        h.ui().tab = c.tab;
        h.ui().artwork = c.artwork;
        if (c.geometry) h.ui().measure(h.cache);
        auto [scene, geometry] = h.ui().baked(h.cache);
        EXPECT_EQ(scene ? scene->view : "none", c.scene ? c.scene : "none") << c.name;
        EXPECT_EQ(geometry != nullptr, c.geometry) << c.name;
        EXPECT_EQ(h.ui().has_scene(h.cache), c.scene != nullptr) << c.name;
    }
}

// A still frame leaves scope and meters to the per-frame path; anything covering the editor
// puts them into the composed scene, under the cover.
TEST_F(Compose, DisplaysJoinTheSceneOnlyUnderACover) {
    struct Case {
        const char* name;
        void (*cover)(ui::ProUi&);
        bool covered;
    };
    const Case cases[] = {
        {"nothing open", [](ui::ProUi&) {}, false},
        {"settings", [](ui::ProUi& u) { u.settings_open = true; }, true},
        {"preset menu", [](ui::ProUi& u) { u.preset_menu_open = true; }, true},
        {"tuner", [](ui::ProUi& u) { u.open_tuner(true); }, true},
        {"standalone metronome", [](ui::ProUi& u) { u.standalone = u.metronome_panel_open = true; }, true},
        {"plug-in metronome", [](ui::ProUi& u) { u.metronome_panel_open = true; }, false},
    };
    for (const Case& c : cases) {
        EditorHarness e;
        e.tick();
        c.cover(e.ui());
        ui_harness::Harness view([&] { return e.ui().view(e.cache); }, {864, 476});
        const Layers l = layers_of(view);
        const std::vector<int> still{0, 1, 2}, covered{0, 1, 2, 3};
        EXPECT_EQ(l.modes, c.covered ? covered : still) << c.name;
        if (c.covered && l.displays) {
            EXPECT_EQ(l.displays->scene, e.ui().baked(e.cache).first) << c.name;
        }
        KeepingPainter painter;
        e.ui().draw_displays(e.cache, painter);
        EXPECT_EQ(painter.drawn.size(), c.covered ? 0u : 1u) << c.name;
    }
}

TEST_F(Compose, WithoutASceneTheWidgetsDrawEverything) {
    h.ui().artwork = false;
    ui_harness::Harness view([&] { return h.ui().view(h.cache); }, {864, 476});
    EXPECT_TRUE(layers_of(view).modes.empty());
    KeepingPainter painter;
    h.ui().draw_displays(h.cache, painter);
    EXPECT_TRUE(painter.drawn.empty());
}

// The displays drawn into the scene: meter levels on each channel's scale in the order of
// the view's meters, and the scope's rectangle with the lag the widget would show.
TEST_F(Compose, DisplaysCarryTheLevelsAndTheScope) {
    h.ui().telemetry_copy.meters = {1.0f, 0.0f, 1.0f, 0.001f};
    h.ui().telemetry_copy.points_written = 500;
    h.ui().telemetry_copy.points[0] = {0.5f, -2.0f, 0, 0};
    h.ui().scope_scroll.position = 400;  // more than 40 behind: shown as 40
    KeepingPainter painter;
    h.ui().draw_displays(h.cache, painter);
    ASSERT_EQ(painter.drawn.size(), 1u);
    const norve_gui::Rectangle whole{0, 0, float(editor::LOGICAL_WIDTH), float(editor::LOGICAL_HEIGHT)};
    EXPECT_EQ(painter.drawn[0].first, whole);
    const auto* p = dynamic_cast<const artwork::ScenePrimitive*>(painter.drawn[0].second.get());
    ASSERT_NE(p, nullptr);
    const artwork::Displays& d = std::get<artwork::Displays>(p->what());

    auto [scene, geometry] = h.ui().baked(h.cache);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(d.scene, scene);
    // Input at 0 dB sits at 27/35 of its scale, output at 0 dB at the top, a zero peak and
    // -60 dB at the bottom.
    const float by_channel[4] = {27.0f / 35.0f, 0, 1, 0};
    ASSERT_EQ(geometry->meters.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(d.levels[i], by_channel[geometry->meters[i].channel], 1e-5f) << i;

    ASSERT_TRUE(geometry->scope.has_value());
    ASSERT_TRUE(d.scope.has_value());
    const layout::Bounds& b = *geometry->scope;
    EXPECT_EQ(d.scope->bounds, b);
    const float spacing = b[2] / 230;
    EXPECT_FLOAT_EQ(d.scope->trace.frame.z, spacing);
    EXPECT_FLOAT_EQ(d.scope->trace.frame.w, (40 - 57.5f) * spacing);
    const float centre = b[3] / 2, half = centre - 6;
    EXPECT_FLOAT_EQ(d.scope->trace.columns[0].x, centre - 0.5f * half);
    EXPECT_FLOAT_EQ(d.scope->trace.columns[0].y, centre + half);  // clamped to -1
}

}  // namespace

// The package this test binary embeds.
artwork::Bytes artwork::embedded_package() { return package_bytes(); }

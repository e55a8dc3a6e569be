// Which layout is current, measuring each once, and the live faces of knobs, sliders and
// pedal power buttons.
#include "support/editor_harness.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::EditorHarness;

// The pedals key joins the first visible slot and the effects of the three slots from there: first
// 2 with effects 0, 5 and 1 gives "pedals:2:0:5:1". A change of either therefore gives a different
// key. The other tabs ignore both, and the cabinet key depends on Use IRs, parameter 5, alone.
TEST(Scene, LayoutAndGeometryKeys) {
    struct Case {
        ui::Tab tab;
        std::optional<double> use_irs;
        size_t first;
        std::array<double, 3> effects;
        const char* key;
    };
    const Case cases[] = {
        {ui::Tab::Amp, std::nullopt, 0, {0, 0, 0}, "amp"},
        {ui::Tab::Cabinet, 1.0, 0, {0, 0, 0}, "cab-ir"},
        {ui::Tab::Cabinet, 0.0, 0, {0, 0, 0}, "cab-model"},
        {ui::Tab::Pedals, std::nullopt, 2, {0, 5, 1}, "pedals:2:0:5:1"},
        {ui::Tab::Pedals, std::nullopt, 5, {0, 0, 6}, "pedals:5:0:0:6"},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        h.ui().tab = c.tab;
        h.ui().carousel_first = c.first;
        if (c.use_irs) h.set_plain(5, *c.use_irs);
        for (size_t k = 0; k < 3; ++k) h.set_plain(params::ids::pedal_base(static_cast<uint32_t>(c.first + k)), c.effects[k]);
        EXPECT_EQ(h.ui().geometry_key(h.cache), c.key);
    }
    // Without a cached Use IRs the cabinet is in model mode.
    EditorHarness h;
    h.ui().tab = ui::Tab::Cabinet;
    EXPECT_EQ(h.ui().layout_key(norve_editor::ParamCache()), "cab-model");
}

// Nothing is measured before the first tick. A second tick on the same layout must reuse the first
// result, so the count stays at 1 until the Pedals tab brings in a new key.
TEST(Scene, EachKeyIsMeasuredOnceAndHasNoSceneWithoutArtwork) {
    EditorHarness h;
    EXPECT_EQ(h.ui().baked(h.cache).second, nullptr);
    h.tick();
    h.tick();
    EXPECT_EQ(h.ui().measured_layouts(), 1u);
    auto [scene, geometry] = h.ui().baked(h.cache);
    EXPECT_FALSE(scene);
    EXPECT_NE(geometry, nullptr);
    h.send(ui::message::Tab{ui::Tab::Pedals});
    h.tick();
    EXPECT_EQ(h.ui().measured_layouts(), 2u);
}

// A control is live only when everything it depends on is on. A right path control such as 306
// needs the cabinet on, the link off and a stereo layout. A pedal knob needs an effect in its slot
// and that effect's own power switch: 1014 for effect 1 in slot 0.
TEST(Scene, SectionsLiveOrFaded) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, double>> plain;
        bool mono;
        uint32_t id;
        bool live;
    };
    const Case cases[] = {
        {"resonance, cabinet on in model mode", {{4, 1}, {5, 0}}, false, 6, true},
        {"resonance, cabinet off", {{4, 0}}, false, 6, false},
        {"resonance, IR mode", {{4, 1}, {5, 1}}, false, 7, false},
        {"balance, stereo", {}, false, 8, true},
        {"width, mono", {}, true, 9, false},
        {"left position, cabinet on", {{4, 1}}, false, 204, true},
        {"right tilt, linked", {{4, 1}, {12, 1}}, false, 306, false},
        {"right tilt, unlinked stereo", {{4, 1}, {12, 0}}, false, 306, true},
        {"right tilt, mono", {{4, 1}, {12, 0}}, true, 306, false},
        {"empty slot knob", {{1000, 0}}, false, 1010, false},
        {"pedal switched off", {{1000, 1}, {1014, 0}}, false, 1010, false},
        {"pedal switched on", {{1000, 1}, {1014, 1}}, false, 1010, true},
        {"amplifier knob", {}, true, 107, true},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        for (auto [id, v] : c.plain) h.set_plain(id, v);
        h.ui().mono = c.mono;
        EXPECT_EQ(h.ui().section_enabled(h.cache, c.id), c.live) << c.name;
    }
}

TEST(Scene, KnobSpreadArcAndLinkedSliders) {
    EditorHarness h;
    struct Case {
        double spread;
        bool mono;
        bool arc;
    };
    // The arc needs a spread strictly above 0.0001, so the first two cases sit on either side of
    // the limit. Mono hides it even at 0.5, while the ring stays in all three.
    for (Case c : {Case{0.0001, false, false}, Case{0.00011, false, true}, Case{0.5, true, false}}) {
        h.set_plain(150, c.spread);
        h.ui().mono = c.mono;
        EXPECT_EQ(h.ui().knob_face(h.cache, 100, true).arc.has_value(), c.arc) << c.spread;
        EXPECT_TRUE(h.ui().knob_face(h.cache, 100, true).ring);
    }
    // The two sides get different values, so the face of slider 304 tells which one it reads: the
    // left 0.25 while linked, its own 0.75 once unlinked.
    h.tree->set_normalized(204, 0.25);
    h.tree->set_normalized(304, 0.75);
    h.set_plain(12, 1);
    EXPECT_FLOAT_EQ(h.ui().slider_face(h.cache, 304).value, 0.25f);
    h.set_plain(12, 0);
    EXPECT_FLOAT_EQ(h.ui().slider_face(h.cache, 304).value, 0.75f);
}

TEST(Scene, PowerGlowOfASlot) {
    struct Case {
        double effect, enabled;
        ui::PowerGlow glow;
    };
    // An empty slot has no glow at all, even with its switch set, a pedal that is off has only the
    // second part, and one that is on has both.
    const Case cases[] = {{0, 1, {0, 0}}, {3, 0, {0, 1}}, {3, 1, {1, 1}}};
    for (const Case& c : cases) {
        EditorHarness h;
        h.set_plain(1100, c.effect);
        h.set_plain(1134, c.enabled);
        // The glow is asked for by visible position: with the carousel at 1, position 0 is slot 1,
        // whose parameters start at 1100.
        h.ui().carousel_first = 1;
        EXPECT_EQ(h.ui().power_glow(h.cache, 0), c.glow) << c.effect;
    }
}

TEST(Scene, MeasuredWidths) {
    EXPECT_TRUE(ui::maker_mark_fits(700, 111));   // 700 + 8 + 111 = 819
    EXPECT_FALSE(ui::maker_mark_fits(701, 111));  // 820
    EXPECT_TRUE(ui::maker_fits("Short help."));
    EXPECT_FALSE(ui::maker_fits(std::string(300, 'W')));
    const float width = ui::oversampling_width();
    EXPECT_EQ(width, std::ceil(width));
    EXPECT_GT(width, 16.0f);
    const auto pads = ui::header_gap_pads();
    // Together the two checks say that neither pad is negative and at least one is zero.
    EXPECT_GE(std::min({pads[0], pads[1]}), 0.0f);
    EXPECT_EQ(std::min(pads[0], pads[1]), 0.0f);  // the wider label needs no pad
}

}  // namespace

// The manifest: its JSON form, the physical fingerprint, validation and the view geometry
// derived from it.
#include "layout/digest.hpp"
#include "layout/geometry.hpp"
#include "layout/manifest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using layout::Bounds;
using layout::Component;
using layout::Manifest;

// Text and control state keep their defaults; a test that needs them sets them afterwards.
Component make(std::string id, std::string kind, std::string appearance, Bounds bounds,
               std::optional<uint32_t> parameter = std::nullopt) {
    Component c(std::move(id), std::move(kind), std::move(appearance));
    c.bounds = bounds;
    c.parameter = parameter;
    return c;
}

// A small view: a panel holding a ring knob, a plain knob and a slider, a label, a meter
// and the scope.
std::vector<Component> sample() {
    // The tests below change these entries by index, so their order matters: 1 and 2 are the
    // knobs, 3 the slider, 4 the label, 5 the meter and 6 the scope. The panel spans y 40 to 340,
    // which leaves the meter and scope below it.
    std::vector<Component> cs{
        make("surface.controls", "panel", "graphite", {0, 40, 864, 300}),
        make("parameter.7.knob", "knob", "aluminum-ring", {10, 52.5f, 40, 40}, 7),
        make("parameter.8.knob", "knob", "aluminum", {60, 52.5f, 30, 44}, 8),
        make("parameter.9.slider", "slider", "aluminum-thumb", {100, 60, 80, 20}, 9),
        make("amp.pre.heading", "label", "live-text", {10, 45, 50, 10}),
        make("utility.meter.out", "meter", "output-right", {800, 360, 8, 60}),
        make("utility.scope", "display", "surface", {600, 360, 180, 60}),
    };
    cs[4].text = "PRE";
    cs[1].control_state = layout::ControlState{0.5f, 1, 0, 0};
    return cs;
}

// Goes straight from components to the fingerprint without building a manifest, which gives the
// tests a second route to compare with physical_sha256.
std::string physical(const std::vector<Component>& cs) {
    return layout::PhysicalLayout::fingerprint(layout::PhysicalLayout::from_components(cs));
}

TEST(Manifest, KeysInOrderAndAbsentFieldsAsNull) {
    Manifest m = Manifest::from_components("amp", sample());
    std::string text = layout::write_manifest(m);
    // The checks on the compact text pin its start, one whole component, the start of the physical
    // part and its end, so key order matters here.
    EXPECT_TRUE(text.starts_with(R"({"schema":2,"view":"amp","logical_size":[864.0,476.0],"font_sha256":[")")) << text;
    EXPECT_NE(text.find(R"({"id":"amp.pre.heading","kind":"label","appearance":"live-text","parameter":null,)"
                        R"("bounds":[10.0,45.0,50.0,10.0],"text":"PRE","control_state":null})"),
              std::string::npos);
    EXPECT_NE(text.find(R"(,"physical":{"size":[864.0,476.0],"profile":{"panel_color":)"), std::string::npos);
    EXPECT_TRUE(text.ends_with(R"(","marker":[0.77,0.1067,0.4,1.7]})")) << text;
    EXPECT_EQ(m.physical_sha256, physical(sample()));
    EXPECT_EQ(m.physical.surfaces.size(), 5u);  // the label and the display are not physical

    // The indented form holds the same document, with no final line break.
    std::string pretty;
    layout::write_manifest_pretty(pretty, m);
    EXPECT_FALSE(pretty.ends_with("\n"));
    EXPECT_TRUE(pretty.starts_with("{\n  \"schema\": 2,\n  \"view\": \"amp\",\n  \"logical_size\": [\n    864.0,"));
    // Parsing drops whitespace and nlohmann's default object ignores key order, so this compares
    // content only; order is pinned by the text checks above.
    EXPECT_EQ(nlohmann::json::parse(pretty), nlohmann::json::parse(text));
    // The fingerprint is the hash of the compact text, so a change in number format or key order
    // changes it even when the values stay the same.
    EXPECT_EQ(Manifest::fingerprint(m), layout::sha256_hex(text));
}

TEST(Manifest, FontHashesAndDigest) {
    // The standard SHA-256 test value for "abc" pins the hash function itself, which the font
    // checks below then use on both sides.
    EXPECT_EQ(layout::sha256_hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto fonts = style::font_sha256();
    EXPECT_EQ(fonts[0], layout::sha256_hex(norve_gui::text::pt_sans_regular_bytes()));
    EXPECT_EQ(fonts[1], layout::sha256_hex(norve_gui::text::pt_sans_bold_bytes()));
    // The two checks above would still pass if both byte sources returned the same face; this one
    // would not.
    EXPECT_NE(fonts[0], fonts[1]);
}

// Only surfaces count: texts, parameters, ids, control states and non-physical kinds never
// change the fingerprint; one float step of one bound, a profile value or the order of two
// surfaces does.
TEST(Manifest, PhysicalFingerprint) {
    const std::string base = physical(sample());
    struct Case { const char* name; std::function<void(std::vector<Component>&)> change; bool same; };
    // A case with same set to true must leave the fingerprint equal to base, the others must
    // change it. nextafter moves a bound to the neighbouring float, the smallest change it can
    // have.
    const Case cases[] = {
        {"texts", [](auto& cs) { for (auto& c : cs) c.text = "other"; }, true},
        {"parameters", [](auto& cs) { for (auto& c : cs) c.parameter = 99; }, true},
        {"ids", [](auto& cs) { for (auto& c : cs) c.id += ".x"; }, true},
        {"control states", [](auto& cs) { for (auto& c : cs) c.control_state = layout::ControlState{1, 0, 1, 1}; }, true},
        {"a label added", [](auto& cs) { cs.push_back(make("brand", "label", "live-text", {1, 1, 1, 1})); }, true},
        {"a knob's x one step up", [](auto& cs) { cs[1].bounds[0] = std::nextafter(cs[1].bounds[0], 1e9f); }, false},
        {"a knob's height one step down", [](auto& cs) { cs[2].bounds[3] = std::nextafter(cs[2].bounds[3], 0.0f); }, false},
        {"two surfaces swapped", [](auto& cs) { std::swap(cs[1], cs[2]); }, false},
        {"an appearance", [](auto& cs) { cs[2].appearance = "aluminum-ring"; }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh sample, so changes do not add up.
        auto cs = sample();
        c.change(cs);
        EXPECT_EQ(physical(cs) == base, c.same) << c.name;
    }
    // No component carries the profile, so it is changed on the finished layout.
    auto layout = layout::PhysicalLayout::from_components(sample());
    layout.profile.ring_sweep = std::nextafter(layout.profile.ring_sweep, 0.0f);
    EXPECT_NE(layout::PhysicalLayout::fingerprint(layout), base);
}

TEST(Manifest, Validation) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Component>&)> change;
        // The whole expected message, or nullopt when the components must be accepted.
        std::optional<std::string> message;
    };
    // The interface is 864 by 476 with a tolerance of 0.1: the scope at x 600 with width 264.2
    // ends at 864.2 and fails. Panels allow no tolerance, so a knob one float step above y 40
    // already escapes. Only the knob and slider cases expect a panel message; the label at x -0.05
    // overhangs the panel and passes. The duplicate also has zero size, yet it is reported as a
    // duplicate. Messages print bounds as the JSON does, NaN as null.
    const Case cases[] = {
        {"the sample is valid", [](auto&) {}, std::nullopt},
        {"a duplicate is reported at the second",
         [](auto& cs) { cs.push_back(make("amp.pre.heading", "label", "live-text", {0, 0, 0, 0})); },
         "Duplicate component amp.pre.heading"},
        {"x of -0.05 is within tolerance", [](auto& cs) { cs[4].bounds[0] = -0.05f; }, std::nullopt},
        {"x of -0.2 is outside", [](auto& cs) { cs[4].bounds[0] = -0.2f; },
         "Component amp.pre.heading is empty or exceeds the interface: [-0.2, 45.0, 50.0, 10.0]"},
        {"width 0", [](auto& cs) { cs[4].bounds[2] = 0; },
         "Component amp.pre.heading is empty or exceeds the interface: [10.0, 45.0, 0.0, 10.0]"},
        {"past the right edge by more than 0.1", [](auto& cs) { cs[6].bounds[2] = 264.2f; },
         "Component utility.scope is empty or exceeds the interface: [600.0, 360.0, 264.2, 60.0]"},
        {"not finite", [](auto& cs) { cs[6].bounds[1] = NAN; },
         "Component utility.scope is empty or exceeds the interface: [600.0, null, 180.0, 60.0]"},
        {"a knob on its panel's edge", [](auto& cs) { cs[1].bounds = {0, 40, 40, 40}; }, std::nullopt},
        {"a knob overhanging its panel", [](auto& cs) { cs[1].bounds = {0, std::nextafter(40.0f, 0.0f), 40, 40}; },
         "Knob parameter.7.knob escapes its panel: [0.0, 39.999996, 40.0, 40.0]"},
        {"a slider outside every panel", [](auto& cs) { cs[3].bounds = {100, 400, 80, 20}; },
         "Slider parameter.9.slider escapes its panel: [100.0, 400.0, 80.0, 20.0]"},
    };
    for (const auto& c : cases) {
        auto cs = sample();
        c.change(cs);
        EXPECT_EQ(Manifest::validate(Manifest::from_components("amp", cs)), c.message) << c.name;
    }
}

TEST(ViewGeometry, FromManifest) {
    Manifest m = Manifest::from_components("amp", sample());
    auto g = layout::ViewGeometry::from_manifest(m);
    EXPECT_EQ(g.physical, m.physical_sha256);
    ASSERT_EQ(g.knobs.size(), 2u);
    // The centre is the middle of the bounds: 10 + 40 / 2 = 30 and 52.5 + 40 / 2 = 72.5. The last
    // value is true for the "aluminum-ring" appearance.
    EXPECT_EQ(g.knobs[0], (layout::KnobGeometry{7, {30, 72.5f}, 20, true}));
    // This knob is 30 wide and 44 high, so its centre is at 52.5 + 22 = 74.5 but its radius is 15,
    // not 22.
    EXPECT_EQ(g.knobs[1], (layout::KnobGeometry{8, {75, 74.5f}, 15, false}));  // radius from the width
    EXPECT_EQ(g.sliders, (std::vector<layout::SliderGeometry>{{{100, 60, 80, 20}, 9}}));
    // The 3 and the true come from the appearance "output-right", as the component has no
    // parameter.
    EXPECT_EQ(g.meters, (std::vector<layout::MeterGeometry>{{{800, 360, 8, 60}, 3, true}}));
    EXPECT_EQ(g.scope, (Bounds{600, 360, 180, 60}));
    EXPECT_EQ(g.marker, layout::MARKER);
    EXPECT_EQ(g.profile, style::PROFILE);

    auto cs = sample();
    // Entry 6 is the scope. A view without one is allowed and leaves the optional empty, unlike
    // the missing values in the death test below.
    cs.erase(cs.begin() + 6);
    EXPECT_FALSE(layout::ViewGeometry::from_manifest(Manifest::from_components("amp", cs)).scope);
}

// Broken builder invariants stop, checked knobs first, then sliders, then meters.
TEST(ViewGeometryDeathTest, StopsInOrder) {
    auto cs = sample();
    // All three faults are planted at once and then repaired one by one, so each expected message
    // also proves that its check runs before those for the faults still present.
    cs[5].appearance = "output";
    cs[3].parameter.reset();
    cs[1].parameter.reset();
    // EXPECT_DEATH runs the statement in a child process, so the test itself carries on with the
    // same list after each stop.
    EXPECT_DEATH(layout::ViewGeometry::from_manifest(Manifest::from_components("amp", cs)), "Knobs export their parameter");
    cs[1].parameter = 7;
    EXPECT_DEATH(layout::ViewGeometry::from_manifest(Manifest::from_components("amp", cs)), "Sliders export their parameter");
    cs[3].parameter = 9;
    EXPECT_DEATH(layout::ViewGeometry::from_manifest(Manifest::from_components("amp", cs)), "Meter channel must be explicit");
}

}  // namespace

// The device pickers: what they show, the warning outline, and what picking sends.
#include <gtest/gtest.h>

#include "style.hpp"
#include "support/ui_harness.hpp"
#include "ui/devices.hpp"

namespace {

using namespace ui::devices;
using norve_gui::Color;
using norve_gui::PaintRecord;
using ui_harness::Harness;

// Compared exactly with the painted border, so a change to either colour in the style has to be
// repeated here.
constexpr Color ACCENT{0.96f, 0.45f, 0.2f, 1};
constexpr Color EDGE{0.08f, 0.09f, 0.1f, 1};

const std::vector<InputChoice> INPUTS{input::Off{}, input::Device{Named{"Box"}}, input::Device{Named{"Mic"}}};

// Recognises the picker's field by its width of 256 and takes the first such quad. If the width
// changes nothing is found, and the comparison with a colour fails.
std::optional<Color> field_border(Harness& h) {
    for (const auto& r : h.paint())
        if (r.kind == PaintRecord::Kind::Quad && r.bounds.width == 256) return r.quad.border.color;
    return std::nullopt;
}

class DevicePickers : public ::testing::Test {
protected:
    // Runs once, before any harness of this suite lays out text.
    static void SetUpTestSuite() { style::load_fonts(); }
};

TEST_F(DevicePickers, InputWithoutDeviceShowsOffAndTheWarningOutline) {
    for (bool warning : {false, true}) {
        Harness h([&] {
            return selector_row("Input", selector<InputChoice>("input", INPUTS, InputChoice{input::Off{}}, warning, "Pick"));
        });
        const auto c = h.component("settings.input");
        EXPECT_EQ(c.kind, "selector");
        EXPECT_EQ(c.appearance, "native");
        EXPECT_EQ(c.text, "Off");
        EXPECT_EQ(c.bounds[2], 256);
        // The field ends at the row's right edge: 320 - 256 leaves 64 for the label.
        EXPECT_EQ(c.bounds[0] + c.bounds[2], 320) << "the label takes the rest of the row";
        // Exactly one "Off": the closed picker paints its selection but not the list, which has an
        // "Off" row too.
        EXPECT_EQ(h.painted_text("Off").size(), 1u);
        EXPECT_EQ(field_border(h), warning ? ACCENT : EDGE);
    }
}

TEST_F(DevicePickers, PickingSendsTheChoice) {
    Harness h([] { return selector<InputChoice>("input", INPUTS, std::nullopt, false, "Pick"); }, {320, 200});
    // Without a selection the component reports no text at all, not an empty one.
    EXPECT_EQ(h.component("settings.input").text, std::nullopt);
    h.press("settings.input");
    const auto rows = h.painted_text("Mic");
    ASSERT_EQ(rows.size(), 1u);
    // Just inside the text's left edge and at half its height, so the click lands on the "Mic" row
    // of the opened list.
    h.click({rows[0].bounds.x + 2, rows[0].bounds.y + rows[0].bounds.height / 2});
    std::vector<std::string> texts = h.take_texts();
    // Drops whatever else the press and the click sent; exactly one device message must remain.
    std::erase_if(texts, [](const std::string& t) { return !t.starts_with("Devices"); });
    EXPECT_EQ(texts, std::vector<std::string>{"Devices(Input(Device(Named(\"Mic\"))))"});
}

TEST_F(DevicePickers, RouteAndOutputPickersShowTheirSelection) {
    Devices d;
    d.channels = 4;
    // The builder refers to d, which therefore has to outlive the harness.
    Harness routes([&] { return selector<Route>("channels", d.routes(), Route{route::Single{2}}, false, "Pick"); });
    EXPECT_EQ(routes.component("settings.channels").text, "Channel 3");
    const std::string long_name = "A sound card whose name is far too long for the picker to show";
    Harness outputs([&] {
        return selector<Named>("output", {Named{"Speakers"}, Named{long_name}}, Named{long_name}, false, "Pick");
    });
    // The picker reports the fitted name, not the full one it was given.
    EXPECT_EQ(outputs.component("settings.output").text, shown(long_name));
    EXPECT_TRUE(shown(long_name).ends_with("…"));
}

}  // namespace

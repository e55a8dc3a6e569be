// The cabinet view: its measured bounds in model form, the linked and mono right path, the
// IR lines.
#include "support/editor_harness.hpp"
#include "support/ui_harness.hpp"

#include <gtest/gtest.h>

#include "layout/manifest.hpp"
#include "style.hpp"
#include "ui/cabinet.hpp"
#include "ui/frame.hpp"

namespace {

using test_support::EditorHarness;

// Fixture for the tests that lay out or paint the cabinet tab. Each test builds its own
// EditorHarness, so parameter values don't carry over from one to the next; the fonts are the
// shared part.
class CabinetView : public ::testing::Test {
protected:
    // Runs once, ahead of the first test of the suite, so the fonts are there before any text is
    // laid out.
    static void SetUpTestSuite() { style::load_fonts(); }

    // Set the parameters before calling this: the manifest describes the harness as it stands at
    // the call. The tab is switched first because both the layout key and the composed view are
    // taken from the same UI state, and it stays switched afterwards.
    static layout::Manifest measure(EditorHarness& h) {
        h.ui().tab = ui::Tab::Cabinet;
        return layout::resolve<ui::Message>(h.ui().layout_key(h.cache), [&] { return h.ui().compose(h.cache, false); });
    }
    // Returns a copy of the first component with this id, or nothing, so a test can check absence
    // as easily as presence.
    static std::optional<layout::Component> find(const layout::Manifest& m, std::string_view id) {
        for (const auto& c : m.components)
            if (c.id == id) return c;
        return std::nullopt;
    }
};

TEST_F(CabinetView, ModelFormBounds) {
    EditorHarness h;
    h.set_plain(4, 1);
    // Parameter 5 picks the form: 0 gives "cab-model" here, and 1 gives "cab-ir" in the IR test.
    h.set_plain(5, 0);
    const layout::Manifest m = measure(h);
    EXPECT_EQ(m.view, "cab-model");
    const auto slider = find(m, "parameter.204.slider");
    // An ASSERT, because the bounds are read through the optional right after it.
    ASSERT_TRUE(slider);
    // Left, top, width and height. The half-pixel top is deliberate in the comparison: a layout
    // rounded to whole pixels would miss the 0.002 tolerance.
    const layout::Bounds want{472, 91.5f, 90, 11};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(slider->bounds[i], want[i], 0.002) << i;
    for (const char* id : {"cab.Left", "cab.Right", "cab.Left.heading", "cab.Left.diagram", "action.CabinetLink",
                           "cab.shape", "cab.mix", "cab.mode", "surface.controls"})
        EXPECT_TRUE(find(m, id)) << id;
    EXPECT_FALSE(find(m, "cab.Left.ir-preview"));
    EXPECT_EQ(layout::Manifest::validate(m), std::nullopt);
}

// Over the artwork the scene shows the slot and the thumb, so the slider paints nothing of
// its own; without it the slider paints its track and thumb.
TEST_F(CabinetView, PlacementSlidersPaintNothingOverTheArtwork) {
    EditorHarness h;
    h.set_plain(4, 1);
    h.set_plain(5, 0);
    h.ui().tab = ui::Tab::Cabinet;
    // The slider spans 472 to 562 across and 91.5 to 102.5 down, so this area, 470 to 564 by 85 to
    // 108, leaves a margin around it.
    const norve_gui::Rectangle around_slider{470, 85, 94, 23};  // parameter.204.slider and its thumb's shadow
    // The run with `hidden` false proves that the area really covers the slider; without it, an
    // area in the wrong place would also count zero quads and pass.
    for (bool hidden : {false, true}) {
        ui_harness::Harness view([&] { return ui::editor(h.ui(), h.cache, hidden, !hidden); }, {864, 476});
        size_t inside = 0;
        for (const auto& r : view.paint()) {
            const auto& b = r.bounds;
            // Adds 1 for a quad that lies wholly inside the area. A larger background that merely
            // passes behind the slider reaches beyond the edges and isn't counted.
            inside += r.kind == norve_gui::PaintRecord::Kind::Quad && b.x >= around_slider.x && b.y >= around_slider.y &&
                      b.x + b.width <= around_slider.x + around_slider.width &&
                      b.y + b.height <= around_slider.y + around_slider.height;
        }
        EXPECT_EQ(inside > 0, !hidden) << "hidden " << hidden << ": " << inside << " quads";
    }
}

TEST_F(CabinetView, IrFormHasPreviewsAndNoLinkButton) {
    EditorHarness h;
    h.set_plain(4, 1);
    h.set_plain(5, 1);
    // The linked test below sets the same value in model form and finds the link button there. In
    // IR form the button must be absent all the same, and each side keeps its own preview.
    h.set_plain(12, 1);
    const layout::Manifest m = measure(h);
    EXPECT_EQ(m.view, "cab-ir");
    EXPECT_TRUE(find(m, "cab.Left.ir-preview"));
    EXPECT_TRUE(find(m, "cab.Right.ir-preview"));
    // The id carries the side and the visible label, including the single ellipsis character, so
    // rewording the button changes the id.
    EXPECT_TRUE(find(m, "action.BrowseIr(Left).Browse…"));
    EXPECT_TRUE(find(m, "action.ClearIr(Right).Clear"));
    EXPECT_FALSE(find(m, "action.CabinetLink"));
    EXPECT_EQ(layout::Manifest::validate(m), std::nullopt);
}

TEST_F(CabinetView, LinkedRightPathShowsTheLeftValuesDisabled) {
    EditorHarness h;
    h.set_plain(4, 1);
    h.set_plain(12, 1);
    h.set_plain(201, 2);  // left speaker Vintage
    // The right path's own choice, 0, differs from the left's 2, so the two sides hold different
    // values while linked.
    h.set_plain(301, 0);
    const layout::Manifest m = measure(h);
    const auto link = find(m, "action.CabinetLink");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->control_state, (layout::ControlState{0, 1, 0, 0}));
    const auto right = find(m, "parameter.301.selector");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->control_state, (layout::ControlState{0, 0, 0, 0}));
    const auto diagram = find(m, "cab.Right.diagram");
    ASSERT_TRUE(diagram);
    // `control_state` is optional itself, hence the second dereference. Just the fourth entry is
    // fixed here; the other three may change freely.
    EXPECT_EQ((*diagram->control_state)[3], 0.0f);
}

TEST(CabinetIrLines, NamesAndDetails) {
    struct NameCase {
        std::string path;
        std::string shown;
    };
    // The shown name is the last part of the path. The lone byte FF isn't valid UTF-8 and is
    // replaced by U+FFFD, whose three bytes are EF BF BD.
    const NameCase names[] = {
        {"", "IR not loaded"},
        {"/irs/room.wav", "room.wav"},
        {"/irs/bad\xff.wav", "bad\xEF\xBF\xBD.wav"},
    };
    for (const NameCase& c : names) EXPECT_EQ(ui::ir_name(c.path), c.shown);

    auto impulse = std::make_shared<ir::Impulse>();
    impulse->sample_rate = 48000;
    impulse->channels = 2;
    // The 9600 values cover both channels, so there are 4800 per channel, and 4800 / 48000 Hz
    // gives the 100.0 ms expected below.
    impulse->samples = std::make_shared<const std::vector<float>>(9600, 0.0f);
    struct DetailCase {
        ir::LoadState state;
        std::string text;
    };
    // One row for each load state. A failure's message must come through unchanged, while the
    // ready line is built from the impulse's rate, channel count and length.
    const DetailCase details[] = {
        {ir::Empty{}, "Choose a WAV impulse response."},
        {ir::Loading{}, "Loading impulse response…"},
        {ir::Ready(impulse), "48.0 kHz · Stereo · 100.0 ms"},
        {ir::Failed{"The file is not a WAV file."}, "The file is not a WAV file."},
    };
    for (const DetailCase& c : details) EXPECT_EQ(ui::ir_detail(c.state), c.text);
}

}  // namespace

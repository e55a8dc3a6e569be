// The pedals view: what each shown slot holds, the carousel's ends, and a window move seen
// through a frozen clock.
#include "support/editor_harness.hpp"

#include <gtest/gtest.h>

#include "layout/manifest.hpp"
#include "style.hpp"
#include "ui/pedals.hpp"

namespace {

using test_support::EditorHarness;

// Sets parameters and carousel state in an EditorHarness, resolves the pedals view into a manifest
// and looks components up by id, so the checks rest on ids, texts and control states. State must
// be in place before measure is called, because the manifest shows the view as it was at that
// moment. The window move is checked by seeking the transition and measuring anew at each point.
class PedalsView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { style::load_fonts(); }

    static layout::Manifest measure(EditorHarness& h) {
        h.ui().tab = ui::Tab::Pedals;
        return layout::resolve<ui::Message>(h.ui().layout_key(h.cache), [&] { return h.ui().compose(h.cache, false); });
    }
    // Gives a copy of the first match, so the result stays usable after the manifest is gone; an
    // unknown id gives an empty optional.
    static std::optional<layout::Component> find(const layout::Manifest& m, std::string_view id) {
        for (const auto& c : m.components)
            if (c.id == id) return c;
        return std::nullopt;
    }
};

TEST_F(PedalsView, EmptySlotAndCompInSlotThree) {
    EditorHarness h;
    h.set_plain(params::ids::pedal_base(3), 4);  // Comp
    // Comp's on switch: 1 makes the power text read Bypass, 0 makes it read Enable.
    h.set_plain(params::ids::pedal_base(3) + 44, 1);
    h.ui().carousel_first = 3;
    const layout::Manifest m = measure(h);
    for (const char* id : {"parameter.1340.label", "parameter.1341.label", "parameter.1342.knob", "parameter.1343.knob",
                           "pedal.3.field", "pedal.slot.3.heading", "pedals.carousel"})
        EXPECT_TRUE(find(m, id)) << id;
    EXPECT_EQ(find(m, "parameter.1340.label")->text, "THRESH");
    EXPECT_EQ(find(m, "parameter.1341.label")->text, "TIME");
    EXPECT_EQ(find(m, "pedal.3.power")->text, "Bypass Comp");
    // Ids count slots from 0 and headings from 1, so slot 3 reads SLOT 4.
    EXPECT_EQ(find(m, "pedal.slot.3.heading")->text, "SLOT 4");
    // Slot 4 is empty: the Green model's knobs and an empty power button.
    EXPECT_EQ(find(m, "parameter.1410.label")->text, "DRIVE");
    EXPECT_EQ(find(m, "parameter.1411.label")->text, "TONE");
    EXPECT_TRUE(find(m, "parameter.1412.knob"));
    EXPECT_EQ(find(m, "pedal.4.power")->text, "Empty slot");
    EXPECT_EQ(layout::Manifest::validate(m), std::nullopt);

    h.set_plain(params::ids::pedal_base(3) + 44, 0);
    EXPECT_EQ(ui::power_text(h.cache, 3, 4), "Enable Comp");
}

TEST_F(PedalsView, CarouselEnds) {
    struct Case {
        size_t first;
        const char* present;
        const char* absent;
    };
    // The window is three slots wide: from 0 it covers 0 to 2, from 5 it covers 5 to 7, so the
    // absent slot is the one just outside.
    const Case cases[] = {{0, "pedal.slot.0.heading", "pedal.slot.3.heading"},
                          {5, "pedal.slot.7.heading", "pedal.slot.4.heading"}};
    for (const Case& c : cases) {
        EditorHarness h;
        h.ui().carousel_first = c.first;
        const layout::Manifest m = measure(h);
        EXPECT_TRUE(find(m, c.present)) << c.first;
        EXPECT_FALSE(find(m, c.absent)) << c.first;
        EXPECT_EQ(layout::Manifest::validate(m), std::nullopt);
    }
}

TEST_F(PedalsView, AMoveRollsHeadingsAndSwapsContentsHalfWay) {
    EditorHarness h;
    h.set_plain(params::ids::pedal_base(0), 1);  // Green in slot 0
    h.set_plain(params::ids::pedal_base(2), 5);  // Chorus in slot 2
    h.ui().tab = ui::Tab::Pedals;
    h.ui().show_window(h.cache, 2);
    ASSERT_TRUE(h.ui().transition);
    struct Case {
        float t;
        const char* heading_text;
        float fade;
    };
    // The fade follows |1 - 2t|, so 0.25 and 0.75 both give 0.5. At 0.5 it is zero and the text
    // has already changed.
    const Case cases[] = {{0.25f, "SLOT 1", 0.5f}, {0.5f, "SLOT 3", 0.0f}, {0.75f, "SLOT 3", 0.5f}};
    for (const Case& c : cases) {
        h.ui().seek_transition(c.t);
        EXPECT_NEAR(ui::pedal_fade(h.ui()), c.fade, 1e-4) << c.t;
        const layout::Manifest m = measure(h);
        const auto heading = find(m, "pedal.slot.2.heading");
        ASSERT_TRUE(heading) << c.t;
        EXPECT_EQ(heading->text, c.heading_text) << c.t;
        ASSERT_TRUE(heading->control_state);
        // The state holds the heading numbers rolled from and to, 1 and 3, with the eased progress
        // in its third entry.
        EXPECT_EQ((*heading->control_state)[0], 1.0f);
        EXPECT_EQ((*heading->control_state)[1], 3.0f);
        EXPECT_EQ((*heading->control_state)[3], 1.0f);
        // Unlike the fade, the position eases out with a cubic: t = 0.25 gives 1 - 0.421875 =
        // 0.578125, which puts the carousel at 1.15625 on its way from 0 to 2.
        const float eased = 1 - (1 - c.t) * (1 - c.t) * (1 - c.t);
        EXPECT_NEAR((*heading->control_state)[2], eased, 1e-4);
        EXPECT_NEAR(h.ui().carousel_position(), 2 * eased, 1e-4);
    }
}

}  // namespace

// The view pieces' data: slot dots, the linked right path's placement values, the cabinet
// IR status texts and the fixed button rows.
#include "support/editor_harness.hpp"
#include "ui/pieces.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ViewPieces, SlotDots) {
    struct Case {
        size_t slot;
        uint32_t effect;
        size_t window;
        bool filled;
        size_t help_row;
        norve_gui::Color colour;
    };
    const norve_gui::Color empty{0.53f, 0.59f, 0.61f, 0.5f};
    const Case cases[] = {
        {0, 0, 0, false, 0, empty},
        {1, 1, 0, true, 8, {0.09f, 0.6f, 0.09f, 1}},
        {7, 6, 5, true, 55, {0.8f, 0.14f, 0.08f, 1}},
        {4, 9, 3, true, 34, empty},  // an unknown effect is drawn as empty, help row 6
    };
    for (const Case& c : cases) {
        ui::SlotDot dot = ui::slot_dot(c.slot, c.effect);
        EXPECT_EQ(dot.window, c.window) << c.slot;
        EXPECT_EQ(dot.filled, c.filled) << c.slot;
        EXPECT_EQ(dot.help_row, c.help_row) << c.slot;
        EXPECT_EQ(dot.colour, c.colour) << c.slot;
        EXPECT_EQ(dot.component.id, fmt::format("pedals.dot.{}", c.slot));
        EXPECT_EQ(dot.component.control_state, (layout::ControlState{0, c.effect != 0 ? 1.0f : 0.0f, 0, 0}));
    }
}

TEST(ViewPieces, LinkedRightPathShowsTheLeftValuesButEditsItsOwn) {
    test_support::EditorHarness h;
    h.set_plain(4, 1);
    h.set_plain(204, 1.5);
    h.set_plain(304, 0.25);
    h.set_plain(12, 1);
    EXPECT_EQ(ui::placement_shown_id(h.cache, 304), 204u);
    EXPECT_EQ(ui::placement_value_text(*h.tree->get_plain(ui::placement_shown_id(h.cache, 304))), "1.5");
    EXPECT_EQ(ui::placement_shown_id(h.cache, 204), 204u);
    h.set_plain(12, 0);
    EXPECT_EQ(ui::placement_shown_id(h.cache, 304), 304u);
    layout::Component value = ui::placement_value_component(304, "0.3");
    EXPECT_EQ(value.id, "parameter.304.value");
    EXPECT_EQ(value.parameter, 304u);
}

TEST(ViewPieces, CabinetIrStatus) {
    using ui::OtherIr;
    struct Case {
        ir::Side side;
        bool cabinet_on, audible;
        OtherIr other;
        const char* text;
    };
    const Case cases[] = {
        {ir::Side::Left, true, true, OtherIr::Ready, "Playing the right IR"},
        {ir::Side::Right, true, true, OtherIr::Ready, "Playing the left IR"},
        {ir::Side::Left, false, true, OtherIr::Ready, "IR not loaded"},
        {ir::Side::Right, true, false, OtherIr::Ready, "IR not loaded"},
        {ir::Side::Left, true, true, OtherIr::Loading, "Loading…"},
        {ir::Side::Left, true, true, OtherIr::Missing, "Playing the cabinet model"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ir_status("IR not loaded", c.side, c.cabinet_on, c.audible, c.other), c.text);
    EXPECT_EQ(ui::other_ir_state(ir::Failed{"bad"}), OtherIr::Missing);
    EXPECT_EQ(ui::other_ir_state(ir::Ready{}), OtherIr::Missing);  // no impulse after all
}

TEST(ViewPieces, ButtonRows) {
    auto tabs = ui::tab_buttons(ui::Tab::Pedals);
    EXPECT_FALSE(tabs[0].selected);
    EXPECT_TRUE(tabs[1].selected);
    EXPECT_EQ(ui::debug_text(tabs[2].message), "Tab(Cabinet)");
    auto modes = ui::cabinet_mode_buttons(false, true);
    EXPECT_TRUE(modes[2].selected);
    EXPECT_FALSE(modes[1].selected);
    EXPECT_EQ(ui::interface_size_component(125).text, "125%");
    EXPECT_EQ(ui::interface_size_component(125).id, "settings.interface-size.125");
}

}  // namespace

// The view pieces' data: slot dots, the linked right path's placement values, the cabinet
// IR status texts and the fixed button rows.
#include "support/editor_harness.hpp"
#include "ui/pieces.hpp"
#include "ui/pieces_view.hpp"

#include "layout/manifest.hpp"

#include "norve/gui/widgets/linear.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the small parts of the editor's views in two ways: as plain values returned by the
// functions that build them, and as components after a layout pass over a column of real widgets.
// The value tests are mostly tables of inputs and expected results. For the layout pass, measured
// resolves the column and find picks components out of the returned list by id.
TEST(ViewPieces, SlotDots) {
    struct Case {
        size_t slot;
        uint32_t effect;
        size_t window;
        bool filled;
        norve_gui::Color colour;
    };
    const norve_gui::Color empty{0.53f, 0.59f, 0.61f, 0.5f};
    // The window a dot leads to starts one slot to its left, held to 0..5: slot 4 gives 3, slot 0
    // stays at 0 and slot 7 is held at 5.
    const Case cases[] = {
        {0, 0, 0, false, empty},
        {1, 1, 0, true, {0.09f, 0.6f, 0.09f, 1}},
        {7, 6, 5, true, {0.8f, 0.14f, 0.08f, 1}},
        {4, 9, 3, true, empty},  // an unknown effect is drawn as empty
    };
    for (const Case& c : cases) {
        ui::SlotDot dot = ui::slot_dot(c.slot, c.effect);
        EXPECT_EQ(dot.window, c.window) << c.slot;
        EXPECT_EQ(dot.filled, c.filled) << c.slot;
        EXPECT_EQ(dot.colour, c.colour) << c.slot;
        EXPECT_EQ(dot.component.id, fmt::format("pedals.dot.{}", c.slot));
        // The second entry follows the effect number and not the colour, so unknown effect 9 still
        // gives 1 although its dot has the empty colour.
        EXPECT_EQ(dot.component.control_state, (layout::ControlState{0, c.effect != 0 ? 1.0f : 0.0f, 0, 0}));
    }
}

TEST(ViewPieces, LinkedRightPathShowsTheLeftValuesButEditsItsOwn) {
    test_support::EditorHarness h;
    h.set_plain(4, 1);
    h.set_plain(204, 1.5);
    h.set_plain(304, 0.25);
    h.set_plain(12, 1);
    // While parameter 12 is 1, right id 304 is redirected to left id 204, so the text is 1.5 and
    // not the right side's own 0.25.
    EXPECT_EQ(ui::placement_shown_id(h.cache, 304), 204u);
    EXPECT_EQ(ui::placement_value_text(*h.tree->get_plain(ui::placement_shown_id(h.cache, 304))), "1.5");
    EXPECT_EQ(ui::placement_shown_id(h.cache, 204), 204u);
    // Unlinking needs no copy of values: 304 is shown from its own parameter again.
    h.set_plain(12, 0);
    EXPECT_EQ(ui::placement_shown_id(h.cache, 304), 304u);
    // The component keeps id and parameter 304 whatever value it shows, which is what lets an edit
    // reach the right side.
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
    // The caller's own text comes back when the cabinet is off or the side is not audible.
    // Otherwise the text depends on the other side's IR, so the left side reports the right one.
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
    // Two flags choose among three buttons: false and true select the third and leave the second
    // unselected.
    auto modes = ui::cabinet_mode_buttons(false, true);
    EXPECT_TRUE(modes[2].selected);
    EXPECT_FALSE(modes[1].selected);
    EXPECT_EQ(ui::interface_size_component(125).text, "125%");
    EXPECT_EQ(ui::interface_size_component(125).id, "settings.interface-size.125");
}

// The pieces measured as the layout pass sees them.
std::vector<layout::Component> measured(std::function<ui::Element()> view) {
    return layout::resolve<ui::Message>("test", view).components;
}

// The pointer leads into the caller's vector, which must stay alive and unchanged while it is
// used; null means no such id.
const layout::Component* find(const std::vector<layout::Component>& all, std::string_view id) {
    for (const layout::Component& c : all)
        if (c.id == id) return &c;
    return nullptr;
}

TEST(ViewPieces, MeasuredDotsSizesAndPlacement) {
    auto all = measured([] {
        return ui::Element(norve_gui::Column<ui::Message>()
                               .push(ui::slot_dot_button(2, 3))
                               .push(ui::interface_size_button(125, 125))
                               .push(ui::placement_row({304, "Position", {false, 0.25f}, 1.5, 0.5f}, false))
                               .push(ui::live_text("settings.notice", "Quorva Amp Pro 2.1.0 is available",
                                                   norve_gui::Color{1, 1, 1, 1}, {}, 13)));
    });
    const layout::Component* dot = find(all, "pedals.dot.2");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->control_state, (layout::ControlState{0, 1, 0, 0}));
    EXPECT_GT(dot->bounds[2], 8.0f);  // the dot and its padding
    const layout::Component* size = find(all, "settings.interface-size.125");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->text, "125%");
    const layout::Component* value = find(all, "parameter.304.value");
    ASSERT_NE(value, nullptr);
    // The text is the row's fourth value, 1.5, and not the 0.25 given beside it.
    EXPECT_EQ(value->text, "1.5");
    // Bounds are x, y, width and height, so index 3 is the height.
    EXPECT_FLOAT_EQ(value->bounds[3], 16.0f);
    ASSERT_NE(find(all, "parameter.304.label"), nullptr);
    // The row puts its label in capitals; the name passed in was "Position".
    EXPECT_EQ(find(all, "parameter.304.label")->text, "POSITION");
    ASSERT_NE(find(all, "settings.notice"), nullptr);
    EXPECT_EQ(find(all, "settings.notice")->kind, "value");
}

}  // namespace

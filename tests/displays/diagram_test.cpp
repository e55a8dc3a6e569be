// The microphone diagram: placement, fitting, drag rates and its one-batch messages.
#include "displays/diagram.hpp"

#include "../widgets/rig.hpp"

#include "layout.hpp"
#include "style.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace norve_gui;
using displays::CabinetDiagram;
using Strings = std::vector<std::string>;

// Position is normalised over three steps, so the default 1/3 is step 1. The third number in each
// group is the value a right-click restores, as the first case of Messages shows.
CabinetDiagram diagram(float position = 1.0f / 3, float distance = 0, float tilt = 0) {
    return {"Left", {204, position, 1.0f / 3}, {205, distance, 0}, {206, tilt, 0}, true};
}

// Flattens a reaction's messages into one list in sending order. std::get throws if a message is
// anything but a ParamMessage, which fails the test.
Strings texts(const widgets::Reaction& r) {
    Strings out;
    for (auto& s : r.sent)
        for (auto& t : rig::texts(std::get<norve_editor::ParamMessage>(s))) out.push_back(t);
    return out;
}

class Diagram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { style::load_fonts(); }
};

TEST_F(Diagram, PlacementAndPositionStepsRoundTrip) {
    struct Case { float plain; float v; };
    // The mapping is linear between the whole steps 0, 1, 2 and 3, which lie at 0, 1.3, 3 and 6.
    // Halfway values show it: 0.5 gives 0.65, and 2.5 gives 3 + 3/2 = 4.5.
    const Case cases[] = {{0, 0}, {0.5f, 0.65f}, {1, 1.3f}, {2, 3}, {2.5f, 4.5f}, {3, 6}};
    for (const auto& c : cases) {
        EXPECT_NEAR(diagram(c.plain / 3).placement().x, c.v, 1e-5) << c.plain;
        EXPECT_NEAR(displays::position_steps(c.v), c.plain, 1e-5) << c.plain;
    }
    // Places beyond either end clamp to the last or first step instead of extrapolating.
    EXPECT_EQ(displays::position_steps(9), 3);
    EXPECT_EQ(displays::position_steps(-1), 0);
}

TEST_F(Diagram, FitCentresAndCollapsesWhenNarrow) {
    const float L = displays::label_width();
    EXPECT_GT(L, 20);
    auto d = displays::Drawing::fit(400, 88);
    // Height limits the scale here: 88 points less 2 leaves 86 for 15.0981245 units, about 5.7
    // points per unit. The next check then has a 1-point margin above the drawing and the origin
    // 6.25 units below its top.
    EXPECT_NEAR(d.scale, 86 / 15.0981245f, 1e-5);
    EXPECT_NEAR(d.origin_y, (88 - 15.0981245f * d.scale) / 2 + 6.25f * d.scale, 1e-4);
    EXPECT_NEAR(d.label_x + 8 + 5.4f * d.scale, d.origin_x, 1e-4);  // labels end 8 points left of the drawing
    // Once the labels and their 8-point gap are taken out, about one point is left, and the scale
    // must become exactly 0.
    auto narrow = displays::Drawing::fit(L + 9, 88);
    EXPECT_EQ(narrow.scale, 0);
}

TEST_F(Diagram, DragRateAtScaleTen) {
    // A box of 15.0981245 units + 2 points high at scale 10, wide enough not to limit it.
    const Rectangle bounds{0, 0, 1000, 152.981245f};
    ASSERT_NEAR(displays::Drawing::fit(bounds.width, bounds.height).scale, 10, 1e-4);
    struct Case { bool shift; float down; float right; float v; float distance; };
    // At 10 points per unit, 10 points down adds 1 to the starting 1.3. With Shift, 75 points are
    // needed for that same unit, so the rate falls to 1/7.5. 30 points right adds 3 to the
    // distance, and 500 down stops at the limit of 6.
    const Case cases[] = {{false, 10, 0, 2.3f, 0}, {true, 75, 0, 2.3f, 0}, {false, 0, 30, 1.3f, 3}, {false, 500, 0, 6, 0}};
    for (const auto& c : cases) {
        CabinetDiagram w = diagram();
        displays::Grab g;
        Point start = displays::Drawing::fit(bounds.width, bounds.height).at(3, 1.3f);
        // The press event carries no position and the cursor is passed as unavailable, so this
        // move has to come first to tell the widget where the pointer is.
        w.update(g, mouse::Event(mouse::CursorMoved{start}), bounds, Cursor::unavailable());
        auto begin = w.update(g, mouse::Event(mouse::ButtonPressed{MouseButton::Left}), bounds, Cursor::unavailable());
        // A drag opens position and distance together and leaves tilt, 206, alone.
        EXPECT_EQ(texts(begin), (Strings{"b204", "b205"}));
        if (c.shift) w.update(g, keyboard::Event(keyboard::ModifiersChanged{{.shift = true}}), bounds, Cursor::unavailable());
        auto moved = w.update(g, mouse::Event(mouse::CursorMoved{{start.x + c.right, start.y + c.down}}), bounds,
                              Cursor::unavailable());
        EXPECT_NEAR(g.placement[0], c.v, 1e-4) << c.down;
        EXPECT_NEAR(g.placement[1], c.distance, 1e-4) << c.right;
        // Both parameters travel in one message even when only one has changed.
        auto sent = std::get<norve_editor::ParamMessage>(moved.sent.at(0)).edits;
        ASSERT_EQ(sent.size(), 2u);
        // The sent values are normalised again: 2.3 is step 1 + 1/1.7, about 1.588, sent as 0.529.
        // A distance of 3 out of 6 is sent as 0.5.
        EXPECT_NEAR(sent[0].value, displays::position_steps(c.v) / 3, 1e-5);
        EXPECT_NEAR(sent[1].value, c.distance / 6, 1e-5);
    }
}

TEST_F(Diagram, Messages) {
    // The default 88-point diagram in a 300-point window; its middle is over the widget.
    struct Case { const char* name; std::function<void(rig::Rig<CabinetDiagram>&)> act; Strings sent; };
    // In the expected strings b begins an edit, s sets a value and e ends the edit, each followed
    // by the parameter number. A take() inside an action discards what was sent so far, so those
    // rows list only what follows it. Every begin needs its end, also when Escape, a second press
    // or disabling cuts the drag short.
    const Case cases[] = {
        {"right-click: nine edits in one batch",
         [](auto& r) { r.driver.move_to({150, 44}); r.driver.press(MouseButton::Right); },
         {"b204", "s204 0.3333", "e204", "b205", "s205 0", "e205", "b206", "s206 0", "e206"}},
        {"right-click during a drag does nothing",
         [](auto& r) { r.driver.move_to({150, 44}); r.driver.press(); r.take(); r.driver.press(MouseButton::Right); }, {}},
        {"wheel line tilts by 0.01", [](auto& r) { r.driver.move_to({150, 44}); r.wheel({ScrollDelta::Unit::Lines, 0, 1}); },
         {"b206", "s206 0.51", "e206"}},
        {"30 wheel pixels, Shift", [](auto& r) { r.driver.move_to({150, 44}); r.modifiers({.shift = true}); r.wheel({ScrollDelta::Unit::Pixels, 0, 30}); },
         {"b206", "s206 0.501", "e206"}},
        {"Escape without a drag", [](auto& r) { r.driver.move_to({150, 44}); r.key(NamedKey::Escape); }, {}},
        {"Escape during a drag ends both", [](auto& r) { r.driver.move_to({150, 44}); r.driver.press(); r.take(); r.key(NamedKey::Escape); r.driver.release(); },
         {"e204", "e205"}},
        {"a second press closes the first pair", [](auto& r) { r.driver.move_to({150, 44}); r.driver.press(); r.driver.press(); },
         {"b204", "b205", "e204", "e205", "b204", "b205"}},
        {"disabled mid-drag ends at the next event",
         [](auto& r) { r.driver.move_to({150, 44}); r.driver.press(); r.take(); r.rebuild([](CabinetDiagram& d) { d.enabled = false; }); r.driver.step(); r.driver.release(); },
         {"e204", "e205"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh rig. Tilt starts at 0.5, away from its default 0, so the reset
        // shows and a wheel step can be read as 0.51 or 0.501.
        rig::Rig<CabinetDiagram> r(diagram(1.0f / 3, 0, 0.5f), {300, 88});
        c.act(r);
        EXPECT_EQ(r.take(), c.sent) << c.name;
    }
}

TEST_F(Diagram, TiltShiftsTheMicrophoneOffItsLeftmostPoint) {
    // Tilt 0: the front face stands at u = 1 + distance. Tilt 1 (60 degrees): the head's
    // front corner on the +0.63 side is the leftmost point, moved by 0.63 sin 60 - 0.12 cos 60.
    EXPECT_NEAR(CabinetDiagram::microphone_point(diagram(0, 0.5f, 0).placement(), 0, 0)[0], 4, 1e-5);
    auto tilted = diagram(0, 0, 1).placement();
    float a = CabinetDiagram::microphone_point(tilted, 0, 0)[0] - 1;
    EXPECT_NEAR(a, 0.4856f, 1e-4);
    // The leftmost corner itself stays at u = 1, so tilting at distance 0 never takes the head
    // past that line.
    EXPECT_NEAR(CabinetDiagram::microphone_point(tilted, 0.12f, 0.63f)[0], 1, 1e-5);
}

TEST_F(Diagram, ComponentReportedEnabledOrNot) {
    for (bool enabled : {true, false}) {
        CabinetDiagram d = diagram(2.0f / 3, 0.5f, 0.25f);
        d.enabled = enabled;
        rig::Rig<CabinetDiagram> r(d, {300, 88});
        auto components = layout::collect(r.driver.runtime().ui());
        ASSERT_EQ(components.size(), 1u);
        EXPECT_EQ(components[0].id, "cab.Left.microphone");
        // The state lists position, distance and tilt, then 1 or 0 for enabled. A disabled diagram
        // is still reported and painted, with its values unchanged.
        EXPECT_EQ(components[0].control_state, (layout::ControlState{2.0f / 3, 0.5f, 0.25f, enabled ? 1.0f : 0.0f}));
        auto fit = displays::Drawing::fit(300, 88);
        EXPECT_NEAR(components[0].bounds[2], 1.55f * fit.scale, 1e-4);
        auto records = r.paint();
        // The checks below index records by paint order, so the count must hold first.
        ASSERT_EQ(records.size(), 4u);  // the speaker, the two labels, the microphone
        EXPECT_EQ(records[1].text, "CENTRE");
        EXPECT_EQ(records[2].text, "EDGE");
        EXPECT_EQ(records[3].kind, PaintRecord::Kind::Geometry);
    }
}

}  // namespace

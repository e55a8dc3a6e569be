// The knob's gestures with synthetic events, its components and its fallback face.
#include "widgets/knob.hpp"

#include "rig.hpp"

#include "layout.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace norve_gui;
using widgets::Knob;
using widgets::Target;
using Strings = std::vector<std::string>;

// The fields are id, current value and default value: a drag starts from 0, and a right-click
// resets to 0.5.
constexpr Target MAIN{7, 0.0f, 0.5f};
constexpr Target TWIN{57, 0.25f, 0.0f};

Knob knob(bool twin = false, bool large = false) {
    Knob k;
    k.control = MAIN;
    if (twin) k.twin = TWIN;
    k.large = large;
    return k;
}

// A normal knob in a 100 x 48 window is centred at (50, 24); a large one in 100 x 68 at (50, 34).
struct KnobRig : rig::Rig<Knob> {
    explicit KnobRig(Knob k) : rig::Rig<Knob>(k, {100, k.large ? 68.0f : 48.0f}) {}
    Point centre() const { return {50, app.widget.large ? 34.0f : 24.0f}; }
    void press_centre() { driver.move_to(centre()); driver.press(); }
    // Moves the cursor up by `pixels` in steps of 10 (down when negative).
    void drag_up(float pixels) {
        // Needs a cursor that has already been placed, since the point is dereferenced. The drag
        // may leave the window: 240 points up from y = 24 ends at -216, because y grows downward.
        Point p = *driver.runtime().cursor().point;
        float left = std::fabs(pixels), sign = pixels > 0 ? 1.0f : -1.0f;
        while (left > 0) {
            // The last step is the remainder: 24 points make moves of 10, 10 and 4, and 0 points
            // make none.
            float step = std::min(left, 10.0f);
            p.y -= sign * step;
            left -= step;
            driver.move_to(p);
        }
    }
    // The value of the last set edit sent.
    double last_set() {
        // NAN stays if no set was sent, and the comparison with an expected value then fails.
        // Tests also call this after take(), so it relies on app.received still holding the
        // messages take() has reported.
        double v = NAN;
        for (auto& m : app.received)
            if (auto* edits = std::get_if<norve_editor::ParamMessage>(&m))
                for (auto& e : edits->edits)
                if (e.kind == norve_editor::ParamEdit::Kind::Set) v = e.value;
        return v;
    }
};

// A drag changes the value by distance / 240, or by distance / 1800 with Shift, so 180 points with
// Shift give 0.1.
TEST(Knob, DragMovesByVerticalDistance) {
    struct Case { const char* name; bool shift; float up; double value; };
    const Case cases[] = {
        {"240 points take the whole range", false, 240, 1.0},
        {"half of it", false, 120, 0.5},
        {"Shift needs 1800", true, 1800, 1.0},
        {"Shift 180 points", true, 180, 0.1},
    };
    for (const auto& c : cases) {
        KnobRig r(knob());
        r.press_centre();
        if (c.shift) r.modifiers({.shift = true});
        r.drag_up(c.up);
        EXPECT_NEAR(r.last_set(), c.value, 1e-4) << c.name;
    }
}

// 400 points would be 1.67 of the range. The value stops at 1 and the excess is forgotten, so 24
// points back down give 1 - 24/240 = 0.9. A value worked out from the press position would still
// be held at 1.
TEST(Knob, DragPastTheEndComesBackAtOnce) {
    KnobRig r(knob());
    r.press_centre();
    r.drag_up(400);
    EXPECT_EQ(r.last_set(), 1.0);
    r.driver.move_to({50, r.driver.runtime().cursor().point->y + 24});
    EXPECT_NEAR(r.last_set(), 0.9, 1e-5);
}

// Each stretch counts at the rate in force while it was dragged: 120/240 + 180/1800 + 24/240 =
// 0.7. Applying the last rate to all 324 points would end at 1.
TEST(Knob, ShiftChangesTheRateMidDrag) {
    KnobRig r(knob());
    r.press_centre();
    r.drag_up(120);   // 0.5
    r.modifiers({.shift = true});
    r.drag_up(180);   // + 0.1
    r.modifiers({});
    r.drag_up(24);    // + 0.1
    EXPECT_NEAR(r.last_set(), 0.7, 1e-4);
}

TEST(Knob, AltAtThePressDrivesTheTwinForTheWholeDrag) {
    KnobRig r(knob(true));
    r.driver.move_to(r.centre());
    r.modifiers({.alt = true});
    // The help carries the main id 7 although Alt selects the twin. Taking it here keeps it out of
    // the messages checked after the drag.
    EXPECT_EQ(r.take(), (Strings{"help 7 on"}));
    r.driver.press();
    r.modifiers({});  // released during the drag: the help closes, the drag stays on the twin
    r.drag_up(24);
    r.driver.release();
    Strings sent = r.take();
    std::erase(sent, "help 7 on");
    EXPECT_EQ(sent.front(), "b57");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "help 7 off"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "e57"), 1);
    EXPECT_EQ(sent.back(), "e57");
    // The 24 points are sent as three moves with one set each; 0.25 + 24/240 gives the 0.35 below.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](auto& s) { return s.starts_with("s57 "); }), 3);
    EXPECT_NEAR(r.last_set(), 0.35, 1e-5);
}

// The first move comes before Alt and sends nothing; the key change and the two later moves give
// the three messages. Once the first unfocus has closed the help, neither the second unfocus nor
// another move sends anything.
TEST(Knob, WidthHelpOnEveryMoveAndClosedOnce) {
    KnobRig r(knob(true));
    r.driver.move_to(r.centre());
    r.modifiers({.alt = true});
    r.driver.move_to({51, 24});
    r.driver.move_to({52, 24});
    EXPECT_EQ(r.take(), (Strings{"help 7 on", "help 7 on", "help 7 on"}));
    r.window(window::Event(window::Unfocused{}));
    r.window(window::Event(window::Unfocused{}));
    r.driver.move_to({53, 24});
    EXPECT_EQ(r.take(), (Strings{"help 7 off"}));
}

TEST(Knob, OneShotEdits) {
    struct Case { const char* name; bool twin; std::function<void(KnobRig&)> act; Strings sent; };
    // The returned closure copies d and m, because both parameters are gone by the time it runs.
    // It moves the cursor first, since the wheel acts on the knob under it.
    auto wheel = [](ScrollDelta d, Modifiers m = {}) {
        return [=](KnobRig& r) { r.driver.move_to(r.centre()); if (m.shift) r.modifiers(m); r.wheel(d); };
    };
    // One wheel line is worth 0.01, the same as 30 pixels, or 0.001 with Shift. Wheeling down at 0
    // still sends a whole batch, with the clamped value. End and Home need focus, which a click
    // gives and a press elsewhere takes away; the take() after the click drops the click's own
    // messages. During a drag the End key sends nothing.
    const Case cases[] = {
        {"right-click resets the main parameter", true,
         [](KnobRig& r) { r.driver.move_to(r.centre()); r.driver.press(MouseButton::Right); }, {"b7", "s7 0.5", "e7"}},
        {"Alt-right-click resets the twin", true,
         [](KnobRig& r) { r.driver.move_to(r.centre()); r.modifiers({.alt = true}); r.take(); r.driver.press(MouseButton::Right); },
         {"b57", "s57 0", "e57", "help 7 on"}},
        {"Alt-right-click without a twin resets the main parameter", false,
         [](KnobRig& r) { r.driver.move_to(r.centre()); r.modifiers({.alt = true}); r.driver.press(MouseButton::Right); },
         {"b7", "s7 0.5", "e7"}},
        {"one wheel line", false, wheel({ScrollDelta::Unit::Lines, 0, 1}), {"b7", "s7 0.01", "e7"}},
        {"30 wheel pixels", false, wheel({ScrollDelta::Unit::Pixels, 0, 30}), {"b7", "s7 0.01", "e7"}},
        {"one fine wheel line", false, wheel({ScrollDelta::Unit::Lines, 0, 1}, {.shift = true}), {"b7", "s7 0.001", "e7"}},
        {"wheel down clamps at 0", false, wheel({ScrollDelta::Unit::Lines, 0, -3}), {"b7", "s7 0", "e7"}},
        {"wheel away from the knob", false,
         [](KnobRig& r) { r.driver.move_to({5, 5}); r.wheel({ScrollDelta::Unit::Lines, 0, 1}); }, {}},
        {"End on the focused knob", false,
         [](KnobRig& r) { r.driver.click(r.centre()); r.take(); r.key(NamedKey::End); }, {"b7", "s7 1", "e7"}},
        {"Home on the focused knob", false,
         [](KnobRig& r) { r.driver.click(r.centre()); r.take(); r.key(NamedKey::Home); }, {"b7", "s7 0", "e7"}},
        {"End on a knob that lost focus to a press elsewhere", false,
         [](KnobRig& r) { r.driver.click(r.centre()); r.driver.click({3, 3}); r.take(); r.key(NamedKey::End); }, {}},
        {"End while dragging", false,
         [](KnobRig& r) { r.press_centre(); r.take(); r.key(NamedKey::End); }, {}},
        {"Escape without a drag", false, [](KnobRig& r) { r.driver.click(r.centre()); r.take(); r.key(NamedKey::Escape); }, {}},
    };
    for (const auto& c : cases) {
        KnobRig r(knob(c.twin));
        c.act(r);
        Strings sent = r.take();
        // Width help texts interleave with edits; only the edits and their order matter here.
        std::erase_if(sent, [](const std::string& s) { return s.starts_with("help"); });
        Strings expected = c.sent;
        std::erase_if(expected, [](const std::string& s) { return s.starts_with("help"); });
        EXPECT_EQ(sent, expected) << c.name;
    }
}

TEST(Knob, EveryWayOutOfADragSendsOneEnd) {
    struct Case { const char* name; std::function<void(KnobRig&)> end; };
    const Case cases[] = {
        {"release", [](KnobRig& r) { r.driver.release(); }},
        {"Escape", [](KnobRig& r) { r.key(NamedKey::Escape); }},
        {"window unfocused", [](KnobRig& r) { r.window(window::Event(window::Unfocused{})); }},
        {"window closed", [](KnobRig& r) { r.window(window::Event(window::Closed{})); }},
        {"disabled mid-drag", [](KnobRig& r) { r.rebuild([](Knob& k) { k.enabled = false; }); r.driver.step(); }},
    };
    for (const auto& c : cases) {
        KnobRig r(knob());
        r.press_centre();
        r.drag_up(24);
        c.end(r);
        // The drag is already over, so these three further ways out must not add a second e7.
        r.driver.release();
        r.key(NamedKey::Escape);
        r.window(window::Event(window::Unfocused{}));
        Strings sent = r.take();
        EXPECT_EQ(sent.front(), "b7") << c.name;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "e7"), 1) << c.name;
        EXPECT_EQ(sent.back(), "e7") << c.name;
        EXPECT_NEAR(r.last_set(), 0.1, 1e-5) << c.name;  // Escape and the others keep the value
    }
}

TEST(Knob, DisabledKnobNeverBegins) {
    Knob k = knob();
    k.enabled = false;
    KnobRig r(k);
    r.press_centre();
    r.drag_up(24);
    r.wheel({ScrollDelta::Unit::Lines, 0, 1});
    EXPECT_TRUE(r.take().empty());
}

TEST(Knob, SecondPressWithoutReleaseEndsTheFirstDrag) {
    KnobRig r(knob());
    r.press_centre();
    r.drag_up(24);
    // The cursor is now 24 points from the centre, still inside the hover radius of 26. A first
    // drag longer than that would put this press outside the knob, and no second gesture would
    // begin.
    r.driver.press();  // the release of the first press never arrived
    r.drag_up(24);
    r.driver.release();
    Strings sent = r.take();
    Strings edges;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(edges), [](auto& s) { return !s.starts_with("s"); });
    EXPECT_EQ(edges, (Strings{"b7", "e7", "b7", "e7"}));
}

// The hover radius is 1.3 times the knob's radius: 1.3 * 20 = 26 and 1.3 * 26 = 33.8. The first is
// exact in float, so the edge itself is tested; the second is not, so the large knob is tested
// 0.01 to each side.
TEST(Knob, HoverRadiusIsInclusive) {
    struct Case { bool large; float dx; bool begins; };
    const Case cases[] = {{false, 26, true}, {false, 26.01f, false}, {true, 33.79f, true}, {true, 33.81f, false}};
    for (const auto& c : cases) {
        KnobRig r(knob(false, c.large));
        r.driver.move_to({r.centre().x + c.dx, r.centre().y});
        r.driver.press();
        EXPECT_EQ(!r.take().empty(), c.begins) << c.large << " " << c.dx;
    }
}

TEST(Knob, ReportsBothComponentsHiddenOrNot) {
    // A hidden knob paints nothing but still reports both components with the same bounds.
    for (bool hidden : {false, true}) {
        Knob k = knob(false, true);
        k.hidden = hidden;
        k.enabled = !hidden;
        k.face = {0.3f, 1.4f, 0.6f, true};
        KnobRig r(k);
        auto components = layout::collect(r.driver.runtime().ui());
        ASSERT_EQ(components.size(), 2u);
        EXPECT_EQ(components[0].id, "parameter.7.knob");
        EXPECT_EQ(components[0].appearance, "aluminum-ring");
        // The box is x, y, width and height: the centre (50, 34) less the radius 26 gives 24 and
        // 8. The hit circle's width below is twice 33.8.
        EXPECT_EQ(components[0].bounds, (layout::Bounds{24, 8, 52, 52}));
        EXPECT_EQ(components[0].control_state, (layout::ControlState{1.4f, 0.6f, 0.3f, 1}));  // not clamped
        EXPECT_EQ(components[1].id, "parameter.7.hit");
        EXPECT_EQ(components[1].kind, "interaction");
        EXPECT_EQ(components[1].appearance, "circle");
        EXPECT_NEAR(components[1].bounds[2], 67.6f, 1e-4);
        EXPECT_FALSE(components[1].control_state);
        EXPECT_EQ(r.paint().empty(), hidden);
    }
}

// The value dot is the last disk drawn; its centre is on the 0.77 R circle at 225 - 270 t.
TEST(Knob, ValueDotFollowsTheFace) {
    struct Case { float value; float dx; float dy; };
    const float r = 0.77f * 20;
    // At 225 and -45 degrees sine and cosine have the same size, sqrt(0.5), so the dot is d from
    // the centre on both axes: lower left for 0, lower right for 1. A value of 0.5 is 90 degrees,
    // straight up. NaN and -3 are placed like 0.
    const float d = r * std::sqrt(0.5f);
    const Case cases[] = {{0, -d, d}, {0.5f, 0, -r}, {1, d, d}, {NAN, -d, d}, {-3, -d, d}};
    for (const auto& c : cases) {
        Knob k = knob();
        k.face.value = c.value;
        KnobRig rig(k);
        auto records = rig.paint();
        ASSERT_EQ(records.size(), 4u);  // shadow, body, top, dot
        Point centre = center(records.back().bounds);
        EXPECT_NEAR(centre.x, 50 + c.dx, 1e-3) << c.value;
        EXPECT_NEAR(centre.y, 24 + c.dy, 1e-3) << c.value;
    }
}

TEST(Knob, RingAndArc) {
    Knob k = knob();
    k.face = {0.2f, 0.9f, 1, true};
    KnobRig r(k);
    auto records = r.paint();
    // 3 body disks, 136 ticks, the arc from 0.7 to 1.0 as n = 81 steps twice, the value dot.
    ASSERT_EQ(records.size(), 3u + 136u + 2u * 82u + 1u);
    int lit = 0;
    // Records 3 to 138 are the ticks, and red above 0.9 marks a lit one. With t = i / 135, tick
    // 121 is at 0.896 and tick 122 at 0.904, just past the limit.
    for (size_t i = 3; i < 139; ++i) lit += records[i].color.r > 0.9f;
    EXPECT_EQ(lit, 122);  // ticks at t <= 0.9: i = 0..121
    // One pass of the arc takes 81 steps, one per degree of 0.3 * 270, so its last disk comes 81
    // records after its first.
    Point first = center(records[139].bounds), last = center(records[139 + 81].bounds);
    // The y difference is negated because y grows downward. The angles can be compared directly,
    // as 0.7 is at 36 degrees and 1.0 at -45; 225 degrees, the angle at 0, would come back from
    // atan2 as -135.
    EXPECT_NEAR(std::atan2(-(first.y - 24), first.x - 50), widgets::knob_angle(0.7f), 1e-3);
    EXPECT_NEAR(std::atan2(-(last.y - 24), last.x - 50), widgets::knob_angle(1.0f), 1e-3);
}

TEST(Knob, Cursors) {
    KnobRig r(knob());
    r.driver.move_to({3, 3});
    EXPECT_EQ(r.driver.runtime().draw(*std::make_unique<NullPainter>()), Interaction::None);
    r.driver.move_to(r.centre());
    NullPainter p;
    EXPECT_EQ(r.driver.runtime().draw(p), Interaction::Grab);
    r.driver.press();
    r.driver.move_to({3, 3});
    // The held press decides the cursor shape, even with the pointer off the knob.
    EXPECT_EQ(r.driver.runtime().draw(p), Interaction::Grabbing);
}

}  // namespace

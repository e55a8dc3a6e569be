// The slider's drag rate, its hover edges, its thumb and its components.
#include "widgets/slider.hpp"

#include "rig.hpp"

#include "layout.hpp"

#include <gtest/gtest.h>

namespace {

using namespace norve_gui;
using widgets::Slider;
using Strings = std::vector<std::string>;

Slider slider(float shown = 0) {
    Slider s;
    // Parameter 204 starts at 0, and a third is the value that a reset sends. The shown position
    // is set apart from both.
    s.control = {204, 0, 1.0f / 3};
    s.shown = shown;
    return s;
}

// The slider fills a window `width` wide and 22 high.
struct SliderRig : rig::Rig<Slider> {
    SliderRig(Slider s, float width) : rig::Rig<Slider>(s, {width, 22}) {}
    double last_set() {
        // Stays NaN when no Set was sent, which makes a later EXPECT_NEAR fail. The messages are
        // read without advancing `seen`, so take() still returns them; a message other than a
        // ParamMessage would make std::get throw.
        double v = NAN;
        for (auto& m : app.received)
            for (auto& e : std::get<norve_editor::ParamMessage>(m).edits)
                if (e.kind == norve_editor::ParamEdit::Kind::Set) v = e.value;
        return v;
    }
};

// The whole range takes the width less 29 points, so 229 gives 200, and Shift makes the drag nine
// times slower: 9 * 200 = 1800. At a width of 20 nothing would be left, and the travel is held at
// one point.
TEST(Slider, DragRateFollowsTheThumbTravel) {
    struct Case { const char* name; float width; bool shift; float right; double value; };
    const Case cases[] = {
        {"229 wide: 200 points take the whole range", 229, false, 200, 1.0},
        {"229 wide: 100 points half", 229, false, 100, 0.5},
        {"Shift: 1800 points", 229, true, 1800, 1.0},
        {"narrower than 30: one point is everything", 20, false, 1, 1.0},
    };
    for (const auto& c : cases) {
        SliderRig r(slider(), c.width);
        r.driver.move_to({5, 11});
        r.driver.press();
        // Shift goes down after the press but before the first move, so the whole distance counts
        // at the slow rate.
        if (c.shift) r.modifiers({.shift = true});
        float x = 5, left = c.right;
        // The distance is covered in moves of at most 10 points, 180 of them for the Shift case,
        // which ends at x 1805, far outside the window. The app never feeds a value back into the
        // widget, so the drag has to keep its own progress across the moves.
        while (left > 0) {
            float step = std::min(left, 10.0f);
            x += step;
            left -= step;
            r.driver.move_to({x, 11});
        }
        EXPECT_NEAR(r.last_set(), c.value, 1e-4) << c.name;
    }
}

TEST(Slider, ThumbMovesAsFarAsTheDrag) {
    struct Case { float shown; float x; };
    // The thumb's left edge is at 4 + 200 * shown, with shown held to 0..1 and NaN drawn as 0. Its
    // travel from 4 to 204 equals the 200 points a drag needs for the whole range, so the thumb
    // keeps pace with the pointer.
    const Case cases[] = {{0, 4}, {1, 204}, {1.4f, 204}, {-1, 4}, {NAN, 4}};
    for (const auto& c : cases) {
        SliderRig r(slider(c.shown), 229);
        auto records = r.paint();
        ASSERT_EQ(records.size(), 6u);
        EXPECT_FLOAT_EQ(records[3].bounds.x, c.x) << c.shown;  // the thumb body
        EXPECT_FLOAT_EQ(records[3].bounds.y, 5.5f) << c.shown;
        auto components = layout::collect(r.driver.runtime().ui());
        ASSERT_EQ(components.size(), 2u);
        if (!std::isnan(c.shown)) {
            // The component reports the raw value, 1.4 or -1, although the thumb stops at the end.
            // NaN is left out because it never compares equal to itself.
            EXPECT_EQ((*components[0].control_state)[0], c.shown);  // not clamped
        }
    }
}

TEST(Slider, HoverAreaReachesThreePointsLeftButNotRight) {
    // The slider sits 20 points into a row so that its hover area can reach left of it.
    struct Case { float x; bool begins; };
    // The left edge is included and the right one is not: a press begins a drag from -3 up to, but
    // not including, 229 + 3 = 232.
    const Case cases[] = {{-3, true}, {-3.01f, false}, {229 + 2.99f, true}, {229 + 3, false}};
    for (const auto& c : cases) {
        Slider s = slider();
        widgets::Reaction r;
        widgets::Drag d;
        Rectangle bounds{20, 0, 229, 22};
        // The cursor argument gives no position and a press event carries none, so the press can
        // only use the place remembered from this move. Without the move first, no case could
        // begin a drag.
        r = s.update(d, mouse::Event(mouse::CursorMoved{{20 + c.x, 11}}), bounds, Cursor::unavailable());
        r = s.update(d, mouse::Event(mouse::ButtonPressed{MouseButton::Left}), bounds, Cursor::unavailable());
        EXPECT_EQ(d.dragging, c.begins) << c.x;
    }
}

TEST(Slider, OneShotsAndEnds) {
    // `sent` is the exact sequence left after `act`, so a missing or an extra message fails as
    // well. Dragging from 50 to 70 is 20 of 200 points, hence 0.1, and the release after Escape
    // adds nothing. The key cases click first to give the slider focus, then call take() to drop
    // the click's own begin and end.
    struct Case { const char* name; std::function<void(SliderRig&)> act; Strings sent; };
    const Case cases[] = {
        {"Alt-right-click resets its own parameter",
         [](SliderRig& r) { r.driver.move_to({50, 11}); r.modifiers({.alt = true}); r.driver.press(MouseButton::Right); },
         {"b204", "s204 0.3333", "e204"}},
        {"Escape ends a drag and keeps the value",
         [](SliderRig& r) { r.driver.move_to({50, 11}); r.driver.press(); r.driver.move_to({70, 11}); r.key(NamedKey::Escape); r.driver.release(); },
         {"b204", "s204 0.1", "e204"}},
        {"a second press ends the first drag",
         [](SliderRig& r) { r.driver.move_to({50, 11}); r.driver.press(); r.driver.press(); r.driver.release(); },
         {"b204", "e204", "b204", "e204"}},
        {"Home on the focused slider",
         [](SliderRig& r) { r.driver.click({50, 11}); r.take(); r.key(NamedKey::Home); }, {"b204", "s204 0", "e204"}},
        {"arrow up by a step", [](SliderRig& r) { r.driver.click({50, 11}); r.take(); r.key(NamedKey::ArrowUp); },
         {"b204", "s204 0.01", "e204"}},
    };
    for (const auto& c : cases) {
        SliderRig r(slider(), 229);
        c.act(r);
        EXPECT_EQ(r.take(), c.sent) << c.name;
    }
}

TEST(Slider, HiddenDrawsNothingButTakesInputAndReports) {
    Slider s = slider();
    s.hidden = true;
    SliderRig r(s, 229);
    EXPECT_TRUE(r.paint().empty());
    auto components = layout::collect(r.driver.runtime().ui());
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0].id, "parameter.204.slider");
    // The slider's box is 11 high and centred in the 22 points, (22 - 11) / 2 = 5.5. The hit box
    // takes the full height and 3 more points on each side, 229 + 6 = 235.
    EXPECT_EQ(components[0].bounds, (layout::Bounds{0, 5.5f, 229, 11}));
    EXPECT_EQ(components[1].id, "parameter.204.hit");
    EXPECT_EQ(components[1].bounds, (layout::Bounds{-3, 0, 235, 22}));
    r.driver.click({50, 11});
    // A click without movement begins and ends an edit but sets no value.
    EXPECT_EQ(r.take(), (Strings{"b204", "e204"}));
}

}  // namespace

// Collecting components from a laid-out tree: order, scroll offsets and viewport clips,
// the overlay after the base tree, records that are not components, text measured with the
// default face.
#include "layout.hpp"
#include "layout/manifest.hpp"

#include "norve/gui/fixture_widgets.hpp"

#include <gtest/gtest.h>

namespace {

using namespace fixture;
using layout::Bounds;
using layout::Component;

// Kind and appearance are the same for each mark, since the cases compare only ids and bounds.
El mark(std::string id, El content) { return layout::mark(Component(std::move(id), "label", "live-text"), std::move(content)); }

// Four 80 x 50 marks "a".."d" stacked in the 100-point viewport "list".
El scrolled() {
    auto rows = Column<Msg>();
    for (const char* id : {"a", "b", "c", "d"}) rows.push(mark(id, fixed(80, 50)));
    // The rows add up to 200 points in a viewport of 100, so a scroll of 40 stays within the 100
    // points of travel.
    return scroller("list", 100, std::move(rows));
}

using Found = std::vector<std::pair<std::string, Bounds>>;

// Keeps the order in which collect returns the components, so comparing two Found lists checks the
// order as well as the bounds.
Found collected(UserInterface<Msg>& ui) {
    Found out;
    for (auto& c : layout::collect(ui)) out.emplace_back(c.id, c.bounds);
    return out;
}

TEST(Collect, OrderOffsetsClipsAndOverlays) {
    style::load_fonts();
    const float line = 14 * 1.3f;
    // Declared ahead of the cases because the overlay view captures it by reference and hands its
    // address to Anchor.
    int layouts = 0;
    struct Case {
        const char* name;
        std::function<El()> view;
        float scroll;  // scroll-to of the scrollable "list", when there is one
        Found expected;
    };
    // In the scrolled case "a" moves from y 0 to -40 and keeps only its last 10 points, "b" moves
    // from 50 to 10 uncut, "c" from 100 to 60 and is cut to 40 points at the viewport's end, and
    // "d" would start at 110, past that end.
    const Case cases[] = {
        {"a mark, its container, a marked text inside: outer first",
         [] { return mark("outer", Container<Msg>(mark("inner", fixed(30, 10))).padding(Padding::all(5))); },
         0,
         {{"outer", {0, 0, 40, 20}}, {"inner", {5, 5, 30, 10}}}},
        {"scrolled 40 down: reported 40 higher, the first cut, the last dropped", [] { return scrolled(); }, 40,
         {{"a", {0, 0, 80, 10}}, {"b", {0, 10, 80, 50}}, {"c", {0, 60, 80, 40}}}},
        {"a nested scrollable outside its parent's viewport reports nothing",
         [] {
             // The inner scrollable starts at 50 + 150 = 200, below the outer viewport of 100.
             // "hidden" fits its own viewport of 50, so only clipping against the outer one can
             // drop it.
             return scroller("list", 100,
                             Column<Msg>()
                                 .push(mark("top", fixed(80, 50)))
                                 .push(fixed(80, 150))
                                 .push(scroller("inner", 50, mark("hidden", fixed(80, 20)))));
         },
         0,
         {{"top", {0, 0, 80, 50}}}},
        {"width 0 outside any scrollable is still reported",
         [] { return Row<Msg>().push(fixed(10, 10)).push(mark("thin", fixed(0, 20))); }, 0, {{"thin", {10, 0, 0, 20}}}},
        {"an open overlay's components follow the base tree's",
         [&layouts] {
             // The popup takes no room in the column: "below" and "menu.row" both start at y 20.
             // Although it hangs from the first child, "menu.row" comes last.
             return Column<Msg>()
                 .push(El(Anchor(mark("field", fixed(100, 20)), mark("menu.row", fixed(100, 30)), &layouts)))
                 .push(mark("below", fixed(100, 20)));
         },
         0,
         {{"field", {0, 0, 100, 20}}, {"below", {0, 20, 100, 20}}, {"menu.row", {0, 20, 100, 30}}}},
        {"a custom record that is not a component is ignored",
         [] { return El(Reporter("other", mark("own", fixed(10, 10)))); }, 0, {{"own", {0, 0, 10, 10}}}},
        {"text without a size measures as PT Sans 14",
         [] { return mark("text", Text<Msg>("Presence")); },
         0,
         {{"text",
           {0, 0, text::measure({.content = "Presence", .font = {"PT Sans", text::Weight::Normal}, .size = 14}).width,
            line}}}},
    };
    layout::Measure measure;
    for (const auto& c : cases) {
        UserInterface<Msg> ui(c.view(), layout::LOGICAL_SIZE);
        ui.draw(measure.painter, {}, Cursor::unavailable());
        // The scroll comes after the only draw, so collect must apply the current offset itself.
        if (c.scroll != 0) {
            ScrollToById to("list", {0, c.scroll});
            ui.operate(to);
        }
        EXPECT_EQ(collected(ui), c.expected) << c.name;
    }
}

// A builder's bounds and every other field survive collection, apart from the bounds the
// collector writes; two marks with one id are both reported (validation finds them).
TEST(Collect, KeepsFieldsAndReplacesBounds) {
    Component knob("parameter.7.knob", "knob", "aluminum-ring");
    knob.parameter = 7;
    knob.text = "Gain";
    knob.control_state = layout::ControlState{0.5f, 1, -0.25f, 1};
    // Neither mark is laid out at these bounds, so a value left over from the builder would show.
    knob.bounds = {1, 2, 3, 4};
    auto view = [&] {
        return Column<Msg>().push(layout::mark(knob, fixed(40, 40))).push(layout::mark(knob, fixed(40, 40)));
    };
    auto manifest = layout::resolve<Msg>("amp", view);
    ASSERT_EQ(manifest.components.size(), 2u);
    Component expected = knob;
    // The second mark sits under the first, hence y 40; comparing whole components covers the
    // remaining fields.
    expected.bounds = {0, 40, 40, 40};
    EXPECT_EQ(manifest.components[1], expected);
    EXPECT_EQ(manifest.components[0].id, manifest.components[1].id);
}

}  // namespace

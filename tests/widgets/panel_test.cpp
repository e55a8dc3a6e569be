// Panel widgets: the field's holes, the rolling text, the icons' boxes and strokes, the
// modal's focus and Escape, and the inert pick list.
#include "widgets/glyph.hpp"
#include "widgets/knob.hpp"
#include "widgets/panel.hpp"

#include "rig.hpp"

#include "layout.hpp"
#include "style.hpp"

#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/pick_list.hpp"
#include "norve/gui/widgets/text_input.hpp"

#include <gtest/gtest.h>

namespace {

using namespace norve_gui;
using rig::Message;

// An application whose view is any function.
struct ViewApp final : Application<Message> {
    // Must be set before the first view() call, because calling an empty std::function throws
    // std::bad_function_call. It runs again for each view, so a lambda that captures by reference
    // picks up what a test has changed since.
    std::function<Element<Message>()> build;
    // Messages are only recorded, in order of arrival; none of them changes what build returns.
    std::vector<Message> received;
    void update(Message m) override { received.push_back(std::move(m)); }
    Element<Message> view() const override { return build(); }
};

Element<Message> knob_cell(uint32_t id) {
    widgets::Knob k;
    k.control = {id, 0, 0};
    return widgets::element<Message>(k);
}

TEST(Field, HolesAtTheKnobCentresThroughASingleChild) {
    ViewApp app;
    app.build = [] {
        Row<Message> row;
        row.push(knob_cell(100)).push(knob_cell(101)).push(knob_cell(102));
        // A wrapping row of one child: the field looks through it to the three knobs.
        Row<Message> wrapper;
        wrapper.push(Element<Message>(std::move(row).spacing(10).width(Length::fill())));
        return Element<Message>(widgets::Field<Message>(Element<Message>(std::move(wrapper).width(Length::fill())),
                                                        Color{0.5f, 0.5f, 0.5f, 1}));
    };
    HeadlessDriver<Message> driver(app, {320, 48});
    Layout root(driver.runtime().ui().layout());
    auto centres = widgets::knob_centers(root);
    ASSERT_EQ(centres.size(), 3u);
    // The three knobs share 320 points less two gaps of 10, so each is 100 wide: the centres lie
    // at 50, 160 and 270 across, and at half the height of 48 down.
    EXPECT_FLOAT_EQ(centres[0].x, 50);
    EXPECT_FLOAT_EQ(centres[1].x, 160);
    EXPECT_FLOAT_EQ(centres[2].y, 24);
    RecordingPainter painter;
    driver.runtime().draw(painter);
    // The panel has to be the first record, since later records paint over earlier ones and the
    // knobs belong on top of it.
    EXPECT_EQ(painter.records()[0].kind, PaintRecord::Kind::Geometry);
    EXPECT_EQ(painter.records().size(), 1u + 3u * 4u);  // the panel, then three knob faces
}

TEST(Field, PanelPath) {
    auto g = widgets::field_panel(100, 12, {1, 0, 0, 0.8f}, {{20, 6}, {60, 6}});
    auto& fill = std::get<path::Geometry::FillPath>(g.ops[0]);
    // Even-odd filling is what makes the holes: a point inside both the rectangle and one circle
    // is enclosed twice and stays unpainted. A plain union of the shapes would cover the knobs'
    // places.
    EXPECT_EQ(fill.fill.rule, path::FillRule::EvenOdd);
    // The panel takes a tenth of the given colour's alpha, here 0.8 to 0.08.
    EXPECT_FLOAT_EQ(std::get<Color>(fill.fill.paint).a, 0.08f);
    path::Path expected;
    // The outline is inset by 0.75 on each side, so 100 by 12 becomes 98.5 by 10.5, and the radius
    // of 5.25 is half that height, which makes the ends fully round.
    expected.rounded_rectangle({0.75f, 0.75f, 98.5f, 10.5f}, 5.25f).circle({20, 6}, 23.3f).circle({60, 6}, 23.3f);
    EXPECT_EQ(fill.path, expected);
}

TEST(Rolling, HalfWayUpShowsBothHalves) {
    style::load_fonts();
    // At progress 0.5 in a box 18 high each text is shifted by 9 points, the old one to -9 and the
    // new one to 9. The clip to the box hides the halves that stick out.
    widgets::Rolling r{{}, "3", "4", {1, 1, 1, 1}, 0.5f, -1, 14, 18, 20};
    rig::Rig<widgets::Rolling> rig(r, {20, 18});
    auto records = rig.paint();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "3");
    EXPECT_FLOAT_EQ(records[0].bounds.y, -9);  // the outgoing text half above the box
    EXPECT_FLOAT_EQ(records[1].bounds.y, 9);   // the incoming one half below its top
    EXPECT_EQ(*records[0].clip, (Rectangle{0, 0, 20, 18}));
}

TEST(PowerIcon, GlowStrokesOnlyWhenLit) {
    struct Case { float glow; float presence; size_t strokes; float alpha; };
    // Without glow there is a single stroke, whose alpha rises from 0.35 to 0.8 with presence.
    // Full glow adds three strokes and brings the last one to alpha 1.
    const Case cases[] = {{0, 0, 1, 0.35f}, {0, 1, 1, 0.8f}, {1, 1, 4, 1}};
    for (const auto& c : cases) {
        auto g = widgets::PowerIcon{c.glow, c.presence}.drawing();
        ASSERT_EQ(g.ops.size(), c.strokes) << c.glow;
        auto& last = std::get<path::Geometry::StrokePath>(g.ops.back());
        EXPECT_FLOAT_EQ(std::get<Color>(last.stroke.paint).a, c.alpha) << c.glow << " " << c.presence;
    }
}

// Boxes are as high as the size, but the width depends on the kind: 1.5 times the size for Pulse,
// 1.6 times for Link, equal for Cog. The closing loop counts from 0 to Link, so a kind numbered
// after Link would not be covered by it.
TEST(Glyph, Boxes) {
    struct Case { widgets::GlyphKind kind; float size; Size box; };
    const Case cases[] = {{widgets::GlyphKind::Pulse, 16, {24, 16}}, {widgets::GlyphKind::Link, 10, {16, 10}},
                          {widgets::GlyphKind::Cog, 20, {20, 20}}};
    for (const auto& c : cases) {
        widgets::Glyph g{{1, 1, 1, 1}, c.size, c.kind};
        EXPECT_EQ(g.box(), c.box) << int(c.kind);
        // The window is larger than any of the boxes, which shows that a glyph keeps its own size
        // instead of filling the space offered.
        rig::Rig<widgets::Glyph> r(g, {100, 100});
        EXPECT_EQ(r.driver.runtime().ui().layout().size(), c.box);
    }
    // Every kind draws something in its own box.
    for (int k = 0; k <= int(widgets::GlyphKind::Link); ++k)
        EXPECT_FALSE(widgets::Glyph({{1, 1, 1, 1}, 20, widgets::GlyphKind(k)}).drawing().ops.empty()) << k;
}

// The ids of the focused text inputs.
struct FocusProbe final : Operation {
    std::vector<std::string> focused;
    void text_input(const WidgetId* id, const Rectangle&, Focusable& state) override {
        // An input without an id is skipped even when focused, as there would be nothing to
        // report.
        if (id && state.is_focused()) focused.push_back(*id);
    }
};

TEST(Modal, FocusWhenTheIdChangesAndEscapeCloses) {
    ViewApp app;
    std::optional<std::string> focus = "a";
    const Message close = widgets::WidthHelp{99, false};
    // Captures focus by reference, so the assignment of "b" further down reaches the next
    // app.view().
    app.build = [&] {
        Column<Message> fields;
        fields.push(Element<Message>(TextInput<Message>("", "").id("a")));
        fields.push(Element<Message>(TextInput<Message>("", "").id("b")));
        return Element<Message>(widgets::Modal<Message>(focus, close, Element<Message>(std::move(fields))));
    };
    HeadlessDriver<Message> driver(app, {200, 100});
    // A fresh probe for each call keeps earlier results from piling up in the list.
    auto focused = [&] { FocusProbe p; driver.runtime().operate(p); return p.focused; };
    EXPECT_EQ(focused(), (std::vector<std::string>{"a"}));
    // No input has this id, so the operation leaves every input unfocused. That makes a repeated
    // application of "a" visible in the check after the step.
    FocusById none("nothing");
    driver.runtime().operate(none);
    driver.step();
    EXPECT_TRUE(focused().empty());  // the same id is not applied again
    focus = "b";
    // The old tree is handed on so that the modal still remembers "a" and sees a change to "b". A
    // new tree would focus its first id anyway, as the start of this test shows, and would prove
    // nothing about changes.
    driver.runtime().ui() = UserInterface<Message>(app.view(), {200, 100}, std::move(driver.runtime().ui()).into_tree());
    driver.step();
    EXPECT_EQ(focused(), (std::vector<std::string>{"b"}));
    driver.key(NamedKey::Escape);
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_EQ(app.received[0], close);
}

TEST(Inert, IgnoresInputButReportsComponents) {
    style::load_fonts();
    for (bool live : {true, false}) {
        ViewApp app;
        app.build = [live] {
            // Choice 0 is selected, so the closed list shows "One", and "Two" can be painted only
            // by the open menu.
            auto list = Element<Message>(PickList<Message>({"One", "Two"}, 0, [](size_t i) { return Message(widgets::WidthHelp{uint32_t(i), true}); }));
            return widgets::inert<Message>(live, layout::mark<Message>(layout::Component("tools.list", "pick-list", "plain"), std::move(list)));
        };
        HeadlessDriver<Message> driver(app, {200, 200});
        driver.click({20, 10});
        RecordingPainter painter;
        driver.runtime().draw(painter);
        bool opened = std::any_of(painter.records().begin(), painter.records().end(), [](auto& r) { return r.text == "Two"; });
        EXPECT_EQ(opened, live);  // the open menu lists the second choice
        // The click at most opens the menu and picks nothing, so no message is due in either case.
        EXPECT_TRUE(app.received.empty());
        // The component is reported whether or not input gets through.
        EXPECT_EQ(layout::collect(driver.runtime().ui()).size(), 1u);
    }
}

}  // namespace

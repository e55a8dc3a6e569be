// Operations: focus and scroll by id, the record collector, the whole-tree walk order.
#include "fixture_widgets.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

std::vector<std::string> ids(const Collector<Record>& c) {
    std::vector<std::string> out;
    for (const auto& item : c.items()) out.push_back(item.record.id);
    return out;
}

}  // namespace

TEST(Operations, FocusByIdFocusesOneInputAndUnfocusesTheRest) {
    auto root = Column<Msg>().push(Input("tempo", 50, 20)).push(Input("name", 50, 20));
    UserInterface<Msg> ui(std::move(root), {200, 100});
    ui.tree().children[1].state_as<InputState>().focused = true;
    struct Case { const char* target; bool found; bool tempo; bool name; };
    const Case cases[] = {{"tempo", true, true, false}, {"name", true, false, true}, {"missing", false, false, false}};
    for (const auto& c : cases) {
        FocusById focus(c.target);
        ui.operate(focus);
        EXPECT_EQ(focus.found(), c.found) << c.target;
        EXPECT_EQ(ui.tree().children[0].state_as<InputState>().focused, c.tempo) << c.target;
        EXPECT_EQ(ui.tree().children[1].state_as<InputState>().focused, c.name) << c.target;
    }
}

TEST(Operations, ScrollToByIdMovesOnlyThatScrollable) {
    auto root = Column<Msg>()
                    .push(scroller("presets", 50, fixed(10, 400)))
                    .push(scroller("other", 50, fixed(10, 400)));
    UserInterface<Msg> ui(std::move(root), {200, 200});
    ScrollToById scroll("presets", {0, 120});
    ui.operate(scroll);
    EXPECT_TRUE(scroll.found());
    EXPECT_EQ(ui.tree().children[0].state_as<ScrollableState>().offset, (Vector{0, 120}));
    EXPECT_EQ(ui.tree().children[1].state_as<ScrollableState>().offset, (Vector{0, 0}));
}

// Records are reported where they are on screen: moved by the scroll offset, cut to the
// viewport, dropped when cut away; outside scrollables even a zero-size record is kept.
TEST(Operations, CollectorPlacesRecordsThroughScrollables) {
    struct Case {
        const char* name;
        float scroll;
        std::vector<float> heights;  // of the reported blocks inside a 100-high viewport at y 0
        std::vector<Rectangle> expected;
    };
    const Case cases[] = {
        {"scrolled 40 down", 40, {60, 80}, {{0, 0, 10, 20}, {0, 20, 10, 80}}},
        {"half outside is cut", 0, {60, 60}, {{0, 0, 10, 60}, {0, 60, 10, 40}}},
        {"wholly outside is dropped", 0, {100, 60}, {{0, 0, 10, 100}}},
    };
    for (const auto& c : cases) {
        auto content = Column<Msg>();
        for (size_t i = 0; i < c.heights.size(); ++i)
            content.push(Reporter(std::to_string(i), fixed(10, c.heights[i])));
        UserInterface<Msg> ui(scroller("s", 100, std::move(content)), {200, 300});
        ScrollToById scroll("s", {0, c.scroll});
        ui.operate(scroll);
        Collector<Record> collect;
        ui.operate(collect);
        ASSERT_EQ(collect.items().size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(collect.items()[i].bounds, c.expected[i]) << c.name;
    }

    // A zero-width record outside any scrollable is kept.
    UserInterface<Msg> flat(Reporter("thin", fixed(0, 10)), {200, 300});
    Collector<Record> collect;
    flat.operate(collect);
    ASSERT_EQ(collect.items().size(), 1u);
    EXPECT_EQ(collect.items()[0].bounds, (Rectangle{0, 0, 0, 10}));
}

// A scrollable whose viewport lies outside its enclosing one passes an empty clip on.
TEST(Operations, NestedScrollableOutsideItsParentReportsNothing) {
    auto inner = scroller("inner", 50, Reporter("deep", fixed(10, 10)));
    auto content = Column<Msg>().push(fixed(10, 200)).push(std::move(inner));
    UserInterface<Msg> ui(Column<Msg>().push(Reporter("outside", fixed(10, 10))).push(scroller("outer", 100, std::move(content))), {200, 400});
    Collector<Record> collect;
    ui.operate(collect);
    EXPECT_EQ(ids(collect), (std::vector<std::string>{"outside"}));
}

// A custom step whose state is of another type is ignored.
TEST(Operations, CollectorAcceptsOnlyItsOwnRecordType) {
    Collector<Record> collect;
    std::any other = std::string("not a record");
    collect.custom(nullptr, {0, 0, 1, 1}, other);
    std::any mine = Record{"r"};
    collect.custom(nullptr, {0, 0, 1, 1}, mine);
    EXPECT_EQ(ids(collect), (std::vector<std::string>{"r"}));
}

// Pre-order over the base tree, then the open overlay — laid out first when it has no layout.
TEST(Operations, WalkVisitsTheOverlayAfterTheBaseTree) {
    int layouts = 0;
    std::optional<El> menu = El(Reporter("menu", Column<Msg>().push(Reporter("menu.row", fixed(50, 20)))));
    auto root = Column<Msg>()
                    .push(Reporter("header", Row<Msg>().push(Anchor(Reporter("selector", fixed(50, 20)), std::move(menu), &layouts))))
                    .push(Reporter("body", Reporter("body.text", fixed(50, 50))));
    UserInterface<Msg> ui(std::move(root), {300, 300});
    Collector<Record> collect;
    ui.operate(collect);
    EXPECT_EQ(ids(collect), (std::vector<std::string>{"header", "selector", "body", "body.text", "menu", "menu.row"}));
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(collect.items()[4].bounds, (Rectangle{0, 20, 50, 20}));  // under its anchor
}

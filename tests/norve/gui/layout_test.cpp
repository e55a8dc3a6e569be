// Flex layout, containers, stacks and limits, with the editor frame's own numbers.
#include "fixture_widgets.hpp"

#include "norve/gui/font_registry.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Lays an element out in a window of the given size, like the loop does.
Node lay_out(El root, Size window) {
    Tree tree(root.widget());
    return root.widget().layout(tree, Limits{{}, window, false, false});
}

Rectangle at(const Node& n, std::initializer_list<size_t> path) {
    const Node* node = &n;
    Vector offset;
    for (size_t i : path) {
        offset = offset + Vector{node->bounds.x, node->bounds.y};
        node = &node->children.at(i);
    }
    return node->bounds + offset;
}

}  // namespace

// Header 52, body fills, footer 22 + 3 + 3 = 28; the utility strip a fixed 254 beside the
// controls, which keep 610.
TEST(Layout, EditorFrameSplitsTheWindow) {
    auto footer_row = Row<Msg>().spacing(8).height(Length::fixed(22)).push(fill());
    El frame = Container<Msg>(
        Column<Msg>()
            .push(Container<Msg>(fill()).height(Length::fixed(52)).padding({0, 12, 0, 12}))
            .push(Row<Msg>()
                      .height(Length::fill())
                      .push(Container<Msg>(fill()))
                      .push(Container<Msg>(fill()).width(Length::fixed(254))))
            .push(Container<Msg>(std::move(footer_row)).width(Length::fill()).padding({3, 12, 3, 12})))
        .width(Length::fill())
        .height(Length::fill());
    Node n = lay_out(std::move(frame), {864, 476});

    struct Case { std::initializer_list<size_t> path; Rectangle expected; };
    const Case cases[] = {
        {{}, {0, 0, 864, 476}},
        {{0, 0}, {0, 0, 864, 52}},
        {{0, 1}, {0, 52, 864, 396}},
        {{0, 1, 0}, {0, 52, 610, 396}},
        {{0, 1, 1}, {610, 52, 254, 396}},
        {{0, 2}, {0, 448, 864, 28}},
        {{0, 2, 0}, {12, 451, 840, 22}},
    };
    for (const auto& c : cases) EXPECT_EQ(at(n, c.path), c.expected) << c.path.size();
}

// A fixed section beside a filling one: the filler takes exactly what is left, bit for bit.
TEST(Layout, FixedBesideFillLeavesTheExactRemainder) {
    struct Case { float fixed; float total; float rest; };
    const Case cases[] = {{376.75f, 610, 233.25f}, {428, 610, 182}, {254, 864, 610}};
    for (const auto& c : cases) {
        Node n = lay_out(Row<Msg>().width(Length::fill()).push(fixed(c.fixed, 10)).push(fill()), {c.total, 396});
        EXPECT_EQ(n.children[0].bounds.width, c.fixed);
        EXPECT_EQ(n.children[1].bounds.x, c.fixed);
        EXPECT_EQ(n.children[1].bounds.width, c.rest) << c.fixed;
        EXPECT_EQ(n.children[1].bounds.height, 396);
    }
}

// Shares are (rest x factor) / sum, each from the same rest; positions add spacing, then
// the child's size.
TEST(Layout, FillPortionsShareTheRestInProportion) {
    struct Case { std::vector<uint16_t> portions; float width; float spacing; };
    const Case cases[] = {{{1, 2}, 300, 0}, {{1, 1, 1}, 320, 10}, {{1, 1, 1}, 100, 0}, {{3, 1}, 610, 4}};
    for (const auto& c : cases) {
        auto row = Row<Msg>().spacing(c.spacing);
        uint32_t sum = 0;
        for (auto p : c.portions) {
            row.push(Block(Length::fill_portion(p), Length::fill()));
            sum += p;
        }
        Node n = lay_out(std::move(row), {c.width, 50});
        float rest = c.width - c.spacing * float(c.portions.size() - 1);
        float x = 0;
        for (size_t i = 0; i < c.portions.size(); ++i) {
            if (i > 0) x += c.spacing;
            float share = rest * float(c.portions[i]) / float(sum);
            EXPECT_EQ(n.children[i].bounds.width, share) << c.width << " child " << i;
            EXPECT_EQ(n.children[i].bounds.x, x) << c.width << " child " << i;
            x += share;
        }
    }
    Node halves = lay_out(Row<Msg>().push(Block(Length::fill_portion(1), Length::fill())).push(Block(Length::fill_portion(3), Length::fill())), {610, 50});
    EXPECT_EQ(halves.children[0].bounds.width, 152.5f);
    EXPECT_EQ(halves.children[1].bounds.width, 457.5f);
}

// A column that shrinks to its widest text still spreads its Fill row to that width.
TEST(Layout, ShrinkColumnSpreadsItsFillRowToTheWidestChild) {
    auto column = Column<Msg>()
                      .spacing(8)
                      .push(Block::shrink(120, 16))
                      .push(Row<Msg>().push(Block(Length::fill(), Length::fixed(10))))
                      .push(Block::shrink(80, 16))
                      .width(Length::shrink());
    Node n = lay_out(std::move(column), {500, 300});
    EXPECT_EQ(n.bounds.width, 120);
    EXPECT_EQ(n.children[1].bounds.width, 120);
    EXPECT_EQ(n.children[1].children[0].bounds.width, 120);
    EXPECT_EQ(n.bounds.height, 16 + 8 + 10 + 8 + 16);
}

// An absent child is no child: no spacing around it. A present empty one keeps its gaps.
TEST(Layout, AbsentChildLeavesNoSpacingGap) {
    struct Case { bool present; float width; float third_x; };
    const Case cases[] = {{false, 28, 18}, {true, 36, 26}};
    for (const auto& c : cases) {
        std::optional<El> middle;
        if (c.present) middle = El(Space<Msg>(Length::fixed(0), Length::fixed(0)));
        auto row = Row<Msg>().spacing(8).push(fixed(10, 10)).push_maybe(std::move(middle)).push(fixed(10, 10));
        Node n = lay_out(std::move(row), {500, 50});
        EXPECT_EQ(n.bounds.width, c.width) << c.present;
        EXPECT_EQ(n.children.back().bounds.x, c.third_x) << c.present;
    }
}

// The limits' own rules: Fixed pins and clamps, Shrink compresses, Fill takes the maximum
// unless compressed.
TEST(Layout, LimitsResolveLengths) {
    const Limits open{{}, {500, 300}, false, false};
    struct Case { Limits limits; Length w; float intrinsic; float expected; };
    const Case cases[] = {
        {open, Length::fill(), 40, 500},
        {open.width(Length::shrink()), Length::fill(), 40, 40},
        {open.width(Length::shrink()).width(Length::fixed(100)), Length::fill(), 40, 100},
        {open.width(Length::fixed(900)), Length::fixed(900), 40, 500},
        {open, Length::shrink(), 700, 500},
        {open, Length::fill_portion(3), 40, 500},
        {Limits{{60, 0}, {500, 300}, false, false}, Length::shrink(), 40, 60},
    };
    for (const auto& c : cases) EXPECT_EQ(c.limits.resolve(c.w, Length::shrink(), {c.intrinsic, 0}).width, c.expected);
    EXPECT_TRUE(open.width(Length::shrink()).compressed_width);
    EXPECT_FALSE(open.width(Length::shrink()).compressed_height);
}

// A Fill inside a container that shrinks measures as its content; inside a filling one it
// takes the room.
TEST(Layout, CompressedAxisTurnsFillIntoContent) {
    auto make = [](Length container_width) {
        return Container<Msg>(Block(Length::fill(), Length::fixed(10), {40, 10})).width(container_width);
    };
    EXPECT_EQ(lay_out(make(Length::shrink()), {500, 50}).bounds.width, 40);
    EXPECT_EQ(lay_out(make(Length::fill()), {500, 50}).bounds.width, 500);
}

// Fill-ness moves up through rows, columns and containers, unless set after the children.
TEST(Layout, FillPropagatesUpwards) {
    EXPECT_EQ(Row<Msg>().push(fill()).size().width, Length::fill());
    EXPECT_EQ(Column<Msg>().push(fixed(1, 1)).push(Block(Length::fill_portion(2), Length::shrink())).size().width,
              Length::fill_portion(2));
    EXPECT_EQ(Container<Msg>(Row<Msg>().push(fill())).size().width, Length::fill());
    EXPECT_EQ(Container<Msg>(Block(Length::fill_portion(2), Length::shrink())).size().width, Length::fill());
    EXPECT_EQ(Container<Msg>(fixed(5, 5)).size().height, Length::shrink());
    EXPECT_EQ(Row<Msg>().push(fill()).width(Length::shrink()).size().width, Length::shrink());
}

// The stack takes its first layer's size; later layers are laid out in exactly that size.
TEST(Layout, StackTakesItsSizeFromTheBase) {
    Node n = lay_out(Stack<Msg>().push(fixed(200, 100)).push(fill()).push(fixed(50, 20)), {500, 500});
    EXPECT_EQ(n.bounds, (Rectangle{0, 0, 200, 100}));
    EXPECT_EQ(n.children[1].bounds, (Rectangle{0, 0, 200, 100}));
    EXPECT_EQ(n.children[2].bounds, (Rectangle{0, 0, 50, 20}));
}

// Padding, maximum width and alignment of a container.
TEST(Layout, ContainerPadsLimitsAndAligns) {
    Node n = lay_out(Container<Msg>(fixed(40, 20)).width(Length::fill()).height(Length::fill()).max_width(200).center().padding({10, 20, 10, 20}),
                     {500, 100});
    EXPECT_EQ(n.bounds, (Rectangle{0, 0, 200, 100}));
    EXPECT_EQ(n.children[0].bounds, (Rectangle{80, 40, 40, 20}));
    Node end = lay_out(Row<Msg>().height(Length::fixed(30)).align(Alignment::End).push(fixed(10, 10)).push(fixed(10, 30)), {100, 100});
    EXPECT_EQ(end.children[0].bounds.y, 20);
}

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override { text::load_embedded_fonts(); }
};

// Text is line count x line height high: a 13-point text with padding 6 makes 13 x 1.3 + 12.
TEST_F(TextLayout, TextHeightIsLinesTimesLineHeight) {
    Node box = lay_out(Container<Msg>(Text<Msg>("Clean").size(13)).padding(Padding::all(6)), {500, 100});
    EXPECT_EQ(box.bounds.height, 28.9f);
    Node absolute = lay_out(Text<Msg>("Clean").size(13).line_height(text::LineHeight::absolute(16)), {500, 100});
    EXPECT_EQ(absolute.bounds.height, 16);
    Node two = lay_out(Text<Msg>("one\ntwo").size(10), {500, 100});
    EXPECT_EQ(two.bounds.height, 2 * (10 * 1.3f));
    Node fallback = lay_out(Text<Msg>("x"), {500, 100});
    EXPECT_EQ(fallback.bounds.height, 14 * 1.3f);
}

// Fixed width wraps the words onto more lines; a Shrink text is as wide as its widest line.
TEST_F(TextLayout, TextWrapsInsideAFixedWidth) {
    Node one = lay_out(Text<Msg>("Open the preset directory in the file browser").size(12), {2000, 100});
    Node wrapped = lay_out(Text<Msg>("Open the preset directory in the file browser").size(12).width(Length::fixed(80)), {2000, 400});
    EXPECT_EQ(one.bounds.height, 12 * 1.3f);
    EXPECT_EQ(wrapped.bounds.width, 80);
    EXPECT_GT(wrapped.bounds.height, 2 * 12 * 1.3f);
    EXPECT_GT(one.bounds.width, 80);
}

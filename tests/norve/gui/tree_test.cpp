// The state tree survives rebuilds where position and type still match, and only there.
#include "fixture_widgets.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

El column_of(std::vector<El> children) {
    auto c = Column<Msg>();
    for (auto& e : children) c.push(std::move(e));
    return c;
}

// Focuses the input at a position in a column, as a left press on it would.
void focus_all(Tree& tree) {
    for (auto& child : tree.children)
        if (child.tag == Tag::of<InputState>()) child.state_as<InputState>().focused = true;
}

}  // namespace

TEST(Tree, StateFollowsPositionAndTag) {
    std::vector<El> first;
    first.push_back(Input("a", 10, 10));
    first.push_back(fixed(5, 5));
    first.push_back(Input("b", 10, 10));
    El before = column_of(std::move(first));
    Tree tree(before.widget());
    focus_all(tree);

    // Same input first; a block where the second input was; a new input at the end.
    std::vector<El> second;
    second.push_back(Input("a", 10, 10));
    second.push_back(Input("c", 10, 10));
    second.push_back(fixed(5, 5));
    second.push_back(Input("d", 10, 10));
    El after = column_of(std::move(second));
    tree.diff(after.widget());

    ASSERT_EQ(tree.children.size(), 4u);
    struct Case { size_t at; bool input; bool focused; };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, true, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(tree.children[c.at].tag == Tag::of<InputState>(), c.input) << c.at;
        if (c.input) {
            EXPECT_EQ(tree.children[c.at].state_as<InputState>().focused, c.focused) << c.at;
        }
    }
}

TEST(Tree, ExtraChildrenAreDroppedAndALeafClearsItsOwn) {
    std::vector<El> three;
    for (int i = 0; i < 3; ++i) three.push_back(Input("x", 1, 1));
    El wide = column_of(std::move(three));
    Tree tree(wide.widget());
    ASSERT_EQ(tree.children.size(), 3u);

    std::vector<El> one;
    one.push_back(Input("x", 1, 1));
    El narrow = column_of(std::move(one));
    tree.diff(narrow.widget());
    EXPECT_EQ(tree.children.size(), 1u);

    // A stateless leaf in place of the column: same (empty) tag, so it is diffed, and a leaf
    // keeps no children.
    El leaf = fixed(1, 1);
    tree.diff(leaf.widget());
    EXPECT_TRUE(tree.children.empty());
}

// A text keeps its shaped paragraph across rebuilds and reshapes when its text changes.
TEST(Tree, TextStateIsReusedOnlyForTheSameText) {
    text::load_embedded_fonts();
    El a = Text<Msg>("Gain").size(13);
    Tree tree(a.widget());
    a.widget().layout(tree, Limits{{}, {300, 100}, false, false});
    const void* shaped = &tree.state_as<TextState>().paragraph;
    float width = tree.state_as<TextState>().paragraph.min_bounds().width;

    El same = Text<Msg>("Gain").size(13);
    tree.diff(same.widget());
    EXPECT_EQ(&tree.state_as<TextState>().paragraph, shaped);
    EXPECT_EQ(same.widget().layout(tree, Limits{{}, {300, 100}, false, false}).bounds.width, width);

    El longer = Text<Msg>("Gain Gain").size(13);
    tree.diff(longer.widget());
    EXPECT_GT(longer.widget().layout(tree, Limits{{}, {300, 100}, false, false}).bounds.width, width);
}

// What widgets paint, as the recording painter sees it: styles, inherited text colour,
// clips, layers and translations.
#include "fixture_widgets.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

std::vector<PaintRecord> paint(El root, Size window, Cursor cursor = Cursor::unavailable()) {
    UserInterface<Msg> ui(std::move(root), window);
    RecordingPainter painter;
    ui.draw(painter, {Color{0.83f, 0.86f, 0.87f, 1}}, cursor);
    EXPECT_TRUE(painter.balanced());
    return painter.records();
}

}  // namespace

class Painting : public ::testing::Test {
protected:
    void SetUp() override { text::load_embedded_fonts(); }
};

// A styled container paints one quad with its border, corners and shadow; its text colour
// reaches a text that sets none, and a text's own colour wins.
TEST_F(Painting, ContainerStyleAndInheritedTextColour) {
    ContainerStyle style;
    style.background = Color{0.11f, 0.125f, 0.135f, 1};
    style.border = {Color{0.53f, 0.59f, 0.61f, 0.4f}, 1, {5, 5, 0, 0}};
    style.shadow = {Color{0, 0, 0, 0.3f}, {0, 3}, 8};
    style.text_color = Color{0.96f, 0.45f, 0.2f, 1};
    auto content = Column<Msg>().push(Text<Msg>("inherits")).push(Text<Msg>("own").color({1, 0, 0, 1}));
    auto records = paint(Container<Msg>(std::move(content)).padding(Padding::all(4)).style(style), {300, 200});

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, PaintRecord::Kind::Quad);
    EXPECT_EQ(records[0].color, *style.background);
    EXPECT_EQ(records[0].quad.border, style.border);
    EXPECT_EQ(records[0].quad.shadow, style.shadow);
    struct Case { size_t at; std::string text; Color color; };
    const Case cases[] = {{1, "inherits", *style.text_color}, {2, "own", {1, 0, 0, 1}}};
    for (const auto& c : cases) {
        EXPECT_EQ(records[c.at].kind, PaintRecord::Kind::Text);
        EXPECT_EQ(records[c.at].text, c.text);
        EXPECT_EQ(records[c.at].color, c.color);
        EXPECT_EQ(records[c.at].bounds.x, 4);
    }
    // Without a style nothing is painted for the container, and the window's colour is used.
    auto plain = paint(Container<Msg>(Text<Msg>("plain")), {300, 200});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].color, (Color{0.83f, 0.86f, 0.87f, 1}));
}

// A clipping container cuts what is inside it; nested clips intersect; the clip is gone
// after the container.
TEST_F(Painting, ClipsNestAndEnd) {
    auto inner = Container<Msg>(Probe("p", nullptr, Length::fixed(100), Length::fixed(100)))
                     .width(Length::fixed(50))
                     .height(Length::fixed(80))
                     .clip(true);
    auto outer = Container<Msg>(Column<Msg>().push(std::move(inner))).width(Length::fixed(70)).height(Length::fixed(40)).clip(true);
    auto root = Column<Msg>().push(std::move(outer)).push(Probe("after", nullptr, Length::fixed(10), Length::fixed(10)));
    auto records = paint(std::move(root), {300, 200});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].clip, (Rectangle{0, 0, 50, 40}));
    EXPECT_EQ(records[1].clip, std::nullopt);
    EXPECT_EQ(records[1].bounds, (Rectangle{0, 40, 10, 10}));
}

// Each stack layer above the base paints in a layer of its own, in order.
TEST_F(Painting, StackLayersPaintAboveInOrder) {
    auto root = Stack<Msg>()
                    .push(Probe("base", nullptr, Length::fixed(100), Length::fixed(100)))
                    .push(Rule<Msg>::horizontal(2, {1, 1, 1, 1}))
                    .push(Rule<Msg>::horizontal(2, {0, 0, 0, 0}));  // transparent: paints nothing
    auto records = paint(std::move(root), {300, 200});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].layer, 0);
    EXPECT_EQ(records[1].layer, 1);
    EXPECT_EQ(records[1].bounds, (Rectangle{0, 0, 100, 2}));
}

// Translations add up and clips are taken in translated coordinates.
TEST(RecordingPainter, TranslationsAndClipsCompose) {
    RecordingPainter p;
    p.push_translation({10, 20});
    p.push_clip({0, 0, 50, 50});
    p.push_translation({5, 5});
    p.fill_quad({{0, 0, 10, 10}, {}, {}}, {1, 0, 0, 1});
    p.pop_translation();
    p.pop_clip();
    p.pop_translation();
    ASSERT_EQ(p.records().size(), 1u);
    EXPECT_EQ(p.records()[0].bounds, (Rectangle{15, 25, 10, 10}));
    EXPECT_EQ(p.records()[0].clip, (Rectangle{10, 20, 50, 50}));
    EXPECT_TRUE(p.balanced());
}

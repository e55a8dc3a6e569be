// Toolkit widgets drawn by the GPU renderer: a scrolled list shows the rows its offset
// brings into view and nothing outside its clip; an open pick list's menu lies above the
// siblings painted after the pick list; a shader widget's primitive is prepared at its
// scrolled place and drawn only inside the list's clip; a canvas draws its paths and texts
// in order at the zoom.
#include <gtest/gtest.h>

#include "headless.hpp"
#include "offscreen_green.hpp"
#include "norve/gui/font_registry.hpp"
#include "norve/gui/user_interface.hpp"
#include "norve/gui/widgets/canvas.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/pick_list.hpp"
#include "norve/gui/widgets/scrollable.hpp"
#include "norve/gui/widgets/shader.hpp"

namespace {

using namespace norve_gui;
using Msg = std::string;
using El = Element<Msg>;

// A block of one colour and a fixed size.
class Swatch final : public Widget<Msg> {
public:
    Swatch(float w, float h, Color c) : w_(w), h_(h), c_(c) {}
    SizeLengths size() const override { return {Length::fixed(w_), Length::fixed(h_)}; }
    Node layout(Tree&, const Limits& l) const override {
        // Both lengths are fixed, so the content size passed to resolve is left empty.
        return Node(l.width(Length::fixed(w_)).height(Length::fixed(h_)).resolve(Length::fixed(w_), Length::fixed(h_), {}));
    }
    // The swatch fills its whole bounds and ignores the viewport it is handed. A row that ends
    // early in the picture was therefore cut by the clip around it, not by the widget.
    void draw(const Tree&, Painter& p, const Inherited&, Layout layout, Cursor, const Rectangle&) const override {
        p.fill_quad({layout.bounds(), {}, {}}, c_);
    }

private:
    float w_, h_;
    Color c_;
};

// Sends one event as a span of one. The messages it causes are dropped, because these tests judge
// pixels; what lasts is the state kept inside the interface, such as a scroll offset or an open
// menu, which the next draw shows.
void deliver(UserInterface<Msg>& ui, Cursor cursor, Event e) {
    std::vector<Msg> messages;
    ui.update({&e, 1}, cursor, messages);
}

// Paints one frame at scale 1, so logical points and pixels coincide. The probes read pixels with
// h.at, so they must come after render.
void draw(gpu_test::Headless& h, UserInterface<Msg>& ui, Cursor cursor) {
    h.begin(1);
    ui.draw(*h.renderer, {}, cursor);
    h.render();
}

TEST(WidgetsOnGpu, ScrolledListShowsItsOffsetRowsInsideItsClip) {
    gpu_test::Headless h;
    ASSERT_TRUE(h.open(40, 60));
    const Color rows[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    auto list = Column<Msg>();
    // Five rows of 20 make 100 points of content in a viewport of 40, so offsets up to 60 are
    // possible and the 30 used below is not cut short.
    for (const Color& c : rows) list.push(Swatch(40, 20, c));
    auto page = Column<Msg>();
    page.push(ScrollableArea<Msg>(std::move(list)).height(Length::fixed(40)).width(Length::fixed(40)));
    page.push(Swatch(40, 20, {0, 0, 1, 1}));
    UserInterface<Msg> ui(std::move(page), {40, 60});

    Cursor cursor = Cursor::available({20, 10});
    deliver(ui, cursor, mouse::Event(mouse::CursorMoved{{20, 10}}));
    // A negative pixel delta scrolls towards the end: -30 gives offset 30. The pointer at (20, 10)
    // lies over the list, which fills 0..40.
    deliver(ui, cursor, mouse::Event(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, -30}}));
    draw(h, ui, Cursor::unavailable());
    // Offset 30: row 1 (green) covers 0..10, row 2 (yellow) 10..30, row 3 (cyan) 30..40.
    EXPECT_TRUE(gpu_test::near(h.at(20, 5), {0, 255, 0, 255})) << h.at(20, 5);
    EXPECT_TRUE(gpu_test::near(h.at(20, 20), {255, 255, 0, 255})) << h.at(20, 20);
    EXPECT_TRUE(gpu_test::near(h.at(3, 35), {0, 255, 255, 255})) << h.at(3, 35);
    // Row 4 would reach 40..60 without the clip: the sibling below shows instead.
    EXPECT_TRUE(gpu_test::near(h.at(3, 45), {0, 0, 255, 255})) << h.at(3, 45);
}

TEST(WidgetsOnGpu, OpenMenuLiesAboveLaterSiblings) {
    text::load_embedded_fonts();
    gpu_test::Headless h;
    ASSERT_TRUE(h.open(120, 160));
    auto make = [] {
        auto page = Column<Msg>();
        page.push(PickList<Msg>({"One", "Two", "Three"}, std::nullopt, [](size_t i) { return std::to_string(i); }));
        // Both probes depend on the pick list's height h, since the swatch starts at h. Row 50
        // shows it only if h is at most 50, and row 150 only if h + 130 reaches past 150, so h
        // must be more than 20.
        page.push(Swatch(120, 130, {1, 0, 0, 1}));
        return page;
    };
    UserInterface<Msg> ui(make(), {120, 160});
    // The closed frame is the baseline: red here proves that the later change at the same pixel
    // comes from the menu.
    draw(h, ui, Cursor::unavailable());
    EXPECT_TRUE(gpu_test::near(h.at(10, 50), {255, 0, 0, 255})) << "closed: the swatch shows " << h.at(10, 50);

    Cursor cursor = Cursor::available({10, 10});
    deliver(ui, cursor, mouse::Event(mouse::CursorMoved{{10, 10}}));
    deliver(ui, cursor, mouse::Event(mouse::ButtonPressed{MouseButton::Left}));
    deliver(ui, cursor, mouse::Event(mouse::ButtonReleased{MouseButton::Left}));
    // The menu's open state lives in the interface, so it is still painted with no cursor, and no
    // option is drawn hovered.
    draw(h, ui, Cursor::unavailable());
    gpu_test::Rgba menu = h.at(10, 50);
    // Only the red channel is compared. The swatch would give 255, so a value under 100 shows that
    // it is covered without tying the test to the menu's exact colour.
    EXPECT_LT(menu.r, 100) << "open: the menu covers the swatch painted after the pick list " << menu;
    EXPECT_TRUE(gpu_test::near(h.at(110, 150), {255, 0, 0, 255})) << "beyond the menu the swatch still shows";
}

TEST(WidgetsOnGpu, ShaderPrimitiveFollowsTheScrollAndStaysInsideTheClip) {
    gpu_test::Headless h;
    ASSERT_TRUE(h.open(16, 16));
    // Each primitive receives a pointer to this log, so it must stay alive until the frame has
    // been rendered.
    std::vector<std::string> log;
    auto list = Column<Msg>();
    list.push(Swatch(16, 4, {1, 0, 0, 1}));
    list.push(Shader<Msg>([&log](const Rectangle&) { return std::make_shared<gpu_test::OffscreenGreen>(&log); })
                  .height(Length::fixed(8)));
    list.push(Swatch(16, 8, {1, 0, 0, 1}));
    auto page = Column<Msg>();
    page.push(ScrollableArea<Msg>(std::move(list)).height(Length::fixed(8)).width(Length::fixed(16)));
    page.push(Swatch(16, 8, {0, 0, 1, 1}));
    UserInterface<Msg> ui(std::move(page), {16, 16});

    Cursor cursor = Cursor::available({8, 4});
    deliver(ui, cursor, mouse::Event(mouse::CursorMoved{{8, 4}}));
    // The content is 4 + 8 + 8 = 20 high in a viewport of 8. Offset 2 moves the shader's top from
    // 4 to 2 and its bottom from 12 to 10, past the viewport's edge.
    deliver(ui, cursor, mouse::Event(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, -2}}));
    draw(h, ui, Cursor::unavailable());
    // Scrolled by 2: the shader spans rows 2..9, the list's viewport rows 0..7. Probes stay
    // left of the scrollbar.
    EXPECT_EQ(log, (std::vector<std::string>{"prepare 0 2 16 8 x1", "draw 0 2 16 6"}));
    EXPECT_TRUE(gpu_test::near(h.at(2, 1), {255, 0, 0, 255})) << h.at(2, 1);
    EXPECT_TRUE(gpu_test::near(h.at(2, 2), {0, 255, 0, 255})) << h.at(2, 2);
    EXPECT_TRUE(gpu_test::near(h.at(2, 7), {0, 255, 0, 255})) << h.at(2, 7);
    EXPECT_TRUE(gpu_test::near(h.at(2, 8), {0, 0, 255, 255})) << "cut at the list's edge: " << h.at(2, 8);
}

TEST(WidgetsOnGpu, CanvasDrawsPathsAndTextsInOrderAtTheZoom) {
    text::load_embedded_fonts();
    gpu_test::Headless h;
    // 48 pixels at zoom 1.5 are 32 logical points, the size given to the interface below.
    ASSERT_TRUE(h.open(48, 48));
    auto page = Column<Msg>();
    // A transparent spacer moves the canvas down by 8 points, or 12 pixels, so an offset that is
    // lost or left unscaled shows up in the probes.
    page.push(Swatch(32, 8, {0, 0, 0, 0}));
    page.push(Canvas<Msg>([](Frame& f) {
                  path::Path all, corner;
                  all.rectangle({0, 0, 24, 16});
                  f.fill(all, path::Fill{Color{1, 0, 0, 1}});
                  // The same letter twice: the blue corner hides the first, and the second stays
                  // visible over the red.
                  f.fill_text(text::Text{.content = "HH", .size = 14}, {0, 0}, Color{0, 1, 0, 1});
                  corner.rectangle({0, 0, 6, 16});
                  f.fill(corner, path::Fill{Color{0, 0, 1, 1}});  // over the first letter
              }).width(Length::fixed(24)).height(Length::fixed(16)));
    UserInterface<Msg> ui(std::move(page), {32, 32});
    h.begin(1.5f);
    ui.draw(*h.renderer, {}, Cursor::unavailable());
    h.render();
    // Logical (0, 8)-(24, 24) is pixels 0..35 x 12..35.
    EXPECT_TRUE(gpu_test::near(h.at(35, 35), {255, 0, 0, 255})) << h.at(35, 35);
    // One pixel past the right edge (24 x 1.5 = 36), and below it one pixel above the top edge (8
    // x 1.5 = 12). Both must keep the black background.
    EXPECT_TRUE(gpu_test::near(h.at(36, 20), {0, 0, 0, 255})) << h.at(36, 20);
    EXPECT_TRUE(gpu_test::near(h.at(4, 11), {0, 0, 0, 255})) << h.at(4, 11);
    int green = 0;
    for (uint32_t y = 12; y < 36; ++y)
        for (uint32_t x = 0; x < 36; ++x) {
            gpu_test::Rgba c = h.at(x, y);
            // The blue corner is 6 points wide, so it ends at pixel 9. From there on only nearly
            // pure green counts, which leaves out glyph edges blended with the red.
            if (x >= 9 && c.g > 200 && c.r < 60) ++green;
            if (x < 9) {
                EXPECT_TRUE(gpu_test::near(c, {0, 0, 255, 255})) << "the later path covers the text at " << x << ", " << y;
            }
        }
    // A lower bound, not an exact count, because the number of solid pixels depends on how the
    // glyph is rasterized.
    EXPECT_GT(green, 10) << "the second letter shows over the first fill";
}

}  // namespace

// The drawing leaves: a canvas paints its commands in order at its place, cut to its
// bounds; a shader widget hands the painter the primitive its program makes for its bounds.
#include "fixture_widgets.hpp"

#include "norve/gui/font_registry.hpp"
#include "norve/gui/widgets/canvas.hpp"
#include "norve/gui/widgets/shader.hpp"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

using Kind = PaintRecord::Kind;

// Lays out and draws the root once with no cursor. The records are returned by value because the
// painter holding them ends with this function, as does the widget tree.
std::vector<PaintRecord> paint(El root, Size window) {
    UserInterface<Msg> ui(std::move(root), window);
    RecordingPainter painter;
    ui.draw(painter, {}, Cursor::unavailable());
    EXPECT_TRUE(painter.balanced());
    return painter.records();
}

// A canvas under a 10-point gap, 40 x 30.
El below_gap(El content) {
    // The gap keeps the content away from the origin, so a widget that forgets to add its own
    // position fails the bounds checks.
    return Column<Msg>().push(Space<Msg>(Length::fill(), Length::fixed(10))).push(std::move(content));
}

path::Path square(float x, float y, float side) {
    path::Path p;
    p.rectangle({x, y, side, side});
    return p;
}

TEST(Canvas, PaintsPathRunsAndTextsInOrderAtItsPlace) {
    text::load_embedded_fonts();
    auto canvas = Canvas<Msg>([](Frame& f) {
        // The frame has the canvas's own size, not that of the 100 x 100 window.
        EXPECT_EQ(f.size(), (Size{40, 30}));
        f.fill(square(0, 0, 4), path::Fill{Color{1, 0, 0, 1}});
        f.stroke(square(2, 2, 4), path::Stroke{});
        f.fill_text(text::Text{.content = "Hi"}, {5, 6}, Color{0, 1, 0, 1});
        f.fill(square(8, 8, 4), path::Fill{});
    }).width(Length::fixed(40)).height(Length::fixed(30));
    std::vector<PaintRecord> r = paint(below_gap(std::move(canvas)), {100, 100});
    // Four commands give three records: the fill and the stroke in a row share one geometry, the
    // text ends that run, and the last fill starts another.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, Kind::Geometry);
    EXPECT_EQ(r[0].bounds, (Rectangle{0, 10, 40, 30}));
    EXPECT_EQ(r[1].kind, Kind::Text);
    EXPECT_EQ(r[1].text, "Hi");
    EXPECT_EQ(r[1].bounds.x, 5);
    // The text's y of 6 inside the canvas plus the gap of 10.
    EXPECT_EQ(r[1].bounds.y, 16);
    EXPECT_EQ(r[1].clip, (Rectangle{0, 10, 40, 30})) << "texts stay inside the canvas";
    EXPECT_EQ(r[2].kind, Kind::Geometry) << "a path after the text is drawn after it";
}

TEST(Canvas, ClippedCommandsLandAtTheClipCornerAndKeepTheirOrder) {
    text::load_embedded_fonts();
    auto program = [](Frame& f) {
        f.with_clip({10, 5, 20, 10}, [](Frame& inner) {
            EXPECT_EQ(inner.size(), (Size{20, 10}));
            // The square is larger than the clip, yet the geometry record checked below carries
            // the bounds of the whole frame, 40 x 30.
            inner.fill(square(0, 0, 50), path::Fill{});
            inner.fill_text(text::Text{.content = "x"}, {1, 2}, Color{});
            // This clip is placed relative to the outer one, which is 20 x 10. Starting at 15,
            // only 5 of its 20 points of width remain, and its height of 20 is cut to 10.
            inner.with_clip({15, 0, 20, 20}, [](Frame& deeper) { deeper.fill_text(text::Text{.content = "y"}, {0, 0}, Color{}); });
        });
    };
    Frame frame({40, 30});
    program(frame);
    RecordingPainter painter;
    // Painted directly, without an interface, at an origin that is easy to tell apart in the sums.
    frame.paint(painter, {100, 200});
    const auto& r = painter.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, Kind::Geometry);
    EXPECT_EQ(r[0].bounds, (Rectangle{100, 200, 40, 30}));
    EXPECT_EQ(r[1].text, "x");
    // Origin 100, clip 10 and text 1 make 111; vertically 200 + 5 + 2 = 207.
    EXPECT_EQ(r[1].bounds.x, 111);
    EXPECT_EQ(r[1].bounds.y, 207);
    EXPECT_EQ(r[1].clip, (Rectangle{110, 205, 20, 10}));
    EXPECT_EQ(r[2].text, "y");
    // Each level adds its corner: 100 + 10 + 15 = 125.
    EXPECT_EQ(r[2].bounds.x, 125);
    EXPECT_EQ(r[2].clip, (Rectangle{125, 205, 5, 10})) << "nested clips intersect";
}

TEST(Shader, DrawsWhatItsProgramMakesForItsBounds) {
    // The primitive has no content because only its identity is checked, through the pointer in
    // the record.
    struct Marker final : Primitive {};
    auto made = std::make_shared<const Marker>();
    std::vector<Rectangle> asked;
    auto shader = Shader<Msg>([&](const Rectangle& bounds) -> std::shared_ptr<const Primitive> {
        asked.push_back(bounds);
        return made;
    });
    std::vector<PaintRecord> r = paint(below_gap(std::move(shader)), {100, 50});
    // The window's 50 points less the gap of 10 leave a height of 40. The single entry also shows
    // that one draw asks the program once.
    EXPECT_EQ(asked, (std::vector<Rectangle>{{0, 10, 100, 40}})) << "it fills the space it is given";
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, Kind::Primitive);
    EXPECT_EQ(r[0].bounds, (Rectangle{0, 10, 100, 40}));
    EXPECT_EQ(r[0].object, made.get());

    // A program may return a null primitive; the painter then records nothing.
    auto nothing = Shader<Msg>([](const Rectangle&) { return std::shared_ptr<const Primitive>(); });
    EXPECT_TRUE(paint(std::move(nothing), {10, 10}).empty());
}

}  // namespace

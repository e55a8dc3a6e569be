#include "norve/gui/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "norve/gui/icons.hpp"

namespace norve_gui::text {
namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { load_embedded_fonts(); }
};

const FontId REGULAR = 0, BOLD = 1, MONO = 2;

Text single_line(std::string content, float size = 14, Font font = {}) {
    Text t;
    t.content = std::move(content);
    t.size = size;
    t.font = font;
    t.wrapping = Wrapping::None;
    return t;
}

Text wrapped(std::string content, float width, float size = 14) {
    Text t;
    t.content = std::move(content);
    t.size = size;
    t.bounds = {width, UNBOUNDED};
    return t;
}

std::vector<std::string> line_texts(const Paragraph& p) {
    std::vector<std::string> out;
    for (const Line& line : p.lines()) out.emplace_back(p.text().substr(line.begin, line.end - line.begin));
    return out;
}

TEST(Fonts, RegisteringFromManyThreadsAddsEachFaceOnce) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { load_embedded_fonts(); });
    for (auto& t : threads) t.join();
    load_embedded_fonts();
    // A second registration of a known family and weight keeps the first bytes.
    EXPECT_EQ(register_font(jetbrains_mono_regular_bytes(), DEFAULT_FAMILY, Weight::Bold), BOLD);

    ASSERT_EQ(font_count(), 3u);
    struct Case { Font font; FontId id; std::span<const uint8_t> bytes; };
    const Case cases[] = {
        {{DEFAULT_FAMILY, Weight::Normal}, REGULAR, pt_sans_regular_bytes()},
        {{DEFAULT_FAMILY, Weight::Bold}, BOLD, pt_sans_bold_bytes()},
        {{MONOSPACE_FAMILY, Weight::Normal}, MONO, jetbrains_mono_regular_bytes()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_font(c.font), c.id) << c.font.family;
        auto face = font_face(c.id);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->bytes.data(), c.bytes.data());
        // Each embedded file is a whole TrueType font: version 1.0 header, then tables.
        ASSERT_GT(c.bytes.size(), 100000u);
        EXPECT_EQ(c.bytes[0], 0);
        EXPECT_EQ(c.bytes[1], 1);
    }
    EXPECT_FALSE(find_font({MONOSPACE_FAMILY, Weight::Bold}));
    EXPECT_FALSE(font_face(3));
}

TEST_F(TextTest, WidthsScaleLinearlySoTheZoomChangesNoLayout) {
    // Hinted metrics would round advances to whole pixels at each size; laid out at 1.5
    // times the size (what a zoom of 1.5 rasterises), every width and pen position must
    // be exactly 1.5 times the logical one, up to f32 rounding.
    const char* texts[] = {"QUORVA AMP", "Distance 0.5 dB", "AVAVAV  fi fl", "←→ mixed €"};
    for (const char* s : texts) {
        for (Weight w : {Weight::Normal, Weight::Bold}) {
            Paragraph logical(single_line(s, 14, {DEFAULT_FAMILY, w}));
            Paragraph zoomed(single_line(s, 14 * 1.5f, {DEFAULT_FAMILY, w}));
            ASSERT_GT(logical.min_bounds().width, 0) << s;
            EXPECT_NEAR(zoomed.min_bounds().width, logical.min_bounds().width * 1.5f,
                        logical.min_bounds().width * 1e-6f) << s;
            ASSERT_EQ(zoomed.glyphs().size(), logical.glyphs().size());
            for (size_t g = 0; g < logical.glyphs().size(); ++g) {
                EXPECT_NEAR(zoomed.glyphs()[g].x, logical.glyphs()[g].x * 1.5f, 1e-4f) << s;
                EXPECT_EQ(zoomed.glyphs()[g].id, logical.glyphs()[g].id);
            }
        }
    }
    // Kerning is applied: "AV" is narrower than "A" and "V" apart.
    const float av = measure(single_line("AV")).width;
    EXPECT_LT(av, measure(single_line("A")).width + measure(single_line("V")).width);
}

TEST_F(TextTest, ClustersFallBackThroughTheOtherWeightToTheMonospacedFace) {
    struct Case { const char* text; Weight weight; FontId expected; };
    const Case cases[] = {
        {"A", Weight::Normal, REGULAR},
        {"A", Weight::Bold, BOLD},
        {"\u2190", Weight::Normal, MONO},   // ←: not in PT Sans
        {"\u2192", Weight::Bold, MONO},     // →
        {"\ufffd", Weight::Normal, MONO},
        {"\xff", Weight::Bold, MONO},       // shown as U+FFFD
        {"\u4e2d", Weight::Normal, REGULAR},  // in no face: the requested face's box
        {"\u4e2d", Weight::Bold, BOLD},
    };
    for (const Case& c : cases) {
        Paragraph p(single_line(c.text, 14, {DEFAULT_FAMILY, c.weight}));
        ASSERT_FALSE(p.glyphs().empty()) << c.text;
        EXPECT_EQ(p.glyphs()[0].font, c.expected) << c.text;
        EXPECT_GT(p.min_bounds().width, 0) << c.text;
    }
    // The box of a character no face has is the missing glyph, not a blank.
    EXPECT_EQ(Paragraph(single_line("\u4e2d")).glyphs()[0].id, 0u);

    // Fallback is per cluster: the arrow between words does not move them to the mono face.
    Paragraph mixed(single_line("Next \u2192 Tone"));
    std::set<FontId> fonts;
    for (const Glyph& g : mixed.glyphs()) {
        EXPECT_EQ(g.font, mixed.text()[g.cluster] == '\xe2' ? MONO : REGULAR) << g.cluster;
        fonts.insert(g.font);
    }
    EXPECT_EQ(fonts.size(), 2u);

    // An unknown family takes the default family.
    EXPECT_EQ(Paragraph(single_line("A", 14, {"No Such Family", Weight::Bold})).glyphs()[0].font, BOLD);
}

TEST_F(TextTest, TheChevronIsABuiltInIconLaidOutLikeAGlyph) {
    Paragraph p(single_line("A\ue800", 20));
    ASSERT_EQ(p.glyphs().size(), 2u);
    const Glyph& chevron = p.glyphs()[1];
    EXPECT_EQ(chevron.font, ICON_FONT);
    EXPECT_EQ(chevron.id, 0xE800u);
    EXPECT_EQ(chevron.cluster, 1u);
    const float a_width = measure(single_line("A", 20)).width;
    EXPECT_FLOAT_EQ(p.min_bounds().width, a_width + builtin_icon(CHEVRON)->advance * 20);
    EXPECT_FLOAT_EQ(chevron.x, a_width);
    EXPECT_FALSE(builtin_icon(0xE801));
}

TEST_F(TextTest, HeightIsLinesTimesLineHeight) {
    const float three = measure(single_line("three", 24)).width;
    struct Case { const char* text; float size; LineHeight line_height; Wrapping wrapping; float width; int lines; };
    const Case cases[] = {
        {"SLOT", 13, LineHeight::absolute(16), Wrapping::None, UNBOUNDED, 1},
        {"Position", 13, LineHeight::relative(1.3f), Wrapping::Word, UNBOUNDED, 1},
        {"", 12, LineHeight::relative(1.3f), Wrapping::Word, UNBOUNDED, 1},
        {"a\nb", 11, LineHeight::relative(1.2f), Wrapping::None, UNBOUNDED, 2},
        {"a\n", 11, LineHeight::relative(1.2f), Wrapping::None, UNBOUNDED, 2},
        {"one two three", 24, LineHeight::absolute(16), Wrapping::Word, three, 3},
        {"one two three", 24, LineHeight::absolute(16), Wrapping::None, three, 1},
        {"one", 24, LineHeight::absolute(16), Wrapping::Word, 1, 1},  // a word is never split
    };
    for (const Case& c : cases) {
        Text t;
        t.content = c.text;
        t.size = c.size;
        t.line_height = c.line_height;
        t.wrapping = c.wrapping;
        t.bounds = {c.width, UNBOUNDED};
        Paragraph p(t);
        ASSERT_EQ(p.lines().size(), static_cast<size_t>(c.lines)) << c.text;
        EXPECT_EQ(p.line_height(), c.line_height.points(c.size));
        // Exactly the f32 product: never the font's ascent plus descent.
        EXPECT_EQ(p.min_bounds().height, static_cast<float>(c.lines) * p.line_height()) << c.text;
    }
    EXPECT_EQ(LineHeight::relative(1.3f).points(13), 13.0f * 1.3f);
    EXPECT_EQ(Paragraph(single_line("")).min_bounds().width, 0);
    EXPECT_EQ(Paragraph().min_bounds(), (Size{0, 0}));
}

TEST_F(TextTest, WordWrappingBreaksAtSpacesAndLetsTrailingBlanksHang) {
    const float word = measure(single_line("input")).width;
    const float two = measure(single_line("input level")).width;
    struct Case { const char* text; float width; std::vector<std::string> lines; };
    const Case cases[] = {
        {"input level", UNBOUNDED, {"input level"}},
        {"input level", two, {"input level"}},  // exactly its own width: fits
        {"input level", two - 0.5f, {"input ", "level"}},
        {"input level", word, {"input ", "level"}},
        {"input   level", word, {"input   ", "level"}},  // blanks hang past the bound
        {"in-put", std::max(measure(single_line("in-")).width, measure(single_line("put")).width),
         {"in-", "put"}},
        {"inputlevel", word, {"inputlevel"}},  // a word wider than the box stays whole
        {"a\n\nb", UNBOUNDED, {"a", "", "b"}},
        {"a\r\nb\rc", UNBOUNDED, {"a", "b", "c"}},
        {"x y", 0, {"x ", "y"}},  // at least one cluster per line
    };
    for (const Case& c : cases) {
        Paragraph p(wrapped(c.text, c.width));
        EXPECT_EQ(line_texts(p), c.lines) << c.text << " in " << c.width;
        EXPECT_EQ(p.min_bounds().height, static_cast<float>(c.lines.size()) * p.line_height());
    }
    // A wrapped line's width leaves out the blank it ends with.
    Paragraph p(wrapped("input level", word));
    EXPECT_EQ(p.lines()[0].width, word);
    EXPECT_EQ(p.min_bounds().width, std::max(word, measure(single_line("level")).width));

    // A layout that hands the width back through f32 arithmetic still fits the text.
    const float padded = (two + 0.1f + 0.1f) - 0.1f - 0.1f;
    EXPECT_EQ(Paragraph(wrapped("input level", padded)).lines().size(), 1u);
}

// A word is never split inside itself, whatever the box, size or alignment: it keeps a
// line of its own, the measured width is its own, and the alignment decides where it
// overflows the box (past the end for Start, both sides for Center, before the start for
// End).
TEST_F(TextTest, AWordWiderThanItsBoxStaysWhole) {
    struct Case {
        const char* text;
        float box_factor;  // the box as a share of the longest word's width
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"POSITION", 0.9f, {"POSITION"}},
        {"DISTANCE", 0.5f, {"DISTANCE"}},
        {"Triplets", 0.95f, {"Triplets"}},
        {"Triplets", 0.01f, {"Triplets"}},
        {"MIC POSITION", 0.9f, {"MIC ", "POSITION"}},            // still breaks between words
        {"POSITION DISTANCE", 0.8f, {"POSITION ", "DISTANCE"}},  // each long word on its own line
        {"in-between", 0.7f, {"in-", "between"}},                // at an opportunity inside a word
    };
    const Alignment alignments[] = {Alignment::Start, Alignment::Center, Alignment::End};
    for (float size : {13.0f, 19.5f, 26.0f}) {  // one label size at 1x, 1.5x and 2x
        for (const Case& c : cases) {
            float widest_word = 0;
            for (const std::string& line : c.lines) {
                std::string word = line;
                while (!word.empty() && word.back() == ' ') word.pop_back();
                widest_word = std::max(widest_word, measure(single_line(word, size)).width);
            }
            const float box = widest_word * c.box_factor;
            for (Alignment a : alignments) {
                Text t = wrapped(c.text, box, size);
                t.horizontal = a;
                Paragraph p(t);
                const std::string where = fmt::format("{} at {} in {}, alignment {}", c.text, size, box, int(a));
                EXPECT_EQ(line_texts(p), c.lines) << where;
                EXPECT_EQ(p.min_bounds().width, widest_word) << where;
                EXPECT_EQ(p.min_bounds().height, float(c.lines.size()) * p.line_height()) << where;
                for (const Line& line : p.lines()) {
                    const float factor = a == Alignment::Start ? 0.0f : a == Alignment::Center ? 0.5f : 1.0f;
                    EXPECT_FLOAT_EQ(line.x, (box - line.width) * factor) << where;
                }
            }
        }
    }
}

TEST_F(TextTest, ResizeGivesTheSameLayoutAsAFreshParagraph) {
    const std::string content = "Select a preset. Input level and the cabinet switch are not part of presets.";
    Paragraph p(wrapped(content, 400));
    for (float width : {120.0f, 60.0f, 300.0f, UNBOUNDED}) {
        p.resize({width, UNBOUNDED});
        Paragraph fresh(wrapped(content, width));
        EXPECT_EQ(p.min_bounds(), fresh.min_bounds()) << width;
        EXPECT_TRUE(std::equal(p.lines().begin(), p.lines().end(), fresh.lines().begin(), fresh.lines().end()));
        EXPECT_TRUE(std::equal(p.glyphs().begin(), p.glyphs().end(), fresh.glyphs().begin(), fresh.glyphs().end()));
    }
}

TEST_F(TextTest, AlignmentPlacesLinesInTheBounds) {
    struct Case { Alignment h, v; float x_factor, y_factor; };
    const Case cases[] = {
        {Alignment::Start, Alignment::Start, 0, 0},
        {Alignment::Center, Alignment::Center, 0.5f, 0.5f},
        {Alignment::End, Alignment::End, 1, 1},
    };
    for (const Case& c : cases) {
        Text t = single_line("EDGE", 11);
        t.bounds = {100, 40};
        t.horizontal = c.h;
        t.vertical = c.v;
        Paragraph p(t);
        const Line& line = p.lines()[0];
        EXPECT_FLOAT_EQ(line.x, (100 - line.width) * c.x_factor);
        EXPECT_FLOAT_EQ(line.y, (40 - p.line_height()) * c.y_factor);
        EXPECT_FLOAT_EQ(p.glyphs()[0].x, line.x);
        EXPECT_GT(line.baseline, line.y);
        EXPECT_LT(line.baseline, line.y + p.line_height());
    }
    // Without a width bound, lines align within the widest one.
    Text t = wrapped("wide wide\nnarrow", UNBOUNDED);
    t.horizontal = Alignment::End;
    Paragraph p(t);
    EXPECT_FLOAT_EQ(p.lines()[1].x + p.lines()[1].width, p.min_bounds().width);
}

TEST_F(TextTest, GraphemeClustersAreNeverSplit) {
    struct Case { const char* text; std::vector<size_t> boundaries; };
    const Case cases[] = {
        {"", {0}},
        {"ab", {0, 1, 2}},
        {"e\u0301x", {0, 3, 4}},                         // e + combining acute
        {"\U0001F1E9\U0001F1EA!", {0, 8, 9}},            // a flag: two regional indicators
        {"\U0001F469\u200D\U0001F467.", {0, 11, 12}},    // woman ZWJ girl
        {"\r\n", {0, 2}},
        {"\u0915\u094D\u0937", {0, 9}},                  // a Devanagari conjunct
    };
    for (const Case& c : cases) EXPECT_EQ(grapheme_boundaries(c.text), c.boundaries) << c.text;

    // Laid out in no width at all, every line still holds whole clusters, and every
    // caret the hit test gives is a cluster boundary.
    for (const Case& c : cases) {
        Paragraph p(wrapped(c.text, 0));
        std::set<size_t> bounds(c.boundaries.begin(), c.boundaries.end());
        for (const Line& line : p.lines()) {
            EXPECT_TRUE(bounds.count(line.begin) && bounds.count(line.end)) << c.text;
        }
        for (float x = -5; x < 80; x += 0.5f) {
            for (float y = -5; y < 80; y += 7) {
                EXPECT_TRUE(bounds.count(p.hit_test({x, y}))) << c.text << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(TextTest, InvalidUtf8IsShownAsReplacementCharacters) {
    struct Case { std::string bytes; std::string shown; };
    const std::string R = "\ufffd";
    const Case cases[] = {
        {"plain", "plain"},
        {"\u00e9\u20ac\U0001F600", "\u00e9\u20ac\U0001F600"},
        {"\xff", R},
        {"a\xe2\x82", "a" + R},               // truncated: one replacement
        {"\xe2\x82x", R + "x"},
        {"\xc0\xaf", R + R},                  // overlong form
        {"\xed\xa0\x80", R + R + R},          // a surrogate
        {"\xf4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"\xf0\x9f\x98", R},
        {"\x80\x80", R + R},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repair_utf8(c.bytes), c.shown) << c.shown;
        Paragraph p(single_line(c.bytes));
        EXPECT_EQ(p.text(), c.shown);
        EXPECT_EQ(p.source().content, c.bytes);  // the description is kept as given
    }
}

TEST_F(TextTest, HitTestAndCaretAgree) {
    Paragraph p(wrapped("ab cd\nef", measure(single_line("ab ")).width));
    ASSERT_EQ(line_texts(p), (std::vector<std::string>{"ab ", "cd", "ef"}));
    const float a = measure(single_line("a")).width;
    const float lh = p.line_height();
    struct Case { Point point; size_t offset; };
    const Case cases[] = {
        {{-10, -10}, 0},        // before the first line: its start
        {{a * 0.4f, 1}, 0},
        {{a * 0.6f, 1}, 1},     // past the middle of "a": after it
        {{500, 1}, 3},          // right of a line: its end
        {{0, lh * 1.5f}, 3},
        {{500, lh * 1.5f}, 5},
        {{0, lh * 2.5f}, 6},
        {{500, lh * 40}, 8},    // below the last line: its end
    };
    for (const Case& c : cases) {
        const size_t offset = p.hit_test(c.point);
        EXPECT_EQ(offset, c.offset) << c.point.x << "," << c.point.y;
    }
    struct CaretCase { size_t offset; Point caret; };
    const CaretCase carets[] = {
        {0, {0, 0}},
        {1, {a, 0}},
        {4, {measure(single_line("c")).width, lh}},
        {8, {measure(single_line("ef")).width, 2 * lh}},
        {100, {measure(single_line("ef")).width, 2 * lh}},
    };
    for (const CaretCase& c : carets) {
        EXPECT_FLOAT_EQ(p.caret(c.offset).x, c.caret.x) << c.offset;
        EXPECT_FLOAT_EQ(p.caret(c.offset).y, c.caret.y) << c.offset;
    }
}

TEST(TextThreads, LayoutFromManyThreadsWhileFontsRegister) {
    // Editors and measuring passes lay text out on their own threads, and the first of
    // them may still be registering the fonts.
    Text t;
    t.content = "Distance \u2192 0.5 dB, e\u0301";
    t.bounds = {60, UNBOUNDED};
    std::vector<Size> sizes(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sizes.size(); ++i) {
        threads.emplace_back([&, i] {
            load_embedded_fonts();
            for (int k = 0; k < 20; ++k) sizes[i] = measure(t);
        });
    }
    for (auto& th : threads) th.join();
    for (const Size& s : sizes) EXPECT_EQ(s, measure(t));
    EXPECT_GT(sizes[0].height, Paragraph(t).line_height());
}

TEST_F(TextTest, NonsenseSizesGiveFiniteEmptyMeasures) {
    for (float size : {-4.0f, NAN, INFINITY, 0.0f}) {
        Text t = wrapped("some text", NAN, size);
        t.bounds.height = -3;
        Size s = measure(t);
        EXPECT_TRUE(std::isfinite(s.width) && std::isfinite(s.height)) << size;
        EXPECT_EQ(s.width, 0);
    }
}

}  // namespace
}  // namespace norve_gui::text

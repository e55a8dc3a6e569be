// The preset menu's rows, widths and text fitting, the selector's label and footer help,
// and the drop-down's opening scroll, placement and closing, driven through a small
// application whose messages are strings.
#include <gtest/gtest.h>

#include <cmath>

#include "norve/gui/application.hpp"
#include "norve/gui/unicode.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/scrollable.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text.hpp"
#include "ui/preset_menu.hpp"
#include "ui/preset_menu/dropdown.hpp"

namespace {

using namespace ui::preset_menu;
using presets::Entry;
using presets::EntryKind;

// Builds preset menus from made-up entries and compares their rows, widths, offsets and shortened
// texts with worked figures, then drives the drop-down without a real window. In that second half
// Opened creates a MenuApp and its driver and clicks the selector; presses come back as strings
// through update, and the view is built again from the new state. ListProbe reads the list's
// scroll and place from the widget tree. Tests of repeated measuring read a running counter before
// and after the step, so only the difference matters.
Entry init() { return {"init", "Init", std::nullopt, std::nullopt, EntryKind::Initial}; }
Entry factory(std::string folder, std::string name) {
    return {"factory:" + folder + "/" + name, name, folder, std::nullopt, EntryKind::Factory};
}
// A user entry without a folder keeps the slash in its key, as in "user:/u", while its folder
// stays empty.
Entry user(std::optional<std::string> folder, std::string name) {
    return {"user:" + folder.value_or("") + "/" + name, name, folder, std::nullopt, EntryKind::User};
}

// What a row shows, compactly: "# HEADING", "key", "import".
std::vector<std::string> shape(const PresetMenu& menu) {
    std::vector<std::string> out;
    for (const auto& r : menu.rows) {
        // What is neither a heading nor an entry is written as the import row, so the order of
        // these tests gives the three spellings.
        if (auto* h = std::get_if<MenuRow::Heading>(&r.row)) out.push_back("# " + h->text);
        else if (auto* e = std::get_if<MenuRow::Entry>(&r.row)) out.push_back(e->key);
        else out.push_back("import");
    }
    return out;
}

// Each extended grapheme cluster is one unit wide.
float clusters(std::string_view text) { return float(norve_gui::text::grapheme_boundaries(text).size() - 1); }

TEST(PresetMenuRows, GroupsGetOneHeadingBeforeTheirFirstEntry) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::string> rows;
    };
    // HB and SC have headings of their own; another folder's name is put in capitals, which turns
    // ß into SS. User presets share one heading whatever their folder. A heading depends on the
    // entry just before, which is why HUMBUCKER comes twice in the last case.
    const Case cases[] = {
        {"initial settings only", {init()}, {"init", "import"}},
        {"both factory folders, then user presets",
         {init(), factory("HB", "a"), factory("HB", "b"), factory("SC", "c"), user(std::nullopt, "u"), user("Live", "v")},
         {"init", "# HUMBUCKER", "factory:HB/a", "factory:HB/b", "# SINGLE COIL", "factory:SC/c", "# YOUR PRESETS",
          "user:/u", "user:Live/v", "import"}},
        {"a factory preset without folder, and an unknown folder",
         {Entry{"factory:y", "y", std::nullopt, std::nullopt, EntryKind::Factory}, factory("Straße", "z")},
         {"# FACTORY", "factory:y", "# STRASSE", "factory:Straße/z", "import"}},
        {"the same group again after the initial entry gets a new heading",
         {factory("HB", "a"), init(), factory("HB", "b")},
         {"# HUMBUCKER", "factory:HB/a", "init", "# HUMBUCKER", "factory:HB/b", "import"}},
    };
    for (const auto& c : cases) {
        // The second argument is the menu before this one, whose widths may be reused; an empty
        // one makes this menu measure for itself.
        const PresetMenu menu(c.entries, PresetMenu{});
        EXPECT_EQ(shape(menu), c.rows) << c.what;
        EXPECT_GE(menu.width, MIN_WIDTH) << c.what;
        EXPECT_LE(menu.width, MAX_WIDTH) << c.what;
        // Equal to its own ceiling means the width is a whole number.
        EXPECT_EQ(menu.width, std::ceil(menu.width)) << c.what;
    }
}

TEST(PresetMenuRows, UserFolderStandsBeforeTheNameAndNarrowsIt) {
    // 300 wide letters cannot fit, so both names must be shortened and their lengths can be
    // compared.
    const std::string name(300, 'W');
    const PresetMenu menu({user("Gig", name), user(std::nullopt, name)}, PresetMenu{});
    // Row 0 is the YOUR PRESETS heading, so the two entries are rows 1 and 2.
    const auto& in_folder = std::get<MenuRow::Entry>(menu.rows[1].row);
    const auto& top = std::get<MenuRow::Entry>(menu.rows[2].row);
    EXPECT_EQ(in_folder.detail, "Gig");
    EXPECT_EQ(top.detail, std::nullopt);
    // The folder takes its own width and a gap of 6 out of the room left for the name.
    const float folder = text_width("Gig", norve_gui::text::Weight::Normal, 13) + 6;
    // 834 is the widest panel, 852, less the 18 a row adds around its text.
    EXPECT_EQ(in_folder.label, fitted(name, "", 834 - folder, 13));
    EXPECT_EQ(top.label, fitted(name, "", 834, 13));
    EXPECT_LT(in_folder.label.size(), top.label.size());
    EXPECT_LE(menu.width, 852);
    // The lower limit catches a name cut much earlier than it had to be.
    EXPECT_GT(menu.width, 830);
    // In the menu's text the folder follows the name, although the row draws it in front.
    EXPECT_NE(menu.text().find(in_folder.label + " Gig\n"), std::string::npos) << menu.text();
}

TEST(PresetMenuRows, TextIsOneLinePerRow) {
    const PresetMenu menu({init(), factory("HB", "Crunch"), user("Live", "Solo")}, PresetMenu{});
    EXPECT_EQ(menu.text(), "Init\nHUMBUCKER\nCrunch\nYOUR PRESETS\nSolo Live\nImport 1.3 presets");
}

TEST(PresetMenuRows, WidthIsTheWidestRowRoundedUp) {
    const PresetMenu menu({init(), user(std::nullopt, "A somewhat longer preset name here")}, PresetMenu{});
    // The 18 is the room a row adds to its text; the result is then rounded up to a whole point.
    const float row = text_width("A somewhat longer preset name here", norve_gui::text::Weight::Normal, 13) + 18;
    EXPECT_EQ(menu.width, std::ceil(row));
    // A folder name is never shortened: a very long one makes the row wider than the
    // window, and the panel stops at its cap.
    const PresetMenu wide({user(std::string(400, 'f'), "x")}, PresetMenu{});
    EXPECT_EQ(wide.width, 852);
}

TEST(PresetMenuRows, NextMenuReusesMeasuredWidths) {
    std::vector<Entry> entries{init(), factory("HB", "Crunch")};
    // With the first two entries this makes 22 presets, and the 20 user presets share the folder
    // "Set".
    for (int i = 0; i < 20; ++i) entries.push_back(user("Set", "Preset " + std::to_string(i)));
    const PresetMenu first(entries, PresetMenu{});
    entries.erase(entries.begin() + 2);  // a user preset went away
    // Read after the first menu is built, so its own measuring is not counted.
    const uint64_t before = ui::preset_menu::text_widths_measured();
    const PresetMenu second(entries, first);
    // Only the two headings and the import row are measured again.
    EXPECT_EQ(ui::preset_menu::text_widths_measured() - before, 3u);
    // One width is kept for each entry still listed. "Preset 0" was at index 2 and is gone from
    // the table, so old names do not pile up from menu to menu.
    EXPECT_EQ(second.widths.size(), entries.size());
    EXPECT_FALSE(second.widths.contains({"Preset 0", std::optional<std::string>("Set")}));
    // Only the entry's own row goes: 19 presets remain under YOUR PRESETS, so the heading stays.
    EXPECT_EQ(second.rows.size(), first.rows.size() - 1);
}

TEST(PresetMenuRows, SelectedOffsetCountsRowsAbove) {
    const PresetMenu menu({init(), factory("HB", "a"), factory("SC", "b"), user(std::nullopt, "c")}, PresetMenu{});
    struct Case {
        std::string key;
        std::optional<float> offset;
    };
    // An entry is 20 high and a heading below the top is 27, rule included. HB/a starts at 20 + 27
    // = 47, SC/b at 47 + 20 + 27 = 94 and the user preset at 94 + 20 + 27 = 141. A key that is not
    // listed has no offset.
    const Case cases[] = {{"init", 0.0f},          {"factory:HB/a", 20 + 27.0f}, {"factory:SC/b", 20 + 27 + 20 + 27.0f},
                          {"user:/c", 141.0f}, {"user:/gone", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(menu.selected_offset(c.key), c.offset) << c.key;
    const PresetMenu headed({factory("HB", "a")}, PresetMenu{});
    EXPECT_EQ(headed.selected_offset("factory:HB/a"), 20.0f) << "a first heading has no rule";
}

TEST(Fitted, KeepsWholeClustersWithAFakeMeasure) {
    struct Case {
        const char* text;
        const char* suffix;
        float max;
        const char* fitted;
    };
    // The limit counts clusters, with the ellipsis and the suffix included: "Hel… •" is 3 + 1 + 2
    // = 6. An accented letter or a joined emoji family counts as one and is kept or dropped whole.
    // The ellipsis and suffix stay even when they alone are wider than the limit, as "… •" is 3
    // against a limit of 2.
    const Case cases[] = {
        {"Hello", "", 5, "Hello"},
        {"Hello", "", 4, "Hel…"},
        {"Hello", " •", 7, "Hello •"},
        {"Hello", " •", 6, "Hel… •"},
        {"Ab   cd", "", 6, "Ab…"},  // the kept start loses its trailing blanks
        {"e\u0301e\u0301e\u0301", "", 2, "e\u0301…"},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467xyz", "", 2, "\U0001F468\u200D\U0001F469\u200D\U0001F467…"},
        {"Hello", " •", 2, "… •"},  // not even one cluster fits
        {"", " •", 1, "… •"},
        {"ab\xff", "", 3, "ab\uFFFD"},  // bad bytes are shown repaired
    };
    // The measuring function is passed in, which keeps this table free of fonts. A text of n
    // clusters has n + 1 boundaries, hence the one taken off in clusters.
    for (const auto& c : cases) EXPECT_EQ(fitted_with(c.text, c.suffix, c.max, clusters), c.fitted) << c.text;
}

TEST(Fitted, RealFontsShortenToTheLongestStartThatFits) {
    // The combining accent and the emoji take several bytes, so a cut by bytes could split them.
    const std::string name = "Cafe\u0301 du Monde \U0001F3B8 warm crunch with a long tail";
    const std::string short_one = fitted(name, "", 120, 13);
    ASSERT_NE(short_one, name);
    EXPECT_TRUE(short_one.ends_with("…")) << short_one;
    // The limit covers the ellipsis as well as the kept start.
    EXPECT_LE(text_width(short_one, norve_gui::text::Weight::Normal, 13), 120);
    // Removes the ellipsis by its length in bytes, which is more than one in UTF-8.
    const std::string kept = short_one.substr(0, short_one.size() - std::string("…").size());
    EXPECT_TRUE(name.starts_with(kept));
    EXPECT_NE(kept.back(), ' ');
    const auto cuts = norve_gui::text::grapheme_boundaries(name);
    // The kept length is a byte offset, so it must be one of the cluster boundaries of the full
    // name.
    EXPECT_NE(std::find(cuts.begin(), cuts.end(), kept.size()), cuts.end()) << "cut inside a cluster";
    EXPECT_EQ(fitted("Crunch", "", 120, 13), "Crunch");
    const std::string marked = fitted(name, " •", 120, 13);
    // Room for the mark is taken from the name, so the mark itself is not cut.
    EXPECT_TRUE(marked.ends_with("… •")) << marked;
    EXPECT_LE(text_width(marked, norve_gui::text::Weight::Normal, 13), 120);
}

TEST(SelectorLabel, MarksModifiedAndMeasuresOnceForTheSamePair) {
    EXPECT_EQ(field_label("Clean", true), "Clean •");
    // Taken after a first call, so the same name and mark asked for again must add nothing.
    const uint64_t before = text_widths_measured();
    EXPECT_EQ(field_label("Clean", true), "Clean •");
    EXPECT_EQ(text_widths_measured(), before);
    EXPECT_EQ(field_label("Clean", false), "Clean");
    // Changing only the mark makes a different pair, which has to be measured again.
    EXPECT_GT(text_widths_measured(), before);
    const std::string long_label = field_label("A preset with a very long name indeed", true);
    EXPECT_TRUE(long_label.ends_with("… •")) << long_label;
}

TEST(SelectorHelp, NamesThePresetOrOnlyItsFittedName) {
    const std::string sentence = "Select a preset. Input level and the cabinet on/off switch are not part of presets.";
    EXPECT_EQ(hover_help("Clean", false), "Clean: " + sentence);
    EXPECT_EQ(hover_help("Clean", true), "Clean (edited): " + sentence);
    const std::string huge(400, 'M');
    const std::string shown = hover_help(huge, true);
    // When the name is too long the sentence is left out, and the name is fitted to 819 at size 12
    // with " (edited)" kept at its end.
    EXPECT_EQ(shown, fitted(huge, " (edited)", 819, 12));
    EXPECT_TRUE(shown.ends_with("… (edited)")) << shown;
}

// The drop-down in a small application: the selector opens the menu, the close message
// closes it, everything else is recorded.
using Msg = std::string;
using namespace norve_gui;

// Holds what the tests set, selector_x and offset, and what they read back, open and others. The
// menu is open only while open is true, so the drop-down has to send "close" to be closed.
struct MenuApp final : Application<Msg> {
    bool open = false;
    static constexpr int rows = 40;
    float selector_x = 10;
    std::optional<float> offset;
    std::vector<Msg> others;

    void update(Msg m) override {
        if (m == "open") open = true;
        else if (m == "close") open = false;
        else others.push_back(std::move(m));
    }
    norve_gui::Element<Msg> view() const override {
        // Empty while closed, which is how the drop-down learns that it has no list to show.
        std::optional<norve_gui::Element<Msg>> menu;
        if (open) {
            Column<Msg> column;
            // 40 rows of 20 make 800, far more than the 300-high window, so the list has to
            // scroll.
            for (int i = 0; i < rows; ++i)
                column.push(Button<Msg>(Space<Msg>(Length::fixed(100), Length::fixed(0)))
                                .on_press("row " + std::to_string(i))
                                .height(Length::fixed(20))
                                .padding({}));
            // The id is how ListProbe finds the list. One point of padding on each side makes 100
            // wide rows a 102 wide panel.
            menu = Container<Msg>(ScrollableArea<Msg>(std::move(column)).id(std::string(LIST_ID)))
                       .padding(Padding::all(1))
                       .width(Length::fixed(102));
        }
        norve_gui::Element<Msg> selector = Button<Msg>(Space<Msg>(Length::fixed(80), Length::fixed(20))).on_press("open").padding({});
        // The last two arguments are the selected row's offset and the row height, which together
        // place that row in the middle.
        norve_gui::Element<Msg> dropdown = Dropdown<Msg>("close", std::move(selector), std::move(menu), offset, 20);
        // The "behind" button lies under the open list and beyond it, so a press that passes
        // through would show up in others.
        return Container<Msg>(Row<Msg>()
                                  .push(Space<Msg>(Length::fixed(selector_x), Length::fixed(1)))
                                  .push(Column<Msg>()
                                            .push(Space<Msg>(Length::fixed(1), Length::fixed(10)))
                                            .push(std::move(dropdown))
                                            .push(Button<Msg>(Space<Msg>(Length::fixed(300), Length::fixed(300)))
                                                      .on_press("behind")
                                                      .padding({}))))
            .width(Length::fill())
            .height(Length::fill());
    }
};

// The list's scroll offset and bounds, found through operations.
struct ListProbe final : Operation {
    // Both stay empty when no scrollable with the list's id is met, which is the case while the
    // menu is closed.
    std::optional<float> scroll;
    std::optional<Rectangle> bounds;
    void scrollable(const WidgetId* id, const Rectangle& b, const Rectangle&, Vector t, Scrollable&) override {
        if (id && *id == LIST_ID) {
            scroll = t.y;
            bounds = b;
        }
    }
};

// A new probe for each reading, so no value is left over from an earlier one.
ListProbe probe(HeadlessDriver<Msg>& driver) {
    ListProbe p;
    driver.runtime().operate(p);
    return p;
}

// The driver works on the app next to it, so app must be declared first: members are built in the
// order of their declaration.
struct Opened {
    MenuApp app;
    HeadlessDriver<Msg> driver;
    explicit Opened(std::optional<float> offset, float selector_x = 10) : app(init(offset, selector_x)), driver(app, {400, 300}) {
        // Five points into the selector and halfway down its 10..30, so the click opens the menu
        // wherever the selector stands.
        driver.click({selector_x + 5, 15});
    }
    // Static because it runs before app exists; offset and position are thus set before the driver
    // is built.
    static MenuApp init(std::optional<float> offset, float x) {
        MenuApp a;
        a.offset = offset;
        a.selector_x = x;
        return a;
    }
};

TEST(PresetDropdown, OpeningScrollsTheSelectedRowToTheMiddleOncePerOpening) {
    Opened o(600);
    ASSERT_TRUE(o.app.open);
    ListProbe p = probe(o.driver);
    ASSERT_TRUE(p.bounds);
    // The list hangs 2 under the selector (y 10..30) and is cut to the room below it.
    EXPECT_EQ(p.bounds->y, 33);  // inside the 1-point border
    // The window's 300 less a margin of 6 below and the list's top at 32 leaves 262.
    const float list_height = 300 - 6 - 32;
    // Inside the border 260 is visible, so a row of 20 has 120 above it when centred, and the
    // scroll is 600 - 120 = 480. That is below the largest scroll, 800 - 260 = 540, so no end of
    // the list interferes.
    EXPECT_FLOAT_EQ(*p.scroll, 600 - (list_height - 2 - 20) / 2);

    // The user scrolls; a rebuild while open keeps that place.
    o.driver.move_to({30, 100});
    o.driver.send(mouse::Event(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, 50}}));
    const float scrolled = *probe(o.driver).scroll;
    EXPECT_NE(scrolled, *p.scroll);
    o.driver.click({40, 100});  // a row: its message rebuilds the view
    // Shows that the click did reach a row; otherwise the unchanged scroll would prove nothing
    // about a rebuild.
    ASSERT_EQ(o.app.others.size(), 1u);
    EXPECT_EQ(*probe(o.driver).scroll, scrolled);

    // Closed and opened again, it scrolls again.
    o.driver.key(NamedKey::Escape);
    EXPECT_FALSE(o.app.open);
    o.driver.click({15, 15});
    ASSERT_TRUE(o.app.open);
    EXPECT_FLOAT_EQ(*probe(o.driver).scroll, 600 - (list_height - 2 - 20) / 2);
}

TEST(PresetDropdown, WithoutASelectedRowTheListStaysAtTheTop) {
    Opened o(std::nullopt);
    EXPECT_EQ(*probe(o.driver).scroll, 0);
}

TEST(PresetDropdown, ListIsKeptInsideTheWindow) {
    struct Case {
        float selector_x;
        float list_x;
    };
    // The panel is 102 wide and keeps 6 from the window's sides. At 350 it would end at 452, past
    // 400, so it moves left to 292; at 0 it moves right to 6.
    const Case cases[] = {{10, 10}, {350, 400 - 6 - 102}, {0, 6}};
    for (const auto& c : cases) {
        Opened o(std::nullopt, c.selector_x);
        // The probe sees the scrollable inside the border, one point right of the panel's edge.
        EXPECT_EQ(probe(o.driver).bounds->x, c.list_x + 1) << c.selector_x;
    }
}

TEST(PresetDropdown, EscapeAndOutsidePressesCloseWithoutReachingWhatIsBehind) {
    {
        Opened o(std::nullopt);
        o.driver.click({200, 100});  // over the button behind, outside the list
        EXPECT_FALSE(o.app.open);
        // The press that closes the menu is used up: "behind" was under the pointer and sent
        // nothing.
        EXPECT_EQ(o.app.others, std::vector<Msg>{});
    }
    {
        Opened o(std::nullopt);
        o.driver.key(NamedKey::Escape);
        EXPECT_FALSE(o.app.open);
    }
    {
        Opened o(std::nullopt);
        o.driver.move_to({200, 100});
        // Outside the list the wheel neither closes the menu nor scrolls the list.
        o.driver.send(mouse::Event(mouse::WheelScrolled{{ScrollDelta::Unit::Lines, 0, -3}}));
        EXPECT_TRUE(o.app.open);
        EXPECT_EQ(*probe(o.driver).scroll, 0);
        EXPECT_EQ(o.app.others, std::vector<Msg>{});
    }
    {
        Opened o(std::nullopt);
        // Rows start at 33, so this is 83, the middle of 73..93.
        o.driver.click({40, 33 + 20 * 2 + 10});  // the third row
        EXPECT_EQ(o.app.others, std::vector<Msg>{"row 2"});
        // A row's press sends only its own message; closing after a choice is left to the
        // application.
        EXPECT_TRUE(o.app.open);
    }
}

}  // namespace

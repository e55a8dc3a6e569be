// The preset list's rows as the header shows them: ids, the selected row's colour, the rules
// between groups and what a click sends.
#include <gtest/gtest.h>

#include "norve/gui/widgets/scrollable.hpp"
#include "style.hpp"
#include "support/ui_harness.hpp"
#include "ui/preset_menu.hpp"
#include "ui/preset_menu/dropdown.hpp"

namespace {

using namespace ui::preset_menu;
using norve_gui::Color;
using norve_gui::PaintRecord;
using presets::Entry;
using presets::EntryKind;
using ui_harness::Harness;

// Lays out the menu's rows in a scrollable of the menu's own width and checks what the harness
// reports: components with their bounds, painted text and quads, and messages as text. The entries
// span three groups, so one heading stands at the top and two follow below it. Both tests build a
// PresetMenu first and pass it to list with the key of the selected row.
const std::vector<Entry> ENTRIES{
    {"factory:HB/Crunch", "Crunch", "HB", std::nullopt, EntryKind::Factory},
    {"factory:SC/Glass", "Glass", "SC", std::nullopt, EntryKind::Factory},
    {"user:Live/Solo", "Solo", "Live", std::nullopt, EntryKind::User},
};

// The view refers to the menu and copies only the selected key, so the menu must outlive the
// harness.
Harness list(const PresetMenu& menu, std::string selected) {
    return Harness(
        [&menu, selected] {
            return norve_gui::Element<ui::Message>(
                norve_gui::ScrollableArea<ui::Message>(list_rows(menu.rows, selected, norve_gui::Column<ui::Message>()))
                    .id(std::string(LIST_ID))
                    .width(norve_gui::Length::fixed(menu.width)));
        },
        {400, 300});
}

class PresetRows : public ::testing::Test {
protected:
    // Loads the fonts once, before the first test lays out or paints text.
    static void SetUpTestSuite() { style::load_fonts(); }
};

TEST_F(PresetRows, EntriesAndImportAreMenuItemsThatSendTheirAction) {
    const PresetMenu menu(ENTRIES, PresetMenu{});
    Harness h = list(menu, "factory:SC/Glass");
    std::vector<std::string> ids;
    for (const auto& c : h.components()) {
        EXPECT_EQ(c.kind, "menu-item") << c.id;
        EXPECT_EQ(c.appearance, "native") << c.id;
        ids.push_back(c.id);
    }
    // Only rows that can be pressed are components; the three headings do not appear among them.
    EXPECT_EQ(ids, (std::vector<std::string>{"header.presets.choice.factory:HB/Crunch", "header.presets.choice.factory:SC/Glass",
                                             "header.presets.choice.user:Live/Solo", "header.presets.import"}));
    // Rows are 20 high; a heading below the top has a 7-point rule above it.
    EXPECT_EQ(h.component("header.presets.choice.factory:HB/Crunch").bounds[1], 20);
    // The first heading's 20, Crunch's 20 and the second heading's 27 with its rule make 67.
    EXPECT_EQ(h.component("header.presets.choice.factory:SC/Glass").bounds[1], 20 + 20 + 27);
    // Ties the laid-out place to the computed offset, which the drop-down relies on to scroll to
    // the selected row.
    EXPECT_EQ(h.component("header.presets.choice.factory:SC/Glass").bounds[1],
              *menu.selected_offset("factory:SC/Glass"));
    EXPECT_EQ(h.component("header.presets.choice.factory:HB/Crunch").bounds[3], 20);

    h.press("header.presets.choice.user:Live/Solo");
    h.press("header.presets.import");
    // The choice carries the full key and not the shown name, so equal names in different folders
    // stay apart.
    EXPECT_EQ(h.take_texts(), (std::vector<std::string>{"Preset(Select(\"user:Live/Solo\"))", "Preset(Import)"}));
}

TEST_F(PresetRows, SelectedRowIsAccentedAndGroupsAreRuled) {
    const PresetMenu menu(ENTRIES, PresetMenu{});
    Harness h = list(menu, "factory:SC/Glass");
    // Only the row whose key equals the selected one gets the accent; Crunch, of the same kind,
    // keeps the plain text colour.
    EXPECT_EQ(h.painted_text("Glass").at(0).color, (Color{0.96f, 0.45f, 0.2f, 1}));
    EXPECT_EQ(h.painted_text("Crunch").at(0).color, (Color{0.83f, 0.86f, 0.87f, 1}));
    EXPECT_EQ(h.painted_text("Live").at(0).color, (Color{0.53f, 0.59f, 0.61f, 1})) << "the folder before the name";
    EXPECT_EQ(h.painted_text("HUMBUCKER").at(0).color, (Color{0.53f, 0.59f, 0.61f, 1}));
    int rules = 0;
    // Rules are picked out by colour: they share the headings' grey but have an alpha of 0.4, and
    // must be one point high.
    for (const auto& r : h.paint())
        if (r.kind == PaintRecord::Kind::Quad && r.color == Color{0.53f, 0.59f, 0.61f, 0.4f}) {
            EXPECT_EQ(r.bounds.height, 1);
            ++rules;
        }
    EXPECT_EQ(rules, 3) << "above the second and third heading and the import row, none above the first";
}

}  // namespace

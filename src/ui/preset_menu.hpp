// The preset menu: the drop-down list under the preset selector in the editor's header.
//
// PresetMenu is the list's row model, built from the preset library's entries: a heading
// before each group (the two factory folders, any other factory folder, the user's
// presets), one row per entry with its name fitted to the widest row the window allows, and
// the import row last. Measuring names is the expensive step, so each menu keeps the label
// and width of every (name, folder) pair it measured and the next menu reuses them.
//
// field_label (the selector's own label) and hover_help (the footer text while the
// selector is hovered) shorten the preset name the same way. The row builder turns the
// rows into the list's column; Dropdown and Menu (preset_menu/dropdown.hpp) show it.
//
// Threads: the editor thread. The label cache of field_label is per thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "norve/gui/widgets/linear.hpp"
#include "presets/names.hpp"
#include "ui/message.hpp"
#include "ui/preset_menu/fitted.hpp"

namespace ui::preset_menu {

// Geometry shared by the rows and the panel around them.
inline constexpr float MIN_WIDTH = 150;       // the narrowest menu
inline constexpr float MAX_WIDTH = 852;       // the window's 864 less a 6-point margin each side
inline constexpr float ROW_PADDING = 18;      // 8 inside each end of a row, the panel's border each side
inline constexpr float ROW_HEIGHT = 20;
inline constexpr float RULE_HEIGHT = 7;
inline constexpr float DETAIL_GAP = 6;        // between a user folder and the name
inline constexpr float TEXT_SIZE = 13;
inline constexpr std::string_view IMPORT_LABEL = "Import 1.3 presets";

struct MenuRow {
    struct Heading {
        std::string text;  // upper case already
        bool operator==(const Heading&) const = default;
    };
    struct Entry {
        std::string key;                    // the library's key of the preset
        std::string label;                  // the name, fitted
        std::optional<std::string> detail;  // a user preset's folder, shown before the name
        bool operator==(const Entry&) const = default;
    };
    struct Import {
        bool operator==(const Import&) const = default;
    };
    std::variant<Heading, Entry, Import> row;
    bool operator==(const MenuRow&) const = default;
};

class PresetMenu {
public:
    // (name, folder) -> (fitted label, row width)
    using WidthKey = std::pair<std::string, std::optional<std::string>>;
    struct Fit {
        std::string label;
        float width = 0;
        bool operator==(const Fit&) const = default;
    };

    std::vector<MenuRow> rows;
    std::map<WidthKey, Fit> widths;  // exactly the pairs of this menu's entries
    float width = MIN_WIDTH;         // the panel's width, a whole number within 150..852

    PresetMenu() = default;
    // The rows of the entries, in their order; previous lends its measured widths.
    PresetMenu(const std::vector<presets::Entry>& entries, const PresetMenu& previous);

    // Every row's text, one per line (the layout component's text of the list).
    std::string text() const;
    // The top of the row of that key inside the list, or none when no entry row has it.
    std::optional<float> selected_offset(std::string_view key) const;
};

using Element = norve_gui::Element<ui::Message>;

// One clickable row, 20 high and as wide as the list: a hover fill under the pointer, the
// text in the accent colour while hovered or pressed or when selected.
Element item(Element content, bool selected, ui::Message message);

// The divider between groups: a 1-point line in a 7-point band.
Element rule();

// Appends the rows to the list's column: headings (a rule above each but a first one), an
// item per entry ("header.presets.choice.{key}", the one of selected_key accented) that
// selects its preset, and the import row ("header.presets.import") below a rule.
norve_gui::Column<ui::Message> list_rows(const std::vector<MenuRow>& rows, std::string_view selected_key,
                                         norve_gui::Column<ui::Message> column);

// The selector's label: the name fitted to 120 at 13 points, with " •" after it when the
// preset was modified. The last answer is kept per thread and returned while asked again.
std::string field_label(std::string_view name, bool modified);

// The footer text while the pointer is over the selector: the name, " (edited)" when
// edited, and what the selector does; only the (fitted) name and mark when all of it does
// not fit the footer.
std::string hover_help(std::string_view name, bool edited);

}  // namespace ui::preset_menu

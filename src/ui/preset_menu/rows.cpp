// The preset list's rows as elements: headings (with a rule above all but a first one),
// clickable entry rows and the import row below a rule.
#include "ui/preset_menu.hpp"

#include <fmt/format.h>

#include "layout.hpp"
#include "ui/kit.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/rule.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"

namespace ui::preset_menu {

namespace {

using namespace norve_gui;
using Msg = ui::Message;

constexpr Color ROW_HOVER{0.18f, 0.2f, 0.21f, 1};
constexpr Color RULE{0.53f, 0.59f, 0.61f, 0.4f};
constexpr Padding ROW_INSET{0, 8, 0, 8};

// Wrapping is off because a row has a fixed height with room for one line. No colour is set, so a
// caller can choose one or leave it to the surrounding button.
Text row_text(std::string content) {
    return Text(std::move(content)).size(TEXT_SIZE).wrapping(text::Wrapping::None);
}

Msg preset(PresetAction action) { return Msg(UiMessage(message::Preset{std::move(action)})); }

// Attaches the id and the "menu-item" role by which the layout component identifies the row.
Element marked(std::string id, Element row) {
    return layout::mark(layout::Component(std::move(id), "menu-item", "native"), std::move(row));
}

}  // namespace

// The style is a function of the button's status, so hover needs no state here; selected is
// captured by value because the function outlives this call.
Element item(Element content, bool selected, ui::Message message) {
    auto look = [selected](ButtonStatus status) {
        const bool active = status == ButtonStatus::Hovered || status == ButtonStatus::Pressed;
        ButtonStyle s;
        // A selected row that is not under the pointer gets the accent text but no fill.
        if (active) s.background = ROW_HOVER;
        s.text_color = active || selected ? style::ACCENT : style::LIGHT_TEXT;
        s.border.radius = Radius::all(5);
        return s;
    };
    // The container fills the button's height so that the text can be centred in it.
    return Button<Msg>(Container(std::move(content)).height(Length::fill()).align_y(Alignment::Center))
        .width(Length::fill())
        .height(Length::fixed(ROW_HEIGHT))
        .padding(ROW_INSET)
        .style(look)
        .on_press(std::move(message));
}

Element rule() {
    return Container(Rule<Msg>::horizontal(1, RULE))
        .width(Length::fill())
        .height(Length::fixed(RULE_HEIGHT))
        .align_y(Alignment::Center);
}

// Takes the column by value and returns it with the rows added. Heights here must match
// selected_offset, or the menu opens scrolled to the wrong place.
Column list_rows(const std::vector<MenuRow>& rows, std::string_view selected_key, Column column) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (auto* h = std::get_if<MenuRow::Heading>(&rows[i].row)) {
            Element heading = Container(row_text(h->text).font(BOLD).color(style::GREY))
                                  .height(Length::fixed(ROW_HEIGHT))
                                  .padding(ROW_INSET)
                                  .align_y(Alignment::Center);
            // The rule and its heading go in as one child, 7 + 20 = 27 high, so spacing set on the
            // outer column would not separate them.
            if (i == 0) column.push(std::move(heading));
            else column.push(Column().push(rule()).push(std::move(heading)));
        } else if (auto* e = std::get_if<MenuRow::Entry>(&rows[i].row)) {
            Element content = row_text(e->label);
            // The folder keeps its grey while hovered because its colour is set explicitly; the
            // name has none and follows the button's.
            if (e->detail)
                content = Row().spacing(DETAIL_GAP).push(row_text(*e->detail).color(style::GREY)).push(std::move(content));
            column.push(marked(fmt::format("header.presets.choice.{}", e->key),
                               item(std::move(content), e->key == selected_key, preset(preset_action::Select{e->key}))));
        } else {
            // The import row gets its rule even when it is the sole row, and it is not shown as
            // selected.
            column.push(Column().push(rule()).push(
                marked("header.presets.import", item(row_text(std::string(IMPORT_LABEL)), false, preset(preset_action::Import{})))));
        }
    }
    return column;
}

}  // namespace ui::preset_menu

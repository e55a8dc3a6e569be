// The device section's pickers and their labelled rows.
#include "ui/devices.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "layout.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/pick_list.hpp"
#include "norve/gui/widgets/text.hpp"
#include "style/controls.hpp"
#include "ui/kit.hpp"

namespace ui::devices {

namespace {

constexpr norve_gui::Color EDGE{0.08f, 0.09f, 0.1f, 1};
constexpr float PICKER_WIDTH = 256;
// Keep equal to PICKER_TEXT_SIZE in devices.cpp: names are fitted at that size before they are
// drawn at this one.
constexpr float TEXT_SIZE = 13;

// The overloads let selector() pick the action from its choice type alone. That is why inputs use
// InputChoice, which has Off, while outputs use plain Named: the same device name must lead to
// different actions.
DeviceAction action_for(const InputChoice& choice) { return action::Input{choice}; }
DeviceAction action_for(const Named& device) { return action::Output{device}; }
DeviceAction action_for(const Route& route) { return action::Channels{route}; }

}  // namespace

Element selector_row(std::string_view label, Element picker) {
    return norve_gui::Row<ui::Message>()
        .align(norve_gui::Alignment::Center)
        .push(norve_gui::Text<ui::Message>(std::string(label))
                  .size(TEXT_SIZE)
                  .color(style::LIGHT_TEXT)
                  .width(norve_gui::Length::fill()))
        .push(std::move(picker));
}

template <class T>
Element selector(std::string_view key, const std::vector<T>& choices, const std::optional<T>& selection, bool warning,
                 std::string_view help) {
    layout::Component component(fmt::format("settings.{}", key), "selector", "native");
    // Without a selection the component's text is left unset.
    if (selection) component.text = display_text(*selection);
    std::vector<std::string> options;
    options.reserve(choices.size());
    // Options keep the order of choices, so an index into one is valid in the other. Picking by
    // index also keeps apart two devices whose fitted names look alike.
    for (const auto& c : choices) options.push_back(display_text(c));
    std::optional<size_t> selected;
    if (selection)
        if (auto at = std::find(choices.begin(), choices.end(), *selection); at != choices.end())
            selected = size_t(at - choices.begin());
    norve_gui::PickListStyle look;
    look.background = style::LIST_BACKGROUND;
    look.text_color = style::LIGHT_TEXT;
    look.placeholder_color = style::GREY;
    look.arrow_color = style::GREY;
    look.border = {warning ? style::ACCENT : EDGE, 1, norve_gui::Radius::all(5)};
    // A selection the list does not offer still shows its text.
    std::string placeholder = selection && !selected ? display_text(*selection) : std::string();
    // The callback runs on a later pick, when the caller's vector may be gone, so it captures its
    // own copy of choices.
    Element picker = norve_gui::PickList<ui::Message>(std::move(options), selected,
                                                      [choices](size_t i) {
                                                          return ui::Message(UiMessage(message::Devices{action_for(choices[i])}));
                                                      })
                         .placeholder(std::move(placeholder))
                         .text_size(TEXT_SIZE)
                         .width(norve_gui::Length::fixed(PICKER_WIDTH))
                         .padding({5, 8, 5, 8})
                         .style(look)
                         .menu_style(style::menu());
    return ui::hint(help, layout::mark(std::move(component), std::move(picker)));
}

// The template's body is visible only in this source file, so each choice type needs an
// instantiation here. A new type also needs its own action_for and display_text overloads, or it
// will not compile.
template Element selector(std::string_view, const std::vector<InputChoice>&, const std::optional<InputChoice>&, bool,
                          std::string_view);
template Element selector(std::string_view, const std::vector<Named>&, const std::optional<Named>&, bool, std::string_view);
template Element selector(std::string_view, const std::vector<Route>&, const std::optional<Route>&, bool, std::string_view);

}  // namespace ui::devices

/*
 * Checks the name tables of the message variants at compile time, spells messages as debug text
 * and turns file dialog answers into messages.
 */
#include "ui/message.hpp"

namespace ui {

// These checks compare counts only: an alternative added without a name stops the build, but the
// order of the names must be kept by hand.
static_assert(debug::VariantNames<UiMessage>::names.size() == std::variant_size_v<UiMessage>);
static_assert(debug::VariantNames<PresetAction>::names.size() == std::variant_size_v<PresetAction>);
static_assert(debug::VariantNames<metronome::MetronomeAction>::names.size() ==
              std::variant_size_v<metronome::MetronomeAction>);
static_assert(debug::VariantNames<devices::DeviceAction>::names.size() == std::variant_size_v<devices::DeviceAction>);

std::string_view enum_name(Tab tab) {
    // Indexed by the enum's value, so the names must follow the declaration order of Tab.
    constexpr std::string_view names[] = {"Amp", "Pedals", "Cabinet"};
    return names[static_cast<size_t>(tab)];
}

std::string debug_text(const UiMessage& message) { return debug::text(message); }
std::string debug_text(const PresetAction& action) { return debug::text(action); }

UiMessage from_picker(dialogs::PickerMessage answer) {
    struct Convert {
        UiMessage operator()(dialogs::IrPicked& a) const { return std::move(a); }
        UiMessage operator()(dialogs::PresetNamed& a) const { return std::move(a); }
        UiMessage operator()(dialogs::PickerProblem& a) const { return message::Help{std::move(a.text)}; }
    };
    return std::visit(Convert{}, answer);
}

}  // namespace ui

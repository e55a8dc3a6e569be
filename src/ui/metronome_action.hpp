// What the metronome's controls ask of the editor, one value per press, typed key or wheel
// movement; the editor carries it out on the shared metronome state. Plain values that
// travel inside the editor's message (UiMessage's Metronome) and print their debug text
// into component ids.
#pragma once

#include "metronome.hpp"
#include "norve/gui/event.hpp"
#include "ui/debug_text.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

namespace ui::metronome {

namespace action {
struct Panel {  // show or hide the panel
    bool open = false;
    bool operator==(const Panel&) const = default;
    auto fields() const { return std::tie(open); }
};
struct StartStop {
    bool operator==(const StartStop&) const = default;
};
struct Tempo {  // change the tempo by a step in beats per minute
    int32_t step = 0;
    bool operator==(const Tempo&) const = default;
    auto fields() const { return std::tie(step); }
};
struct EditTempo {  // begin typing a tempo
    bool operator==(const EditTempo&) const = default;
};
struct TempoDraft {  // the text typed so far
    std::string text;
    bool operator==(const TempoDraft&) const = default;
    auto fields() const { return std::tie(text); }
};
struct CommitTempo {
    bool operator==(const CommitTempo&) const = default;
};
struct Escape {  // abandon typing, or close the panel when nothing is typed
    bool operator==(const Escape&) const = default;
};
struct Nothing {  // a press inside the panel that no control took
    bool operator==(const Nothing&) const = default;
};
struct Scroll {  // the wheel over the tempo: lines or pixels
    norve_gui::ScrollDelta delta;
    bool operator==(const Scroll&) const = default;
    auto fields() const { return std::tie(delta); }
};
struct Tap {
    bool operator==(const Tap&) const = default;
};
struct Beats {  // change the beats per bar by a step
    int32_t step = 0;
    bool operator==(const Beats&) const = default;
    auto fields() const { return std::tie(step); }
};
struct Subdivision {
    ::metronome::Subdivision subdivision = ::metronome::Subdivision::None;
    bool operator==(const Subdivision&) const = default;
    auto fields() const { return std::tie(subdivision); }
};
struct Volume {  // change the click volume by a step in decibels
    int32_t step = 0;
    bool operator==(const Volume&) const = default;
    auto fields() const { return std::tie(step); }
};
}  // namespace action

using MetronomeAction =
    std::variant<action::Panel, action::StartStop, action::Tempo, action::EditTempo, action::TempoDraft,
                 action::CommitTempo, action::Escape, action::Nothing, action::Scroll, action::Tap, action::Beats,
                 action::Subdivision, action::Volume>;

}  // namespace ui::metronome

template <>
struct ui::debug::VariantNames<ui::metronome::MetronomeAction> {
    static constexpr std::array<std::string_view, 13> names = {
        "Panel",  "StartStop", "Tempo", "EditTempo", "TempoDraft",  "CommitTempo", "Escape",
        "Nothing", "Scroll",   "Tap",   "Beats",     "Subdivision", "Volume"};
};

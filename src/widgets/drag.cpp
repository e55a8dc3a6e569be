// The drag gesture shared by knobs and sliders.
#include "widgets/drag.hpp"

#include <algorithm>

namespace widgets {

using norve_editor::ParamEdit;

Gate gate(const norve_gui::Event& event, bool enabled) {
    using namespace norve_gui;
    if (std::holds_alternative<window::Event>(event)) {
        // `!enabled` is tested here too, so a disabled control gets End even for window events
        // that would otherwise be ignored.
        if (as<window::Closed>(event) || as<window::Unfocused>(event) || !enabled) return Gate::End;
        return Gate::Ignore;
    }
    return enabled ? Gate::Handle : Gate::End;
}

norve_editor::ParamMessage one_shot(const Target& target, float value) {
    return norve_editor::one_shot(target.id, double(value));
}

void send_edit(Reaction& r, norve_editor::ParamMessage message) {
    r.sent.emplace_back(std::move(message));
    r.captured = true;
    r.redraw = true;
}

void start_drag(Drag& d, const Target& target, float coordinate, Reaction& r) {
    // Ends the old drag by d.parameter, which may differ from target.id, so this must run before
    // the field is overwritten.
    if (d.dragging) r.sent.emplace_back(norve_editor::ParamMessage(ParamEdit::end(d.parameter)));
    d.dragging = true;
    d.parameter = target.id;
    d.value = target.value;
    d.last = coordinate;
    send_edit(r, ParamEdit::begin(target.id));
}

void drag_by(Drag& d, float coordinate, float delta, float divisor, Reaction& r) {
    // With value 0.5, delta 20 and divisor 200 the result is 0.6. Travel past either end is
    // dropped by the clamp, while `last` still follows the cursor.
    float v = std::clamp(d.value + delta / divisor, 0.0f, 1.0f);
    d.last = coordinate;
    d.value = v;
    send_edit(r, ParamEdit::set(d.parameter, double(v)));
}

void finish_drag(Drag& d, Reaction& r, bool captured) {
    // Lets several ending events arrive in a row: only the first one sends an end edit.
    if (!d.dragging) return;
    d.dragging = false;
    r.sent.emplace_back(norve_editor::ParamMessage(ParamEdit::end(d.parameter)));
    r.redraw = true;
    // Keeps a capture already set in this reaction; passing false never clears it.
    r.captured = r.captured || captured;
}

float wheel_lines(const norve_gui::ScrollDelta& delta) {
    // 60 pixels count as 2 lines.
    return delta.unit == norve_gui::ScrollDelta::Unit::Lines ? delta.y : delta.y / 30.0f;
}

std::optional<float> key_value(const norve_gui::Key& key, float value, float step) {
    using norve_gui::NamedKey;
    if (key.kind != norve_gui::Key::Kind::Named) return std::nullopt;
    switch (key.named) {
    case NamedKey::ArrowDown:
    // Not clamped here: 0.02 with a step of 0.05 gives -0.03.
    case NamedKey::ArrowLeft: return value - step;
    case NamedKey::ArrowUp:
    case NamedKey::ArrowRight: return value + step;
    case NamedKey::End: return 1.0f;
    case NamedKey::Home: return 0.0f;
    default: return std::nullopt;
    }
}

}  // namespace widgets

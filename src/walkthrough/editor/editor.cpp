/*
 * Drives the product's interface from synthetic input: an event goes through an interface built
 * for it, and the messages that come out are applied to the editor state afterwards. Widget state
 * lives on between builds because with_interface moves it into the build and takes it back at the
 * end. Lookups of controls and menus go through the same builds, so they see the layout as it is
 * now. The pointer has to be set before a press, since the click mark takes its place from it.
 */
#include "walkthrough/editor/editor.hpp"

#include <chrono>

#include <fmt/format.h>

#include "layout.hpp"
#include "norve/editor/editor_bridge.hpp"
#include "norve/gui/user_interface.hpp"
#include "style.hpp"
#include "ui/tools.hpp"

namespace walkthrough {

namespace {

bool is_press(const norve_gui::Event& event) {
    const auto* mouse = std::get_if<norve_gui::mouse::Event>(&event);
    return mouse && std::holds_alternative<norve_gui::mouse::ButtonPressed>(*mouse);
}

// Every scrollable area the walk meets overwrites the last: the open native menu is the
// last one, since overlays are walked after the base tree.
class LastScrollable final : public norve_gui::Operation {
public:
    void scrollable(const norve_gui::WidgetId*, const norve_gui::Rectangle& bounds, const norve_gui::Rectangle&,
                    norve_gui::Vector translation, norve_gui::Scrollable&) override {
        found = MenuBounds{{bounds.x, bounds.y, bounds.width, bounds.height}, translation.x, translation.y};
    }
    std::optional<MenuBounds> found;
};

}  // namespace

// The callback must not call with_interface on the same editor: the carried widget tree has been
// moved into this build and comes back only after the callback returns.
void with_interface(Editor& editor, const ui::Cache& cache, const InterfaceUse& use) {
    norve_gui::UserInterface<ui::Message> built(editor.state->compose(cache, false), layout::LOGICAL_SIZE,
                                                std::move(editor.ui_cache));
    use(built, editor.pointer ? norve_gui::Cursor::available({editor.pointer->x, editor.pointer->y})
                              : norve_gui::Cursor::unavailable());
    editor.ui_cache = std::move(built).into_tree();
}

ui::Cache Editor::fresh_cache() const { return ui::Cache(params); }

ui::Cache Editor::sync() {
    ui::Cache cache = fresh_cache();
    state->sync(cache);
    return cache;
}

std::variant<Editor, std::string> headless_editor(std::shared_ptr<params::ProParams> params,
                                                  const std::string& initial_preset, float scale, bool draw) {
    style::load_fonts();
    Editor editor;
    ui::Services services;
    services.clock.frozen = std::chrono::steady_clock::now();
    editor.state = std::make_unique<ui::ProUi>(params, std::move(services));
    if (auto error = ui::load_preset_offline(*editor.state, initial_preset, *params)) return *error;
    // No host: the bridge writes the set itself and refuses every resize.
    editor.context.bridge = std::make_shared<norve_editor::HostBridge>(params.get(), nullptr, nullptr);
    // Moved only now, because the state, the preset load and the bridge above still needed the
    // pointer.
    editor.params = std::move(params);
    editor.scale = scale;
    editor.frame_size = frame_size(scale);
    if (draw) {
        auto opened = verification::headless_gpu(scale);
        if (auto* error = std::get_if<std::string>(&opened)) return *error;
        editor.gpu = std::move(std::get<verification::Headless>(opened));
        // The frames handed on are the GPU frame's pixels: their size is the frame's own.
        editor.frame_size = {editor.gpu->width, editor.gpu->height};
    }
    return editor;
}

void drive_ui(Editor& editor, const norve_gui::Event& event) {
    if (is_press(event) && editor.pointer) {
        // Taking the armed click clears it, so it can spare one press at most. With nothing armed
        // the comparison is unequal and the press gets its mark, which replaces the earlier ones.
        const std::optional<Point> armed = std::exchange(editor.armed_click, std::nullopt);
        // A click on the entry the pointer hovered early already has its mark.
        if (armed != editor.pointer) editor.click_marks = {ClickMark{*editor.pointer, editor.ui_time}};
    }
    const ui::Cache cache = editor.sync();
    std::vector<ui::Message> messages;
    with_interface(editor, cache, [&](Interface& built, norve_gui::Cursor cursor) {
        built.update(std::span(&event, 1), cursor, messages);
    });
    // Applied once the interface is gone and its widget state is stored, since an update changes
    // the state the view was composed from.
    for (ui::Message& message : messages) forward_message(editor, std::move(message));
}

void forward_message(Editor& editor, ui::Message message) {
    // The edit is sent before the update for two reasons: it points into the message, which the
    // next line moves away, and the fresh cache read there must already hold the new value.
    if (const auto* edit = std::get_if<norve_editor::ParamMessage>(&message)) norve_editor::send(*edit, *editor.context.bridge);
    editor.state->update(std::move(message), editor.fresh_cache(), editor.context);
}

Point centre(const Bounds& bounds) { return {bounds[0] + 0.5f * bounds[2], bounds[1] + 0.5f * bounds[3]}; }

std::string preset_entry_id(const std::string& key) { return fmt::format("header.presets.choice.{}", key); }
// The tolerance takes up rounding in the layout: a height of 19.95 counts as a full row, 19.5 does
// not.
bool full_row(const Bounds& bounds) { return bounds[3] + 0.1f >= PRESET_ROW_HEIGHT; }

std::variant<Bounds, std::string> control_bounds(Editor& editor, const std::string& id) {
    const ui::Cache cache = editor.sync();
    std::vector<layout::Component> components;
    with_interface(editor, cache, [&](Interface& built, norve_gui::Cursor) { components = layout::collect(built); });
    for (const auto& component : components)
        if (component.id == id) return component.bounds;
    return fmt::format("Control {} is not visible on {}", id, editor.state->layout_key(cache));
}

// Does not sync the state itself; choice_point does so first, and reveal_preset through
// control_bounds or drive_ui. Empty when the walk meets no scrollable area.
std::optional<MenuBounds> menu_bounds(Editor& editor) {
    LastScrollable walk;
    with_interface(editor, editor.fresh_cache(), [&](Interface& built, norve_gui::Cursor) { built.operate(walk); });
    return walk.found;
}

std::variant<Point, std::string> choice_point(Editor& editor, uint32_t id, uint64_t index, uint64_t count) {
    editor.sync();
    const auto menu = menu_bounds(editor);
    if (!menu) return fmt::format("Selector {} has no open native menu", id);
    const auto& b = menu->bounds;
    // Takes the menu's height as `count` equal rows and aims at the middle of one: index 2 of 4 in
    // a menu at y 100 with height 80 gives 100 + 2.5 * 80 / 4 = 150. The count must not be zero,
    // and the index must be below it to stay inside the menu.
    return Point{b[0] + 0.5f * b[2],
                 static_cast<float>(b[1] + (static_cast<double>(index) + 0.5) * b[3] / static_cast<double>(count))};
}

std::variant<Point, std::string> reveal_preset(Editor& editor, const std::string& key) {
    const std::string id = preset_entry_id(key);
    auto shown = [&]() -> std::optional<Point> {
        auto found = control_bounds(editor, id);
        const auto* bounds = std::get_if<Bounds>(&found);
        if (bounds && full_row(*bounds)) return centre(*bounds);
        return std::nullopt;
    };
    if (auto at = shown()) return *at;
    auto menu = menu_bounds(editor);
    if (!menu) return std::string("Preset selection requires an open native menu");
    // The wheel events below act at the pointer, so it has to be over the menu first.
    move_pointer(editor, centre(menu->bounds));
    // Back to the top of the list, then down most of a page at a time.
    drive_ui(editor, norve_gui::mouse::Event(norve_gui::mouse::WheelScrolled{
                         {norve_gui::ScrollDelta::Unit::Pixels, 0.0f, menu->scroll_y}}));
    // Negative moves down the list. A menu 200 pixels high moves 160 per step, and the 40 left
    // over are two rows of overlap, so an entry cut at the lower edge can show whole after the
    // next step.
    const float step = -0.8f * menu->bounds[3];
    // Read again so that the loop compares with the offset at the top; against the old offset, a
    // first step down could look like no progress.
    menu = menu_bounds(editor);
    for (;;) {
        if (auto at = shown()) return *at;
        if (!menu) return fmt::format("Preset {} could not be revealed in its native menu", key);
        const float before = menu->scroll_y;
        drive_ui(editor, norve_gui::mouse::Event(norve_gui::mouse::WheelScrolled{{norve_gui::ScrollDelta::Unit::Pixels, 0.0f, step}}));
        menu = menu_bounds(editor);
        // An offset that no longer grows means the end of the list, which ends the loop. The entry
        // is looked for once more after each step that did move, so the last page is searched too.
        if (!menu || !(menu->scroll_y > before)) return fmt::format("Preset {} could not be revealed in its native menu", key);
    }
}

void move_pointer(Editor& editor, Point to) {
    // Set before the event, because with_interface hands this position to the widgets as the
    // cursor.
    editor.pointer = to;
    drive_ui(editor, norve_gui::mouse::Event(norve_gui::mouse::CursorMoved{{to.x, to.y}}));
}

void click(Editor& editor, Point at) {
    // Move, press and release each get a build of their own, so what the press changed is in place
    // before the release arrives.
    move_pointer(editor, at);
    drive_ui(editor, norve_gui::mouse::Event(norve_gui::mouse::ButtonPressed{norve_gui::MouseButton::Left}));
    drive_ui(editor, norve_gui::mouse::Event(norve_gui::mouse::ButtonReleased{norve_gui::MouseButton::Left}));
}

}  // namespace walkthrough

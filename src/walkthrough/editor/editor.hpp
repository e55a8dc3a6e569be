// The headless editor of a walkthrough video: the product's editor object over the run's
// parameter set, operated the way a person would operate it. Input reaches it as the GUI
// toolkit's ordinary events at a synthetic pointer; the messages its widgets emit go through
// a bridge that writes the parameter set directly (there is no host here) and then to the
// editor's update. Controls are found by their layout component ids on the view as it is
// laid out now, so a click lands where a user would have to click.
//
// Besides the editor object it keeps what the video shows of the user: the pointer, the held
// button and Shift, the click marks that draw ripples, and a click armed at a menu entry the
// pointer already hovers (its ripple started early, the click itself must not start
// another). The drawing side (GPU objects, frame size) lives here as well: see capture.hpp.
//
// Logical pixels of the 864 x 476 editor throughout; times are timeline seconds. One thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norve/gui/event.hpp"
#include "norve/gui/user_interface.hpp"
#include "ui.hpp"
#include "verification/headless.hpp"
#include "walkthrough/encoder.hpp"
#include "walkthrough/pointer.hpp"

namespace walkthrough {

struct Editor {
    std::unique_ptr<ui::ProUi> state;
    norve_gui::Tree ui_cache;  // widget state carried from one build to the next
    std::vector<ClickMark> click_marks;
    ui::Context context;  // its bridge writes the shared parameter set
    std::shared_ptr<params::ProParams> params;
    double ui_time = 0;
    std::optional<Point> pointer;
    std::optional<Point> armed_click;
    bool pressed = false;
    bool shift = false;
    std::optional<verification::Headless> gpu;  // absent: the editor is driven but never drawn
    FrameSize frame_size;
    float scale = 1;

    // A parameter cache read from the shared set now.
    ui::Cache fresh_cache() const;
    // Synchronises the editor state with the parameter set and returns the cache it used.
    ui::Cache sync();
};

// The editor over `params` with the preset `initial_preset` loaded, drawn at `scale` pixels
// per logical pixel; the preset's or the GPU's failure. Without a GPU (`draw` false) the
// editor is only driven, which is what tests of the driving need.
std::variant<Editor, std::string> headless_editor(std::shared_ptr<params::ProParams> params,
                                                  const std::string& initial_preset, float scale, bool draw = true);

using Interface = norve_gui::UserInterface<ui::Message>;
using InterfaceUse = std::function<void(Interface& built, norve_gui::Cursor cursor)>;
// Builds the interface from the editor's composed view over the carried widget state, runs
// `use` on it with the pointer as cursor, and keeps the widget state it leaves.
void with_interface(Editor& editor, const ui::Cache& cache, const InterfaceUse& use);

// Feeds one input event through a freshly built interface and forwards the messages it emits.
void drive_ui(Editor& editor, const norve_gui::Event& event);
// Applies one message of the widgets: a parameter edit reaches the parameter set first.
void forward_message(Editor& editor, ui::Message message);

using Bounds = std::array<float, 4>;  // x, y, width, height
Point centre(const Bounds& bounds);

// The entry of a preset in the open preset menu; one shorter than a row is cut by the
// menu's edge.
std::string preset_entry_id(const std::string& key);
inline constexpr float PRESET_ROW_HEIGHT = 20.0f;
bool full_row(const Bounds& bounds);

// The bounds of the component `id` on the current view, or "Control {} is not visible on {}".
std::variant<Bounds, std::string> control_bounds(Editor& editor, const std::string& id);

// The open native menu: the last scrollable area of the widget tree and its overlays.
struct MenuBounds {
    Bounds bounds{};
    float scroll_x = 0, scroll_y = 0;
};
std::optional<MenuBounds> menu_bounds(Editor& editor);

// The point of option `index` of `count` in the open menu of selector `id`.
std::variant<Point, std::string> choice_point(Editor& editor, uint32_t id, uint64_t index, uint64_t count);
// Scrolls the open preset menu until the entry of `key` shows at full height; its centre.
std::variant<Point, std::string> reveal_preset(Editor& editor, const std::string& key);

// Puts the pointer at `to` and tells the interface it moved there.
void move_pointer(Editor& editor, Point to);
// Move, press and release the left button at `at`; the held-button flag stays as it was.
void click(Editor& editor, Point at);

}  // namespace walkthrough

// The editor application as the framework's editor host runs it, and what a plug-in's
// editor factory hands over. Plain interface, no windowing or GL in it, so the product can
// supply an editor without linking either; the host (host.hpp) does the drawing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "norve/editor/editor_bridge.hpp"
#include "norve/editor/param_gesture.hpp"
#include "norve/editor/physical_size.hpp"
#include "norve/editor/window_event.hpp"
#include "norve/gui/geometry.hpp"

namespace norve_gui {
class Painter;
}

namespace norve_editor {

enum class PointerShape : uint8_t { Default, Grab, Grabbing, Pointer, Text };

// What the host offers an application that runs its own frame loop (frame_driver.hpp): the
// window's size, whole frames that the host keeps a copy of, frames drawn over that copy,
// and the plug-in context (the host's parameter bridge and the window's clipboard).
// Painting is in logical points; the host applies the zoom given with the size.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    // The window takes this size at this zoom; the kept copy becomes void.
    virtual void resize(PhysicalSize size, float zoom) = 0;
    // Clears, paints a whole frame, keeps a copy of it and presents it.
    virtual void draw_full(const std::function<void(norve_gui::Painter&)>& paint) = 0;
    // Whether a whole frame is kept at the current size.
    virtual bool kept_frame() const = 0;
    // Starts from the kept copy, paints over it and presents; the copy stays as it was, so
    // successive frames drawn over it never pile up.
    virtual void draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) = 0;
    virtual PluginContext context() = 0;
    virtual void set_pointer(PointerShape shape) = 0;
};

// Runs on the host's main thread. Input arrives in the window's physical pixels (the app
// divides by its zoom; the toolkit's runtime does exactly that); drawing goes through the
// painter in logical points, zoomed by the painter.
class App {
public:
    virtual ~App() = default;
    virtual norve_gui::Size logical_size() const = 0;
    virtual float zoom() const = 0;  // physical pixels per logical point
    // Input since the last tick, `now` in seconds of a monotonic clock. Returns true when
    // the application wants a new frame drawn.
    virtual bool update(const std::vector<WindowEvent>& events, double now) = 0;
    virtual void draw(norve_gui::Painter& painter) = 0;
    virtual PointerShape pointer() const { return PointerShape::Default; }
    // The parameter gestures its widgets sent since the last call, in the order sent; the
    // host applies them right after update.
    virtual std::vector<ParamMessage> take_gestures() { return {}; }
    // A sentence for the user from the program that runs the editor (Host::notify); an
    // application with no place to show one drops it.
    virtual void notify(std::string text) { (void)text; }

    // An application with a frame loop of its own returns true: the host then calls frame()
    // at every tick instead of update() and draw(), and leaves sizing and drawing to it.
    virtual bool drives_frames() const { return false; }
    // `redraw` is true when the host wants a whole frame (first tick, expose, resize).
    virtual void frame(const std::vector<WindowEvent>& events, double now, bool redraw, FrameTarget& target) {
        (void)events, (void)now, (void)redraw, (void)target;
    }
};

// What a plug-in's editor factory returns each time a host opens the editor.
struct EditorSetup {
    std::unique_ptr<App> app;              // null: the plug-in has no editor
    std::string gpu_failure_message;       // shown when the GPU cannot be used
};

}  // namespace norve_editor

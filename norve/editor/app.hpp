// The editor application as the framework's editor host runs it, and what a plug-in's
// editor factory hands over. Plain interface, no windowing or GL in it, so the product can
// supply an editor without linking either; the host (host.hpp) does the drawing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "norve/editor/param_gesture.hpp"
#include "norve/editor/window_event.hpp"
#include "norve/gui/geometry.hpp"

namespace norve_gui {
class Painter;
}

namespace norve_editor {

enum class PointerShape : uint8_t { Default, Grab, Grabbing, Pointer, Text };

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
};

// What a plug-in's editor factory returns each time a host opens the editor.
struct EditorSetup {
    std::unique_ptr<App> app;              // null: the plug-in has no editor
    std::string gpu_failure_message;       // shown when the GPU cannot be used
};

}  // namespace norve_editor

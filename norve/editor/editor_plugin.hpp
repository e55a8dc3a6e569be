// The framework's contract with a plug-in's editor object.
//
// The editor object holds every piece of editor state and is driven on the editor's UI
// thread by the frame driver (frame_driver.hpp): it is built when the host opens the
// editor, sees messages through update(), describes itself through view(), and answers the
// per-frame questions the driver asks (needs_redraw, displays_changed) so that an idle
// editor costs no layout. It never writes parameters: every edit goes to the host through
// the EditorBridge of its PluginContext, and the new value comes back in the ParamCache on a
// later tick.
//
// Messages: an application message of the editor's own type, a parameter gesture sent by a
// knob or slider (the driver applies it to the host before update sees it), the poll tick
// the driver adds once per full frame, after the other messages, or a notice that the
// program running the editor hands over (editor_message.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "norve/editor/editor_bridge.hpp"
#include "norve/editor/editor_message.hpp"
#include "norve/editor/param_cache.hpp"
#include "norve/editor/param_gesture.hpp"
#include "norve/gui/subscription.hpp"
#include "norve/gui/widget.hpp"

namespace norve_gui {
class Painter;
}

namespace norve_editor {

// The editor object. Seven operations (construction, view, update, subscription,
// needs_redraw, draw_displays, displays_changed), the displays refresh the driver runs
// before a displays-only frame, and two queries: the interface size and whether a baked
// scene is drawn now.
template <class M>
class EditorPlugin {
public:
    virtual ~EditorPlugin() = default;
    virtual norve_gui::Element<EditorMessage<M>> view(const ParamCache& cache) = 0;
    virtual void update(EditorMessage<M> message, const ParamCache& cache, PluginContext& context) = 0;
    virtual std::vector<norve_gui::Subscription<M>> subscription() { return {}; }
    // A full frame is due although no message arrived.
    virtual bool needs_redraw() = 0;
    // The live displays have something new to show.
    virtual bool displays_changed() const = 0;
    virtual void refresh_displays() = 0;
    // Draws only the live displays, over the last full frame.
    virtual void draw_displays(const ParamCache& cache, norve_gui::Painter& layer) = 0;
    // Percent; the window is the logical size times percent / 100.
    virtual uint16_t interface_size() const = 0;
    virtual bool has_scene(const ParamCache& cache) = 0;
};

}  // namespace norve_editor

// One display tick of an editor object: the body of the timer that the VST3 view and the
// standalone window run at about 60 Hz. Pure logic: the drawing goes to a FrameSurface that
// the window side implements with the GPU layer, so the order of the steps is tested with a
// mock editor and no window.
//
// A tick, in this order:
// 1. Size: the editor's interface size (percent / 100) is compared with the scale in
//    effect; when it moved by more than 1e-9 the surface takes the logical size times the new
//    scale and the host is asked for it through the bridge (a refusal is logged as a warning
//    and the editor keeps the new size: the host may still grow its frame later).
// 2. The parameter cache is refreshed and the subscriptions are drained into the pending
//    messages.
// 3. A full frame when a message is pending, the cache changed, the framework wants one
//    (expose, resize, a widget asking to redraw) or the editor's needs_redraw() says so:
//    every pending message through update (a parameter gesture goes to the host before
//    update sees it), a fresh cache, the poll tick through update, the subscriptions asked
//    again, then view() and a full redraw that the surface keeps.
// 4. Otherwise, when displays_changed() and the pacing admits a frame: over the frame the
//    surface kept at its current size, refresh_displays() and draw_displays(); when it kept
//    none, a full frame as in 3. What the refresh took in can change more than the live
//    displays (a tuner panel's reading follows the new samples): when needs_redraw() says
//    so after the refresh, a full frame as in 3 instead, so a panel over the view follows
//    its data without any input event.
// 5. Otherwise nothing is drawn.
// Editor thread only.
#pragma once

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "norve/editor/editor_plugin.hpp"
#include "norve/editor/physical_size.hpp"
#include "norve/log/log.hpp"

namespace norve_editor {

enum class Drawn : uint8_t { Nothing, Full, Displays };

struct TickInput {
    double now = 0;                 // seconds of the caller's monotonic clock
    bool frame_wanted = false;      // the framework wants a full frame of its own accord
    bool displays_admitted = true;  // the display pacing admits a displays-only frame now
};

template <class M>
class FrameSurface {
public:
    virtual ~FrameSurface() = default;
    // The window takes this size in physical pixels; a kept frame of another size is void.
    virtual void resize(PhysicalSize size) = 0;
    // Builds the interface from a fresh view, draws a whole frame, presents and keeps it.
    virtual void draw_full(norve_gui::Element<EditorMessage<M>> root) = 0;
    // Whether a full frame is kept at the surface's current size.
    virtual bool kept_frame() const = 0;
    // Draws over the kept frame whatever `paint` paints, and presents it.
    virtual void draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) = 0;
};

template <class M>
class FrameDriver {
public:
    // `scale` is the zoom the surface was opened with; with `follow_size` off (an editor
    // shown at a fixed zoom) the interface size is never followed.
    FrameDriver(EditorPlugin<M>& editor, ParamCache cache, PluginContext context, FrameSurface<M>& surface,
                norve_gui::Size logical, float scale, bool follow_size = true)
        : editor_(editor), cache_(std::move(cache)), context_(std::move(context)), surface_(surface),
          logical_(logical), scale_(scale), follow_size_(follow_size) {
        subscriptions_ = editor_.subscription();
    }

    ParamCache& cache() { return cache_; }
    const PluginContext& context() const { return context_; }
    float scale() const { return scale_; }
    // Whether the last tick drew because the displays changed (a displays-only frame, or the
    // full frame that stood in for one): the pacing counts those.
    bool drew_for_displays() const { return for_displays_; }

    // A message a widget published; handled at the next tick.
    void queue(EditorMessage<M> message) { pending_.push_back(std::move(message)); }

    Drawn tick(const TickInput& input) {
        bool wanted = follow_interface_size() || input.frame_wanted;
        bool changed = cache_.refresh();
        std::vector<M> drained;
        running_.run(subscriptions_, input.now, drained);
        for (M& m : drained) pending_.push_back(EditorMessage<M>(std::move(m)));

        for_displays_ = false;
        if (!pending_.empty() || changed || wanted || editor_.needs_redraw()) {
            full_frame();
            return Drawn::Full;
        }
        if (editor_.displays_changed() && input.displays_admitted) {
            for_displays_ = true;
            if (!surface_.kept_frame()) {
                full_frame();
                return Drawn::Full;
            }
            editor_.refresh_displays();
            if (editor_.needs_redraw()) {
                full_frame();
                return Drawn::Full;
            }
            surface_.draw_over_kept([this](norve_gui::Painter& layer) { editor_.draw_displays(cache_, layer); });
            return Drawn::Displays;
        }
        return Drawn::Nothing;
    }

private:
    // True when the surface took a new size.
    bool follow_interface_size() {
        if (!follow_size_) return false;
        double scale = editor_.interface_size() / 100.0;
        if (!(scale > 0) || !std::isfinite(scale) || std::fabs(scale - scale_) <= 1e-9) return false;
        scale_ = static_cast<float>(scale);
        PhysicalSize size = physical_size(logical_, scale_);
        surface_.resize(size);
        if (context_.bridge == nullptr || !context_.bridge->request_resize(size.width, size.height))
            NORVE_WARN("norve_editor", "host declined the editor resize to {}x{}", size.width, size.height);
        return true;
    }

    void full_frame() {
        std::vector<EditorMessage<M>> messages;
        messages.swap(pending_);
        for (EditorMessage<M>& m : messages) {
            if (const ParamMessage* gesture = std::get_if<ParamMessage>(&m); gesture != nullptr && context_.bridge != nullptr)
                send(*gesture, *context_.bridge);
            editor_.update(std::move(m), cache_, context_);
        }
        cache_.refresh();
        editor_.update(PollTick{}, cache_, context_);
        subscriptions_ = editor_.subscription();
        surface_.draw_full(editor_.view(cache_));
    }

    EditorPlugin<M>& editor_;
    ParamCache cache_;
    PluginContext context_;
    FrameSurface<M>& surface_;
    norve_gui::Size logical_;
    float scale_;
    bool follow_size_;
    std::vector<EditorMessage<M>> pending_;
    std::vector<norve_gui::Subscription<M>> subscriptions_;
    norve_gui::Subscriptions<M> running_;
    bool for_displays_ = false;
};

}  // namespace norve_editor

// A toolkit application as the editor host runs it. Each tick, the window's input becomes
// toolkit events (toolkit_events.hpp) queued on the toolkit's runtime, which then runs once:
// subscriptions, events in order, messages through update, a rebuilt view, and the
// operations update queued. Drawing lays the view out at the logical size and paints it
// through the host's renderer, which applies the zoom. When update changes the zoom, the
// runtime takes the window's new physical size at once, so the next frame is laid out at
// the same logical size, and the host resizes the window at the same tick.
//
// Parameter gestures: messages that `gesture` recognises are handed to the host as well
// (take_gestures), after update has seen them, in the order published.
#pragma once

#include <functional>
#include <memory>

#include "norve/editor/app.hpp"
#include "norve/editor/host.hpp"
#include "norve/editor/toolkit_events.hpp"
#include "norve/gui/application.hpp"

namespace norve_editor {

template <class Message>
using GestureOf = std::function<const ParamMessage*(const Message&)>;

template <class Message>
class ToolkitApp final : public App {
public:
    ToolkitApp(std::unique_ptr<norve_gui::Application<Message>> app, norve_gui::Size logical, GestureOf<Message> gesture = {})
        : app_(std::move(app)), logical_(logical), zoom_(app_->scale_factor()), gesture_(std::move(gesture)),
          runtime_(*app_, pixels()) {}

    norve_gui::Size logical_size() const override { return logical_; }
    float zoom() const override { return zoom_; }

    bool update(const std::vector<WindowEvent>& events, double now) override {
        for (const WindowEvent& e : events)
            for (norve_gui::Event& t : events_.translate(e)) runtime_.queue(std::move(t));
        norve_gui::RunResult<Message> result = runtime_.run(now);
        if (gesture_)
            for (const Message& m : result.messages)
                if (const ParamMessage* g = gesture_(m)) gestures_.push_back(*g);
        if (float zoom = app_->scale_factor(); zoom != zoom_ && zoom > 0) {
            zoom_ = zoom;
            runtime_.queue(norve_gui::window::Event(norve_gui::window::Resized{pixels()}));
            result.redraw = true;
        }
        return result.redraw || !events.empty();
    }
    void draw(norve_gui::Painter& painter) override { pointer_ = pointer_shape(runtime_.draw(painter)); }
    PointerShape pointer() const override { return pointer_; }
    std::vector<ParamMessage> take_gestures() override { return std::exchange(gestures_, {}); }

    norve_gui::Application<Message>& application() { return *app_; }
    norve_gui::Runtime<Message>& runtime() { return runtime_; }

private:
    norve_gui::Size pixels() const {
        PhysicalSize size = physical_size(logical_, zoom_);
        return {static_cast<float>(size.width), static_cast<float>(size.height)};
    }

    std::unique_ptr<norve_gui::Application<Message>> app_;
    norve_gui::Size logical_;
    float zoom_;
    GestureOf<Message> gesture_;
    norve_gui::Runtime<Message> runtime_;
    ToolkitEvents events_;
    PointerShape pointer_ = PointerShape::Default;
    std::vector<ParamMessage> gestures_;
};

}  // namespace norve_editor

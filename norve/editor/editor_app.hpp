// An editor object (editor_plugin.hpp) as the editor host runs it: the application a
// plug-in's editor factory hands over when its editor has a frame loop of its own. At every
// tick of the host (the VST3 view's timer, the standalone window's poll loop) the window's
// input goes to the interface last built, the messages it publishes are queued on the frame
// driver, and the driver runs one tick: a full frame, the live displays over the kept frame,
// or nothing (frame_driver.hpp). The driver and the window surface are made at the first
// tick, once the host can give the plug-in context and a place to draw.
//
// Pacing: frames drawn for the displays (displays-only frames, and the full frames that
// stand in for them) are admitted at most once per DISPLAYS_INTERVAL, so a burst of window
// events (each of which ticks the host) does not redraw the meters or a tuner panel faster
// than the display shows them. Editor thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norve/editor/app.hpp"
#include "norve/editor/frame_driver.hpp"
#include "norve/editor/window_surface.hpp"

namespace norve_editor {

inline constexpr double DISPLAYS_INTERVAL = 0.015;  // seconds; just under a 60 Hz frame

template <class M>
class EditorApp final : public App {
public:
    // `zoom` is the interface size the editor opens with (physical pixels per point).
    EditorApp(std::unique_ptr<EditorPlugin<M>> editor, std::shared_ptr<norve_core::Params> params,
              norve_gui::Size logical, float zoom)
        : editor_(std::move(editor)), params_(std::move(params)), logical_(logical), zoom_(zoom) {}

    norve_gui::Size logical_size() const override { return logical_; }
    float zoom() const override { return surface_ ? surface_->zoom() : zoom_; }
    bool update(const std::vector<WindowEvent>&, double) override { return false; }
    void draw(norve_gui::Painter&) override {}

    bool drives_frames() const override { return true; }
    void frame(const std::vector<WindowEvent>& events, double now, bool redraw, FrameTarget& target) override {
        if (!driver_) {
            surface_.emplace(target, logical_, zoom_);
            driver_.emplace(*editor_, ParamCache(params_), target.context(), *surface_, logical_, zoom_);
            for (std::string& text : notices_) driver_->queue(HostNotice{std::move(text)});
            notices_.clear();
            redraw = true;
        }
        std::vector<EditorMessage<M>> published;
        if (surface_->deliver(events, now, published)) redraw = true;
        for (EditorMessage<M>& m : published) driver_->queue(std::move(m));
        bool admitted = !last_displays_ || now - *last_displays_ >= DISPLAYS_INTERVAL;
        last_ = driver_->tick({now, redraw, admitted});
        if (driver_->drew_for_displays()) last_displays_ = now;
    }

    // Queued as a HostNotice for the next tick (held until the first tick makes the driver).
    void notify(std::string text) override {
        if (driver_) driver_->queue(HostNotice{std::move(text)});
        else notices_.push_back(std::move(text));
    }

    EditorPlugin<M>& editor() { return *editor_; }
    // What the last tick drew.
    Drawn last_drawn() const { return last_; }

private:
    std::unique_ptr<EditorPlugin<M>> editor_;
    std::shared_ptr<norve_core::Params> params_;
    norve_gui::Size logical_;
    float zoom_;
    std::optional<WindowSurface<M>> surface_;
    std::optional<FrameDriver<M>> driver_;
    std::optional<double> last_displays_;
    std::vector<std::string> notices_;  // notified before the first tick
    Drawn last_ = Drawn::Nothing;
};

}  // namespace norve_editor

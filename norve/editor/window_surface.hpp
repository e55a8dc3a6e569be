// The window side of a frame driver: the FrameSurface that an editor window gives the
// driver. It owns the built interface (the view of the last full frame, with the widgets'
// state tree carried from build to build) and paints through the host's FrameTarget, which
// keeps a copy of every full frame so that displays-only frames start from that copy each
// time instead of piling up on one another. A resize voids the copy.
//
// Input: the window's events, in physical pixels, go to the interface last built (pointer
// positions divided by the zoom), and every message its widgets publish is handed to the
// driver's queue. Editor thread only.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "norve/editor/app.hpp"
#include "norve/editor/frame_driver.hpp"
#include "norve/editor/toolkit_events.hpp"
#include "norve/gui/user_interface.hpp"

namespace norve_editor {

template <class M>
class WindowSurface final : public FrameSurface<M> {
public:
    using Message = EditorMessage<M>;

    WindowSurface(FrameTarget& target, norve_gui::Size logical, float zoom)
        : target_(target), logical_(logical), zoom_(zoom) {}

    float zoom() const { return zoom_; }
    bool built() const { return ui_.has_value(); }

    // The FrameSurface contract. The driver moved its scale before it resizes, so the zoom
    // is what the new size says of the logical size.
    void resize(PhysicalSize size) override {
        zoom_ = static_cast<float>(size.width) / logical_.width;
        target_.resize(size, zoom_);
    }
    void draw_full(norve_gui::Element<Message> root) override {
        norve_gui::Tree tree = ui_ ? std::move(*ui_).into_tree() : norve_gui::Tree{};
        ui_.reset();
        ui_.emplace(std::move(root), logical_, std::move(tree));
        target_.draw_full([this](norve_gui::Painter& painter) {
            target_.set_pointer(pointer_shape(ui_->draw(painter, {}, cursor_)));
        });
    }
    bool kept_frame() const override { return target_.kept_frame(); }
    void draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) override {
        target_.draw_over_kept(paint);
    }

    // Delivers the window's events and a redraw request at `now` to the interface, each
    // event with the pointer position it found (a burst of input between two ticks keeps
    // its order: a press goes where the pointer was when it happened). The messages its
    // widgets publish go to `out`. True when a widget asked for a new frame.
    bool deliver(const std::vector<WindowEvent>& events, double now, std::vector<Message>& out) {
        bool redraw = false;
        auto one = [&](const norve_gui::Event& e) {
            if (ui_) redraw = ui_->update(std::span<const norve_gui::Event>(&e, 1), cursor_, out).redraw || redraw;
        };
        for (const WindowEvent& e : events)
            for (norve_gui::Event& t : events_.translate(e)) {
                auto* mouse = std::get_if<norve_gui::mouse::Event>(&t);
                if (auto* moved = mouse ? std::get_if<norve_gui::mouse::CursorMoved>(mouse) : nullptr) {
                    moved->position = {moved->position.x / zoom_, moved->position.y / zoom_};
                    cursor_ = norve_gui::Cursor::available(moved->position);
                } else if (norve_gui::as<norve_gui::mouse::CursorLeft>(t)) {
                    cursor_ = norve_gui::Cursor::unavailable();
                } else if (norve_gui::as<norve_gui::window::Resized>(t)) {
                    continue;  // the interface keeps its logical size whatever the window does
                }
                one(t);
            }
        one(norve_gui::window::Event(norve_gui::window::RedrawRequested{now}));
        return redraw;
    }

private:
    FrameTarget& target_;
    norve_gui::Size logical_;
    float zoom_;
    norve_gui::Cursor cursor_ = norve_gui::Cursor::unavailable();
    ToolkitEvents events_;
    std::optional<norve_gui::UserInterface<Message>> ui_;
};

}  // namespace norve_editor

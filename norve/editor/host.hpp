// The editor host: runs an editor application in an X11 window at its logical size times
// its zoom, drawing through the GPU layer. It has no thread of its own: whoever owns it
// (the VST3 view on the host's run loop, a test, the standalone host) calls tick(), which
// polls the window, hands the application its input in logical points, and draws a frame
// when something changed. A zoom the application reports is followed at the next tick: the
// window takes the new physical size and the owner hears of it (a plug-in view must ask its
// host to resize the frame around it).
//
// An application that runs its own frame loop (App::drives_frames, a frame driver over an
// editor object) gets the host as its FrameTarget instead: the host then keeps a copy of
// every whole frame so that displays-only frames are drawn over that copy, gives it the
// plug-in context (parameter gestures to the tree and the host, resize requests to
// `request_resize`, the window's clipboard) and leaves sizing to it.
//
// When no OpenGL 3.3 context can be had, the host still opens its window, writes one
// "norve:" line on stderr, and shows the given failure message drawn with cairo instead.
// Everything runs on the thread that opened the host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "norve/editor/app.hpp"
#include "norve/editor/param_gesture.hpp"
#include "norve/editor/physical_size.hpp"
#include "norve/editor/window.hpp"
#include "norve/gpu/context.hpp"
#include "norve/gpu/frame.hpp"
#include "norve/gpu/renderer.hpp"

namespace norve_editor {

struct HostOptions {
    unsigned long parent = 0;                 // embed in this X window; 0: top-level
    std::string title;                        // top-level windows only
    std::string gpu_failure_message;          // shown when the GPU cannot be used
    norve_gpu::Color background{0.115f, 0.13f, 0.14f, 1};
    norve_core::Params* params = nullptr;  // the tree the editor's gestures change
    GestureSink* gestures = nullptr;       // the plug-in host's begin, perform and end edit
    // Asks whoever embeds the window for a new size (physical pixels); false when refused.
    // Unset: a top-level window takes any size the editor asks for.
    std::function<bool(uint32_t, uint32_t)> request_resize{};
    // Ctrl+Q closes the window as its close button would (a top-level application window;
    // Linux has no application menu to carry the shortcut).
    bool quit_key = false;
};


// Positions of pointer events divided by the scale (physical pixels to logical points).
WindowEvent to_logical(WindowEvent event, float scale);

class Host final : private FrameTarget {
public:
    // Null only when no window can be opened (no X display); `error` says why.
    static std::unique_ptr<Host> open(std::unique_ptr<App> app, const HostOptions& options, std::string& error);
    ~Host();

    // Poll, update, and draw when needed. Returns false once the window was asked to close.
    bool tick(double now);
    // Hands the application a sentence for the user (a HostNotice for an editor object),
    // shown from the next tick on.
    void notify(std::string text) { app_->notify(std::move(text)); }
    Window& window() { return *window_; }
    App& app() { return *app_; }
    bool gpu_failed() const { return context_ == nullptr; }
    PhysicalSize size() const { return size_; }
    uint64_t frames_drawn() const { return frames_; }
    // Called after the window took a new size because the zoom changed.
    std::function<void(PhysicalSize)> on_resized;
    // The last frame drawn, read back (tests and verification); empty without a GPU.
    std::vector<uint8_t> read_frame() const;

private:
    Host() = default;
    void draw_frame();
    void draw_failure();
    void present();

    // FrameTarget, for applications that drive their own frames.
    void resize(PhysicalSize size, float zoom) override;
    void draw_full(const std::function<void(norve_gui::Painter&)>& paint) override;
    bool kept_frame() const override { return kept_ != nullptr && kept_valid_; }
    void draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) override;
    PluginContext context() override { return context_for_app_; }
    void set_pointer(PointerShape shape) override { window_->set_cursor(shape); }

    std::unique_ptr<App> app_;
    HostOptions options_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<norve_gpu::Context> context_;
    std::unique_ptr<norve_gpu::Renderer> renderer_;
    std::unique_ptr<norve_gpu::Frame> frame_;
    std::unique_ptr<norve_gpu::Frame> kept_;  // the last whole frame, for frames drawn over it
    bool kept_valid_ = false;
    PluginContext context_for_app_;
    PhysicalSize size_;
    float zoom_ = 1;
    bool dirty_ = true;
    bool open_ = true;
    uint64_t frames_ = 0;
};

}  // namespace norve_editor

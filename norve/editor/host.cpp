/*
 * Runs an application in an X11 window, with OpenGL when it is available and a failure text when
 * it is not. Each tick polls the window and then either hands the whole frame to an application
 * with its own loop, which draws back through resize, draw_full and draw_over_kept, or calls
 * update, applies its gestures, follows its zoom and draws if dirty_ is set. A null context_ is
 * the sign that there is no GPU. Both ways of drawing render into frame_ and end in present().
 */
#include "norve/editor/host.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

#include "norve/editor/adapter_note.hpp"
#include "norve/editor/failure_message.hpp"
#include "norve/editor/window_clipboard.hpp"
#include "norve/log/log.hpp"

namespace norve_editor {

namespace {

constexpr uint32_t KEY_Q = 0x71, KEY_SHIFTED_Q = 0x51;  // the X keysyms of q and Q
// The window lifecycle: the one target whose information records reach the log file.
constexpr std::string_view WINDOW_TARGET = "norve_editor::window";

bool is_quit_key(const WindowEvent& event) {
    const KeyPressed* key = std::get_if<KeyPressed>(&event);
    // Shift is allowed, hence the two keysyms, but Alt held with Control is not.
    return key != nullptr && key->modifiers.control && !key->modifiers.alt &&
           (key->keysym == KEY_Q || key->keysym == KEY_SHIFTED_Q);
}

}  // namespace

WindowEvent to_logical(WindowEvent event, float scale) {
    std::visit(
        [scale](auto& e) {
            if constexpr (requires { e.x; e.y; }) {
                using T = std::decay_t<decltype(e)>;
                // Wheel events keep their x and y undivided; events without both members pass
                // through untouched. At scale 2, a pointer at 300, 120 becomes 150, 60.
                if constexpr (!std::is_same_v<T, WheelScrolled>) {
                    e.x /= scale;
                    e.y /= scale;
                }
            }
        },
        event);
    return event;
}

std::unique_ptr<Host> Host::open(std::unique_ptr<App> app, const HostOptions& options, std::string& error) {
    std::unique_ptr<Host> host(new Host());
    host->app_ = std::move(app);
    host->options_ = options;
    host->zoom_ = host->app_->zoom();
    host->size_ = physical_size(host->app_->logical_size(), host->zoom_);
    host->window_ = Window::open({options.title, host->size_.width, host->size_.height, options.parent}, error);
    if (host->window_ == nullptr) {
        NORVE_ERROR("norve_window", "the editor window could not open: {}", error);
        return nullptr;
    }

    norve_gpu::Opened opened = norve_gpu::open_on_x11_window(host->window_->display(), host->window_->id());
    std::string gpu_error = opened.error;
    if (opened.context != nullptr) {
        host->context_ = std::move(opened.context);
        host->renderer_ = norve_gpu::Renderer::create(gpu_error);
        if (host->renderer_ != nullptr) host->frame_ = std::make_unique<norve_gpu::Frame>(host->size_.width, host->size_.height);
        else host->context_.reset();
    }
    // A missing GPU does not make open fail: the host is still returned and its window shows the
    // failure text. Only a window that cannot open gives null.
    if (host->context_ == nullptr) {
        std::fprintf(stderr, "norve: the editor cannot draw with the GPU: %s\n", gpu_error.c_str());
        // The message the window shows sends the user to the log: the reason must be there.
        NORVE_ERROR("norve_gpu", "the editor cannot draw with the GPU: {}", gpu_error);
    } else {
        const norve_gpu::ContextInfo& info = host->context_->info();
        bool software = info.renderer.find("llvmpipe") != std::string::npos ||
                        info.renderer.find("softpipe") != std::string::npos;
        record_adapter({info.renderer, "OpenGL", software ? "cpu" : "gpu", info.vendor, info.version});
    }
    Host* raw = host.get();
    std::function<bool(uint32_t, uint32_t)> request = options.request_resize;
    if (!request) request = [](uint32_t, uint32_t) { return true; };  // a top-level window sizes itself
    raw->context_for_app_.bridge = std::make_shared<HostBridge>(options.params, options.gestures, std::move(request));
    raw->context_for_app_.clipboard = std::make_shared<WindowClipboard>(*raw->window_);
    host->window_->show();
    NORVE_INFO(WINDOW_TARGET, "editor window opened, {}x{} pixels{}", host->size_.width, host->size_.height,
               options.parent ? " in the host's window" : "");
    return host;
}

Host::~Host() {
    // The application goes first, under the context (what it drew may hold GL objects),
    // and with it what it kept of the plug-in context (the clipboard over the window).
    if (context_ != nullptr) context_->make_current();
    app_.reset();
    // The clipboard refers to the window, so this reference to it is dropped while the window
    // still exists.
    context_for_app_ = {};
    if (context_ != nullptr) {
        // GL objects are released while their context is still there and current, the context
        // itself last.
        kept_.reset();
        frame_.reset();
        renderer_.reset();
        context_.reset();  // before the window closes its X connection
    }
    window_.reset();
    NORVE_INFO(WINDOW_TARGET, "editor window closed after {} frames", frames_);
}

bool Host::tick(double now) {
    std::vector<WindowEvent> events = window_->poll();
    for (const WindowEvent& e : events) {
        // Closing only clears open_: the rest of this tick still runs, and the caller learns of it
        // from the return value.
        if (std::holds_alternative<CloseRequested>(e) || (options_.quit_key && is_quit_key(e))) open_ = false;
        if (std::holds_alternative<Exposed>(e) || std::holds_alternative<Resized>(e)) dirty_ = true;
    }
    if (app_->drives_frames()) {
        // The flag is taken and cleared before the frame runs, so one expose or resize asks for
        // one whole frame.
        const bool whole = std::exchange(dirty_, false);  // true on the first tick
        // Without the GPU only the failure message shows: the editor is not run at all.
        if (context_ == nullptr) {
            if (whole) draw_failure();
        } else {
            app_->frame(events, now, whole, *this);
        }
        return open_;
    }
    if (app_->update(events, now)) dirty_ = true;
    // Gestures are applied before the draw further down.
    for (const ParamMessage& gesture : app_->take_gestures()) apply(gesture, options_.params, options_.gestures);
    window_->set_cursor(app_->pointer());

    float zoom = app_->zoom();
    // A zoom that is not finite or not positive is ignored and the last good one stays in force.
    if (zoom != zoom_ && std::isfinite(zoom) && zoom > 0) {
        zoom_ = zoom;
        PhysicalSize size = physical_size(app_->logical_size(), zoom_);
        // A tiny zoom change can leave the same pixel size: the window is then left alone, but the
        // frame is still redrawn at the new zoom.
        if (size != size_) {
            size_ = size;
            window_->resize(size.width, size.height);
            if (on_resized) on_resized(size_);
        }
        dirty_ = true;
    }
    if (dirty_) {
        dirty_ = false;
        if (context_ != nullptr) draw_frame();
        else draw_failure();
    }
    return open_;
}

void Host::draw_frame() {
    context_->make_current();
    renderer_->begin({size_.width, size_.height, zoom_});
    app_->draw(*renderer_);
    renderer_->render(*frame_, options_.background);
    present();
}

void Host::present() {
    frame_->blit_to_window();
    context_->swap_buffers();
    ++frames_;
}

void Host::resize(PhysicalSize size, float zoom) {
    // Cleared before the early return below, because a new zoom at an unchanged size also makes
    // the kept copy out of date.
    kept_valid_ = false;
    if (std::isfinite(zoom) && zoom > 0) zoom_ = zoom;
    if (size == size_) return;
    size_ = size;
    window_->resize(size.width, size.height);
}

void Host::draw_full(const std::function<void(norve_gui::Painter&)>& paint) {
    if (context_ == nullptr) return;
    context_->make_current();
    renderer_->begin({size_.width, size_.height, zoom_});
    paint(*renderer_);
    renderer_->render(*frame_, options_.background);
    if (kept_ == nullptr) kept_ = std::make_unique<norve_gpu::Frame>(frame_->width(), frame_->height());
    // Copied before presenting, so the copy holds the plain full frame that later draw_over_kept
    // calls start from.
    kept_->copy_from(*frame_);
    kept_valid_ = true;
    present();
}

void Host::draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) {
    if (context_ == nullptr || !kept_frame()) return;
    context_->make_current();
    // Each call restores the kept picture first, which wipes what the previous call painted over
    // it; kept_ itself is only read.
    frame_->copy_from(*kept_);
    renderer_->begin({size_.width, size_.height, zoom_});
    paint(*renderer_);
    // No background is passed here, since the restored picture has to stay beneath the new
    // painting.
    renderer_->render(*frame_, std::nullopt);
    present();
}

void Host::draw_failure() {
    draw_failure_message(window_->display(), window_->id(), size_.width, size_.height, options_.gpu_failure_message,
                         options_.background);
}

std::vector<uint8_t> Host::read_frame() const {
    // Empty without a GPU or before the first presented frame, as frames_ is raised only in
    // present().
    if (context_ == nullptr || frames_ == 0) return {};
    context_->make_current();
    return frame_->read_rgba();
}

}  // namespace norve_editor

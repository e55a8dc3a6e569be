// An OpenGL 3.3 core context through EGL (Mesa): surfaceless for headless frames (no X
// server needed) or on an X11 window, whose back buffer receives finished frames.
// A context belongs to the thread that made it current; every call on it and on the GL
// objects made under it comes from that thread. Opening fails with a sentence saying
// what could not be had, never by crashing, so an editor can fall back to a message.
#pragma once

#include <memory>
#include <string>

namespace norve_gpu {

struct ContextInfo {
    int major = 0;                 // GL version actually granted
    int minor = 0;
    bool clip_control = false;     // glClipControl available (top-left origin without a flip)
    std::string renderer;          // GL_RENDERER, GL_VENDOR and GL_VERSION, for diagnostics
    std::string vendor;
    std::string version;
};

class Context {
public:
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool make_current();
    // Shows the window surface's back buffer; no-op for a surfaceless context.
    void swap_buffers();
    const ContextInfo& info() const { return info_; }
    bool has_window() const;

private:
    friend struct ContextOpener;
    Context() = default;
    void* display_ = nullptr;  // EGLDisplay
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface or null
    ContextInfo info_;
};

struct Opened {
    std::unique_ptr<Context> context;  // null on failure
    std::string error;                 // why, when context is null
};

// Surfaceless context on the default device; current on return.
Opened open_headless();
// Context drawing into an X11 window of the given connection (a Display*); current on return.
// The connection must outlive the context.
Opened open_on_x11_window(void* x_display, unsigned long window);

}  // namespace norve_gpu

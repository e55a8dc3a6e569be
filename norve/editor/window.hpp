// An X11 window of the editor on a connection of its own: either a child of a window the
// host gives (a plug-in view embedded in the host's editor frame) or a top-level window
// (tests and the standalone host). It reports pointer, wheel, key, focus, expose, resize
// and close as WindowEvent values when polled, never blocking; shows the Xcursor cursors
// the toolkit asks for; and owns the CLIPBOARD while it holds text put there, for as long
// as the window lives. One thread (the host's main thread) makes every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "norve/editor/app.hpp"
#include "norve/editor/window_event.hpp"

struct _XDisplay;
union _XEvent;

namespace norve_editor {

struct WindowOptions {
    std::string title;
    uint32_t width = 1, height = 1;   // physical pixels
    unsigned long parent = 0;         // X window id to embed in; 0 makes a top-level window
};

class Window {
public:
    // Opens the display named by DISPLAY. Null with the reason on failure.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    _XDisplay* display() const { return display_; }
    unsigned long id() const { return window_; }
    int connection_fd() const;         // for the host's run loop to watch
    // The size the server last confirmed.
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    void show();
    void resize(uint32_t width, uint32_t height);
    // Everything that arrived since the last poll, without waiting.
    std::vector<WindowEvent> poll();
    void set_cursor(PointerShape shape);
    // Puts text on the CLIPBOARD: this window answers requests for it until another
    // client takes the selection or the window closes.
    void set_clipboard(std::string text);
    // Asks for the CLIPBOARD's text; it comes back as a ClipboardText event from poll().
    void request_clipboard();
    void flush();

private:
    Window() = default;
    void translate(_XEvent& event, std::vector<WindowEvent>& out);
    void answer_selection_request(const _XEvent& request);

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    uint32_t width_ = 0, height_ = 0;
    bool top_level_ = false;
    PointerShape cursor_ = PointerShape::Default;
    unsigned long cursors_[5] = {};
    std::unique_ptr<class Keyboard> keyboard_;
    std::string clipboard_;
    bool owns_clipboard_ = false;
    struct Atoms {
        unsigned long clipboard, utf8, targets, wm_protocols, wm_delete, transfer, text;
    } atoms_{};
};

}  // namespace norve_editor

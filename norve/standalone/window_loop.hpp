// The standalone host's window mode: the plug-in's editor in a top-level window, driven
// from one poll loop on the host's main thread. The loop waits on the X connection, a
// 16 ms timer (the editor's display tick), an eventfd that other threads write to wake it
// (the device list after a probe) and the quit signals; every wake-up runs one tick of the
// editor host. It ends when the window is closed, Ctrl+Q is pressed in it, or a quit signal
// (SIGINT, SIGTERM, SIGHUP) arrives (the caller blocked them on every thread, so they are
// read here).
//
// Everything but wake() runs on the thread that opened the loop.
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "norve/editor/host.hpp"

namespace norve_standalone {

class WindowLoop {
public:
    // The window with the editor (a top-level window titled `options.title`, Ctrl+Q
    // quitting), or the reason it could not open. `quit` are the signals that end the loop.
    static std::variant<std::unique_ptr<WindowLoop>, std::string> open(std::unique_ptr<norve_editor::App> app,
                                                                       norve_editor::HostOptions options,
                                                                       const sigset_t& quit);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // Any thread: runs a tick soon.
    void wake();
    // Until the window closes or a quit signal arrives; `ticked` (may be empty) is called
    // after every tick.
    void run(const std::function<void(norve_editor::Host&)>& ticked);

private:
    WindowLoop() = default;

    std::unique_ptr<norve_editor::Host> host_;
    int timer_ = -1, wake_ = -1, signals_ = -1;
};

}  // namespace norve_standalone

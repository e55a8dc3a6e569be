// Helpers of the window tests (REQUIRE_X_DISPLAY comes from support/x_display.hpp): a
// second client connection that plays the user (synthetic input) and other applications
// (clipboard readers), and polling a window until an event arrived.
#pragma once

// gtest and the toolkit before Xlib: X.h defines macros (None, Bool) that their names
// collide with.
#include <gtest/gtest.h>

#include "norve/editor/host.hpp"
#include "support/deadline.hpp"
#include "support/x_display.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "norve/editor/window.hpp"

namespace x_test {

// Polls the window until `done` says so; a lost event fails the test at the deadline instead
// of hanging it.
template <class Done>
bool pump_until(norve_editor::Window& window, std::vector<norve_editor::WindowEvent>& seen, Done done,
                std::string_view what = "the window's events") {
    return test_support::wait_until(what, [&] {
        for (auto& e : window.poll()) seen.push_back(std::move(e));
        return done();
    }, test_support::HANG_GUARD, std::chrono::milliseconds(1));
}

template <class T>
const T* last_of(const std::vector<norve_editor::WindowEvent>& seen) {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
        if (const T* e = std::get_if<T>(&*it)) return e;
    return nullptr;
}

inline void send(Display* client, ::Window to, XEvent event, long mask) {
    event.xany.display = client;
    event.xany.window = to;
    XSendEvent(client, to, False, mask, &event);
    XFlush(client);
}

inline XEvent key(Display* d, ::Window w, int type, KeySym sym, unsigned int state) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.window = w;
    e.xkey.keycode = XKeysymToKeycode(d, sym);
    e.xkey.state = state;
    e.xkey.same_screen = True;
    return e;
}

inline XEvent button(Display* d, ::Window w, int type, unsigned int which, int x, int y, unsigned int state = 0) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.window = w;
    e.xbutton.button = which;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.state = state;
    e.xbutton.same_screen = True;
    return e;
}

inline XEvent motion(int x, int y, unsigned int state = 0) {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = state;
    e.xmotion.same_screen = True;
    return e;
}

struct Client {
    Display* display = XOpenDisplay(nullptr);
    ~Client() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

}  // namespace x_test

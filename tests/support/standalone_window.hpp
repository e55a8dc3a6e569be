// What the tests of the standalone program's window share: the product's editor in the
// host's window, and the request a window manager sends when the user closes a window.
// Include it after the headers that Xlib's macros (None, Bool) would collide with.
#pragma once

#include "norve/editor/editor_app.hpp"
#include "ui.hpp"
#include "norve/editor/x_display.hpp"
#include <X11/Xlib.h>

namespace standalone_window {

inline ui::ProUi& editor_of(norve_editor::Host& host) {
    auto& app = dynamic_cast<norve_editor::EditorApp<ui::UiMessage>&>(host.app());
    return dynamic_cast<ui::ProUi&>(app.editor());
}

// What a window manager sends when the user closes the window.
inline void ask_to_close(Display* client, ::Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(client, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(client, "WM_DELETE_WINDOW", False));
    XSendEvent(client, window, False, NoEventMask, &e);
    XFlush(client);
}

}  // namespace standalone_window

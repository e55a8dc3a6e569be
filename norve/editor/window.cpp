/*
 * Opens an X11 window on its own display connection and turns what the server sends into
 * WindowEvents. poll() drains the queue through translate(), which appends to one list; size,
 * clipboard ownership and clipboard text are updated there too, so they stay current only while
 * the owner keeps polling. Requests such as resize() and request_clipboard() return at once, and
 * their outcome comes back as later events. Selection requests from other clients are answered
 * inside poll() and never reach the caller. A window is open but unmapped until show().
 */
#include "norve/editor/window.hpp"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>

#include "norve/editor/keyboard.hpp"

namespace norve_editor {

namespace {

// Xcursor theme names first, then the core font cursor when no theme has the shape.
struct CursorNames {
    const char* theme[3];
    unsigned int core;
};
// Indexed by the numeric value of PointerShape, so the rows must stay in the enum's order.
// set_cursor() never reads the first row, because Default is handled by undefining the cursor.
constexpr CursorNames cursor_names[] = {
    {{nullptr, nullptr, nullptr}, 0},                    // Default: inherit the parent's
    {{"grab", "openhand", "hand1"}, XC_hand1},           // Grab
    {{"grabbing", "closedhand", "fleur"}, XC_fleur},     // Grabbing
    {{"pointer", "hand2", "pointing_hand"}, XC_hand2},   // Pointer
    {{"text", "xterm", "ibeam"}, XC_xterm},              // Text
};

Modifiers modifiers_of(unsigned int state) {
    return {(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0, (state & Mod4Mask) != 0};
}

// The modifier state bit that each modifier key holds down.
struct ModifierKey {
    KeySym keysym;
    unsigned int mask;
};
// These masks have to agree with the bits modifiers_of() tests: Alt and Meta both count as Mod1,
// Super as Mod4.
constexpr ModifierKey modifier_keys[] = {
    {XK_Shift_L, ShiftMask}, {XK_Shift_R, ShiftMask}, {XK_Control_L, ControlMask}, {XK_Control_R, ControlMask},
    {XK_Alt_L, Mod1Mask},    {XK_Alt_R, Mod1Mask},    {XK_Meta_L, Mod1Mask},       {XK_Meta_R, Mod1Mask},
    {XK_Super_L, Mod4Mask},  {XK_Super_R, Mod4Mask},
};

// A key event carries the modifier state from before the key: a press of a modifier key
// sets its bit, a release clears it, so the state reported is the one after the key.
unsigned int state_after(unsigned int state, KeySym keysym, bool pressed) {
    // Pressing Shift arrives with state 0 and gives ShiftMask; releasing it arrives with ShiftMask
    // and gives 0. Other keys leave the state alone.
    for (const ModifierKey& k : modifier_keys)
        if (k.keysym == keysym) return pressed ? state | k.mask : state & ~k.mask;
    return state;
}

// X numbers the middle button 2 and the right button 3. Buttons 4 to 7 are taken as wheel steps by
// translate() before this is called.
Button button_of(unsigned int button) {
    switch (button) {
    case Button1: return Button::Left;
    case Button2: return Button::Middle;
    case Button3: return Button::Right;
    case 8: return Button::Back;
    case 9: return Button::Forward;
    default: return Button::Other;
    }
}

// StructureNotifyMask brings the ConfigureNotify events that report size changes. Client messages
// and selection events have no mask bit and arrive regardless.
constexpr long event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | PropertyChangeMask;

}  // namespace

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "The X display could not be opened";
        return nullptr;
    }
    // The window object takes the display at once, so a later failure closes the connection
    // through the destructor.
    std::unique_ptr<Window> window(new Window());
    window->display_ = display;
    // X rejects a window with a zero side, so both are raised to at least 1.
    window->width_ = std::max<uint32_t>(options.width, 1);
    window->height_ = std::max<uint32_t>(options.height, 1);
    window->top_level_ = options.parent == 0;
    unsigned long parent = window->top_level_ ? DefaultRootWindow(display) : options.parent;

    XSetWindowAttributes attributes{};
    attributes.event_mask = event_mask;
    attributes.background_pixmap = None;  // no flash of the server's background before a frame
    attributes.border_pixel = 0;
    window->window_ = XCreateWindow(display, parent, 0, 0, window->width_, window->height_, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWEventMask | CWBackPixmap | CWBorderPixel,
                                    &attributes);
    XSync(display, False);
    if (window->window_ == 0) {
        error = "The X window could not be created";
        return nullptr;
    }
    Atoms& a = window->atoms_;
    // False means the atom is created when it does not exist yet. NORVE_CLIPBOARD names the
    // property on this window into which a requested clipboard text is delivered.
    a.clipboard = XInternAtom(display, "CLIPBOARD", False);
    a.utf8 = XInternAtom(display, "UTF8_STRING", False);
    a.targets = XInternAtom(display, "TARGETS", False);
    a.wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    a.wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    a.transfer = XInternAtom(display, "NORVE_CLIPBOARD", False);
    a.text = XInternAtom(display, "TEXT", False);
    if (window->top_level_) {
        XStoreName(display, window->window_, options.title.c_str());
        // Having registered for this protocol, the window gets a message when its close button is
        // used, which translate() reports as CloseRequested, instead of the window manager cutting
        // the connection.
        Atom protocols[] = {a.wm_delete};
        XSetWMProtocols(display, window->window_, protocols, 1);
        // The editor has a fixed size: the window manager may not resize it.
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = static_cast<int>(window->width_);
        hints->min_height = hints->max_height = static_cast<int>(window->height_);
        XSetWMNormalHints(display, window->window_, hints);
        XFree(hints);
    }
    // May be null without making open() fail; key events then go through XLookupString.
    window->keyboard_ = Keyboard::open(display);
    return window;
}

Window::~Window() {
    // Everything below needs a live connection, so cursors, window and keyboard are released
    // before the display is closed.
    if (display_ == nullptr) return;
    for (unsigned long cursor : cursors_)
        if (cursor != 0) XFreeCursor(display_, cursor);
    if (window_ != 0) XDestroyWindow(display_, window_);
    keyboard_.reset();
    XCloseDisplay(display_);
}

// For waiting in the owner's event loop. A round trip, such as the one in set_clipboard(), can
// already have moved events into Xlib's queue; those no longer make the descriptor readable, and
// only poll() finds them.
int Window::connection_fd() const { return ConnectionNumber(display_); }

void Window::show() {
    XMapWindow(display_, window_);
    XFlush(display_);
}

void Window::flush() { XFlush(display_); }

void Window::resize(uint32_t width, uint32_t height) {
    width = std::max<uint32_t>(width, 1);
    height = std::max<uint32_t>(height, 1);
    // The fixed size limits must move first, or the window manager could hold the window to its
    // old size.
    if (top_level_) {
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = static_cast<int>(width);
        hints->min_height = hints->max_height = static_cast<int>(height);
        XSetWMNormalHints(display_, window_, hints);
        XFree(hints);
    }
    // width() and height() follow when the server confirms (a Resized event from poll()).
    XResizeWindow(display_, window_, width, height);
    XFlush(display_);
}

void Window::set_cursor(PointerShape shape) {
    // Cheap to call every frame: an unchanged shape sends nothing to the server.
    if (shape == cursor_) return;
    cursor_ = shape;
    auto index = static_cast<size_t>(shape);
    // Each shape is loaded on first use and kept until the window is destroyed. The theme names
    // are tried in order, and the first that loads stops the search because the slot is no longer
    // 0.
    if (shape != PointerShape::Default && cursors_[index] == 0) {
        for (const char* name : cursor_names[index].theme)
            if (cursors_[index] == 0 && name != nullptr) cursors_[index] = XcursorLibraryLoadCursor(display_, name);
        if (cursors_[index] == 0) cursors_[index] = XCreateFontCursor(display_, cursor_names[index].core);
    }
    if (shape == PointerShape::Default) XUndefineCursor(display_, window_);
    else XDefineCursor(display_, window_, cursors_[index]);
    XFlush(display_);
}

void Window::set_clipboard(std::string text) {
    // Stored rather than sent: X keeps no clipboard contents, so the text must stay here for as
    // long as other clients may ask for it.
    clipboard_ = std::move(text);
    XSetSelectionOwner(display_, atoms_.clipboard, window_, CurrentTime);
    // Asking the server back confirms the claim, since XSetSelectionOwner itself reports no
    // refusal.
    owns_clipboard_ = XGetSelectionOwner(display_, atoms_.clipboard) == window_;
    XFlush(display_);
}

// The answer comes from a later poll() as a ClipboardText. The same round trip is made when this
// window owns the clipboard itself; the request then returns to answer_selection_request().
void Window::request_clipboard() {
    XConvertSelection(display_, atoms_.clipboard, atoms_.utf8, atoms_.transfer, window_, CurrentTime);
    XFlush(display_);
}

// A reply is sent in every case, because the requestor waits for one; a None property tells it the
// request was refused. The data must be in the requestor's property before the reply goes out. No
// flush is needed, since poll() goes on to XPending, which flushes once its queue is empty.
void Window::answer_selection_request(const XEvent& event) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;  // refused unless answered below
    // Obsolete clients leave the property None: they want it in the target's name.
    Atom property = request.property != None ? request.property : request.target;
    if (owns_clipboard_ && request.selection == atoms_.clipboard) {
        if (request.target == atoms_.targets) {
            // The list other clients read to choose a format. It must match the targets handled
            // below, and its length is passed as 4 in the call that follows.
            Atom offered[] = {atoms_.targets, atoms_.utf8, XA_STRING, atoms_.text};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 4);
            reply.property = property;
        } else if (request.target == atoms_.utf8 || request.target == XA_STRING || request.target == atoms_.text) {
            // TEXT leaves the encoding to the owner, so the reply names the actual type,
            // UTF8_STRING.
            Atom type = request.target == atoms_.text ? atoms_.utf8 : request.target;
            XChangeProperty(display_, request.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clipboard_.data()),
                            static_cast<int>(clipboard_.size()));
            reply.property = property;
        }
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

std::vector<WindowEvent> Window::poll() {
    std::vector<WindowEvent> out;
    // XPending does not block, so this returns an empty list when nothing has arrived.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        translate(event, out);
    }
    return out;
}

void Window::translate(XEvent& event, std::vector<WindowEvent>& out) {
    switch (event.type) {
    case MotionNotify: {
        // Only the latest position of a burst of moves matters.
        auto x = static_cast<float>(event.xmotion.x), y = static_cast<float>(event.xmotion.y);
        const PointerMoved moved{x, y, modifiers_of(event.xmotion.state)};
        // Only neighbouring moves are merged, which keeps their order around other events: move,
        // move, press, move becomes move, press, move.
        if (!out.empty() && std::holds_alternative<PointerMoved>(out.back())) out.back() = moved;
        else out.emplace_back(moved);
        break;
    }
    case EnterNotify:
        out.emplace_back(PointerEntered{static_cast<float>(event.xcrossing.x), static_cast<float>(event.xcrossing.y),
                                        modifiers_of(event.xcrossing.state)});
        break;
    case LeaveNotify: out.emplace_back(PointerLeft{}); break;
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        Modifiers mods = modifiers_of(b.state);
        auto x = static_cast<float>(b.x), y = static_cast<float>(b.y);
        // Buttons 4-7 are the wheel's steps: up, down, left, right; their releases mean nothing.
        if (b.button >= 4 && b.button <= 7) {
            if (event.type == ButtonPress) {
                // Indexed by button minus 4: button 5 gives {0, -1}, one step down, and button 7
                // gives {1, 0}, one step right.
                constexpr float steps[4][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
                out.emplace_back(WheelScrolled{steps[b.button - 4][0], steps[b.button - 4][1], mods});
            }
            break;
        }
        if (event.type == ButtonPress) out.emplace_back(ButtonPressed{button_of(b.button), x, y, mods});
        else out.emplace_back(ButtonReleased{button_of(b.button), x, y, mods});
        break;
    }
    case KeyPress:
    case KeyRelease: {
        XKeyEvent& k = event.xkey;
        KeySym keysym = 0;
        std::string text;
        if (keyboard_ != nullptr) {
            Keyboard::Key key = keyboard_->translate(k.keycode, k.state);
            keysym = key.keysym;
            text = std::move(key.text);
        } else {
            char buffer[32] = {};
            // One byte less than the buffer is offered, and the same control characters are
            // filtered out as in Keyboard::translate().
            int length = XLookupString(&k, buffer, sizeof buffer - 1, &keysym, nullptr);
            if (length > 0 && static_cast<unsigned char>(buffer[0]) >= 0x20 && buffer[0] != 0x7f) text.assign(buffer, length);
        }
        // The keysym comes from the state before the key (as the server meant it); the
        // modifiers reported are the state after it.
        const bool pressed = event.type == KeyPress;
        const Modifiers after = modifiers_of(state_after(k.state, keysym, pressed));
        if (pressed) out.emplace_back(KeyPressed{static_cast<uint32_t>(keysym), std::move(text), after});
        else out.emplace_back(KeyReleased{static_cast<uint32_t>(keysym), after});
        break;
    }
    case FocusIn: out.emplace_back(FocusChanged{true}); break;
    case FocusOut: out.emplace_back(FocusChanged{false}); break;
    case Expose:
        // count is the number of expose events still to follow, so a series of uncovered areas
        // asks for one frame, at its last event.
        if (event.xexpose.count == 0) out.emplace_back(Exposed{});
        break;
    case ConfigureNotify: {
        auto w = static_cast<uint32_t>(std::max(event.xconfigure.width, 1));
        auto h = static_cast<uint32_t>(std::max(event.xconfigure.height, 1));
        // ConfigureNotify also arrives when the window merely moves; comparing with the stored
        // size keeps that from being reported as a resize.
        if (w != width_ || h != height_) {
            width_ = w;
            height_ = h;
            out.emplace_back(Resized{w, h});
        }
        break;
    }
    case ClientMessage:
        if (event.xclient.message_type == atoms_.wm_protocols &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == atoms_.wm_delete)
            out.emplace_back(CloseRequested{});
        break;
    case SelectionRequest: answer_selection_request(event); break;
    case SelectionClear:
        // Another client has taken the clipboard, so the text kept for answering requests is no
        // longer needed.
        if (event.xselectionclear.selection == atoms_.clipboard) {
            owns_clipboard_ = false;
            clipboard_.clear();
        }
        break;
    case SelectionNotify: {
        ClipboardText result;
        // None means the owner refused or there was no owner. An empty ClipboardText is still
        // reported, so whoever asked gets an answer. The read limit below counts 32-bit units:
        // 262144 times 4 bytes is 1 MiB.
        if (event.xselection.property != None) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            // Up to 1 MiB of text; a paste larger than that is cut rather than stalled on.
            if (XGetWindowProperty(display_, window_, event.xselection.property, 0, 1 << 18, True, AnyPropertyType,
                                   &type, &format, &count, &remaining, &data) == Success && data != nullptr) {
                // The read accepts any type, so the check is made here: anything but 8-bit
                // UTF8_STRING or STRING leaves the text empty. The buffer belongs to Xlib and is
                // freed either way.
                if (format == 8 && (type == atoms_.utf8 || type == XA_STRING))
                    result.text.assign(reinterpret_cast<const char*>(data), count);
                XFree(data);
            }
        }
        out.emplace_back(std::move(result));
        break;
    }
    default: break;
    }
}

}  // namespace norve_editor

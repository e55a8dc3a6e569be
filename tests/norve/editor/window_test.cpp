// X11 windows under Xvfb: input sent by another client arrives as window events, a frame
// drawn with EGL reaches the window's pixels, and the CLIPBOARD text is served to others.
#include "x_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "norve/editor/window.hpp"
#include "norve/gpu/context.hpp"
#include "norve/gpu/renderer.hpp"

using namespace norve_editor;
using EditorWindow = norve_editor::Window;
using x_test::Client;
using x_test::last_of;
using x_test::pump_until;
using x_test::button;
using x_test::key;
using x_test::send;

namespace {

// The tests drive a real window from a second Xlib connection and judge it by the events `poll`
// hands back or by what that connection can read from the server. Each test gets its window from
// open_shown, which shows it and pumps it until an Exposed event arrives, so later input and
// drawing reach a window already on screen. Events met during that wait go with the local vector,
// so a test begins with a list of its own. A null return means the failure is already recorded;
// callers only have to stop.
std::unique_ptr<EditorWindow> open_shown(uint32_t w, uint32_t h) {
    std::string error;
    auto window = EditorWindow::open({"norve test", w, h, 0}, error);
    EXPECT_NE(window, nullptr) << error;
    if (window == nullptr) return nullptr;
    window->show();
    std::vector<WindowEvent> seen;
    EXPECT_TRUE(pump_until(*window, seen, [&] { return last_of<Exposed>(seen) != nullptr; }));
    return window;
}

TEST(Window, SyntheticInputArrivesAsEvents) {
    REQUIRE_X_DISPLAY();
    auto window = open_shown(40, 30);
    ASSERT_NE(window, nullptr);
    Client user;
    ASSERT_NE(user.display, nullptr);
    Display* d = user.display;
    ::Window w = window->id();

    // `mask` goes to XSendEvent with propagation off, so the event reaches only clients that
    // selected one of these bits on the window. It has to match the event's type, or nothing
    // arrives and the case runs into the deadline.
    struct Case {
        const char* name;
        XEvent event;
        long mask;
        std::function<bool(const WindowEvent&)> expected;
    };
    // Key events carry a keycode looked up from the keysym on the connection `d`, so the window
    // has to turn the keycode and modifier state back into keysym and text itself.
    const Case cases[] = {
        {"pointer moved", x_test::motion(12, 7), PointerMotionMask,
         [](const WindowEvent& e) {
             auto* m = std::get_if<PointerMoved>(&e);
             return m && m->x == 12 && m->y == 7;
         }},
        {"left press with shift", button(d, w, ButtonPress, Button1, 3, 4, ShiftMask), ButtonPressMask,
         [](const WindowEvent& e) {
             auto* b = std::get_if<ButtonPressed>(&e);
             return b && b->button == norve_editor::Button::Left && b->x == 3 && b->y == 4 && b->modifiers.shift;
         }},
        {"right release", button(d, w, ButtonRelease, Button3, 5, 6), ButtonReleaseMask,
         [](const WindowEvent& e) {
             auto* b = std::get_if<ButtonReleased>(&e);
             return b && b->button == norve_editor::Button::Right;
         }},
        {"wheel up is one line up", button(d, w, ButtonPress, Button4, 1, 1), ButtonPressMask,
         [](const WindowEvent& e) {
             // Core X reports wheel turns as presses of buttons 4 and 5. The window has to turn
             // them into scrolling, with up positive, instead of passing on a button press.
             auto* s = std::get_if<WheelScrolled>(&e);
             return s && s->x == 0 && s->y == 1;
         }},
        {"wheel down", button(d, w, ButtonPress, Button5, 1, 1), ButtonPressMask,
         [](const WindowEvent& e) {
             auto* s = std::get_if<WheelScrolled>(&e);
             return s && s->y == -1;
         }},
        {"a types a", key(d, w, KeyPress, XK_a, 0), KeyPressMask,
         [](const WindowEvent& e) {
             auto* k = std::get_if<KeyPressed>(&e);
             return k && k->keysym == XK_a && k->text == "a";
         }},
        {"shift+a types A", key(d, w, KeyPress, XK_a, ShiftMask), KeyPressMask,
         [](const WindowEvent& e) {
             // The event holds the same keycode as the plain `a` case; only ShiftMask differs, so
             // both the keysym and the text must follow the state.
             auto* k = std::get_if<KeyPressed>(&e);
             return k && k->keysym == XK_A && k->text == "A" && k->modifiers.shift;
         }},
        {"Return types nothing", key(d, w, KeyPress, XK_Return, 0), KeyPressMask,
         [](const WindowEvent& e) {
             // Xlib's usual translation of Return is a carriage return, and of control+c the byte
             // 3. Text must stay empty for such control characters, while the keysym still names
             // the key.
             auto* k = std::get_if<KeyPressed>(&e);
             return k && k->keysym == XK_Return && k->text.empty();
         }},
        {"control+c types nothing", key(d, w, KeyPress, XK_c, ControlMask), KeyPressMask,
         [](const WindowEvent& e) {
             auto* k = std::get_if<KeyPressed>(&e);
             return k && k->keysym == XK_c && k->text.empty() && k->modifiers.control;
         }},
        {"key release", key(d, w, KeyRelease, XK_Escape, 0), KeyReleaseMask,
         [](const WindowEvent& e) {
             auto* k = std::get_if<KeyReleased>(&e);
             return k && k->keysym == XK_Escape;
         }},
        // X gives a key the modifier state from before it; the window reports the state after
        // it, so pressing Alt holds it and releasing Alt lets it go.
        {"Alt pressed holds Alt", key(d, w, KeyPress, XK_Alt_L, 0), KeyPressMask,
         [](const WindowEvent& e) {
             auto* k = std::get_if<KeyPressed>(&e);
             return k && k->modifiers.alt && !k->modifiers.shift;
         }},
        {"Alt released lets it go", key(d, w, KeyRelease, XK_Alt_L, Mod1Mask), KeyReleaseMask,
         [](const WindowEvent& e) {
             auto* k = std::get_if<KeyReleased>(&e);
             return k && !k->modifiers.alt;
         }},
        {"Shift pressed with Alt held holds both", key(d, w, KeyPress, XK_Shift_L, Mod1Mask), KeyPressMask,
         [](const WindowEvent& e) {
             // The event's state holds only Alt; Shift has to come from the key being pressed.
             auto* k = std::get_if<KeyPressed>(&e);
             return k && k->modifiers.alt && k->modifiers.shift;
         }},
        {"Control released with Shift held leaves Shift", key(d, w, KeyRelease, XK_Control_R, ShiftMask | ControlMask),
         KeyReleaseMask,
         [](const WindowEvent& e) {
             // The state still contains both modifiers at release, so only the one belonging to
             // the released key may be taken out.
             auto* k = std::get_if<KeyReleased>(&e);
             return k && !k->modifiers.control && k->modifiers.shift;
         }},
        {"pointer moved with Alt held", x_test::motion(3, 4, Mod1Mask), PointerMotionMask,
         [](const WindowEvent& e) {
             auto* m = std::get_if<PointerMoved>(&e);
             return m && m->modifiers.alt;
         }},
    };
    for (const Case& c : cases) {
        send(d, w, c.event, c.mask);
        // A fresh list for each case keeps events collected for an earlier case from matching a
        // later one.
        std::vector<WindowEvent> seen;
        EXPECT_TRUE(pump_until(*window, seen, [&] {
            // The whole list is searched on each poll, since the expected event may come together
            // with others; those are ignored.
            for (const auto& e : seen)
                if (c.expected(e)) return true;
            return false;
        })) << c.name;
    }
}

TEST(Window, CloseRequestAndResize) {
    REQUIRE_X_DISPLAY();
    auto window = open_shown(20, 20);
    ASSERT_NE(window, nullptr);
    Client wm;
    XEvent close{};
    close.xclient.type = ClientMessage;
    // Passing False creates the atom if it does not exist yet, so the message can be built even
    // when no window manager runs on the server.
    close.xclient.message_type = XInternAtom(wm.display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(wm.display, "WM_DELETE_WINDOW", False));
    // With an empty mask X delivers the event to the client that created the window, whatever that
    // client selected. Window managers send their close requests this way.
    send(wm.display, window->id(), close, NoEventMask);
    window->resize(30, 25);
    std::vector<WindowEvent> seen;
    EXPECT_TRUE(pump_until(*window, seen, [&] {
        // The close message and the resize travel over different connections, so either may show
        // up first and the wait needs both. Only the newest Resized counts, which lets an earlier
        // size pass by.
        auto* r = last_of<Resized>(seen);
        return last_of<CloseRequested>(seen) != nullptr && r != nullptr && r->width == 30 && r->height == 25;
    }));
}

// One llvmpipe thread keeps software rendering cheap. The variable has to be set before the
// context opens, because the driver reads it when it starts.
TEST(Window, FrameReachesTheWindow) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    auto window = open_shown(24, 16);
    ASSERT_NE(window, nullptr);
    {
        // The context draws through the window's own display connection, so the inner scope ends
        // it while `window` is still alive.
        norve_gpu::Opened opened = norve_gpu::open_on_x11_window(window->display(), window->id());
        ASSERT_NE(opened.context, nullptr) << opened.error;
        std::string error;
        auto renderer = norve_gpu::Renderer::create(error);
        ASSERT_NE(renderer, nullptr) << error;
        norve_gpu::Frame frame(24, 16);
        // At scale 1 logical units are pixels: the quad covers columns 0 to 11 and rows 0 to 7,
        // and the blue clear shows in the rest.
        renderer->begin({24, 16, 1});
        norve_gpu::Quad quad;
        quad.bounds = {0, 0, 12, 8};  // top-left quarter
        renderer->fill_quad(quad, {1, 0, 0, 1});
        renderer->render(frame, norve_gpu::Color{0, 0, 1, 1});
        frame.blit_to_window();
        opened.context->swap_buffers();
        // The viewer reads over its own connection, and the server promises no order between two
        // connections. The drawing side is therefore finished and flushed before the pixels are
        // asked for.
        glFinish();
        window->flush();

        Client viewer;
        XSync(viewer.display, False);
        XImage* image = XGetImage(viewer.display, window->id(), 0, 0, 24, 16, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        // This reads pixels laid out as 0xRRGGBB: 0xff0000 shifted right by 16 gives 255 for red,
        // and its low byte gives 0 for blue.
        auto red_of = [&](int x, int y) { return (XGetPixel(image, x, y) >> 16) & 0xff; };
        auto blue_of = [&](int x, int y) { return XGetPixel(image, x, y) & 0xff; };
        EXPECT_EQ(red_of(2, 2), 255u);   // top-left stays top-left on screen
        EXPECT_EQ(blue_of(2, 2), 0u);
        EXPECT_EQ(blue_of(20, 12), 255u);
        // GL counts rows from the bottom and X from the top. Without the flip the red quarter
        // would fill rows 8 to 15 and show up here.
        EXPECT_EQ(red_of(2, 12), 0u);
        XDestroyImage(image);
        renderer.reset();
    }
}

TEST(Window, ClipboardTextIsServedToOtherClients) {
    REQUIRE_X_DISPLAY();
    auto window = open_shown(10, 10);
    ASSERT_NE(window, nullptr);
    window->set_clipboard("Crunch \xc3\xa9t\xc3\xa9");

    Client reader;
    Display* d = reader.display;
    ::Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom property = XInternAtom(d, "READER", False);
    XConvertSelection(d, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(d);
    std::string got;
    std::vector<WindowEvent> seen;
    // X stores no clipboard text: the owning window has to answer each request itself. Polling it
    // inside the wait is what lets the reader get an answer.
    bool answered = pump_until(*window, seen, [&] {
        XEvent e;
        // The check must not block. Waiting here for the reader's event would stop the polling
        // that makes the window send it.
        if (!XCheckTypedWindowEvent(d, requestor, SelectionNotify, &e)) return false;
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        // A property of None means the owner refused the conversion. The wait still ends, and the
        // empty `got` then fails the comparison. The length 1024 counts 32-bit units, so up to
        // 4096 bytes are read, and True deletes the property afterwards.
        if (e.xselection.property != None &&
            XGetWindowProperty(d, requestor, property, 0, 1024, True, AnyPropertyType, &type, &format, &count,
                               &remaining, &data) == Success && data != nullptr) {
            // `count` is in items of `format` bits, which equals bytes for 8-bit text: the ten
            // characters here take 12 bytes, as each accented one needs two.
            got.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return true;
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(got, "Crunch \xc3\xa9t\xc3\xa9");

    // The window reads its own selection back the same way a paste would.
    window->request_clipboard();
    // Events enter `seen` only through pump_until, so clearing after the request drops nothing but
    // what the first wait collected.
    seen.clear();
    EXPECT_TRUE(pump_until(*window, seen, [&] { return last_of<ClipboardText>(seen) != nullptr; }));
    if (auto* text = last_of<ClipboardText>(seen)) {
        EXPECT_EQ(text->text, "Crunch \xc3\xa9t\xc3\xa9");
    }
}

}  // namespace

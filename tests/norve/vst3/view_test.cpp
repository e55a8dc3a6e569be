// The bundle's editor view in a host with windows (a parent window and a run loop): it
// attaches, draws frames on the host's timer, detaches and attaches again, at the size the
// editor factory opens with; the real editor takes a knob drag as one gesture that reaches
// the host and shows the host's own changes at the next tick; and opening and closing it
// repeatedly while an audio thread processes leaves nothing broken (the sanitizer builds
// check for races and leaks).
#include "norve/vst3/host.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "user/home.hpp"
#include "lib.hpp"
#include "ui/editor_settings.hpp"
#include "support/deadline.hpp"
#include "support/x_display.hpp"
// Xlib last: its macros (None, Bool) collide with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace test_host;

struct ParentWindow {
    Display* display = XOpenDisplay(nullptr);
    ::Window window = 0;
    ParentWindow() {
        if (display == nullptr) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1400, 800, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~ParentWindow() {
        if (display == nullptr) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
    // The editor's window, embedded as the parent's one child.
    ::Window child() const {
        ::Window root = 0, up = 0, *list = nullptr, found = 0;
        unsigned int count = 0;
        XSync(display, False);
        XQueryTree(display, window, &root, &up, &list, &count);
        if (count > 0) found = list[0];
        if (list != nullptr) XFree(list);
        return found;
    }
    // The RGB bytes of a rectangle of the parent window as shown now.
    std::vector<uint8_t> pixels(int x, int y, int w, int h) const {
        std::vector<uint8_t> out;
        XSync(display, False);
        XImage* image = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
        if (image == nullptr) return out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                unsigned long p = XGetPixel(image, i, j);
                out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            }
        XDestroyImage(image);
        return out;
    }
    // Synthetic pointer input to the editor's window, as the server would deliver it.
    void pointer(::Window to, int type, int x, int y, unsigned int state = 0) const {
        XEvent e{};
        e.type = type;
        e.xany.display = display;
        e.xany.window = to;
        long mask = 0;
        if (type == MotionNotify) {
            e.xmotion = {MotionNotify, 0, True, display, to, DefaultRootWindow(display), 0, 0, x, y, x, y, state, 0, True};
            mask = PointerMotionMask;
        } else {
            e.xbutton = {type, 0, True, display, to, DefaultRootWindow(display), 0, 0, x, y, x, y, state, Button1, True};
            mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        }
        XSendEvent(display, to, False, mask, &e);
        XFlush(display);
    }
};

// A host with windows: the bundle loaded, a run loop, and one instance of the plug-in.
struct WindowedHost {
    Module module{QUORVA_VST3_MODULE};
    RunLoop loop;
    HostApplication app{&loop};
    Plugin plugin{module, &app};
};

// Runs the host's loop until `done`, or fails at the deadline.
template <class Done>
bool run_until(RunLoop& loop, Done done, std::string_view what = "the editor's awaited change") {
    return test_support::wait_until(what, [&] {
        if (done()) return true;
        loop.wake();
        loop.fire();
        return false;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(5));
}

TEST(Vst3View, EditorAttachesDrawsAndAttachesAgain) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    WindowedHost host;
    RunLoop& loop = host.loop;
    Plugin& p = host.plugin;
    ASSERT_NE(p.controller, nullptr);
    EXPECT_EQ(p.controller->createView("something else"), nullptr);
    IPlugView* view = p.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);

    const editor::EditorSettings opening = editor::opening_settings(home::maker_folder());
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), std::lround(opening.window_width));
    EXPECT_EQ(size.getHeight(), std::lround(opening.window_height));

    ParentWindow parent;
    ASSERT_NE(parent.display, nullptr);
    PlugFrame frame(&loop);
    view->setFrame(&frame);
    const size_t plugin_timers = loop.timers.size();  // the instance's own, not the view's
    std::optional<unsigned long> first_pixel;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk) << round;
        for (int i = 0; i < 5; ++i) {
            loop.fire();
            loop.wake();
            XSync(parent.display, False);
        }
        // The embedded window shows the editor's chassis over the parent's black: the plain
        // background (29, 33, 36), or the baked scene's panel lit a few steps brighter; and
        // the same again after the editor is attached a second time.
        XImage* image = XGetImage(parent.display, parent.window, 5, 5, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xff), 29 + 6, 7) << round;
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xff), 33 + 6, 7) << round;
        EXPECT_NEAR(static_cast<int>(pixel & 0xff), 36 + 6, 7) << round;
        if (first_pixel) EXPECT_EQ(pixel, *first_pixel) << "the same frame after attaching again";
        first_pixel = pixel;
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(loop.timers.size(), plugin_timers) << "the view's timer is gone";
        EXPECT_TRUE(loop.handlers.empty());
    }
    view->setFrame(nullptr);
    view->release();
}

TEST(Vst3View, RealEditorTakesAKnobDragAndShowsTheHostsChanges) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    WindowedHost host;
    RunLoop& loop = host.loop;
    Plugin& p = host.plugin;
    ASSERT_NE(p.controller, nullptr);
    ComponentHandler handler;
    p.controller->setComponentHandler(&handler);
    IPlugView* view = p.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ParentWindow parent;
    ASSERT_NE(parent.display, nullptr);
    PlugFrame frame(&loop);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    ViewRect size;
    view->getSize(&size);
    const double zoom = size.getWidth() / 864.0;
    for (int i = 0; i < 3; ++i) loop.fire();

    // Knob 100 (the first of the pre amp) has its centre at (44.875, 120) points.
    constexpr uint32_t KNOB = 100;
    const int cx = int(std::lround(44.875 * zoom)), cy = int(std::lround(120 * zoom));
    const int half = int(std::lround(20 * zoom));
    const double before = p.controller->getParamNormalized(KNOB);
    const ::Window editor = parent.child();
    ASSERT_NE(editor, 0u);
    parent.pointer(editor, MotionNotify, cx, cy);
    for (int i = 0; i < 5; ++i) {  // the pointer arrives over the knob
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        loop.wake();
        loop.fire();
    }
    parent.pointer(editor, ButtonPress, cx, cy);
    for (int step = 1; step <= 4; ++step) {
        run_until(loop, [&] { return handler.edits.size() >= size_t(step); });
        parent.pointer(editor, MotionNotify, cx, cy - int(std::lround(step * 12 * zoom)), Button1Mask);
    }
    ASSERT_TRUE(run_until(loop, [&] { return handler.performed.count(KNOB) > 0; })) << "the drag reached the host";
    parent.pointer(editor, ButtonRelease, cx, cy - int(std::lround(48 * zoom)), Button1Mask);
    ASSERT_TRUE(run_until(loop, [&] { return !handler.edits.empty() && handler.edits.back() == "end 100"; }));

    EXPECT_EQ(handler.edits.front(), "begin 100");
    EXPECT_EQ(std::count(handler.edits.begin(), handler.edits.end(), "begin 100"), 1) << "one gesture";
    EXPECT_EQ(std::count(handler.edits.begin(), handler.edits.end(), "end 100"), 1);
    for (const std::string& e : handler.edits) EXPECT_TRUE(e.ends_with(" 100") || e.starts_with("perform 100 ")) << e;
    const double after = p.controller->getParamNormalized(KNOB);
    EXPECT_GT(after, before + 0.05) << "an upward drag turns the knob up";
    EXPECT_DOUBLE_EQ(handler.performed[KNOB], after) << "the host heard the value the tree holds";

    // The host automates the knob: the editor shows it at the next tick.
    const std::vector<uint8_t> shown = parent.pixels(cx - half, cy - half, 2 * half, 2 * half);
    p.controller->setParamNormalized(KNOB, after > 0.5 ? 0.0 : 1.0);
    loop.fire();
    // One tick draws it; the window shows it once the GL driver has presented the frame,
    // which for a composed scene can come a little after the tick returns.
    test_support::wait_until("the knob to turn on screen",
                             [&] { return parent.pixels(cx - half, cy - half, 2 * half, 2 * half) != shown; });
    EXPECT_EQ(handler.edits.back(), "end 100") << "the host's own change is no gesture of the editor";

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(loop.handlers.empty());
    view->setFrame(nullptr);
    view->release();
}

TEST(Vst3View, TenOpensAndClosesWhileProcessing) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    WindowedHost host;
    RunLoop& loop = host.loop;
    Plugin& p = host.plugin;
    ASSERT_NE(p.processor, nullptr);
    p.start(48000, 256);
    ParentWindow parent;
    ASSERT_NE(parent.display, nullptr);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> signal(256, 0.1f);
        std::vector<std::vector<float>> outs(2);
        while (!stop.load()) p.process(signal, outs, 2, nullptr);
    });
    for (int i = 0; i < 10; ++i) {
        IPlugView* view = p.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        PlugFrame frame(&loop);
        view->setFrame(&frame);
        EXPECT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk) << i;
        for (int tick = 0; tick < 3; ++tick) loop.fire();
        p.controller->setParamNormalized(1, (i % 10) / 10.0);
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
    }
    stop = true;
    audio.join();
    p.stop();
    EXPECT_TRUE(loop.handlers.empty()) << "every view unregistered its handler";
}

}  // namespace

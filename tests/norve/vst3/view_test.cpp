// The bundle's editor view in a host with windows (a parent window and a run loop): it
// attaches, draws frames on the host's timer, detaches and attaches again, at the size the
// editor factory opens with; and opening and closing it repeatedly while an audio thread
// processes leaves nothing broken (the sanitizer builds check for races and leaks).
#include "norve/vst3/host.hpp"

#include <cmath>

#include "user/home.hpp"
#include "lib.hpp"
#include "ui/editor_settings.hpp"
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
};

TEST(Vst3View, EditorAttachesDrawsAndAttachesAgain) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    Module module(QUORVA_VST3_MODULE);
    RunLoop loop;
    HostApplication app{&loop};
    Plugin p(module, &app);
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
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk) << round;
        for (int i = 0; i < 5; ++i) {
            loop.fire();
            loop.wake();
            XSync(parent.display, False);
        }
        // The embedded window shows the editor's background.
        XImage* image = XGetImage(parent.display, parent.window, 5, 5, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xff), 29, 1) << round;
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xff), 33, 1) << round;
        EXPECT_NEAR(static_cast<int>(pixel & 0xff), 36, 1) << round;
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(loop.timers.size(), plugin_timers) << "the view's timer is gone";
        EXPECT_TRUE(loop.handlers.empty());
    }
    view->setFrame(nullptr);
    view->release();
}

TEST(Vst3View, TenOpensAndClosesWhileProcessing) {
    REQUIRE_X_DISPLAY();
    ::setenv("LP_NUM_THREADS", "1", 1);
    Module module(QUORVA_VST3_MODULE);
    RunLoop loop;
    HostApplication app{&loop};
    Plugin p(module, &app);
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

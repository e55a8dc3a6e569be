// The editor host under Xvfb: it runs an application at its logical size times its zoom,
// hands input over in logical points, follows a new zoom at the next tick, and falls back
// to the failure message when EGL cannot be had.
// The parameter tree before Xlib, whose macros (None) would break its enums.
#include "norve/core/params.hpp"

#include "x_display.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "norve/editor/host.hpp"

using namespace norve_editor;

namespace {

struct Probe final : App {
    norve_gpu::Size size{40, 20};
    float scale = 1;
    bool redraw = false;
    std::vector<WindowEvent> seen;
    int draws = 0;
    std::vector<ParamMessage> gestures;

    norve_gpu::Size logical_size() const override { return size; }
    float zoom() const override { return scale; }
    bool update(const std::vector<WindowEvent>& events, double) override {
        for (const WindowEvent& e : events) seen.push_back(to_logical(e, scale));
        return std::exchange(redraw, false);
    }
    std::vector<ParamMessage> take_gestures() override { return std::exchange(gestures, {}); }
    void draw(norve_gui::Painter& r) override {
        ++draws;
        norve_gpu::Quad q;
        q.bounds = {0, 0, 10, 10};  // logical: 10 x 10 points at the top-left
        r.fill_quad(q, {1, 0, 0, 1});
    }
};

struct Opened {
    std::unique_ptr<Host> host;
    Probe* app = nullptr;
};

Opened open_host(float zoom, HostOptions options = {.title = "host test", .gpu_failure_message = "no GPU"}) {
    ::setenv("LP_NUM_THREADS", "1", 1);
    auto app = std::make_unique<Probe>();
    app->scale = zoom;
    Probe* raw = app.get();
    std::string error;
    auto host = Host::open(std::move(app), options, error);
    EXPECT_NE(host, nullptr) << error;
    return {std::move(host), raw};
}

TEST(EditorHost, PhysicalSizeRoundsHalfAwayFromZero) {
    struct Case { float width, height, zoom; PhysicalSize want; };
    const Case cases[] = {
        {864, 476, 1.0f, {864, 476}},
        {864, 476, 1.5f, {1296, 714}},
        {864, 476, 0.75f, {648, 357}},
        {864, 476, 1.25f, {1080, 595}},
        {3, 3, 0.5f, {2, 2}},          // 1.5 rounds up
        {1, 1, 0.1f, {1, 1}},          // never below one pixel
    };
    for (const Case& c : cases) EXPECT_EQ(physical_size({c.width, c.height}, c.zoom), c.want) << c.zoom;
}

TEST(EditorHost, PointerPositionsArriveInLogicalPoints) {
    WindowEvent moved = to_logical(PointerMoved{30, 12}, 1.5f);
    EXPECT_EQ(std::get<PointerMoved>(moved).x, 20);
    EXPECT_EQ(std::get<PointerMoved>(moved).y, 8);
    WindowEvent wheel = to_logical(WheelScrolled{0, 1, {}}, 2);  // lines, not positions
    EXPECT_EQ(std::get<WheelScrolled>(wheel).y, 1);
}

TEST(EditorHost, DrawsAtZoomAndFollowsANewZoom) {
    REQUIRE_X_DISPLAY();
    Opened o = open_host(2);
    ASSERT_NE(o.host, nullptr);
    ASSERT_FALSE(o.host->gpu_failed());
    EXPECT_EQ(o.host->size(), (PhysicalSize{80, 40}));
    std::vector<PhysicalSize> resizes;
    o.host->on_resized = [&](PhysicalSize s) { resizes.push_back(s); };

    o.host->tick(0);
    EXPECT_EQ(o.app->draws, 1);
    std::vector<uint8_t> frame = o.host->read_frame();
    ASSERT_EQ(frame.size(), 80u * 40 * 4);
    auto red_at = [&](uint32_t x, uint32_t y, uint32_t width) { return frame[(y * width + x) * 4]; };
    EXPECT_EQ(red_at(19, 19, 80), 255);  // 10 points at zoom 2
    EXPECT_EQ(red_at(20, 5, 80), 29);    // the background beyond them

    // Once the window has been exposed (which draws again), an idle tick draws nothing.
    test_support::wait_until("the window to be exposed", [&] {
        o.host->tick(0.001);
        return x_test::last_of<Exposed>(o.app->seen) != nullptr;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(0));
    int drawn = o.app->draws;
    o.host->tick(0.016);
    EXPECT_EQ(o.app->draws, drawn) << "nothing changed: no new frame";

    o.app->scale = 1.5f;
    o.host->tick(0.032);
    EXPECT_EQ(resizes, (std::vector<PhysicalSize>{{60, 30}}));
    frame = o.host->read_frame();
    ASSERT_EQ(frame.size(), 60u * 30 * 4);
    EXPECT_EQ(red_at(14, 14, 60), 255);
    EXPECT_EQ(red_at(15, 14, 60), 29);
}

TEST(EditorHost, InputReachesTheApplication) {
    REQUIRE_X_DISPLAY();
    Opened o = open_host(2);
    ASSERT_NE(o.host, nullptr);
    x_test::Client user;
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.display = user.display;
    e.xbutton.window = o.host->window().id();
    e.xbutton.button = Button1;
    e.xbutton.x = 30;
    e.xbutton.y = 16;
    e.xbutton.same_screen = True;
    XSendEvent(user.display, o.host->window().id(), False, ButtonPressMask, &e);
    XFlush(user.display);
    const ButtonPressed* press = nullptr;
    test_support::wait_until("the button press", [&] {
        o.host->tick(0);
        press = x_test::last_of<ButtonPressed>(o.app->seen);
        return press != nullptr;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(0));
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->x, 15);
    EXPECT_EQ(press->y, 8);
}

// The widgets' gestures reach the tree and the plug-in host in the order sent, after the
// application's update of the same tick.
TEST(EditorHost, AppliesGesturesInOrder) {
    REQUIRE_X_DISPLAY();
    struct Log final : GestureSink {
        std::vector<std::string> calls;
        void begin_edit(uint32_t id) override { calls.push_back("begin " + std::to_string(id)); }
        void perform_edit(uint32_t id, double v) override { calls.push_back("perform " + std::to_string(id) + " " + std::to_string(v)); }
        void end_edit(uint32_t id) override { calls.push_back("end " + std::to_string(id)); }
    } log;
    struct Tree final : norve_core::ParamSet {
        Tree() {
            add({norve_core::ParamKind::Float, 3, "Gate Time", 0, 100, 10});
            seal();
        }
    } params;
    HostOptions options{.title = "host test", .gpu_failure_message = "no GPU"};
    options.params = &params;
    options.gestures = &log;
    Opened o = open_host(1, options);
    ASSERT_NE(o.host, nullptr);
    o.app->gestures = {ParamMessage(ParamEdit::begin(3)), ParamMessage(ParamEdit::set(3, 0.5)),
                       ParamMessage{ParamEdit::set(3, 0.25), ParamEdit::end(3)}};
    o.host->tick(0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin 3", "perform 3 0.500000", "perform 3 0.250000", "end 3"}));
    EXPECT_DOUBLE_EQ(*params.get_plain(3), 25);
    o.host->tick(0);
    EXPECT_EQ(log.calls.size(), 4u);
}

}  // namespace

// A top-level application window quits on Ctrl+Q (with or without Shift) as on its close
// button; other keys, and Ctrl+Q in a window that does not ask for it, leave it open.
TEST(EditorHost, CtrlQClosesAWindowThatAsksForIt) {
    REQUIRE_X_DISPLAY();
    struct Case {
        bool quit_key;
        KeySym key;
        unsigned int state;
        bool open;
    };
    const Case cases[] = {
        {true, XK_q, ControlMask, false},
        {true, XK_q, ControlMask | ShiftMask, false},
        {true, XK_q, 0, true},
        {true, XK_w, ControlMask, true},
        {true, XK_q, ControlMask | Mod1Mask, true},
        {false, XK_q, ControlMask, true},
    };
    x_test::Client user;
    ASSERT_NE(user.display, nullptr);
    for (const Case& c : cases) {
        HostOptions options{.title = "host test", .gpu_failure_message = "no GPU"};
        options.quit_key = c.quit_key;
        Opened o = open_host(1, options);
        ASSERT_NE(o.host, nullptr);
        const ::Window w = o.host->window().id();
        x_test::send(user.display, w, x_test::key(user.display, w, KeyPress, c.key, c.state), KeyPressMask);
        bool open = true;
        test_support::wait_until("the key press", [&] {
            open = o.host->tick(0) && open;
            return x_test::last_of<KeyPressed>(o.app->seen) != nullptr;
        }, test_support::HANG_GUARD, std::chrono::milliseconds(0));
        ASSERT_NE(x_test::last_of<KeyPressed>(o.app->seen), nullptr) << c.key << " " << c.state;
        EXPECT_EQ(open, c.open) << c.key << " " << c.state << " quit key " << c.quit_key;
    }
}

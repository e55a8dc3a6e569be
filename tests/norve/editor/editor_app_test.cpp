// An editor object run by the frame driver in a real window (Xvfb): frames drawn only for
// the live displays start from the kept full frame each time, so they never pile up and
// equal a full frame of the same state, also after a new interface size voided the copy;
// a click reaches update through the driver's queue, and so does a notice of the program
// around the editor; a widget's parameter gesture reaches the tree and the host's gesture
// interface before update sees it.
// The parameter tree before Xlib, whose macros (None) would break its enums.
#include "norve/core/params.hpp"

#include <fmt/format.h>

#include "norve/editor/editor_app.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/mouse_area.hpp"
#include "norve/gui/widgets/space.hpp"

#include "x_display.hpp"

using namespace norve_editor;
namespace gui = norve_gui;

namespace {

struct Msg {
    std::string text;
};
using Message = EditorMessage<Msg>;

constexpr gui::Size LOGICAL{40, 30};
constexpr gui::Color BACKGROUND{0.1f, 0.2f, 0.3f, 1};
constexpr gui::Color DISPLAY{1, 0.5f, 0, 0.5f};  // translucent: a second coat would show
constexpr gui::Rectangle DISPLAY_AT{0, 10, 20, 10};

struct Set final : norve_core::ParamSet {
    Set() {
        add({norve_core::ParamKind::Float, 7, "Highs", 0, 10, 5});
        seal();
    }
};

struct Gestures final : GestureSink {
    std::vector<std::string> log;
    void begin_edit(uint32_t id) override { log.push_back(fmt::format("begin {}", id)); }
    void perform_edit(uint32_t id, double v) override { log.push_back(fmt::format("perform {} {}", id, v)); }
    void end_edit(uint32_t id) override { log.push_back(fmt::format("end {}", id)); }
};

// Draws the background; the live display is part of the full frame unless the editor is
// still, when only draw_displays paints it (the way a baked scene leaves it out).
struct Editor final : EditorPlugin<Msg> {
    bool still = true;
    bool displays = false;
    bool redraw = false;
    uint16_t size = 100;
    std::vector<std::string> seen;

    gui::Element<Message> view(const ParamCache&) override {
        gui::Element<Message> display = gui::Space<Message>(gui::Length::fixed(20), gui::Length::fixed(10));
        if (!still) {
            gui::ContainerStyle lit;
            lit.background = DISPLAY;
            display = gui::Container<Message>(std::move(display)).style(lit);
        }
        // A press on the top strip publishes a message; one on the right a gesture.
        gui::Element<Message> top = gui::MouseArea<Message>(gui::Space<Message>(gui::Length::fixed(20), gui::Length::fixed(10)))
                                        .on_press(Message(Msg{"pressed"}));
        gui::Element<Message> right = gui::MouseArea<Message>(gui::Space<Message>(gui::Length::fixed(10), gui::Length::fixed(10)))
                                          .on_press(Message(one_shot(7, 0.25)));
        gui::ContainerStyle back;
        back.background = BACKGROUND;
        return gui::Container<Message>(gui::Column<Message>()
                                           .push(gui::Row<Message>().push(std::move(top)).push(std::move(right)))
                                           .push(std::move(display)))
            .width(gui::Length::fill())
            .height(gui::Length::fill())
            .style(back);
    }
    void update(Message m, const ParamCache&, PluginContext&) override {
        if (const Msg* msg = std::get_if<Msg>(&m)) seen.push_back(msg->text);
        if (std::holds_alternative<ParamMessage>(m)) seen.push_back("gesture");
        if (const HostNotice* notice = std::get_if<HostNotice>(&m)) seen.push_back("notice: " + notice->text);
    }
    bool needs_redraw() override { return std::exchange(redraw, false); }
    bool displays_changed() const override { return displays; }
    void refresh_displays() override {}
    void draw_displays(const ParamCache&, gui::Painter& layer) override {
        gui::Quad q;
        q.bounds = DISPLAY_AT;
        layer.fill_quad(q, DISPLAY);
    }
    uint16_t interface_size() const override { return size; }
    bool has_scene(const ParamCache&) override { return still; }
};

struct Opened {
    std::shared_ptr<norve_core::Params> tree = std::make_shared<Set>();
    Gestures gestures;
    std::unique_ptr<Host> host;
    Editor* editor = nullptr;
    EditorApp<Msg>* app = nullptr;
    double now = 100;

    explicit Opened(float zoom) {
        ::setenv("LP_NUM_THREADS", "1", 1);
        auto editor_object = std::make_unique<Editor>();
        editor_object->size = static_cast<uint16_t>(zoom * 100);
        editor = editor_object.get();
        auto application = std::make_unique<EditorApp<Msg>>(std::move(editor_object), tree, LOGICAL, zoom);
        app = application.get();
        HostOptions options{.title = "editor app test", .gpu_failure_message = "no GPU"};
        options.params = tree.get();
        options.gestures = &gestures;
        std::string error;
        host = Host::open(std::move(application), options, error);
        EXPECT_NE(host, nullptr) << error;
    }
    // One tick, far enough from the last for the display pacing.
    Drawn tick() {
        now += 0.02;
        host->tick(now);
        return app->last_drawn();
    }
    // A whole frame of the state the displays were drawn for: the view itself draws the
    // display now, and nothing is drawn over it.
    std::vector<uint8_t> whole_frame() {
        editor->still = false;
        editor->displays = false;
        editor->redraw = true;
        EXPECT_EQ(tick(), Drawn::Full);
        return host->read_frame();
    }
    // Ticks while the window server is still mapping or resizing the window (each expose
    // and configure asks for a whole frame); returns the first tick that drew no whole frame.
    Drawn settle() {
        for (int i = 0; i < 200; ++i) {
            host->window().flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (Drawn d = tick(); d != Drawn::Full) return d;
        }
        return Drawn::Full;
    }
};

TEST(EditorApp, DisplaysOnlyFramesEqualAFullFrameOfTheSameState) {
    REQUIRE_X_DISPLAY();
    for (float zoom : {1.0f, 1.5f}) {
        Opened o(zoom);
        ASSERT_NE(o.host, nullptr);
        if (o.host->gpu_failed()) GTEST_SKIP() << "no OpenGL 3.3 here";
        EXPECT_EQ(o.tick(), Drawn::Full) << "the first tick draws everything";
        EXPECT_EQ(o.settle(), Drawn::Nothing) << "nothing changed";

        o.editor->displays = true;
        EXPECT_EQ(o.tick(), Drawn::Displays);
        EXPECT_EQ(o.tick(), Drawn::Displays);
        EXPECT_EQ(o.tick(), Drawn::Displays);
        const std::vector<uint8_t> over_kept = o.host->read_frame();

        const std::vector<uint8_t> whole = o.whole_frame();
        ASSERT_EQ(over_kept.size(), whole.size()) << zoom;
        EXPECT_TRUE(over_kept == whole) << "three coats of the display would not equal one; zoom " << zoom;

        // Inside the display: the translucent colour over the background once.
        const PhysicalSize size = o.host->size();
        auto pixel = [&](float x, float y) {
            size_t at = (static_cast<size_t>(y * zoom) * size.width + static_cast<size_t>(x * zoom)) * 4;
            return std::vector<int>{whole[at], whole[at + 1], whole[at + 2]};
        };
        const std::vector<int> inside = pixel(10, 15), outside = pixel(30, 15);
        EXPECT_GT(inside[0], outside[0] + 60) << zoom;
        EXPECT_LT(inside[0], 250) << "one coat, not several";
    }
}

TEST(EditorApp, AfterANewInterfaceSizeDisplaysDrawOverTheNewFrame) {
    REQUIRE_X_DISPLAY();
    Opened o(1.0f);
    ASSERT_NE(o.host, nullptr);
    if (o.host->gpu_failed()) GTEST_SKIP() << "no OpenGL 3.3 here";
    o.tick();
    o.editor->displays = true;
    EXPECT_EQ(o.settle(), Drawn::Displays);

    // The size moves while the displays keep changing: the copy at the old size is no
    // base for them, so this tick draws everything at the new size.
    o.editor->size = 150;
    EXPECT_EQ(o.tick(), Drawn::Full);
    EXPECT_EQ(o.host->size(), (PhysicalSize{60, 45}));
    EXPECT_EQ(o.app->zoom(), 1.5f);
    EXPECT_EQ(o.settle(), Drawn::Displays);
    const std::vector<uint8_t> over_kept = o.host->read_frame();

    const std::vector<uint8_t> whole = o.whole_frame();
    ASSERT_EQ(whole.size(), size_t{60 * 45 * 4});
    EXPECT_TRUE(over_kept == whole);
}

// What the program running the editor has to tell reaches update once, as a HostNotice, in
// a whole frame: also when it was told before the first tick made the frame driver.
TEST(EditorApp, NoticesReachUpdateOnceInAWholeFrame) {
    REQUIRE_X_DISPLAY();
    Opened o(1.0f);
    ASSERT_NE(o.host, nullptr);
    if (o.host->gpu_failed()) GTEST_SKIP() << "no OpenGL 3.3 here";
    o.host->notify("before the first tick");
    o.tick();
    o.settle();
    o.host->notify("later");
    EXPECT_EQ(o.tick(), Drawn::Full);
    o.tick();
    EXPECT_EQ(o.editor->seen, (std::vector<std::string>{"notice: before the first tick", "notice: later"}));
}

TEST(EditorApp, InputReachesUpdateAndGesturesReachTheTreeAndHostFirst) {
    REQUIRE_X_DISPLAY();
    Opened o(2.0f);
    ASSERT_NE(o.host, nullptr);
    o.tick();
    x_test::Client user;
    ASSERT_NE(user.display, nullptr);
    const ::Window w = o.host->window().id();
    // Physical pixels at zoom 2: (10, 10) is the top strip, (50, 10) the gesture area.
    for (int x : {10, 50}) {
        x_test::send(user.display, w, x_test::button(user.display, w, ButtonPress, Button1, x, 10), ButtonPressMask);
        x_test::send(user.display, w, x_test::button(user.display, w, ButtonRelease, Button1, x, 10), ButtonReleaseMask);
    }
    test_support::wait_until("the press and the gesture", [&] {
        o.tick();
        return o.editor->seen.size() >= 2;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(2));
    EXPECT_EQ(o.editor->seen, (std::vector<std::string>{"pressed", "gesture"}));
    EXPECT_EQ(o.gestures.log, (std::vector<std::string>{"begin 7", "perform 7 0.25", "end 7"}));
    EXPECT_DOUBLE_EQ(o.tree->get_normalized(7).value_or(-1), 0.25) << "the tree has the value";
}

}  // namespace

// A toolkit application in the editor host: window input becomes toolkit events in order,
// messages reach update, operations queued by update run over the rebuilt view, gestures
// reach the host, and a new zoom keeps the logical layout. The end-to-end cases run in a
// real window under Xvfb with input sent by a second client.
// The parameter tree before Xlib, whose macros (None) would break its enums.
#include "norve/core/params.hpp"

#include <fmt/format.h>

#include "norve/gui/font_registry.hpp"
#include "norve/gui/widgets/button.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text_input.hpp"
#include "norve/editor/toolkit_app.hpp"

#include "x_display.hpp"

#include <X11/keysym.h>

using namespace norve_editor;
namespace gui = norve_gui;

namespace {

// Turns an event into one line of text, so that the table below can list expected events as
// strings. gui::as gives null when the event is of another type, so the first match decides. A
// type without a branch becomes "?", which fails the comparison visibly instead of vanishing.
std::string describe(const gui::Event& e) {
    if (auto* m = gui::as<gui::mouse::CursorMoved>(e)) return fmt::format("move {} {}", m->position.x, m->position.y);
    if (gui::as<gui::mouse::CursorEntered>(e)) return "enter";
    if (gui::as<gui::mouse::CursorLeft>(e)) return "leave";
    if (auto* p = gui::as<gui::mouse::ButtonPressed>(e)) return fmt::format("press {}", int(p->button));
    if (auto* r = gui::as<gui::mouse::ButtonReleased>(e)) return fmt::format("release {}", int(r->button));
    if (auto* w = gui::as<gui::mouse::WheelScrolled>(e)) return fmt::format("wheel {} {}", w->delta.x, w->delta.y);
    // Only shift, ctrl and alt are spelled out. With none of them held the result is "modifiers "
    // with the trailing space, as the table expects.
    if (auto* m = gui::as<gui::keyboard::ModifiersChanged>(e))
        return fmt::format("modifiers {}{}{}", m->modifiers.shift ? "s" : "", m->modifiers.ctrl ? "c" : "", m->modifiers.alt ? "a" : "");
    // A key is named, a character or neither; named keys print as their enum number, so Return
    // appears as "named 0".
    auto key_name = [](const gui::Key& k) {
        return k.kind == gui::Key::Kind::Named ? fmt::format("named {}", int(k.named))
               : k.kind == gui::Key::Kind::Character ? "char " + k.character : std::string("unidentified");
    };
    if (auto* k = gui::as<gui::keyboard::KeyPressed>(e)) return "key " + key_name(k->key) + " text '" + k->text + "'";
    if (auto* k = gui::as<gui::keyboard::KeyReleased>(e)) return "key up " + key_name(k->key);
    if (gui::as<gui::window::Focused>(e)) return "focused";
    if (gui::as<gui::window::Unfocused>(e)) return "unfocused";
    if (auto* r = gui::as<gui::window::Resized>(e)) return fmt::format("resized {} {}", r->size.width, r->size.height);
    if (gui::as<gui::window::Closed>(e)) return "closed";
    return "?";
}

TEST(ToolkitEvents, WindowInputBecomesToolkitEventsInOrder) {
    struct Case {
        WindowEvent in;
        std::vector<std::string> out;
    };
    // The first three flags are shift, ctrl and alt, in that order.
    const Modifiers shift{true, false, false, false}, alt{false, false, true, false}, none{};
    // One translator across the table: each row depends on what the rows before told it.
    const Case cases[] = {
        {PointerEntered{4, 5}, {"enter", "move 4 5"}},
        {PointerMoved{4, 5}, {}},  // already there
        {ButtonPressed{Button::Left, 6, 5, none}, {"move 6 5", "press 0"}},
        {ButtonReleased{Button::Left, 6, 5, none}, {"release 0"}},
        {ButtonPressed{Button::Other, 9, 9, none}, {}},
        {ButtonPressed{Button::Right, 6, 5, shift}, {"modifiers s", "press 1"}},
        {WheelScrolled{0, 1, shift}, {"wheel 0 1"}},
        {KeyPressed{XK_Return, "\r", none}, {"modifiers ", "key named 0 text '\r'"}},
        {KeyPressed{XK_a, "a", none}, {"key char a text 'a'"}},
        {KeyPressed{XK_c, "\x03", Modifiers{false, true, false, false}}, {"modifiers c", "key char c text '\x03'"}},
        {KeyReleased{XK_c, none}, {"modifiers ", "key up char c"}},
        {KeyPressed{XK_F1, "", none}, {"key unidentified text ''"}},
        {PointerLeft{}, {"leave"}},
        {PointerMoved{6, 5}, {"move 6 5"}},  // the toolkit forgot where the pointer was
        // A pointer move brings the modifiers up to date (Alt let go while the window had no
        // key focus, say) before the move itself.
        {PointerMoved{7, 5, alt}, {"modifiers a", "move 7 5"}},
        {PointerMoved{7, 5, none}, {"modifiers "}},
        {FocusChanged{false}, {"unfocused"}},
        {Resized{80, 60}, {"resized 80 60"}},
        {Exposed{}, {}},
        {CloseRequested{}, {"closed"}},
    };
    // Keeps the last pointer position and modifiers between calls. After the pointer was at (4,
    // 5), a press at (6, 5) yields a move and then the press, while the release at the same spot
    // yields no move. Creating it inside the loop would break the rows that rely on this.
    ToolkitEvents events;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::string> got;
        for (const gui::Event& e : events.translate(cases[i].in)) got.push_back(describe(e));
        EXPECT_EQ(got, cases[i].out) << "row " << i;
    }
}

TEST(ToolkitEvents, PointerShapes) {
    EXPECT_EQ(pointer_shape(gui::Interaction::Grabbing), PointerShape::Grabbing);
    EXPECT_EQ(pointer_shape(gui::Interaction::Text), PointerShape::Text);
    EXPECT_EQ(pointer_shape(gui::Interaction::Idle), PointerShape::Default);
    // Crosshair has no pointer shape of its own here and falls back to the default.
    EXPECT_EQ(pointer_shape(gui::Interaction::Crosshair), PointerShape::Default);
}

using Msg = std::string;

// A button that focuses the field (and asks for another zoom) and a field that keeps what
// is typed into it.
class Form final : public gui::Application<Msg> {
public:
    // Holds every message in arrival order, including the "typed:" ones, so a test that expects a
    // single click must compare it before typing.
    std::vector<Msg> updates;
    std::string value;
    float zoom = 2;
    // Takes effect on "go" only. While it equals zoom, pressing the button changes no size.
    float zoom_after_go = 2;

    void update(Msg m) override {
        updates.push_back(m);
        if (m == "go") {
            // Queued rather than run, because the operation has to find the field in a view, and
            // update has none at hand. The id must match the one given to the TextInput in view.
            operations_.push_back(std::make_unique<gui::FocusById>("field"));
            zoom = zoom_after_go;
        } else if (m.starts_with("typed:")) {
            // "typed:" is six characters long, so "typed:a" leaves "a".
            value = m.substr(6);
        }
    }
    // The button sits at the top left and, with its padding removed, is exactly 40 x 20 points.
    // The pixel positions and clicks in the tests below depend on that. The field shows the value
    // from the last update.
    gui::Element<Msg> view() const override {
        auto go = gui::Button<Msg>(gui::Space<Msg>(gui::Length::fixed(40), gui::Length::fixed(20)))
                      .padding({})
                      .on_press("go")
                      .style([](gui::ButtonStatus) { gui::ButtonStyle red;
                          red.background = gui::Color{1, 0, 0, 1};
                          return red; });
        return gui::Column<Msg>()
            .push(std::move(go))
            .push(gui::TextInput<Msg>("", value).id("field").on_input([](std::string t) { return "typed:" + t; }));
    }
    float scale_factor() const override { return zoom; }
    // The exchange empties the queue, so each operation is handed out once.
    std::vector<std::unique_ptr<gui::Operation>> take_operations() override { return std::exchange(operations_, {}); }

private:
    std::vector<std::unique_ptr<gui::Operation>> operations_;
};

// The host owns the application and, through it, the form. The raw pointer is therefore valid only
// while the host lives.
struct Opened {
    std::unique_ptr<Host> host;
    Form* form = nullptr;
};

Opened open_form(float zoom_after_go, HostOptions options = {.title = "toolkit app test", .gpu_failure_message = "no GPU"}) {
    ::setenv("LP_NUM_THREADS", "1", 1);
    gui::text::load_embedded_fonts();
    auto form = std::make_unique<Form>();
    form->zoom_after_go = zoom_after_go;
    // Taken before the move below. Moving the unique_ptr changes the owner but not the object's
    // address.
    Form* raw = form.get();
    // Tells which messages also count as parameter gestures; null means none. The edit is static
    // because the caller receives a pointer, which must stay valid after the lambda returns.
    GestureOf<Msg> gesture = [](const Msg& m) -> const ParamMessage* {
        static const ParamMessage edit = one_shot(3, 0.25);
        return m == "go" ? &edit : nullptr;
    };
    auto app = std::make_unique<ToolkitApp<Msg>>(std::move(form), gui::Size{60, 50}, gesture);
    std::string error;
    auto host = Host::open(std::move(app), options, error);
    // A fatal assertion cannot be used in a function that returns a value, so each test checks the
    // host again before using it.
    EXPECT_NE(host, nullptr) << error;
    return {std::move(host), raw};
}

template <class Done>
bool tick_until(Host& host, Done done) {
    // Input from the second client travels through the X server and arrives at no fixed moment, so
    // the host is ticked until the condition holds or the guard time runs out. The time passed to
    // tick advances by 16 ms per poll, independent of the real wait of 1 ms. The condition is
    // tested after a tick, so at least one tick runs.
    double now = 0;
    return test_support::wait_until("the form's awaited update", [&] {
        host.tick(now += 0.016);
        return done();
    }, test_support::HANG_GUARD, std::chrono::milliseconds(1));
}

TEST(ToolkitApp, AButtonPressedInAWindowDeliversItsMessageAndItsOperation) {
    REQUIRE_X_DISPLAY();
    struct Log final : GestureSink {
        std::vector<std::string> calls;
        void begin_edit(uint32_t id) override { calls.push_back(fmt::format("begin {}", id)); }
        void perform_edit(uint32_t id, double v) override { calls.push_back(fmt::format("perform {} {}", id, v)); }
        void end_edit(uint32_t id) override { calls.push_back(fmt::format("end {}", id)); }
    } log;
    // The options keep a pointer to the log, which is declared first and so outlives the host.
    Opened o = open_form(2, {.title = "toolkit app test", .gpu_failure_message = "no GPU", .gestures = &log});
    ASSERT_NE(o.host, nullptr);
    ASSERT_FALSE(o.host->gpu_failed());
    o.host->tick(0);
    std::vector<uint8_t> frame = o.host->read_frame();
    // 60 x 50 points at zoom 2 are 120 x 100 pixels of four bytes each.
    ASSERT_EQ(frame.size(), 120u * 100 * 4);
    // A pixel starts at (y * width + x) * 4. This one is (90, 30), to the right of the button's
    // edge at 80 pixels; the first channel tells the red button from the dark background.
    EXPECT_EQ(frame[(30 * 120 + 90) * 4], 29) << "the background right of the button";
    EXPECT_EQ(frame[(30 * 120 + 90) * 4 + 1], 33);
    EXPECT_EQ(frame[(30 * 120 + 50) * 4], 255) << "the red button, 40 x 20 points at zoom 2";

    x_test::Client user;
    ASSERT_NE(user.display, nullptr);
    ::Window w = o.host->window().id();
    // Physical (50, 30) is logical (25, 15), on the button.
    x_test::send(user.display, w, x_test::button(user.display, w, ButtonPress, Button1, 50, 30), ButtonPressMask);
    x_test::send(user.display, w, x_test::button(user.display, w, ButtonRelease, Button1, 50, 30), ButtonReleaseMask);
    ASSERT_TRUE(tick_until(*o.host, [&] { return !o.form->updates.empty(); }));
    // The press and release together make one click and one message.
    EXPECT_EQ(o.form->updates, (std::vector<Msg>{"go"}));
    // The numbers come from the gesture mapping in open_form, not from the form, which shows that
    // the message was translated on its way to the sink.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin 3", "perform 3 0.25", "end 3"}));

    // The focus operation queued by update reached the field: typing goes there.
    x_test::send(user.display, w, x_test::key(user.display, w, KeyPress, XK_a, 0), KeyPressMask);
    ASSERT_TRUE(tick_until(*o.host, [&] { return o.form->value == "a"; })) << o.form->updates.size();
}

// Keys typed 5 ms apart arrive within one display tick; each applies to the text the one
// before left, in order, however stale the view's value is meanwhile.
TEST(ToolkitApp, FastTypingKeepsEveryKeyInOrder) {
    REQUIRE_X_DISPLAY();
    // The zoom stays at 2, so the click at (50, 30) hits the button as before.
    Opened o = open_form(2);
    ASSERT_NE(o.host, nullptr);
    o.host->tick(0);
    x_test::Client user;
    ASSERT_NE(user.display, nullptr);
    Display* d = user.display;
    ::Window w = o.host->window().id();
    x_test::send(d, w, x_test::button(d, w, ButtonPress, Button1, 50, 30), ButtonPressMask);
    x_test::send(d, w, x_test::button(d, w, ButtonRelease, Button1, 50, 30), ButtonReleaseMask);
    // The field has focus only once "go" has been handled, so typing must not start earlier.
    ASSERT_TRUE(tick_until(*o.host, [&] { return !o.form->updates.empty(); }));
    // Sends the keys without ticking the host in between, so they pile up and the next ticks find
    // several at once.
    auto type = [&](std::initializer_list<KeySym> keys) {
        for (KeySym k : keys) {
            x_test::send(d, w, x_test::key(d, w, KeyPress, k, 0), KeyPressMask);
            x_test::send(d, w, x_test::key(d, w, KeyRelease, k, 0), KeyReleaseMask);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    type({XK_1, XK_4, XK_0});
    EXPECT_TRUE(tick_until(*o.host, [&] { return o.form->value == "140"; })) << o.form->value;
    // Three backspaces take "140" to empty before "95" is typed. If each one worked on the stale
    // view value, "140" would become "14" every time and digits would be left over.
    type({XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_9, XK_5});
    EXPECT_TRUE(tick_until(*o.host, [&] { return o.form->value == "95"; })) << o.form->value;
}

TEST(ToolkitApp, ANewZoomKeepsTheLogicalLayout) {
    REQUIRE_X_DISPLAY();
    Opened o = open_form(1.5f);
    ASSERT_NE(o.host, nullptr);
    // The cast holds because open_form always builds this application type.
    auto& app = static_cast<ToolkitApp<Msg>&>(o.host->app());
    o.host->tick(0);
    EXPECT_EQ(app.runtime().logical_size(), (gui::Size{60, 50}));
    x_test::Client user;
    ::Window w = o.host->window().id();
    x_test::send(user.display, w, x_test::button(user.display, w, ButtonPress, Button1, 50, 30), ButtonPressMask);
    x_test::send(user.display, w, x_test::button(user.display, w, ButtonRelease, Button1, 50, 30), ButtonReleaseMask);
    ASSERT_TRUE(tick_until(*o.host, [&] { return !o.form->updates.empty(); }));
    // 60 x 1.5 is 90 and 50 x 1.5 is 75, down from 120 x 100 at zoom 2.
    EXPECT_EQ(o.host->size(), (PhysicalSize{90, 75}));
    EXPECT_EQ(app.runtime().logical_size(), (gui::Size{60, 50}));
    // Waiting stopped at the first tick that delivered "go", so that same tick must already have
    // resized the window and drawn at the new size.
    std::vector<uint8_t> frame = o.host->read_frame();
    ASSERT_EQ(frame.size(), 90u * 75 * 4);
    // Row 10 lies within the button's 30 pixel height; column 59 is its last red pixel and column
    // 60 the first of the background.
    EXPECT_EQ(frame[(10 * 90 + 59) * 4], 255) << "the button ends at 40 points, 60 pixels";
    EXPECT_EQ(frame[(10 * 90 + 60) * 4], 29);
}

}  // namespace

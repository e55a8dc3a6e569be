// The loop: messages reach update, the view is rebuilt with its state kept, timers tick,
// channels filled by worker threads are drained, and the zoom never changes the layout.
#include "fixture_widgets.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace fixture;

namespace {

// Two buttons and an input; the input stays focused across rebuilds. Subscriptions are
// whatever the test sets.
class Counter final : public Application<Msg> {
public:
    std::vector<Msg> updates;
    double period = 0;
    std::shared_ptr<Channel<int>> channel;
    float zoom = 1;
    std::vector<std::unique_ptr<Operation>> operations;

    void update(Msg m) override {
        // "minus" gives the field the focus, through an operation run on the rebuilt view.
        if (m == "minus:press") operations.push_back(std::make_unique<FocusById>("field"));
        updates.push_back(std::move(m));
    }
    std::vector<std::unique_ptr<Operation>> take_operations() override { return std::exchange(operations, {}); }
    Element<Msg> view() const override {
        return Column<Msg>()
            .push(Row<Msg>()
                      .push(Probe("minus", nullptr, Length::fixed(100), Length::fixed(40)))
                      .push(Probe("plus", nullptr, Length::fixed(100), Length::fixed(40))))
            .push(Input("field", 200, 20))
            .push(Text<Msg>(std::to_string(updates.size())));
    }
    std::vector<Subscription<Msg>> subscriptions() const override {
        std::vector<Subscription<Msg>> subs;
        if (period > 0) subs.push_back(Subscription<Msg>::every("tick", period, [](double now) { return "tick:" + std::to_string(int(now * 10)); }));
        if (channel) subs.push_back(Subscription<Msg>::channel<int>("work", channel, [](int v) { return "work:" + std::to_string(v); }));
        return subs;
    }
    float scale_factor() const override { return zoom; }
};

bool field_focused(Runtime<Msg>& r) { return r.ui().tree().children[1].state_as<InputState>().focused; }

}  // namespace

class Loop : public ::testing::Test {
protected:
    void SetUp() override { text::load_embedded_fonts(); }
};

TEST_F(Loop, ClicksBecomeMessagesAndStateSurvivesTheRebuild) {
    Counter app;
    app.period = 1;
    HeadlessDriver<Msg> driver(app, {400, 300});
    driver.click({150, 20});
    driver.click({10, 45});  // the input: focus, no message
    EXPECT_TRUE(field_focused(driver.runtime()));
    driver.advance(1);  // a tick rebuilds the view
    EXPECT_EQ(driver.messages(), (std::vector<Msg>{"plus:press", "tick:10"}));
    EXPECT_EQ(app.updates, driver.messages());
    EXPECT_TRUE(field_focused(driver.runtime()));  // kept through the rebuild
    struct Texts final : Operation {
        std::vector<std::string> seen;
        void text(const WidgetId*, const Rectangle&, const std::string& t) override { seen.push_back(t); }
    } texts;
    driver.runtime().operate(texts);
    EXPECT_EQ(texts.seen, (std::vector<std::string>{"2"}));  // the view shows the new state
}

TEST_F(Loop, OperationsQueuedByUpdateRunOnTheRebuiltView) {
    Counter app;
    HeadlessDriver<Msg> driver(app, {400, 300});
    driver.click({50, 20});
    EXPECT_EQ(driver.messages(), (std::vector<Msg>{"minus:press"}));
    EXPECT_TRUE(field_focused(driver.runtime()));
    EXPECT_TRUE(app.operations.empty()) << "each operation runs once";
}

// Ticks come one period after the timer appears, then one period after each tick; a late
// loop fires once, not once per missed period.
TEST_F(Loop, TimerTicksFollowTheLoopClock) {
    Counter app;
    app.period = 0.5;
    HeadlessDriver<Msg> driver(app, {400, 300});
    struct Case { double advance; size_t ticks; };
    const Case cases[] = {{0.4, 0}, {0.1, 1}, {0.2, 1}, {2.0, 2}, {0.5, 3}};
    for (const auto& c : cases) {
        driver.advance(c.advance);
        EXPECT_EQ(driver.messages().size(), c.ticks) << driver.now();
    }
    EXPECT_EQ(driver.messages().front(), "tick:5");
    app.period = 0;  // the timer is no longer declared: it is forgotten
    driver.advance(5);
    EXPECT_EQ(driver.messages().size(), 3u);
}

// Values that worker threads send arrive as messages, each one once, in sending order per
// thread, only when the loop runs.
TEST_F(Loop, ChannelsAreDrainedByTheLoop) {
    Counter app;
    app.channel = std::make_shared<Channel<int>>();
    HeadlessDriver<Msg> driver(app, {400, 300});
    std::thread worker([ch = app.channel] {
        for (int i = 0; i < 100; ++i) ch->send(i);
    });
    worker.join();
    EXPECT_TRUE(driver.messages().empty());
    driver.advance(0.016);
    ASSERT_EQ(driver.messages().size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(driver.messages()[i], "work:" + std::to_string(i));
    driver.advance(0.016);
    EXPECT_EQ(driver.messages().size(), 100u);
}

// The same editor at zoom 1 in 864 x 476 pixels and at zoom 1.5 in 1296 x 714 pixels has
// the same logical layout; a pointer in pixels lands on the same logical point.
TEST_F(Loop, ZoomScalesOnlyThePainting) {
    std::vector<Node> layouts;
    for (float zoom : {1.0f, 1.5f}) {
        Counter app;
        app.zoom = zoom;
        HeadlessDriver<Msg> driver(app, {864 * zoom, 476 * zoom});
        EXPECT_EQ(driver.runtime().logical_size(), (Size{864, 476}));
        layouts.push_back(driver.runtime().ui().layout());
        driver.click({150 * zoom, 20 * zoom});
        EXPECT_EQ(driver.messages(), (std::vector<Msg>{"plus:press"})) << zoom;
        EXPECT_EQ(driver.runtime().cursor().point, (Point{150, 20}));
    }
    ASSERT_EQ(layouts[0].children.size(), layouts[1].children.size());
    for (size_t i = 0; i < layouts[0].children.size(); ++i) EXPECT_EQ(layouts[0].children[i].bounds, layouts[1].children[i].bounds);
}

// Leaving the window makes the cursor unavailable: nothing is hovered or pressed.
TEST_F(Loop, CursorLeftMakesTheCursorUnavailable) {
    Counter app;
    HeadlessDriver<Msg> driver(app, {400, 300});
    driver.move_to({150, 20});
    driver.send(mouse::Event(mouse::CursorLeft{}));
    driver.press();
    EXPECT_TRUE(driver.messages().empty());
    EXPECT_FALSE(driver.runtime().cursor().point.has_value());
}

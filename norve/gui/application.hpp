// An Elm-style application and the loop that runs it.
//
// The application holds the state; view() builds a fresh element tree from it and never
// changes it; update() is the one place that does, one message at a time; subscriptions()
// names the timers and channels it listens to. The Runtime is the loop's body without a
// thread of its own: whoever owns the window (or a test) calls run(now) once per frame.
//
// One run, at the instant `now` (seconds of the caller's clock):
// 1. due timer ticks fire and the channels are drained, in declaration order;
// 2. the queued window events, then a RedrawRequested carrying `now`, are delivered to the
//    built interface (user_interface.hpp gives the order within one event);
// 3. every message, subscriptions' first, then widgets' in publishing order, goes to
//    update();
// 4. if there was any message the view is built again, its state tree diffed against the
//    previous one;
// 5. the operations update queued (focus a field, scroll a list) run over that interface,
//    in the order queued.
//
// Scale: the window reports pointer positions and its size in pixels; the runtime divides
// both by the application's scale factor (the zoom), so layout happens in logical points and
// never depends on the zoom. The painter receives logical coordinates and applies the zoom.
#pragma once

#include "norve/gui/subscription.hpp"
#include "norve/gui/user_interface.hpp"

#include <memory>
#include <optional>

namespace norve_gui {

template <class Message>
class Application {
public:
    virtual ~Application() = default;
    virtual void update(Message message) = 0;
    virtual Element<Message> view() const = 0;
    virtual std::vector<Subscription<Message>> subscriptions() const { return {}; }
    // Logical points to pixels; the window's zoom.
    virtual float scale_factor() const { return 1; }
    virtual Inherited style() const { return {}; }
    // The operations queued by update since the last call, handed over once.
    virtual std::vector<std::unique_ptr<Operation>> take_operations() { return {}; }
};

template <class Message>
struct RunResult {
    bool redraw = false;
    std::vector<Message> messages;  // as handed to update, in order
};

template <class Message>
class Runtime {
public:
    Runtime(Application<Message>& app, Size window_pixels) : app_(app), window_(window_pixels) {
        scale_ = app_.scale_factor();
        ui_.emplace(app_.view(), logical_size());
    }

    Size logical_size() const { return {window_.width / scale_, window_.height / scale_}; }
    float scale() const { return scale_; }
    Cursor cursor() const { return cursor_; }
    UserInterface<Message>& ui() { return *ui_; }

    // A window event in pixels; delivered at the next run.
    void queue(Event event) {
        if (auto* moved = as<mouse::CursorMoved>(event)) {
            Point p{moved->position.x / scale_, moved->position.y / scale_};
            cursor_ = Cursor::available(p);
            event = mouse::Event(mouse::CursorMoved{p});
        } else if (as<mouse::CursorLeft>(event)) {
            cursor_ = Cursor::unavailable();
        } else if (auto* resized = as<window::Resized>(event)) {
            window_ = resized->size;
            ui_->resize(logical_size());
            event = window::Event(window::Resized{logical_size()});
        }
        queued_.push_back(std::move(event));
    }

    RunResult<Message> run(double now) {
        RunResult<Message> result;
        subscriptions_.run(app_.subscriptions(), now, result.messages);
        queued_.push_back(window::Event(window::RedrawRequested{now}));
        std::vector<Event> events;
        events.swap(queued_);
        UpdateResult r = ui_->update(events, cursor_, result.messages);
        for (const auto& m : result.messages) app_.update(m);
        if (!result.messages.empty()) rebuild();
        for (auto& operation : app_.take_operations()) ui_->operate(*operation);
        result.redraw = r.redraw || !result.messages.empty();
        return result;
    }

    Interaction draw(Painter& painter) { return ui_->draw(painter, app_.style(), cursor_); }
    void operate(Operation& operation) { ui_->operate(operation); }

private:
    void rebuild() {
        scale_ = app_.scale_factor();
        Tree tree = std::move(*ui_).into_tree();
        ui_.reset();
        ui_.emplace(app_.view(), logical_size(), std::move(tree));
    }

    Application<Message>& app_;
    Size window_;
    float scale_ = 1;
    Cursor cursor_;
    std::vector<Event> queued_;
    std::optional<UserInterface<Message>> ui_;
    Subscriptions<Message> subscriptions_;
};

// Runs an application without a window: feeds events and clock ticks, keeps every message
// that reached update, in order. Positions are in pixels, as a window would send them.
template <class Message>
class HeadlessDriver {
public:
    // Runs the loop once at `start`, as a window's first frame would.
    HeadlessDriver(Application<Message>& app, Size window_pixels, double start = 0)
        : runtime_(app, window_pixels), now_(start) {
        step();
    }

    Runtime<Message>& runtime() { return runtime_; }
    const std::vector<Message>& messages() const { return messages_; }
    double now() const { return now_; }

    void send(Event e) { runtime_.queue(std::move(e)); step(); }
    void move_to(Point p) { send(mouse::Event(mouse::CursorMoved{p})); }
    void press(MouseButton b = MouseButton::Left) { send(mouse::Event(mouse::ButtonPressed{b})); }
    void release(MouseButton b = MouseButton::Left) { send(mouse::Event(mouse::ButtonReleased{b})); }
    void click(Point p) { move_to(p); press(); release(); }
    void key(NamedKey k, Modifiers m = {}) {
        send(keyboard::Event(keyboard::KeyPressed{Key::of(k), m, {}}));
        send(keyboard::Event(keyboard::KeyReleased{Key::of(k), m}));
    }
    // Moves the clock on and runs the loop once.
    void advance(double seconds) { now_ += seconds; step(); }
    void step() {
        auto r = runtime_.run(now_);
        for (auto& m : r.messages) messages_.push_back(std::move(m));
    }

private:
    Runtime<Message> runtime_;
    double now_;
    std::vector<Message> messages_;
};

}  // namespace norve_gui

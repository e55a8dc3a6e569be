// The display tick's order with a mock editor: what runs for a full frame, a displays-only
// frame over a kept frame, a full frame when none is kept, and an idle tick; how the
// interface size is followed and a refused resize reported.
#include "norve/editor/frame_driver.hpp"

#include "norve/core/params.hpp"
#include "norve/gui/widgets/space.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace norve_editor;

using Log = std::vector<std::string>;

struct Msg {
    std::string text;
};

// The tests' one parameter: id 7, running from 0 to 10 with default 5, so an untouched tree reads
// 0.5 normalized.
struct Set final : norve_core::ParamSet {
    Set() {
        add({norve_core::ParamKind::Float, 7, "Highs", 0, 10, 5});
        seal();
    }
};

// Applies edits to the tree at once, like a host, and logs every call.
struct Bridge final : EditorBridge {
    // Shared with the editor and surface mocks, so one list shows the order of calls across all
    // three.
    Log& log;
    norve_core::Params& tree;
    // The answer given to request_resize; false plays a host that refuses the new size.
    bool accept_resize = true;
    Bridge(Log& l, norve_core::Params& t) : log(l), tree(t) {}
    void begin_edit(uint32_t id) override { log.push_back("begin " + std::to_string(id)); }
    void set_param(uint32_t id, double v) override {
        log.push_back(fmt::format("set {} {}", id, v));
        // Written before the call returns, so a cache refreshed later in the same tick already
        // holds the new value.
        tree.set_normalized(id, v);
    }
    void end_edit(uint32_t id) override { log.push_back("end " + std::to_string(id)); }
    bool request_resize(uint32_t w, uint32_t h) override {
        log.push_back(fmt::format("host resize {}x{}", w, h));
        return accept_resize;
    }
};

// A scripted editor: the tests set its flags directly, and the calls that matter for the order go
// to the shared log. The flag getters log nothing, so asking them leaves the log of an idle tick
// empty.
struct Editor final : EditorPlugin<Msg> {
    Log& log;
    bool redraw = false;
    bool displays = false;
    bool redraw_after_refresh = false;  // what the refresh took in changes the whole view
    uint16_t size = 100;
    explicit Editor(Log& l) : log(l) {}
    norve_gui::Element<EditorMessage<Msg>> view(const ParamCache&) override {
        log.push_back("view");
        return norve_gui::Space<EditorMessage<Msg>>(norve_gui::Length::fill(), norve_gui::Length::fill());
    }
    void update(EditorMessage<Msg> m, const ParamCache& cache, PluginContext&) override {
        // Logs the cached value along with the tick, which proves whether the cache was refreshed
        // before this message was delivered.
        if (std::holds_alternative<PollTick>(m)) log.push_back(fmt::format("tick (cache {})", cache.value_or_zero(7)));
        else if (std::holds_alternative<ParamMessage>(m)) log.push_back("update gesture");
        else log.push_back("update " + std::get<Msg>(m).text);
    }
    std::vector<norve_gui::Subscription<Msg>> subscription() override {
        log.push_back("subscription");
        return {};
    }
    // Reading does not clear the flag: once set, it asks for a full frame at each tick until the
    // test resets it.
    bool needs_redraw() override { return redraw; }
    bool displays_changed() const override { return displays; }
    void refresh_displays() override {
        log.push_back("refresh displays");
        // Latches: after one such refresh redraw stays true, even if redraw_after_refresh is
        // turned off again.
        redraw = redraw || redraw_after_refresh;
    }
    void draw_displays(const ParamCache&, norve_gui::Painter&) override { log.push_back("draw displays"); }
    uint16_t interface_size() const override { return size; }
    bool has_scene(const ParamCache&) override { return false; }
};

// Stands in for the window with a single flag for the kept frame: a full draw sets it, a resize
// clears it, and tests may preset it to skip the first full draw.
struct Surface final : FrameSurface<Msg> {
    Log& log;
    bool kept = false;
    explicit Surface(Log& l) : log(l) {}
    void resize(PhysicalSize s) override {
        log.push_back(fmt::format("window {}x{}", s.width, s.height));
        // A frame of the old size is no base for displays at the new one.
        kept = false;
    }
    void draw_full(norve_gui::Element<EditorMessage<Msg>>) override {
        log.push_back("draw full");
        kept = true;
    }
    bool kept_frame() const override { return kept; }
    void draw_over_kept(const std::function<void(norve_gui::Painter&)>& paint) override {
        norve_gui::NullPainter painter;
        // Runs before the log entry below, so "draw displays" comes ahead of "present over kept"
        // in the expected logs.
        paint(painter);
        log.push_back("present over kept");
    }
};

struct Warnings final : norve_log::Logger {
    std::mutex lock;
    Log records;
    bool enabled(norve_log::Level, std::string_view) const override { return true; }
    void log(const norve_log::Record& r) override {
        std::lock_guard<std::mutex> g(lock);
        records.push_back(fmt::format("{} {}: {}", norve_log::level_name(r.level), r.target, r.message));
    }
    void flush() override {}
};

// The logger is installed once per process and lives in a static, so it outlasts every fixture.
// Its records pile up across tests: compare the newest record or the growth in count, not the
// whole list.
Warnings& warnings() {
    static Warnings w;
    static bool installed = [] {
        norve_log::install(w);
        norve_log::set_max_level(norve_log::LevelFilter::warn);
        return true;
    }();
    (void)installed;
    return w;
}

// Member order matters: bridge, editor and surface keep references to log, bridge also refers to
// the tree, and the driver is built last from all of them.
struct Fixture {
    Log log;
    std::shared_ptr<Set> tree = std::make_shared<Set>();
    std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>(log, *tree);
    Editor editor{log};
    Surface surface{log};
    FrameDriver<Msg> driver{editor, ParamCache(tree), PluginContext{bridge, nullptr}, surface, {864, 476}, 1.0f};
    // Drops whatever building the driver logged, so each test sees only the calls of its own
    // ticks.
    Fixture() { log.clear(); }
};

TEST(FrameDriver, FullFrameSendsGesturesFirstThenTicksOnAFreshCacheAndDraws) {
    Fixture f;
    f.driver.queue(Msg{"a"});
    f.driver.queue(one_shot(7, 0.25));
    EXPECT_EQ(f.driver.tick({}), Drawn::Full);
    // Messages are handled in queue order, so "a" comes first. The one-shot gesture then goes to
    // the bridge as begin, set, end before update sees it, and the tick message finds 0.25 in the
    // cache instead of the default 0.5.
    EXPECT_EQ(f.log, (Log{"update a", "begin 7", "set 7 0.25", "end 7", "update gesture", "tick (cache 0.25)",
                          "subscription", "view", "draw full"}));
}

TEST(FrameDriver, ChoosesBetweenFullDisplaysAndNothing) {
    struct Case {
        const char* name;
        // kept, redraw and displays preset the mocks, admitted and wanted go into the tick's
        // argument, and cache_moves changes the tree behind the driver's cache.
        bool kept, redraw, displays, admitted, wanted, cache_moves;
        Drawn drawn;
    };
    const Case cases[] = {
        {"idle", true, false, false, true, false, false, Drawn::Nothing},
        {"displays over kept frame", true, false, true, true, false, false, Drawn::Displays},
        {"displays without a kept frame", false, false, true, true, false, false, Drawn::Full},
        {"displays not admitted by pacing", true, false, true, false, false, false, Drawn::Nothing},
        {"editor needs a redraw", true, true, false, true, false, false, Drawn::Full},
        {"framework wants a frame", true, false, false, true, true, false, Drawn::Full},
        {"a value moved in the tree", true, false, true, true, false, true, Drawn::Full},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.surface.kept = c.kept;
        f.editor.redraw = c.redraw;
        f.editor.displays = c.displays;
        // The driver's cache was built while the tree held 0.5, so 0.9 is a difference the tick
        // has to notice. That case also sets displays, showing that a moved value wins over a
        // displays-only frame.
        if (c.cache_moves) f.tree->set_normalized(7, 0.9);
        EXPECT_EQ(f.driver.tick({0, c.wanted, c.admitted}), c.drawn) << c.name;
        if (c.drawn == Drawn::Displays) {
            EXPECT_EQ(f.log, (Log{"refresh displays", "draw displays", "present over kept"})) << c.name;
        } else if (c.drawn == Drawn::Nothing) {
            // Not even a refresh of the displays may happen in a tick that draws nothing.
            EXPECT_TRUE(f.log.empty()) << c.name;
        } else {
            // Only the last step is compared, because the full-frame cases differ in what leads up
            // to it.
            EXPECT_EQ(f.log.back(), "draw full") << c.name;
        }
    }
}

// A displays tick whose refresh changes more than the displays (a tuner panel's reading)
// draws the whole frame instead of the displays over the kept one.
TEST(FrameDriver, ARefreshThatNeedsTheWholeViewDrawsAFullFrame) {
    Fixture f;
    f.surface.kept = true;
    f.editor.displays = true;
    f.editor.redraw_after_refresh = true;
    EXPECT_EQ(f.driver.tick({}), Drawn::Full);
    // Still true although a full frame was drawn: it tells that the displays set off the drawing,
    // not which kind of frame came out.
    EXPECT_TRUE(f.driver.drew_for_displays());
    // The refresh runs once, first, and nothing is painted over the kept frame. The cache shows
    // 0.5, the default 5 on the range 0 to 10.
    EXPECT_EQ(f.log, (Log{"refresh displays", "tick (cache 0.5)", "subscription", "view", "draw full"}));
    // Not admitted by the pacing: nothing is refreshed or drawn.
    f.log.clear();
    // The refresh above latched this flag; left set, it would ask for a full frame by itself.
    // displays stays true, so only the pacing holds this tick back.
    f.editor.redraw = false;
    EXPECT_EQ(f.driver.tick({0, false, false}), Drawn::Nothing);
    EXPECT_FALSE(f.driver.drew_for_displays());
    EXPECT_TRUE(f.log.empty());
}

TEST(FrameDriver, FollowsTheInterfaceSizeAndWarnsWhenTheHostDeclines) {
    Warnings& w = warnings();
    Fixture f;
    f.surface.kept = true;
    f.editor.size = 125;
    f.bridge->accept_resize = false;
    EXPECT_EQ(f.driver.tick({}), Drawn::Full);
    // 864 x 476 at 125 percent is 1080 x 595. The window is resized before the host is asked.
    EXPECT_EQ(f.log.front(), "window 1080x595");
    EXPECT_EQ(f.log[1], "host resize 1080x595");
    {
        std::lock_guard<std::mutex> g(w.lock);
        ASSERT_FALSE(w.records.empty());
        EXPECT_EQ(w.records.back(), "WARN norve_editor: host declined the editor resize to 1080x595");
    }
    // The same size again is no change: nothing is asked or drawn.
    f.log.clear();
    // The refused size still counts as the current one, otherwise the driver would ask and warn
    // again at each tick.
    EXPECT_EQ(f.driver.tick({}), Drawn::Nothing);
    EXPECT_TRUE(f.log.empty());
    EXPECT_FLOAT_EQ(f.driver.scale(), 1.25f);
}

TEST(FrameDriver, AcceptedResizeIsNotReported) {
    Warnings& w = warnings();
    // Earlier tests may have left records here, so the count is compared instead of expecting an
    // empty list.
    size_t before = w.records.size();
    Fixture f;
    f.editor.size = 75;
    f.driver.tick({});
    // 864 x 476 at 75 percent is 648 x 357.
    EXPECT_EQ(f.log.front(), "window 648x357");
    EXPECT_EQ(w.records.size(), before);
}

TEST(FrameDriver, SubscriptionMessagesArePendingMessages) {
    struct Streaming final : EditorPlugin<Msg> {
        std::shared_ptr<norve_gui::Channel<std::string>> channel = std::make_shared<norve_gui::Channel<std::string>>();
        Log seen;
        norve_gui::Element<EditorMessage<Msg>> view(const ParamCache&) override { return norve_gui::Space<EditorMessage<Msg>>(norve_gui::Length::fill(), norve_gui::Length::fill()); }
        void update(EditorMessage<Msg> m, const ParamCache&, PluginContext&) override {
            if (const Msg* app = std::get_if<Msg>(&m)) seen.push_back(app->text);
        }
        std::vector<norve_gui::Subscription<Msg>> subscription() override {
            // Turns each string sent on the channel into a Msg, which then reaches update like a
            // queued message.
            return {norve_gui::Subscription<Msg>::channel<std::string>("picker", channel, [](std::string s) { return Msg{s}; })};
        }
        bool needs_redraw() override { return false; }
        bool displays_changed() const override { return false; }
        void refresh_displays() override {}
        void draw_displays(const ParamCache&, norve_gui::Painter&) override {}
        uint16_t interface_size() const override { return 100; }
        bool has_scene(const ParamCache&) override { return false; }
    } editor;
    Log log;
    Surface surface{log};
    // Without a kept frame to start from, the first tick might have to draw, and the check for an
    // idle tick would fail.
    surface.kept = true;
    FrameDriver<Msg> driver{editor, ParamCache(), PluginContext{}, surface, {864, 476}, 1.0f};
    EXPECT_EQ(driver.tick({}), Drawn::Nothing);
    editor.channel->send("one");
    editor.channel->send("two");
    // Neither needs_redraw nor displays_changed ever asks for a frame here, so the two channel
    // messages alone bring about the full frame. Both are taken in one tick, in the order sent.
    EXPECT_EQ(driver.tick({}), Drawn::Full);
    EXPECT_EQ(editor.seen, (Log{"one", "two"}));
}

}  // namespace

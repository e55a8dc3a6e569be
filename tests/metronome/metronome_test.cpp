// Metronome run state: the editor's start/stop, the standalone transport follow and tap tempo.
#include "metronome.hpp"
#include "metronome/tap.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using metronome::Metronome;

// The member initialiser of before runs ahead of the constructor body, so it holds the old value
// when the body overwrites the flag. The destructor puts that value back even if an assertion
// leaves the test early, so later tests in the same process don't inherit the change.
struct StandaloneFlag {
    bool before = metronome::standalone().load();
    explicit StandaloneFlag(bool on) { metronome::standalone() = on; }
    ~StandaloneFlag() { metronome::standalone() = before; }
};

TEST(Metronome, DefaultsMatchTheFactorySettings) {
    auto m = Metronome::create();
    EXPECT_EQ(m->tempo.load(), 120u);
    EXPECT_EQ(m->beats.load(), 4u);
    EXPECT_EQ(m->subdivision.load(), 0u);
    EXPECT_EQ(m->volume_db.load(), -12);
    EXPECT_FALSE(m->running.load());
    EXPECT_EQ(m->start_generation.load(), 0u);
    EXPECT_EQ(m->last_transport.load(), 0u);
}

// A second start on a running metronome must not count as a new start: start, start, stop, start
// gives generation 2, not 3.
TEST(Metronome, StartAdvancesTheGenerationOnlyWhenStopped) {
    auto m = Metronome::create();
    metronome::start(*m);
    metronome::start(*m);
    EXPECT_TRUE(m->running.load());
    EXPECT_EQ(m->start_generation.load(), 1u);
    metronome::stop(*m);
    metronome::start(*m);
    EXPECT_EQ(m->start_generation.load(), 2u);
}

// An edge flips running; it does not copy the transport's state, so a stop edge can start the
// metronome. In last_transport 0 means no state seen yet, 1 stopped and 2 playing, and the step
// from 0 to either value is not an edge.
TEST(TransportFollow, TogglesOnEveryEdgeAfterTheFirstState) {
    struct Step {
        bool playing;
        bool typing;
        bool running;       // afterwards
        uint32_t generation;
    };
    struct Case {
        const char* name;
        bool running_before;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"first state playing never toggles", false, {{true, false, false, 0}, {true, false, false, 0}}},
        {"first state stopped never toggles", true, {{false, false, true, 0}}},
        {"start then stop", false,
         {{false, false, false, 0}, {true, false, true, 1}, {true, false, true, 1}, {false, false, false, 1},
          {true, false, true, 2}}},
        {"a stop edge starts a stopped metronome", false, {{true, false, false, 0}, {false, false, true, 1}}},
        {"typing blocks toggles but the edge is remembered", false,
         {{false, false, false, 0}, {true, true, false, 0}, {true, false, false, 0}, {false, false, true, 1}}},
        {"a running metronome stops on the edge", true, {{false, false, true, 0}, {true, false, false, 0}}},
    };
    StandaloneFlag standalone(true);
    for (const auto& c : cases) {
        auto m = Metronome::create();
        // Sets the field directly instead of calling start, so the generation is still 0 and the
        // expected counts hold only the starts made by the steps.
        m->running = c.running_before;
        size_t i = 0;
        for (const auto& step : c.steps) {
            m->typing = step.typing;
            metronome::follow_transport(*m, step.playing);
            EXPECT_EQ(m->running.load(), step.running) << c.name << " step " << i;
            EXPECT_EQ(m->start_generation.load(), step.generation) << c.name << " step " << i;
            // The state is recorded even while typing blocks the toggle. That is why the third
            // step of the typing case, still playing but no longer typing, finds no edge and
            // leaves the metronome stopped.
            EXPECT_EQ(m->last_transport.load(), step.playing ? 2 : 1) << c.name << " step " << i;
            ++i;
        }
    }
}

TEST(TransportFollow, PluginBuildsNeverTouchTheMetronome) {
    StandaloneFlag standalone(false);
    auto m = Metronome::create();
    // These four calls hold three edges, which would toggle a standalone metronome three times and
    // leave it running. Here not even the last transport state is recorded.
    for (bool playing : {false, true, false, true}) metronome::follow_transport(*m, playing);
    EXPECT_FALSE(m->running.load());
    EXPECT_EQ(m->start_generation.load(), 0u);
    EXPECT_EQ(m->last_transport.load(), 0u);
}

TEST(TapTempo, TempoFromTheRecentTaps) {
    struct Tap {
        double at;
        std::optional<uint32_t> tempo;
    };
    struct Case {
        const char* name;
        std::vector<Tap> taps;
    };
    // The results fit 60 times the number of intervals, divided by the time from the oldest kept
    // tap to the newest. In the five newest case the taps from 1.0 to 4.5 give 4 intervals in 3.5
    // s, about 68.6, so 69; with the tap at 0.0 still counted it would be 67. After the pause, the
    // taps at 4.01 and 4.61 stand alone: 60 / 0.6 is 100.
    const Case cases[] = {
        {"one tap gives nothing", {{0.0, std::nullopt}}},
        {"half seconds give 120", {{0.0, {}}, {0.5, 120}, {1.0, 120}, {1.5, 120}, {2.0, 120}}},
        {"a pause over 2 s starts over", {{0.0, {}}, {0.5, 120}, {1.0, 120}, {1.5, 120}, {2.0, 120}, {4.01, {}}, {4.61, 100}}},
        {"exactly 2 s keeps the taps", {{0.0, {}}, {2.0, 30}}},
        {"fast taps clamp to 300", {{0.0, {}}, {0.1, 300}}},
        {"slow taps clamp to 30", {{0.0, {}}, {1.9, 32}, {3.8, 32}}},
        {"only the five newest count", {{0.0, {}}, {1.0, 60}, {2.0, 60}, {3.0, 60}, {4.0, 60}, {4.5, 69}}},
        {"a repeated instant gives nothing", {{1.0, {}}, {1.0, {}}}},
        {"round half away from zero", {{0.0, {}}, {0.48, 125}}},
    };
    for (const auto& c : cases) {
        // A tap object remembers earlier instants, so each case needs a fresh one.
        metronome::Tap tap;
        size_t i = 0;
        for (const auto& t : c.taps) {
            EXPECT_EQ(tap.tap(t.at), t.tempo) << c.name << " tap " << i;
            ++i;
        }
    }
}

}  // namespace

// Tuner session: what it reads from the tap, how it recovers from lost samples, the
// detector's rebuild on a rate change, retuning, and the reading's refresh rate.
#include "tuner/session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "tuner/signals.hpp"
#include "support/deadline.hpp"

namespace {

using tuner::ReadingState;
using tuner::Session;
using tuner::Tap;
using namespace tuner_test;

// Writes a signal into the tap the way the engine does, in pieces of `block`.
void play(Tap& tap, float rate, const std::vector<float>& signal, size_t block = 512) {
    // The last piece is cut to what remains: 4800 samples in blocks of 512 make nine full writes
    // and one of 192. An empty signal writes nothing.
    for (size_t at = 0; at < signal.size(); at += block) tap.write(rate, signal.data() + at, std::min(block, signal.size() - at));
}

TEST(TunerTap, WritesOnlyWhileOpenAndCleansNonFiniteSamples) {
    auto tap = Tap::create();
    const float in[] = {0.5f, NAN, INFINITY, -0.25f};
    // With no panel open the write must leave both the count and the sample rate untouched.
    tap->write(48000, in, 4);
    EXPECT_EQ(tap->written.load(), 0u);
    EXPECT_EQ(tap->sample_rate.load(), 0.0f);
    tap->open_count = 1;
    // `written` is a running total that isn't reduced at the ring's end. Four samples from 65534
    // land in slots 65534, 65535, 0 and 1, while the total goes on to 65538. The NAN and the
    // infinity are stored as 0 rather than skipped, so the samples after them keep their
    // positions.
    tap->written = 65534;  // wraps around the ring end
    tap->write(48000, in, 4);
    EXPECT_EQ(tap->written.load(), 65538u);
    EXPECT_EQ(tap->sample_rate.load(), 48000.0f);
    EXPECT_EQ(tap->ring[65534].load(), 0.5f);
    EXPECT_EQ(tap->ring[65535].load(), 0.0f);
    EXPECT_EQ(tap->ring[0].load(), 0.0f);
    EXPECT_EQ(tap->ring[1].load(), -0.25f);
    EXPECT_FALSE(tap->mutes_output());
    tap->mute = true;
    EXPECT_TRUE(tap->mutes_output());
}

TEST(TunerSession, OpeningAndClosingCountsAndSetsMute) {
    auto tap = Tap::create();
    {
        Session a(tap, {440.0f, true});
        EXPECT_EQ(tap->open_count.load(), 1u);
        EXPECT_TRUE(tap->mute.load());
        {
            // The session opened last decides the mute: its false replaces the true set by `a`,
            // while the open count covers both.
            Session b(tap, {432.0f, false});
            EXPECT_EQ(tap->open_count.load(), 2u);
            EXPECT_FALSE(tap->mute.load());
            EXPECT_EQ(b.reference(), 432.0f);
            // Moving hands over the one opening that `b` counted. Both objects are destroyed at
            // the end of this block, yet the count may drop just once, from 2 to 1; a second
            // decrement would close the tap under `a`.
            Session moved(std::move(b));
            EXPECT_EQ(tap->open_count.load(), 2u);
        }
        EXPECT_EQ(tap->open_count.load(), 1u);
    }
    EXPECT_EQ(tap->open_count.load(), 0u);
}

TEST(TunerSession, AnalysesOnlySamplesWrittenAfterOpening) {
    auto tap = Tap::create();
    // The tap ignores writes while its count is 0, so without this the 20000 old samples would not
    // be in it and the test would prove nothing.
    tap->open_count = 1;  // another panel already open
    play(*tap, 48000, std::vector<float>(20000, 0.1f));
    Session s(tap, {});
    s.update();
    // The detector is created when the first new samples arrive, so it is still empty after an
    // update that found none.
    EXPECT_FALSE(s.detector().has_value());  // nothing new yet
    play(*tap, 48000, tone(440, 48000, 0.1));
    s.update();
    ASSERT_TRUE(s.detector().has_value());
    // One sample in four is kept, counting the first and rounding up: 4800 new samples give 1200.
    // Had the old 20000 been read too, the total would be 6200.
    EXPECT_EQ(s.detector()->total_decimated(), (4800 + 3) / 4);
}

TEST(TunerSession, FollowsALiveNoteAndRefreshesFourTimesASecond) {
    auto tap = Tap::create();
    Session s(tap, {});
    // The note is A2, number 45, raised by 5 cents, which is the deviation expected below.
    const auto note = tone(110.0 * std::exp2(5.0 / 1200), 44100, 2.0);
    std::vector<double> changes;
    // 44100 / 60 = 735 samples per tick, so the two seconds make 120 updates, far more than the
    // reading may change.
    for (size_t at = 0; at < note.size(); at += 735) {  // an editor tick at 60 Hz
        play(*tap, 44100, {note.begin() + ptrdiff_t(at), note.begin() + ptrdiff_t(std::min(at + 735, note.size()))});
        const auto before = s.shown();
        s.update();
        // A change is recorded with the reading's own time, not the tick's, so the spacing below
        // is measured on the session's clock.
        if (!(s.shown() == before)) changes.push_back(s.shown().time);
    }
    ASSERT_EQ(s.shown().reading.state, ReadingState::Live);
    EXPECT_EQ(s.shown().reading.note, 45);
    EXPECT_NEAR(s.shown().reading.cents, 5.0f, 0.2f);
    // Without a minimum number of changes, the spacing loop would pass on an empty list. The 1e-9
    // there allows for rounding in the times.
    ASSERT_GE(changes.size(), 5u);
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_GE(changes[i] - changes[i - 1], 0.25 - 1e-9) << i;
}

TEST(TunerSession, LongPauseAnalysesOnlyTheNewestSamplesAfresh) {
    auto tap = Tap::create();
    Session s(tap, {});
    play(*tap, 48000, tone(220, 48000, 1.0));
    s.update();
    ASSERT_EQ(s.detector()->reading().state, ReadingState::Live);
    // The total runs on across updates, so the test compares differences. Reading all 48000
    // waiting samples would add 12000; the newest 32768 add 8192.
    const uint64_t before = s.detector()->total_decimated();
    play(*tap, 48000, tone(220, 48000, 1.0));  // 48000 samples without an update
    s.update();
    // The detector forgot its note and took only the newest 32768 samples.
    EXPECT_EQ(s.detector()->total_decimated() - before, 32768u / 4);
    EXPECT_EQ(s.detector()->reading().state, ReadingState::Live);  // found again within them
    // Beyond the whole ring: still only 32768 of the newest.
    play(*tap, 48000, tone(220, 48000, 3.0));
    // Three seconds are 144000 samples, more than twice the ring's 65536 slots, so the oldest are
    // already overwritten. `play` touches the tap and not the detector, so the total can still be
    // taken here, before the update.
    const uint64_t again = s.detector()->total_decimated();
    s.update();
    EXPECT_EQ(s.detector()->total_decimated() - again, 32768u / 4);
}

TEST(TunerSession, ShortPauseContinuesWithoutForgetting) {
    auto tap = Tap::create();
    Session s(tap, {});
    play(*tap, 48000, tone(220, 48000, 0.6));
    s.update();
    // Both gaps, 28800 and 24000 samples, are below 32768, so the total must account for every
    // sample: 52800 / 4 = 13200.
    play(*tap, 48000, tone(220, 48000, 0.5));  // 24000 samples: within the copy limit
    s.update();
    EXPECT_EQ(s.detector()->total_decimated(), (28800u + 24000u) / 4);
    EXPECT_EQ(s.detector()->reading().state, ReadingState::Live);
}

TEST(TunerSession, RateChangeRebuildsTheDetector) {
    auto tap = Tap::create();
    Session s(tap, {});
    play(*tap, 48000, tone(330, 48000, 0.5));
    s.update();
    ASSERT_EQ(s.detector()->input_rate(), 48000.0f);
    // The new detector counts from zero, so the 6000 samples kept at the old rate are gone. At
    // 96000 Hz it keeps one in nine: 9600 samples give 1067, rounded up.
    play(*tap, 96000, tone(330, 96000, 0.1));
    s.update();
    EXPECT_EQ(s.detector()->input_rate(), 96000.0f);
    EXPECT_EQ(s.detector()->decimation(), 9u);
    EXPECT_EQ(s.detector()->total_decimated(), (9600 + 8) / 9);
}

TEST(TunerSession, RetuneNeedsNewConfirmationButMuteAloneDoesNot) {
    auto tap = Tap::create();
    Session s(tap, {});
    play(*tap, 44100, tone(440, 44100, 1.0));
    s.update();
    ASSERT_EQ(s.detector()->reading().state, ReadingState::Live);
    // The reference is the 440 the session already has, so only the mute changes and the confirmed
    // note 69 must survive.
    s.retune(440.0f, true);
    EXPECT_TRUE(tap->mute.load());
    EXPECT_EQ(s.detector()->reading().state, ReadingState::Live);
    EXPECT_EQ(s.detector()->confirmed_note(), 69);
    // A different reference moves every note's target, so the old confirmation no longer counts.
    // The last reading stays as Held until new samples confirm a note again.
    s.retune(442.0f, true);
    EXPECT_EQ(s.detector()->reading().state, ReadingState::Held);
    EXPECT_EQ(s.detector()->confirmed_note(), std::nullopt);
    EXPECT_EQ(s.detector()->reference(), 442.0f);
    play(*tap, 44100, tone(440, 44100, 0.5));
    s.update();
    EXPECT_EQ(s.shown().reading.state, ReadingState::Live);
    // Against 442 Hz the same 440 Hz tone reads about 7.85 cents flat.
    EXPECT_NEAR(s.shown().reading.cents, 1200.0 * std::log2(440.0 / 442.0), 0.2);
}

TEST(TunerSession, ReadsWhileTheAudioThreadWrites) {
    auto tap = Tap::create();
    // The session opens the tap before the thread starts, since writes to a closed tap are
    // dropped.
    Session s(tap, {});
    const auto note = tone(146.8324, 48000, 1.0);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        // Bursts of 16 blocks at about real-time pace on average: the editor meets samples
        // written while it reads, whatever the speed of the build (sanitizers run slower).
        for (size_t at = 0, block = 0; !stop.load(); at = (at + 256) % (note.size() - 256), ++block) {
            // `at` stays below note.size() - 256, so a block can't run past the end of the note.
            // Sixteen blocks are 4096 samples, or 85 ms of sound, against the 80 ms sleep.
            tap->write(48000, note.data() + at, 256);
            if (block % 16 == 15) std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
    });
    // The session advances only when updated, so the condition itself does the reading, on this
    // thread, while the other one writes. The tap is all the two threads share.
    test_support::wait_until("a live reading of the note D3", [&] {
        s.update();
        return s.shown().reading.state == ReadingState::Live && s.shown().reading.note == 50;
    }, test_support::HANG_GUARD, std::chrono::milliseconds(1));
    // The writer loops until it sees this flag, so it must be set before the join or the join
    // would wait forever.
    stop = true;
    audio.join();
}

}  // namespace

// The settings snapshot: stereo Spread with its clamping, the oversampling index per rate
// and choice, pedal tuples, Cabinet Link and integer cabinet values.
#include <gtest/gtest.h>

#include "engine/settings.hpp"
#include "params.hpp"

namespace {

namespace ids = params::ids;
using engine::Settings;

TEST(Settings, SpreadLowersTheLeftPathAndRaisesTheRightOne) {
    struct Case { double drive, spread; float left, right; };
    // Spread is a fraction of the knob's ten-point travel, taken off the left path and added to
    // the right one, and each side is clamped to 0 to 10 separately. Drive 9 with Spread 0.2
    // shifts by 2, giving 7 on the left and 11, held at 10, on the right. Drive 1 with Spread 0.5
    // gives -4, held at 0, and 6. A negative Spread swaps the directions.
    const Case cases[] = {{5.0, 0.2, 3.0f, 7.0f}, {9.0, 0.2, 7.0f, 10.0f}, {5.0, -0.2, 7.0f, 3.0f},
                          {9.0, -0.2, 10.0f, 7.0f}, {1.0, 0.5, 0.0f, 6.0f}};
    params::ProParams tree;
    for (const auto& c : cases) {
        tree.set_plain(ids::AMP + ids::PREAMP_DRIVE, c.drive);
        tree.set_plain(ids::AMP + ids::PREAMP_DRIVE + ids::SPREAD_OFFSET, c.spread);
        const Settings s = Settings::from_params(tree, 2, 48000.0);
        EXPECT_NEAR(s.amps[0].drive, c.left, 1e-5f) << c.drive << " " << c.spread;
        EXPECT_NEAR(s.amps[1].drive, c.right, 1e-5f) << c.drive << " " << c.spread;
        // A mono output ignores every Spread twin.
        const Settings mono = Settings::from_params(tree, 1, 48000.0);
        EXPECT_FLOAT_EQ(mono.amps[0].drive, static_cast<float>(c.drive));
        EXPECT_EQ(mono.amps[0], mono.amps[1]);
    }
}

TEST(Settings, CabinetKnobsSpreadAndCabinetLinkCopiesTheLeftCabinet) {
    params::ProParams tree;
    tree.set_plain(ids::RESONANCE, 5.0);
    tree.set_plain(ids::RESONANCE_SPREAD, 0.1);
    tree.set_plain(ids::CAB_RIGHT + ids::SPEAKER, 2);
    tree.set_plain(ids::CAB_RIGHT + ids::POSITION, 1.5);
    Settings s = Settings::from_params(tree, 2, 48000.0);
    // A Spread of 0.1 moves Resonance by 1 each way, from 5 to 4 and 6.
    EXPECT_NEAR(s.cabinets[0].resonance, 4.0f, 1e-5f);
    EXPECT_NEAR(s.cabinets[1].resonance, 6.0f, 1e-5f);
    EXPECT_EQ(s.cabinets[1].speaker, 2u);
    EXPECT_FLOAT_EQ(s.paths[1].position, 1.5f);

    // The right cabinet still holds its own speaker and position when Link comes on, so the copy
    // has to override values that are already set.
    tree.set_plain(ids::CABINET_LINK, 1.0);
    s = Settings::from_params(tree, 2, 48000.0);
    EXPECT_EQ(s.paths[1], s.paths[0]);
    EXPECT_EQ(s.cabinets[1].speaker, s.cabinets[0].speaker);
    EXPECT_NEAR(s.cabinets[1].resonance, 6.0f, 1e-5f) << "Resonance is global, Link leaves its Spread";
    // With Link on, the right cabinet's own parameters change nothing.
    tree.set_plain(ids::CAB_RIGHT + ids::SPEAKER, 3);
    tree.set_plain(ids::CAB_RIGHT + ids::TILT, 1.0);
    // The whole snapshot is compared with the one taken before these edits, so a linked parameter
    // leaking into a derived field would show too.
    EXPECT_EQ(Settings::from_params(tree, 2, 48000.0), s);
}

TEST(Settings, OversamplingIndexByRateAndChoice) {
    // choice: 0 Auto, 1 for 1x, 2 for 2x, 3 for 4x.
    struct Case { double rate; int choice; uint32_t index; };
    // The index counts doublings: 0 for 1x, 1 for 2x, 2 for 4x. A requested factor is lowered to
    // what the rate allows, and 4x is allowed up to 48480 Hz, so 48481 Hz falls back to 2x. Choice
    // -1 ends up like Auto.
    const Case cases[] = {{44100, 0, 1}, {32000, 0, 2}, {48000, 0, 1}, {96000, 0, 0}, {88200, 0, 0},
                          {96000, 3, 1}, {48000, 3, 2}, {48480, 3, 2}, {48481, 3, 1}, {192000, 3, 0},
                          {192000, 2, 0}, {44100, 1, 0}, {32000, -1, 2}};
    params::ProParams tree;
    for (const auto& c : cases) {
        tree.set_plain(ids::OVERSAMPLING, c.choice);
        EXPECT_EQ(Settings::from_params(tree, 2, c.rate).oversampling, c.index) << c.rate << " " << c.choice;
    }
}

TEST(Settings, PedalTuples) {
    params::ProParams tree;
    const uint32_t base = ids::pedal_base(3);
    // Slot 3 with Effect 0: the empty tuple whatever its model parameters hold.
    tree.set_plain(base + ids::MODEL_STRIDE * 2 + 0, 1.0);
    Settings s = Settings::from_params(tree, 2, 48000.0);
    EXPECT_EQ(s.pedals[3], dsp::pedals::EMPTY_SLOT);
    EXPECT_EQ(s.pedals[3].knobs.values, (std::array<float, 4>{5, 5, 10, 5}));

    // Effect 2 selects the parameter block at stride 2, so knob 0 now shows the 1.0 stored while
    // the slot was still empty.
    tree.set_plain(base + ids::EFFECT, 2);
    tree.set_plain(base + ids::MODEL_STRIDE * 2 + ids::ENABLED, 1.0);
    tree.set_plain(base + ids::MODEL_STRIDE * 2 + 3, 7.5);
    s = Settings::from_params(tree, 2, 48000.0);
    EXPECT_EQ(s.pedals[3].effect, dsp::pedals::Effect::Orange);
    EXPECT_TRUE(s.pedals[3].enabled);
    EXPECT_FLOAT_EQ(s.pedals[3].knobs[0], 1.0f);
    EXPECT_FLOAT_EQ(s.pedals[3].knobs[3], 7.5f);
    EXPECT_EQ(s.pedals[2], dsp::pedals::EMPTY_SLOT);
}

TEST(Settings, EqualSnapshotsCompareEqualAndNaNNeverDoes) {
    params::ProParams tree;
    Settings a = Settings::from_params(tree, 2, 48000.0);
    EXPECT_EQ(a, Settings::from_params(tree, 2, 48000.0));
    EXPECT_EQ(a.amps[0], a.amps[1]) << "no Spread by default, so the paths start identical";
    Settings b = a;
    // One NaN field makes a snapshot unequal even to itself, so a comparison with a stored
    // snapshot then reports a change each time.
    b.amps[1].mid = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(b, b);
}

}  // namespace

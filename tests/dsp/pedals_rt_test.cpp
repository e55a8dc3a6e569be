// Real-time rule for the gate, the pedal slots and the reverb: once built (sized for the
// highest rate the engine accepts), preparing for any rate up to it, configuring, clearing and
// processing make no forbidden call on a checked audio thread.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/gate.hpp"
#include "dsp/pedals.hpp"
#include "dsp/reverb.hpp"
#include "rt_support/rt_check.hpp"

namespace {

using namespace dsp;

constexpr float RATES[] = {44100.0f, 192000.0f, 48000.0f, 96000.0f, 88200.0f, 22050.0f, 176400.0f};
constexpr pedals::Effect MODELS[] = {pedals::Effect::Green, pedals::Effect::Orange, pedals::Effect::Rodent,
                                     pedals::Effect::Comp,  pedals::Effect::Chorus, pedals::Effect::Boost};

TEST(RealTime, NothingAllocatesAfterConstruction) {
    if (!rt_check::available()) GTEST_SKIP() << "no real-time checking in this build";
    gate::Gate gate(48000.0f, 512);
    std::vector<pedals::Slot> slots(8, pedals::Slot(48000.0f));
    // Built for the highest rate of the list: preparing any rate below it reuses the lines.
    reverb::Reverb left(0, 192000.0f), right(1, 192000.0f);
    std::vector<float> buffer(512, 0.25f);

    rt_check::reset();
    rt_check::AudioThreadScope scope;
    for (float rate : RATES) {
        gate.prepare(rate, 512);
        gate.configure({5.0f, 3.0f});
        for (auto& s : slots) s.prepare(rate, 512);
        left.prepare(rate, 512);
        right.prepare(rate, 512);
        for (int block = 0; block < 40; ++block) {
            gate.configure({float(block % 10), 3.0f});
            gate.process(buffer);
            for (size_t i = 0; i < slots.size(); ++i) {
                slots[i].configure({MODELS[(i + block) % 6], block % 7 != 0,
                                    pedals::PedalKnobs{{float(block % 11), 3.0f, 10.0f, 5.0f}}});
                slots[i].process(buffer);
            }
            left.configure({float(block % 3) * 4.0f, 7.0f});
            right.configure({5.0f, float(block % 10)});
            left.process(buffer);
            right.process(buffer);
        }
        gate.reset();
        for (auto& s : slots) s.reset();
        left.reset();
        right.reset();
    }
    EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
}

}  // namespace

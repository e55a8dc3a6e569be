// Real-time rule for the gate, the pedal slots and the reverb: once built (sized for the
// highest rate the engine accepts), preparing for any rate up to it, configuring, clearing and
// processing allocate nothing. Counted with a replaced global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "dsp/gate.hpp"
#include "dsp/pedals.hpp"
#include "dsp/reverb.hpp"

namespace {
std::atomic<size_t> allocations{0};
}

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace dsp;

constexpr float RATES[] = {44100.0f, 192000.0f, 48000.0f, 96000.0f, 88200.0f, 22050.0f, 176400.0f};
constexpr pedals::Effect MODELS[] = {pedals::Effect::Green, pedals::Effect::Orange, pedals::Effect::Rodent,
                                     pedals::Effect::Comp,  pedals::Effect::Chorus, pedals::Effect::Boost};

TEST(RealTime, NothingAllocatesAfterConstruction) {
    gate::Gate gate(48000.0f, 512);
    std::vector<pedals::Slot> slots(8, pedals::Slot(48000.0f));
    // Built for the highest rate of the list: preparing any rate below it reuses the lines.
    reverb::Reverb left(0, 192000.0f), right(1, 192000.0f);
    std::vector<float> buffer(512, 0.25f);

    const size_t before = allocations.load();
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
    EXPECT_EQ(allocations.load(), before);
}

}  // namespace

/*
 * Switches the shared metronome on and off and lets it follow the transport, using atomics alone.
 */
#include "metronome.hpp"

namespace metronome {

std::atomic<bool>& standalone() {
    static std::atomic<bool> flag{false};
    return flag;
}

void start(Metronome& m) {
    if (!m.running.exchange(true)) m.start_generation.fetch_add(1);
}

void stop(Metronome& m) { m.running.store(false); }

void follow_transport(Metronome& m, bool playing) {
    if (!standalone().load(std::memory_order_relaxed)) return;
    const uint8_t now = playing ? 2 : 1;
    const uint8_t before = m.last_transport.exchange(now);
    // The expression is nonzero only for a real edge: 1 then 2 gives 1, while an unchanged or
    // unknown (0) state gives 0.
    if ((before & ~now) == 0 || m.typing.load()) return;
    if (m.running.load())
        stop(m);
    else
        start(m);
}

}  // namespace metronome

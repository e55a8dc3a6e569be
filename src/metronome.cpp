#include "metronome.hpp"

#include <algorithm>

#include "metronome/settings.hpp"

namespace metronome {

std::atomic<bool> STANDALONE{false};

void Metronome::apply(const Settings& s) {
    tempo.store(std::clamp(s.tempo, TEMPO_MIN, TEMPO_MAX));
    beats.store(std::clamp(s.beats, BEATS_MIN, BEATS_MAX));
    subdivision.store(std::min(uint32_t(s.subdivision), 3u));
    volume_db.store(std::clamp(s.volume_db, VOLUME_MIN, VOLUME_MAX));
}

std::shared_ptr<Metronome> Metronome::create(const std::optional<std::filesystem::path>& settings_file) {
    auto m = create();
    if (STANDALONE.load() && settings_file) m->apply(Settings::load(*settings_file));
    return m;
}

void start(Metronome& m) {
    if (!m.running.exchange(true)) m.start_generation.fetch_add(1);
}

void stop(Metronome& m) { m.running.store(false); }

void follow_transport(Metronome& m, bool playing) {
    if (!STANDALONE.load(std::memory_order_relaxed)) return;
    const uint8_t now = playing ? 2 : 1;
    const uint8_t before = m.last_transport.exchange(now);
    if ((before & ~now) == 0 || m.typing.load()) return;
    if (m.running.load())
        stop(m);
    else
        start(m);
}

}  // namespace metronome

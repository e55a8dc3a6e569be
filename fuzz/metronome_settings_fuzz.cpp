// Feeds arbitrary bytes to the "metronome.cfg" reader: it must never crash and always give
// settings inside the metronome's ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "metronome/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto s = metronome::Settings::parse({reinterpret_cast<const char*>(data), size});
    const bool inside = s.tempo >= metronome::TEMPO_MIN && s.tempo <= metronome::TEMPO_MAX &&
                        s.beats >= metronome::BEATS_MIN && s.beats <= metronome::BEATS_MAX &&
                        s.volume_db >= metronome::VOLUME_MIN && s.volume_db <= metronome::VOLUME_MAX &&
                        uint32_t(s.subdivision) <= 3;
    if (!inside) std::abort();
    if (metronome::Settings::parse(s.format()) != s) std::abort();
    return 0;
}

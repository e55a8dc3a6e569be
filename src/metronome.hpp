// Metronome state: settings and run state shared by the editor, the audio thread and the
// standalone application's transport follow. Every field is a single atomic: the editor
// and the transport follow write settings and the run state, the audio thread (through
// metronome::Clicker) reads them once per block and writes only the beat indicator.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace metronome {

// Ticks per beat: None 1, Eighths 2, Triplets 3, Sixteenths 4.
enum class Subdivision : uint32_t { None = 0, Eighths = 1, Triplets = 2, Sixteenths = 3 };

inline constexpr uint32_t TEMPO_MIN = 30, TEMPO_MAX = 300, TEMPO_DEFAULT = 120;
inline constexpr uint32_t BEATS_MIN = 1, BEATS_MAX = 12, BEATS_DEFAULT = 4;
inline constexpr int32_t VOLUME_MIN = -36, VOLUME_MAX = 0, VOLUME_DEFAULT = -12;

// Whether this process is the standalone application: set by it before it starts its host,
// false in the plug-ins. When set, the metronome follows the transport (and the standalone
// application gives it the settings of "metronome.cfg", see metronome/settings.hpp).
std::atomic<bool>& standalone();

struct Metronome {
    std::atomic<uint32_t> start_generation{0};  // +1 on every start; the clicker restarts its grid
    std::atomic<uint32_t> tempo{TEMPO_DEFAULT};
    std::atomic<uint32_t> beats{BEATS_DEFAULT};
    std::atomic<uint32_t> subdivision{0};       // Subdivision index; above 3 counts as 3
    std::atomic<int32_t> volume_db{VOLUME_DEFAULT};
    std::atomic<uint32_t> beat_indicator{0};    // beat number in the low 16 bits, bit 16 while lit
    std::atomic<bool> running{false};
    std::atomic<uint8_t> last_transport{0};     // 0 unknown, 1 stopped, 2 playing
    std::atomic<bool> typing{false};            // the user is typing a tempo

    // The defaults.
    static std::shared_ptr<Metronome> create() { return std::make_shared<Metronome>(); }
};

// Editor actions: a start advances the start generation so the clicker begins a new bar.
void start(Metronome& m);
void stop(Metronome& m);

// Per-chunk transport follow of the standalone application; does nothing unless standalone()
// is set. The first transport state seen never toggles; every later play/stop edge toggles
// the metronome unless the user is typing a tempo (the edge is still remembered).
// Real-time safe: atomics only.
void follow_transport(Metronome& m, bool playing);

}  // namespace metronome

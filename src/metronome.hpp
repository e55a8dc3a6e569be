// Metronome state: settings and run state shared by the editor, the audio thread and the
// standalone application's transport follow. Every field is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace metronome {

enum class Subdivision : uint32_t { None = 0, Eighths = 1, Triplets = 2, Sixteenths = 3 };

// Set by the standalone application before it starts its host; false in the plug-ins.
extern std::atomic<bool> STANDALONE;

struct Metronome {
    std::atomic<uint32_t> start_generation{0};
    std::atomic<uint32_t> tempo{120};
    std::atomic<uint32_t> beats{4};
    std::atomic<uint32_t> subdivision{0};
    std::atomic<int32_t> volume_db{-12};
    std::atomic<uint32_t> beat_indicator{0};   // beat number in the low 16 bits, bit 16 while lit
    std::atomic<bool> running{false};
    std::atomic<uint8_t> last_transport{0};    // 0 unknown, 1 stopped, 2 playing
    std::atomic<bool> typing{false};

    static std::shared_ptr<Metronome> create() { return std::make_shared<Metronome>(); }
};

}  // namespace metronome

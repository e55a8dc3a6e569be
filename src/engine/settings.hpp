// The engine's per-block snapshot of the parameter tree: one plain value, in the units the
// signal blocks consume, holding everything the audio thread needs for a block. Stereo
// Spread and Cabinet Link are already applied, so the left and right path records can be
// compared directly. The engine keeps the last snapshot and compares the next one field by
// field (floats by IEEE equality: a NaN always counts as a change), reconfiguring only the
// blocks whose inputs changed.
//
// Also the oversampling choice rules shared by the snapshot, the engine and its latency.
//
// The parameters a snapshot reads are found in the tree once (ParamSources, at the engine's
// reset), so reading a snapshot is one atomic load per value with no search by id. Reading
// neither allocates nor locks: it runs on the audio thread every block and on the host's main
// thread in reset.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/cabinet_knobs.hpp"
#include "dsp/gate.hpp"
#include "dsp/mapping.hpp"
#include "dsp/pedals/knobs.hpp"
#include "dsp/reverb.hpp"

namespace params {
class ProParams;
}

namespace norve_core {
class Param;
}

namespace engine {

// Factor indices: 0 = 1x, 1 = 2x, 2 = 4x; the oversampled rate of index k is rate x 2^k.
// Highest usable index: 2 when 4r <= 193,920 Hz, else 1 when 2r <= 193,920 Hz, else 0.
uint32_t highest_usable_index(double rate);
// Smallest index k, not above the highest usable one, with r x 2^k >= 88,200 Hz; the highest
// usable one when none qualifies.
uint32_t automatic_index(double rate);
// The Oversampling choice (0 Auto, 1 for 1x, 2 for 2x, 3 for 4x; negative counts as Auto)
// as a factor index for the rate.
uint32_t oversampling_index(int64_t choice, double rate);
// ((64 << k) - 64) >> k: 0, 32 or 48 samples.
uint32_t latency_of(uint32_t index);

// One path's impulse-response model key.
struct PathSettings {
    uint64_t speaker = 0;
    uint64_t microphone = 0;
    uint64_t size = 0;
    float position = 0.0f;
    float distance = 0.0f;
    float tilt = 0.0f;
    bool operator==(const PathSettings&) const = default;
};

inline constexpr size_t SLOTS = 8;

// Where a snapshot's values come from: the parameters of one tree, looked up by id once. The
// pointers belong to the tree and stay valid while it lives (a tree never adds or drops a
// parameter after construction); an id the tree lacks stays null and reads as 0. Looking up
// allocates nothing and takes no lock.
struct ParamSources {
    using Source = const norve_core::Param*;
    // A knob and its Spread twin.
    struct Knob {
        Source value = nullptr;
        Source spread = nullptr;
    };
    struct Model {
        Source enabled = nullptr;
        std::array<Source, 4> knobs{};
    };
    struct Slot {
        Source effect = nullptr;
        std::array<Model, 6> models{};  // models[e - 1] for Effect e
    };
    // One cabinet path's own parameters (Cabinet Link picks which path a snapshot reads).
    struct Path {
        Source size = nullptr, speaker = nullptr, closed_back = nullptr, microphone = nullptr, position = nullptr,
               distance = nullptr, tilt = nullptr;
    };
    static constexpr size_t CABINET_KNOBS = 3, AMP_KNOBS = 11;

    explicit ParamSources(const params::ProParams& tree);

    std::array<Slot, SLOTS> pedals{};
    std::array<Path, 2> paths{};
    std::array<Knob, CABINET_KNOBS> cabinet_knobs{};  // Resonance, Highs, Suspension
    std::array<Knob, AMP_KNOBS> amp_knobs{};          // the amplifier knobs with a Spread twin
    Source stage = nullptr, mode = nullptr, reverb_mix = nullptr, reverb_time = nullptr, link = nullptr,
           oversampling = nullptr, gate_level = nullptr, gate_time = nullptr, input = nullptr, output = nullptr,
           width = nullptr, balance = nullptr, cabinet_enabled = nullptr, use_irs = nullptr;
};

struct Settings {
    std::array<dsp::pedals::SlotSettings, SLOTS> pedals{};
    std::array<dsp::mapping::CabinetKnobs, 2> cabinets{};  // [0] left path, [1] right path
    std::array<dsp::mapping::AmpKnobs, 2> amps{};
    std::array<PathSettings, 2> paths{};
    uint32_t oversampling = 0;
    dsp::gate::Settings gate{};
    dsp::reverb::Settings reverb{.mix = 0.0f, .time = 0.0f};
    float input = 0.0f, output = 0.0f;  // dB
    float width = 10.0f, balance = 5.0f;
    bool cabinet_enabled = true, use_irs = false;

    bool operator==(const Settings&) const = default;

    // outputs: output channels of the bus, limited to 2; with fewer than 2 the Spread twins
    // are ignored. sample_rate: the engine's host rate.
    static Settings from_params(const ParamSources& sources, uint32_t outputs, double sample_rate);
    // For a single snapshot: looks the parameters up, then reads them.
    static Settings from_params(const params::ProParams& params, uint32_t outputs, double sample_rate);
};

}  // namespace engine

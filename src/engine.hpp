// The audio engine of one plug-in instance: the whole signal chain from the guitar input to
// the output channels. Input gain, noise gate, eight pedal slots, then per output path an
// amplifier (at 1x, 2x or 4x the host rate), the cabinet shape, reverb, cabinet convolution
// and output trim, and finally balance, width, tuner mute, meters, scope and the metronome
// click. Path 0 feeds the left output, path 1 the right; with a mono output only path 0 is
// rendered, and while both paths have equal amplifier and cabinet settings path 0's
// amplifier result is copied instead of rendering it twice, the reverb's network runs once
// for both sides, and with the reverb silent and one response on both sides, one convolver
// serves both. When the paths become identical, path 1 takes path 0's sound at once; when they
// part, path 1's blocks take path 0's state and go on from there.
//
// Threads: construction and reset() on the host's main thread (they allocate: every buffer
// is sized there for the maximum block); follow_oversampling() and process() on the audio
// thread, where nothing allocates, frees, locks or waits (only offline rendering may build
// cabinet responses and wait for impulse files). Never both at once. The cabinet
// preparation worker is reached only through try-locks and a lock-free ring.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dsp/amp.hpp"
#include "dsp/cabinet.hpp"
#include "dsp/gate.hpp"
#include "dsp/oversample.hpp"
#include "dsp/pedals.hpp"
#include "dsp/prepare.hpp"
#include "dsp/reverb.hpp"
#include "engine/cabinet_path.hpp"
#include "engine/limits.hpp"
#include "engine/metering.hpp"
#include "engine/settings.hpp"
#include "metronome/clicker.hpp"
#include "norve/core/audio.hpp"
#include "params.hpp"
#include "telemetry.hpp"

namespace engine {

// Output trim in dB by the microphone of a model cabinet (an index above 3 gives 20 dB).
inline constexpr std::array<float, 4> MICROPHONE_TRIM_DB = {21.0f, 20.0f, 19.5f, 20.5f};
inline constexpr float CABINET_OFF_TRIM_DB = 10.95f;
inline constexpr float USER_IR_TRIM_DB = 21.0f;

// The output trim in dB of a path playing this cabinet key (none: cabinet off).
float trim_db(const std::optional<CabinetKey>& key);

class Engine {
public:
    static constexpr size_t FACTORS = 3;

    Engine();  // 48,000 Hz, no factor chosen yet; starts the preparation worker

    // Prepares every block for this rate and maximum block (at most MAX_BLOCK; longer chunks
    // are taken in pieces). True when the engine makes sound at the rate. At a rate outside
    // its range (engine/limits.hpp) it allocates nothing, logs the reason once, keeps what
    // it had prepared before, and plays silence with latency 0: false. The next reset at a
    // rate within the range plays again (at the rate and block prepared before, without
    // allocating).
    bool reset(params::ProParams& params, uint64_t max_block, bool real_time, double sample_rate);
    // Once per block with the snapshot's factor index: switches factors with a crossfade.
    void follow_oversampling(uint32_t index);
    // Latency of the effective factor: the current one, else the automatic one for the rate;
    // 0 while silent at a rate outside the range.
    uint32_t latency() const;
    // The latency once the engine has followed the Oversampling choice the tree holds now:
    // what latency() gives after the next block. Reads one atomic value; any thread.
    uint32_t settled_latency(const params::ProParams& params) const;
    // Whether the last reset was at a rate outside the range (silence, latency 0).
    bool silent() const { return silent_; }
    // Reads the snapshot through the parameters found at reset; the tree is expected to be the
    // reset's one (handed another, the block looks that tree's parameters up first). Runs with
    // flush-to-zero and denormals-are-zero and gives the thread its own setting back
    // (dsp/flush_denormals.hpp).
    void process(params::ProParams& params, norve_core::AudioBuffers& buffers, telemetry::Telemetry& telemetry,
                 bool offline);
    // Offline metering of already rendered audio: one telemetry window over
    // min(length of the four slices) frames; no signal is touched and no header written.
    void observe(std::span<const float> in_left, std::span<const float> in_right, std::span<const float> out_left,
                 std::span<const float> out_right, telemetry::Telemetry& telemetry);

    // The effective factor: the current one, else the automatic one for the rate.
    uint32_t effective_factor() const;
    double sample_rate() const { return sample_rate_; }
    std::optional<uint32_t> current_factor() const { return factor_; }
    uint32_t highest_factor() const { return highest_; }
    uint32_t max_block() const { return max_block_; }
    bool real_time() const { return real_time_; }
    size_t crossfade_length() const { return crossfade_length_; }
    bool paths_identical() const { return identical_; }
    const CabinetPath& cabinet(size_t path) const { return paths_[path].cabinet; }
    const dsp::amp::Amp& amp(size_t path, size_t factor) const { return paths_[path].amps[factor]; }
    const dsp::cabinet::CabinetShape& shape(size_t path) const { return paths_[path].shape; }
    float input_gain() const { return input_gain_; }
    const Metering& metering() const { return metering_; }
    const std::shared_ptr<const ir::Impulse>& user_impulse(size_t side) const { return user_impulses_[side]; }
    // Every buffer of the engine's blocks that the audio thread writes and that starts as
    // untouched zeroed memory (dsp/zeroed.hpp): a real-time reset backs each with memory
    // through this, and tests check that it did. (The tuner tap's ring is the tree's.)
    void visit_zeroed_buffers(dsp::BufferVisitor& visit);

private:
    // Tests read the crossfade, the stored snapshot and the output gains through it.
    friend struct EngineView;

    // (previous factor, remaining samples) while a factor switch is being crossfaded.
    struct Crossfade {
        uint32_t previous;
        size_t remaining;
    };
    struct Path {
        explicit Path(int index);
        std::array<dsp::amp::Amp, FACTORS> amps;
        std::array<dsp::oversample::Oversampler, 2> oversamplers;  // 2x (one stage), 4x (two)
        dsp::cabinet::CabinetShape shape;
        dsp::reverb::Reverb reverb;
        CabinetPath cabinet;
        std::vector<float> buffer;
        std::vector<float> crossfade;
        float trim = 1.0f;
        float mute = 1.0f;
    };

    const ParamSources& sources_of(const params::ProParams& params);
    void configure_amps(size_t path, const dsp::mapping::AmpKnobs& knobs);
    void reset_amps(size_t path);
    void reconfigure(const Settings& s, bool first);
    void refresh_user_irs(const params::ProParams& params, bool offline);
    void configure_cabinets(bool offline);
    CabinetKey cabinet_source(size_t side, const Settings& s) const;
    dsp::prepare::Job job_for(size_t side, const CabinetKey& key, uint64_t generation) const;
    void adopt_impulse(size_t side, ir::Decoded&& decoded);
    void build_first_response(size_t side, const Settings& s, dsp::prepare::BuildInOrder& builder);
    void build_response_now(size_t side, const CabinetKey& source, dsp::prepare::BuildInOrder& builder);
    void amplify(size_t path, size_t n);
    void split_convolvers();
    void reverb_and_cabinets(size_t paths, size_t n);
    void run_chain(size_t path, uint32_t factor, float* samples, size_t n);
    void render_piece(params::ProParams& params, const norve_core::AudioBuffers& buffers, size_t start, size_t n,
                      telemetry::Telemetry& telemetry);
    float trim_target(size_t path) const;

    std::array<Path, 2> paths_;
    dsp::gate::Gate gate_;
    std::array<dsp::pedals::Slot, SLOTS> slots_;
    std::unique_ptr<dsp::prepare::Preparer> preparer_;
    metronome::Clicker clicker_;
    std::vector<float> clean_;
    std::vector<float> oversampled_;
    double sample_rate_ = 48000.0;
    uint32_t highest_ = 2;
    std::optional<uint32_t> factor_;
    std::optional<Crossfade> crossfade_;
    size_t crossfade_length_ = 0;
    std::optional<std::pair<double, uint32_t>> prepared_;
    uint32_t max_block_ = 0;  // 0 until a reset sizes the engine: nothing is written before
    std::optional<uint32_t> last_outputs_;
    std::optional<Settings> stored_;
    // The parameters the snapshots read, found in the tree of the last reset (or the one
    // process() was handed, when that is another).
    std::optional<ParamSources> sources_;
    const params::ProParams* sources_tree_ = nullptr;
    bool identical_ = false;
    // Path 1's convolver stood idle while path 0's output was copied to it.
    bool convolvers_shared_ = false;
    bool real_time_ = true;
    // The last reset was at a rate outside the range, which is kept to log each such rate once.
    bool silent_ = false;
    double silent_rate_ = 0.0;
    std::array<std::shared_ptr<const ir::Impulse>, 2> user_impulses_;
    std::optional<uint64_t> applied_impulses_;  // forgotten on reset: the next refresh always runs
    std::optional<uint64_t> waited_impulses_;
    float input_gain_ = 1.0f;
    float reference_correction_;
    Metering metering_;
};

}  // namespace engine

// The parameter tree of one plug-in instance: 304 host parameters with 24-bit ids (global
// 0-60, amplifier +100, left cabinet +200, right cabinet +300, pedal slot s at 1000 + 100 s),
// plus the objects the audio thread shares with the editor (telemetry record, tuner tap,
// metronome state, the two user impulse-response selections) and the selected preset key.
//
// Parameter values are relaxed atomics readable and writable from any thread; the tree's
// structure and descriptions never change after construction.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ir.hpp"
#include "metronome.hpp"
#include "norve/core/params.hpp"
#include "telemetry.hpp"
#include "tuner.hpp"

namespace params {

using norve_core::ParamInfo;

// Ids of the global parameters and the mount offsets of the nested sets.
namespace ids {
inline constexpr uint32_t INPUT = 0, OUTPUT = 1, GATE_LEVEL = 2, GATE_TIME = 3, CABINET_ENABLED = 4,
                          USE_IRS = 5, RESONANCE = 6, HIGHS = 7, BALANCE = 8, WIDTH = 9, SUSPENSION = 10,
                          OVERSAMPLING = 11, CABINET_LINK = 12, RESONANCE_SPREAD = 56, HIGHS_SPREAD = 57,
                          SUSPENSION_SPREAD = 60;
inline constexpr uint32_t AMP = 100, CAB_LEFT = 200, CAB_RIGHT = 300, PEDALS = 1000, PEDAL_STRIDE = 100;
// Amplifier, relative to AMP. A knob's Spread twin is its id + 50.
inline constexpr uint32_t PREAMP_DRIVE = 0, PREAMP_TIGHT = 1, GRIT = 2, STAGE = 3, FILTER = 4,
                          POWER_AMP_DRIVE = 5, POWER_AMP_TIGHT = 6, SAG = 7, LOW = 8, MID = 9, HIGH = 10,
                          PRESENCE = 11, MODE = 12, REVERB_MIX = 13, REVERB_TIME = 14, SPREAD_OFFSET = 50;
// Cabinet path, relative to CAB_LEFT or CAB_RIGHT.
inline constexpr uint32_t SIZE = 0, SPEAKER = 1, CLOSED_BACK = 2, MICROPHONE = 3, POSITION = 4, DISTANCE = 5,
                          TILT = 6;
// Pedal slot, relative to the slot's base: Effect, then model m's knobs at 10 m + 0..3 and
// its Enabled switch at 10 m + 4. The first two knobs differ by model (Drive and Tone on the
// drives, Threshold and Time on the compressor, ...); every model ends with Mix and Out.
inline constexpr uint32_t EFFECT = 0, MODEL_STRIDE = 10, KNOB_A = 0, KNOB_B = 1, KNOB_MIX = 2, KNOB_OUT = 3,
                          ENABLED = 4;
constexpr uint32_t pedal_base(uint32_t slot) { return PEDALS + PEDAL_STRIDE * slot; }
// The knobs that have a stereo-width (Spread) twin at id + SPREAD_OFFSET.
inline constexpr uint32_t SPREAD_TWINNED[] = {
    RESONANCE, HIGHS, SUSPENSION, AMP + PREAMP_DRIVE, AMP + PREAMP_TIGHT, AMP + GRIT, AMP + FILTER,
    AMP + POWER_AMP_DRIVE, AMP + POWER_AMP_TIGHT, AMP + SAG, AMP + LOW, AMP + MID, AMP + HIGH, AMP + PRESENCE};
constexpr bool has_spread_twin(uint32_t id) {
    for (uint32_t twinned : SPREAD_TWINNED)
        if (twinned == id) return true;
    return false;
}
}  // namespace ids

// The selected preset key behind a reader-writer lock, with a generation that grows on
// every replacement (so a reader can tell a replacement by the same text).
class HostText final : public norve_core::custom_state::PersistField {
public:
    void set(std::string text);
    std::string get() const;
    uint64_t generation() const { return generation_.load(std::memory_order_seq_cst); }
    void bump_generation() { generation_.fetch_add(1, std::memory_order_seq_cst); }

    void persist_write(norve_core::custom_state::Bytes& out) const override;
    // Replaces the text when one String field decodes; leaves it otherwise.
    void persist_read(norve_core::custom_state::StateCursor& cursor) override;

private:
    mutable std::shared_mutex lock_;
    std::string text_;
    std::atomic<uint64_t> generation_{0};
};

class AmpParams final : public norve_core::ParamSet {
public:
    AmpParams();
    static const std::vector<ParamInfo>& param_infos_static();
};

class CabinetPath final : public norve_core::ParamSet {
public:
    CabinetPath();
    static const std::vector<ParamInfo>& param_infos_static();
};

// One pedal model's set: four knobs and its Enabled switch (set-relative ids 0..4).
class PedalModelParams : public norve_core::ParamSet {
public:
    explicit PedalModelParams(int model);
    static const std::vector<ParamInfo>& param_infos_static(int model);
};

struct GreenParams final : PedalModelParams { GreenParams() : PedalModelParams(1) {} };
struct OrangeParams final : PedalModelParams { OrangeParams() : PedalModelParams(2) {} };
struct RodentParams final : PedalModelParams { RodentParams() : PedalModelParams(3) {} };
struct CompParams final : PedalModelParams { CompParams() : PedalModelParams(4) {} };
struct ChorusParams final : PedalModelParams { ChorusParams() : PedalModelParams(5) {} };
struct BoostParams final : PedalModelParams { BoostParams() : PedalModelParams(6) {} };

// One pedal slot: the Effect choice and a complete set for each of the six models.
class PedalParams final : public norve_core::ParamSet {
public:
    PedalParams();
    static const std::vector<ParamInfo>& param_infos_static();

    GreenParams green;
    OrangeParams orange;
    RodentParams rodent;
    CompParams comp;
    ChorusParams chorus;
    BoostParams boost;
};

// Keys of the persisted impulse-response selections in a stored state.
inline constexpr const char* IR_LEFT_KEY = "ir_left";
inline constexpr const char* IR_RIGHT_KEY = "ir_right";

inline constexpr size_t PEDAL_SLOTS = 8;
inline constexpr size_t PARAM_COUNT = 304;

class ProParams final : public norve_core::ParamSet {
public:
    ProParams();
    static std::shared_ptr<ProParams> create() { return std::make_shared<ProParams>(); }
    // A tree whose impulse-response selections only record paths: reading or rewriting a
    // stored state's persisted fields starts no decoding of the files they name.
    static std::unique_ptr<ProParams> detached();
    static const std::vector<ParamInfo>& param_infos_static();

    // Hands a file to one side's impulse-response selection; the error text when the path
    // is not valid UTF-8 (nothing changes then).
    std::optional<std::string> select_ir(int side, const std::string& path);

    AmpParams amp;
    CabinetPath cab_left;
    CabinetPath cab_right;
    std::array<PedalParams, PEDAL_SLOTS> pedals;

    std::shared_ptr<telemetry::Telemetry> telemetry;
    std::shared_ptr<tuner::Tap> tap;
    std::shared_ptr<metronome::Metronome> metronome;
    ir::IrPath ir_left;
    ir::IrPath ir_right;
    HostText preset;

private:
    void after_persist_read(std::string_view key) override;
};

// The description of a mounted id from a process-wide map built once; an unknown id stops
// with "UI parameter must exist".
const ParamInfo& info(uint32_t id);

// A mounted id's default as the host sees it, 0..1.
double normalized_default(uint32_t id);

}  // namespace params

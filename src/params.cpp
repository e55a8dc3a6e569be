#include "params.hpp"

#include <mutex>
#include <unordered_map>

#include "norve/core/fail.hpp"

namespace params {

using norve_core::ParamKind;
using norve_core::ParamSpec;
using norve_core::Unit;
namespace cs = norve_core::custom_state;

namespace {

constexpr ParamKind F = ParamKind::Float;
constexpr ParamKind S = ParamKind::Switch;
constexpr ParamKind C = ParamKind::Choice;

// Global parameters in host order.
constexpr ParamSpec GLOBALS[] = {
    {F, 0, "Input", -35, 35, 0, Unit::Decibel},
    {F, 1, "Output", -35, 35, 0, Unit::Decibel},
    {F, 2, "Gate Level", 0, 10, 0},
    {F, 3, "Gate Time", 0, 10, 0},
    {S, 4, "Cabinet Enabled", 0, 1, 1},
    {S, 5, "Use IRs", 0, 1, 0},
    {F, 6, "Resonance", 0, 10, 5.5},
    {F, 7, "Highs", 0, 10, 5.5},
    {F, 8, "Balance", 0, 10, 5},
    {F, 9, "Width", 0, 10, 5},
    {F, 56, "Resonance Spread", -1, 1, 0},
    {F, 57, "Highs Spread", -1, 1, 0},
    {F, 10, "Suspension", 0, 10, 5},
    {F, 60, "Suspension Spread", -1, 1, 0},
    {C, 11, "Oversampling", 0, 3, 0},
    {S, 12, "Cabinet Link", 0, 1, 0},
};

// Amplifier parameters with local ids, host order.
constexpr ParamSpec AMP[] = {
    {F, 0, "Preamp Drive", 0, 10, 3.5},
    {F, 1, "Preamp Tight", 0, 10, 5},
    {F, 2, "Grit", 0, 10, 5},
    {F, 3, "Stage", 1, 5.1, 2},
    {F, 4, "Filter", 0, 10, 5},
    {F, 5, "Power Amp Drive", 0, 10, 5},
    {F, 6, "Power Amp Tight", 0, 10, 5},
    {F, 7, "Sag", 0, 10, 2},
    {F, 8, "Low", 0, 10, 5},
    {F, 9, "Mid", 0, 10, 5},
    {F, 10, "High", 0, 10, 5},
    {F, 11, "Presence", 0, 10, 5},
    {F, 12, "Mode", 1, 3, 1.5},
    {F, 13, "Reverb Mix", 0, 10, 2},
    {F, 14, "Reverb Time", 0, 10, 5},
    {F, 50, "Preamp Drive Spread", -1, 1, 0},
    {F, 51, "Preamp Tight Spread", -1, 1, 0},
    {F, 52, "Grit Spread", -1, 1, 0},
    {F, 54, "Filter Spread", -1, 1, 0},
    {F, 55, "Power Amp Drive Spread", -1, 1, 0},
    {F, 56, "Power Amp Tight Spread", -1, 1, 0},
    {F, 57, "Sag Spread", -1, 1, 0},
    {F, 58, "Low Spread", -1, 1, 0},
    {F, 59, "Mid Spread", -1, 1, 0},
    {F, 60, "High Spread", -1, 1, 0},
    {F, 61, "Presence Spread", -1, 1, 0},
};

// One cabinet path with local ids, host order.
constexpr ParamSpec CABINET[] = {
    {C, 0, "Size", 0, 2, 2},
    {C, 1, "Speaker", 0, 3, 0},
    {S, 2, "Closed Back", 0, 1, 1},
    {C, 3, "Microphone", 0, 3, 0},
    {F, 4, "Position", 0, 3, 1},
    {F, 5, "Distance", 0, 3, 0},
    {F, 6, "Tilt", 0, 1, 0},
};

constexpr ParamSpec EFFECT = {C, 0, "Effect", 0, 6, 0};

// The six pedal models (1..6), each four knobs then Enabled, with set-relative ids 0..4.
constexpr ParamSpec PEDAL_MODELS[6][5] = {
    {{F, 0, "Drive", 0, 10, 7}, {F, 1, "Tone", 0, 10, 5}, {F, 2, "Mix", 0, 10, 10}, {F, 3, "Out", 0, 10, 6.5}, {S, 4, "Enabled", 0, 1, 1}},
    {{F, 0, "Drive", 0, 10, 5}, {F, 1, "Tone", 0, 10, 3}, {F, 2, "Mix", 0, 10, 10}, {F, 3, "Out", 0, 10, 6.5}, {S, 4, "Enabled", 0, 1, 1}},
    {{F, 0, "Drive", 0, 10, 5}, {F, 1, "Tone", 0, 10, 5}, {F, 2, "Mix", 0, 10, 10}, {F, 3, "Out", 0, 10, 6.5}, {S, 4, "Enabled", 0, 1, 1}},
    {{F, 0, "Threshold", 0, 10, 5}, {F, 1, "Time", 0, 10, 5}, {F, 2, "Mix", 0, 10, 10}, {F, 3, "Out", 0, 10, 5}, {S, 4, "Enabled", 0, 1, 1}},
    {{F, 0, "Rate", 0, 10, 5}, {F, 1, "Depth", 0, 10, 5}, {F, 2, "Mix", 0, 10, 8}, {F, 3, "Out", 0, 10, 5}, {S, 4, "Enabled", 0, 1, 1}},
    {{F, 0, "Boost", 0, 10, 5}, {F, 1, "Frequency", 0, 10, 5}, {F, 2, "Mix", 0, 10, 10}, {F, 3, "Out", 0, 10, 5}, {S, 4, "Enabled", 0, 1, 1}},
};

constexpr const char* PEDAL_MODEL_KEYS[6] = {"green", "orange", "rodent", "comp", "chorus", "boost"};

template <size_t N>
std::vector<ParamInfo> infos_of(const ParamSpec (&table)[N]) {
    std::vector<ParamInfo> out;
    for (const auto& spec : table) out.push_back(norve_core::make_info(spec));
    return out;
}

}  // namespace

void HostText::set(std::string text) {
    {
        std::unique_lock guard(lock_);
        text_ = std::move(text);
    }
    bump_generation();
}

std::string HostText::get() const {
    std::shared_lock guard(lock_);
    return text_;
}

void HostText::persist_write(cs::Bytes& out) const { cs::StateField::write_field(out, get()); }

void HostText::persist_read(cs::StateCursor& cursor) {
    auto text = cs::StateField::read_string(cursor);
    if (!text) return;
    std::unique_lock guard(lock_);
    text_ = std::move(*text);
}

AmpParams::AmpParams() {
    for (const auto& spec : AMP) add(spec);
    seal();
}

const std::vector<ParamInfo>& AmpParams::param_infos_static() {
    static const std::vector<ParamInfo> infos = infos_of(AMP);
    return infos;
}

CabinetPath::CabinetPath() {
    for (const auto& spec : CABINET) add(spec);
    seal();
}

const std::vector<ParamInfo>& CabinetPath::param_infos_static() {
    static const std::vector<ParamInfo> infos = infos_of(CABINET);
    return infos;
}

PedalModelParams::PedalModelParams(int model) {
    for (const auto& spec : PEDAL_MODELS[model - 1]) add(spec);
    seal();
}

const std::vector<ParamInfo>& PedalModelParams::param_infos_static(int model) {
    static const auto all = [] {
        std::array<std::vector<ParamInfo>, 6> lists;
        for (size_t m = 0; m < 6; ++m) lists[m] = infos_of(PEDAL_MODELS[m]);
        return lists;
    }();
    return all[static_cast<size_t>(model - 1)];
}

PedalParams::PedalParams() {
    add(EFFECT);
    PedalModelParams* models[6] = {&green, &orange, &rodent, &comp, &chorus, &boost};
    for (size_t m = 0; m < 6; ++m) {
        models[m]->rebase(ids::MODEL_STRIDE * static_cast<uint32_t>(m + 1));
        nest(PEDAL_MODEL_KEYS[m], *models[m]);
    }
    seal();
}

const std::vector<ParamInfo>& PedalParams::param_infos_static() {
    static const std::vector<ParamInfo> infos = [] {
        std::vector<ParamInfo> out{norve_core::make_info(EFFECT)};
        for (int m = 1; m <= 6; ++m)
            norve_core::append_rebased(out, PedalModelParams::param_infos_static(m), ids::MODEL_STRIDE * uint32_t(m));
        return out;
    }();
    return infos;
}

ProParams::ProParams()
    : telemetry(telemetry::Telemetry::create()),
      tap(tuner::Tap::create()),
      metronome(metronome::Metronome::create()) {
    for (const auto& spec : GLOBALS) add(spec);
    persist("ir_left", ir_left);
    persist("ir_right", ir_right);
    persist("preset", preset);
    amp.rebase(ids::AMP);
    cab_left.rebase(ids::CAB_LEFT);
    cab_right.rebase(ids::CAB_RIGHT);
    nest("amp", amp);
    nest("cab_left", cab_left);
    nest("cab_right", cab_right);
    for (uint32_t s = 0; s < PEDAL_SLOTS; ++s) {
        pedals[s].rebase(ids::pedal_base(s));
        nest("pedal_" + std::to_string(s), pedals[s]);
    }
    seal();
}

void ProParams::after_persist_read(std::string_view key) {
    // A "preset" entry counts as a replacement even when its text did not decode, so the
    // editor re-reads the key after every state load.
    if (key == "preset") preset.bump_generation();
}

const std::vector<ParamInfo>& ProParams::param_infos_static() {
    static const std::vector<ParamInfo> infos = [] {
        std::vector<ParamInfo> out = infos_of(GLOBALS);
        norve_core::append_rebased(out, AmpParams::param_infos_static(), ids::AMP);
        norve_core::append_rebased(out, CabinetPath::param_infos_static(), ids::CAB_LEFT);
        norve_core::append_rebased(out, CabinetPath::param_infos_static(), ids::CAB_RIGHT);
        for (uint32_t s = 0; s < PEDAL_SLOTS; ++s)
            norve_core::append_rebased(out, PedalParams::param_infos_static(), ids::pedal_base(s));
        return out;
    }();
    return infos;
}

std::optional<std::string> ProParams::select_ir(int side, const std::string& path) {
    if (!norve_core::custom_state::is_valid_utf8(path)) return "The selected path is not valid Unicode.";
    (side == 0 ? ir_left : ir_right).load(path);
    return std::nullopt;
}

double normalized_default(uint32_t id) {
    const ParamInfo& i = info(id);
    return norve_core::normalize(i.range, i.default_value);
}

const ParamInfo& info(uint32_t id) {
    static const std::unordered_map<uint32_t, ParamInfo> map = [] {
        std::unordered_map<uint32_t, ParamInfo> m;
        ProParams tree;
        for (auto& i : tree.param_infos()) m.emplace(i.id, std::move(i));
        return m;
    }();
    auto it = map.find(id);
    if (it == map.end()) norve_core::fail("UI parameter must exist");
    return it->second;
}

}  // namespace params

/*
 * Builds the host parameter tree from constant tables. A set adds its specs with local ids and
 * seals itself; its parent rebases it to a mount offset and nests it, from model to pedal slot to
 * the whole tree. The param_infos_static functions derive the same descriptions from the same
 * tables without building a tree, so order and offsets have to change in both places together.
 * Lookups by mounted id go through a map filled once from a temporary tree.
 */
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
    {F, ids::INPUT, "Input", -35, 35, 0, Unit::Decibel},
    {F, ids::OUTPUT, "Output", -35, 35, 0, Unit::Decibel},
    {F, ids::GATE_LEVEL, "Gate Level", 0, 10, 0},
    {F, ids::GATE_TIME, "Gate Time", 0, 10, 0},
    {S, ids::CABINET_ENABLED, "Cabinet Enabled", 0, 1, 1},
    {S, ids::USE_IRS, "Use IRs", 0, 1, 0},
    {F, ids::RESONANCE, "Resonance", 0, 10, 5.5},
    {F, ids::HIGHS, "Highs", 0, 10, 5.5},
    {F, ids::BALANCE, "Balance", 0, 10, 5},
    {F, ids::WIDTH, "Width", 0, 10, 5},
    {F, ids::RESONANCE_SPREAD, "Resonance Spread", -1, 1, 0},
    {F, ids::HIGHS_SPREAD, "Highs Spread", -1, 1, 0},
    {F, ids::SUSPENSION, "Suspension", 0, 10, 5},
    {F, ids::SUSPENSION_SPREAD, "Suspension Spread", -1, 1, 0},
    {C, ids::OVERSAMPLING, "Oversampling", 0, 3, 0},
    {S, ids::CABINET_LINK, "Cabinet Link", 0, 1, 0},
};

// Amplifier parameters with local ids, host order.
constexpr ParamSpec AMP[] = {
    {F, ids::PREAMP_DRIVE, "Preamp Drive", 0, 10, 3.5},
    {F, ids::PREAMP_TIGHT, "Preamp Tight", 0, 10, 5},
    {F, ids::GRIT, "Grit", 0, 10, 5},
    {F, ids::STAGE, "Stage", 1, 5.1, 2},
    {F, ids::FILTER, "Filter", 0, 10, 5},
    {F, ids::POWER_AMP_DRIVE, "Power Amp Drive", 0, 10, 5},
    {F, ids::POWER_AMP_TIGHT, "Power Amp Tight", 0, 10, 5},
    {F, ids::SAG, "Sag", 0, 10, 2},
    {F, ids::LOW, "Low", 0, 10, 5},
    {F, ids::MID, "Mid", 0, 10, 5},
    {F, ids::HIGH, "High", 0, 10, 5},
    {F, ids::PRESENCE, "Presence", 0, 10, 5},
    {F, ids::MODE, "Mode", 1, 3, 1.5},
    {F, ids::REVERB_MIX, "Reverb Mix", 0, 10, 2},
    {F, ids::REVERB_TIME, "Reverb Time", 0, 10, 5},
    {F, ids::PREAMP_DRIVE + ids::SPREAD_OFFSET, "Preamp Drive Spread", -1, 1, 0},
    {F, ids::PREAMP_TIGHT + ids::SPREAD_OFFSET, "Preamp Tight Spread", -1, 1, 0},
    {F, ids::GRIT + ids::SPREAD_OFFSET, "Grit Spread", -1, 1, 0},
    {F, ids::FILTER + ids::SPREAD_OFFSET, "Filter Spread", -1, 1, 0},
    {F, ids::POWER_AMP_DRIVE + ids::SPREAD_OFFSET, "Power Amp Drive Spread", -1, 1, 0},
    {F, ids::POWER_AMP_TIGHT + ids::SPREAD_OFFSET, "Power Amp Tight Spread", -1, 1, 0},
    {F, ids::SAG + ids::SPREAD_OFFSET, "Sag Spread", -1, 1, 0},
    {F, ids::LOW + ids::SPREAD_OFFSET, "Low Spread", -1, 1, 0},
    {F, ids::MID + ids::SPREAD_OFFSET, "Mid Spread", -1, 1, 0},
    {F, ids::HIGH + ids::SPREAD_OFFSET, "High Spread", -1, 1, 0},
    {F, ids::PRESENCE + ids::SPREAD_OFFSET, "Presence Spread", -1, 1, 0},
};

// One cabinet path with local ids, host order.
constexpr ParamSpec CABINET[] = {
    {C, ids::SIZE, "Size", 0, 2, 2},
    {C, ids::SPEAKER, "Speaker", 0, 3, 0},
    {S, ids::CLOSED_BACK, "Closed Back", 0, 1, 1},
    {C, ids::MICROPHONE, "Microphone", 0, 3, 0},
    {F, ids::POSITION, "Position", 0, 3, 1},
    {F, ids::DISTANCE, "Distance", 0, 3, 0},
    {F, ids::TILT, "Tilt", 0, 1, 0},
};

// Kept apart from the model tables because it sits at the slot's base id itself, while the models'
// ids start at 10.
constexpr ParamSpec EFFECT = {C, ids::EFFECT, "Effect", 0, 6, 0};

// The six pedal models (1..6), each four knobs then Enabled, with set-relative ids 0..4.
constexpr ParamSpec PEDAL_MODELS[6][5] = {
    {{F, ids::KNOB_A, "Drive", 0, 10, 7}, {F, ids::KNOB_B, "Tone", 0, 10, 5}, {F, ids::KNOB_MIX, "Mix", 0, 10, 10},
     {F, ids::KNOB_OUT, "Out", 0, 10, 6.5}, {S, ids::ENABLED, "Enabled", 0, 1, 1}},
    {{F, ids::KNOB_A, "Drive", 0, 10, 5}, {F, ids::KNOB_B, "Tone", 0, 10, 3}, {F, ids::KNOB_MIX, "Mix", 0, 10, 10},
     {F, ids::KNOB_OUT, "Out", 0, 10, 6.5}, {S, ids::ENABLED, "Enabled", 0, 1, 1}},
    {{F, ids::KNOB_A, "Drive", 0, 10, 5}, {F, ids::KNOB_B, "Tone", 0, 10, 5}, {F, ids::KNOB_MIX, "Mix", 0, 10, 10},
     {F, ids::KNOB_OUT, "Out", 0, 10, 6.5}, {S, ids::ENABLED, "Enabled", 0, 1, 1}},
    {{F, ids::KNOB_A, "Threshold", 0, 10, 5}, {F, ids::KNOB_B, "Time", 0, 10, 5}, {F, ids::KNOB_MIX, "Mix", 0, 10, 10},
     {F, ids::KNOB_OUT, "Out", 0, 10, 5}, {S, ids::ENABLED, "Enabled", 0, 1, 1}},
    {{F, ids::KNOB_A, "Rate", 0, 10, 5}, {F, ids::KNOB_B, "Depth", 0, 10, 5}, {F, ids::KNOB_MIX, "Mix", 0, 10, 8},
     {F, ids::KNOB_OUT, "Out", 0, 10, 5}, {S, ids::ENABLED, "Enabled", 0, 1, 1}},
    {{F, ids::KNOB_A, "Boost", 0, 10, 5}, {F, ids::KNOB_B, "Frequency", 0, 10, 5}, {F, ids::KNOB_MIX, "Mix", 0, 10, 10},
     {F, ids::KNOB_OUT, "Out", 0, 10, 5}, {S, ids::ENABLED, "Enabled", 0, 1, 1}},
};

// Entry m belongs to row m of PEDAL_MODELS and to entry m of the member array in the PedalParams
// constructor; the three must stay in the same order.
constexpr const char* PEDAL_MODEL_KEYS[6] = {"green", "orange", "rodent", "comp", "chorus", "boost"};

// The ids in the result are still local to the table; callers that mount the set shift them with
// append_rebased.
template <size_t N>
std::vector<ParamInfo> infos_of(const ParamSpec (&table)[N]) {
    std::vector<ParamInfo> out;
    for (const auto& spec : table) out.push_back(norve_core::make_info(spec));
    return out;
}

}  // namespace

// The generation grows only after the new text is in place, so a reader that sees the new number
// and then calls get() receives this text or a later one. Setting an identical text counts too.
void HostText::set(std::string text) {
    {
        std::unique_lock guard(lock_);
        text_ = std::move(text);
    }
    bump_generation();
}

// Returns a copy, since a reference into text_ could be overwritten as soon as the lock is
// released.
std::string HostText::get() const {
    std::shared_lock guard(lock_);
    return text_;
}

void HostText::persist_write(cs::Bytes& out) const { cs::StateField::write_field(out, get()); }

// Decodes before taking the lock, so writers and readers are held up only for the move. The
// generation is not touched here; ProParams::after_persist_read raises it.
void HostText::persist_read(cs::StateCursor& cursor) {
    auto text = cs::StateField::read_string(cursor);
    if (!text) return;
    std::unique_lock guard(lock_);
    text_ = std::move(*text);
}

// Local ids run from 0 to 61 (Presence 11 + 50 for its Spread), which fits below the left cabinet
// once mounted at 100.
AmpParams::AmpParams() {
    for (const auto& spec : AMP) add(spec);
    seal();
}

// Built on the first call, with initialization made thread-safe by the language; the reference
// stays valid until the program ends.
const std::vector<ParamInfo>& AmpParams::param_infos_static() {
    static const std::vector<ParamInfo> infos = infos_of(AMP);
    return infos;
}

// One table serves both sides: the same local ids 0..6 become 200..206 on the left and 300..306 on
// the right.
CabinetPath::CabinetPath() {
    for (const auto& spec : CABINET) add(spec);
    seal();
}

const std::vector<ParamInfo>& CabinetPath::param_infos_static() {
    static const std::vector<ParamInfo> infos = infos_of(CABINET);
    return infos;
}

// The model number counts from 1 and must be 1..6, as it indexes the table directly after
// subtracting 1.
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
        // The rodent set (m = 2) moves to 30, so its Mix is 32 within the slot, and 1232 once slot
        // 2 is mounted at 1200.
        models[m]->rebase(ids::MODEL_STRIDE * static_cast<uint32_t>(m + 1));
        nest(PEDAL_MODEL_KEYS[m], *models[m]);
    }
    seal();
}

// Mirrors the constructor: Effect first, then the models in order, 1 + 6 x 5 = 31 entries with
// slot-relative ids.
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
    // Globals come first, then the nested sets in the order amplifier, left cabinet, right
    // cabinet, pedals; param_infos_static repeats exactly this order.
    for (const auto& spec : GLOBALS) add(spec);
    persist(IR_LEFT_KEY, ir_left);
    persist(IR_RIGHT_KEY, ir_right);
    // after_persist_read compares against this same key, so the two spellings must agree.
    persist("preset", preset);
    amp.rebase(ids::AMP);
    cab_left.rebase(ids::CAB_LEFT);
    cab_right.rebase(ids::CAB_RIGHT);
    nest("amp", amp);
    nest("cab_left", cab_left);
    nest("cab_right", cab_right);
    for (uint32_t s = 0; s < PEDAL_SLOTS; ++s) {
        // Slots lie 100 apart and use local ids up to 64, so they cannot overlap; the last slot
        // ends at 1700 + 64 = 1764.
        pedals[s].rebase(ids::pedal_base(s));
        nest("pedal_" + std::to_string(s), pedals[s]);
    }
    seal();
}

std::unique_ptr<ProParams> ProParams::detached() {
    auto tree = std::make_unique<ProParams>();
    // Assigning into the members keeps the very objects that the constructor passed to persist(),
    // now in the mode that only records paths.
    tree->ir_left = ir::IrPath(ir::Decoding::PathsOnly);
    tree->ir_right = ir::IrPath(ir::Decoding::PathsOnly);
    return tree;
}

// Supplies the generation step that HostText::persist_read leaves out, so a preset that decodes is
// counted once, not twice.
void ProParams::after_persist_read(std::string_view key) {
    // A "preset" entry counts as a replacement even when its text did not decode, so the
    // editor re-reads the key after every state load.
    if (key == "preset") preset.bump_generation();
}

// The sizes add up to PARAM_COUNT: 16 globals + 26 amplifier + 2 x 7 cabinet + 8 x 31 pedal
// entries = 304. A new table row changes that sum.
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

// Side 0 is the left and any other value the right. An empty result means the path was handed
// over; it says nothing about whether the file could be decoded.
std::optional<std::string> ProParams::select_ir(int side, const std::string& path) {
    if (!norve_core::custom_state::is_valid_utf8(path)) return "The selected path is not valid Unicode.";
    (side == 0 ? ir_left : ir_right).load(path);
    return std::nullopt;
}

// Looks the id up through info(), so an unknown id stops here in the same way.
double normalized_default(uint32_t id) {
    const ParamInfo& i = info(id);
    return norve_core::normalize(i.range, i.default_value);
}

// The first call constructs a whole ProParams and allocates; later calls only search a map that no
// longer changes, so they need no lock. The map owns its entries, so the returned reference
// outlives the temporary tree.
const ParamInfo& info(uint32_t id) {
    static const std::unordered_map<uint32_t, ParamInfo> map = [] {
        std::unordered_map<uint32_t, ParamInfo> m;
        ProParams tree;
        for (auto& i : tree.param_infos()) m.emplace(i.id, std::move(i));
        return m;
    }();
    auto it = map.find(id);
    // Control must not come back from fail(), because the next line dereferences the iterator.
    if (it == map.end()) norve_core::fail("UI parameter must exist");
    return it->second;
}

}  // namespace params

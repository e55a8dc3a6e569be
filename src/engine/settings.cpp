/*
 * Turns the parameter tree into plain settings for both paths in two steps. Building a
 * ParamSources looks up the parameters by id once, and from_params() then reads their current
 * values through the stored pointers, applying Spread, the cabinet link and the limits on choices.
 * Tables pair ids with member pointers, and lookup and reading walk the Spread tables by the same
 * index, so their order ties the two steps together. A parameter that was not found reads as 0.
 * The small functions on factor indices also decide which oversampling a rate allows and its
 * latency.
 */
#include "engine/settings.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "norve/core/param.hpp"
#include "params.hpp"

namespace engine {

namespace {

constexpr double USABLE_LIMIT_HZ = 193920.0;
constexpr double AUTO_TARGET_HZ = 88200.0;

namespace ids = params::ids;
using Source = ParamSources::Source;

// Reading a missing parameter as 0 lets callers skip the null test; a switch then reads as off.
double plain(Source param) { return param ? param->get_plain() : 0.0; }

// The comparison comes before the cast because converting a negative or NaN value to unsigned is
// undefined; both give 0 here. Fractions are cut, so 2.7 gives 2.
uint64_t non_negative(Source param) {
    const double v = plain(param);
    return v > 0.0 ? static_cast<uint64_t>(v) : 0;
}

// A knob with a Spread twin: the left value is the knob lowered by the Spread, the right one
// raised by it, both in the knob's normalised range and clamped to it.
struct Spread {
    float left;
    float right;
};

// A normalised value of 0.9 with a Spread of 0.2 gives 0.7 on the left and, after clamping, 1.0 on
// the right. With a mono output the Spread counts as 0, so both sides take the same path through
// the range and come out equal.
Spread spread(const ParamSources::Knob& k, bool stereo) {
    if (!k.value) return {0.0f, 0.0f};
    const float s = stereo ? static_cast<float>(plain(k.spread)) : 0.0f;
    const auto& range = k.value->info().range;
    const auto value = static_cast<float>(k.value->get_plain());
    const auto n = static_cast<float>(norve_core::normalize(range, static_cast<double>(value)));
    const auto side = [&](float x) {
        const float clamped = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
        return static_cast<float>(norve_core::denormalize(range, static_cast<double>(clamped)));
    };
    return {side(n - s), side(n + s)};
}

// The amplifier knobs that have a Spread twin, relative to the amplifier set.
struct AmpField {
    uint32_t id;
    float dsp::mapping::AmpKnobs::*field;
};
// A row's position is also its index in ParamSources::amp_knobs, which the constructor fills and
// from_params() reads.
constexpr AmpField AMP_SPREAD_FIELDS[] = {
    {ids::PREAMP_DRIVE, &dsp::mapping::AmpKnobs::drive},
    {ids::PREAMP_TIGHT, &dsp::mapping::AmpKnobs::tight},
    {ids::GRIT, &dsp::mapping::AmpKnobs::grit},
    {ids::FILTER, &dsp::mapping::AmpKnobs::filter},
    {ids::POWER_AMP_DRIVE, &dsp::mapping::AmpKnobs::power_drive},
    {ids::POWER_AMP_TIGHT, &dsp::mapping::AmpKnobs::power_tight},
    {ids::SAG, &dsp::mapping::AmpKnobs::sag},
    {ids::LOW, &dsp::mapping::AmpKnobs::low},
    {ids::MID, &dsp::mapping::AmpKnobs::mid},
    {ids::HIGH, &dsp::mapping::AmpKnobs::high},
    {ids::PRESENCE, &dsp::mapping::AmpKnobs::presence},
};
// The loops run to AMP_KNOBS, so a table of another length would leave rows unread or be overrun.
static_assert(std::size(AMP_SPREAD_FIELDS) == ParamSources::AMP_KNOBS);

// These ids are looked up as they stand, whereas those of the amplifier table are first raised by
// ids::AMP.
struct CabinetField {
    uint32_t id;
    float dsp::mapping::CabinetKnobs::*field;
};
constexpr CabinetField CABINET_SPREAD_FIELDS[] = {
    {ids::RESONANCE, &dsp::mapping::CabinetKnobs::resonance},
    {ids::HIGHS, &dsp::mapping::CabinetKnobs::highs},
    {ids::SUSPENSION, &dsp::mapping::CabinetKnobs::suspension},
};
static_assert(std::size(CABINET_SPREAD_FIELDS) == ParamSources::CABINET_KNOBS);

// Every knob's Spread twin sits at its id + SPREAD_OFFSET, the cabinet knobs' as the amplifier's.
static_assert(ids::RESONANCE_SPREAD == ids::RESONANCE + ids::SPREAD_OFFSET &&
              ids::HIGHS_SPREAD == ids::HIGHS + ids::SPREAD_OFFSET &&
              ids::SUSPENSION_SPREAD == ids::SUSPENSION + ids::SPREAD_OFFSET);

// The snapshot reads a Spread twin for exactly the knobs the tree (and the editor) give one.
constexpr bool reads_every_twin() {
    // Walks the twin list in step with both tables, cabinet rows first, so order matters as well
    // as membership. The size test precedes each access, and the final comparison catches twins
    // that no row reads.
    size_t n = 0;
    for (const auto& f : CABINET_SPREAD_FIELDS)
        if (n >= std::size(ids::SPREAD_TWINNED) || ids::SPREAD_TWINNED[n++] != f.id) return false;
    for (const auto& f : AMP_SPREAD_FIELDS)
        if (n >= std::size(ids::SPREAD_TWINNED) || ids::SPREAD_TWINNED[n++] != ids::AMP + f.id) return false;
    return n == std::size(ids::SPREAD_TWINNED);
}
static_assert(reads_every_twin());

// The single parameters, by mounted id.
struct ScalarSource {
    uint32_t id;
    Source ParamSources::*source;
};
// A row here only fills the pointer; the value reaches the snapshot through its own line in
// from_params().
constexpr ScalarSource SCALAR_SOURCES[] = {
    {ids::AMP + ids::STAGE, &ParamSources::stage},
    {ids::AMP + ids::MODE, &ParamSources::mode},
    {ids::AMP + ids::REVERB_MIX, &ParamSources::reverb_mix},
    {ids::AMP + ids::REVERB_TIME, &ParamSources::reverb_time},
    {ids::CABINET_LINK, &ParamSources::link},
    {ids::OVERSAMPLING, &ParamSources::oversampling},
    {ids::GATE_LEVEL, &ParamSources::gate_level},
    {ids::GATE_TIME, &ParamSources::gate_time},
    {ids::INPUT, &ParamSources::input},
    {ids::OUTPUT, &ParamSources::output},
    {ids::WIDTH, &ParamSources::width},
    {ids::BALANCE, &ParamSources::balance},
    {ids::CABINET_ENABLED, &ParamSources::cabinet_enabled},
    {ids::USE_IRS, &ParamSources::use_irs},
};

// One cabinet path's parameters, relative to the path's base.
struct PathSource {
    uint32_t id;
    Source ParamSources::Path::*source;
};
// Applied once per side with that side's base, so both cabinets must lay out their ids alike.
constexpr PathSource PATH_SOURCES[] = {
    {ids::SIZE, &ParamSources::Path::size},
    {ids::SPEAKER, &ParamSources::Path::speaker},
    {ids::CLOSED_BACK, &ParamSources::Path::closed_back},
    {ids::MICROPHONE, &ParamSources::Path::microphone},
    {ids::POSITION, &ParamSources::Path::position},
    {ids::DISTANCE, &ParamSources::Path::distance},
    {ids::TILT, &ParamSources::Path::tilt},
};

dsp::pedals::SlotSettings pedal(const ParamSources::Slot& slot) {
    if (!slot.effect) return dsp::pedals::EMPTY_SLOT;
    const double chosen = std::round(slot.effect->get_plain());  // half away from zero
    // Written as a negation so that NaN also ends as an empty slot, as does 0.4, which rounds to
    // 0.
    if (!(chosen > 0.0)) return dsp::pedals::EMPTY_SLOT;
    // Capping before the cast keeps huge or infinite values within the integer's range.
    const auto e = static_cast<uint32_t>(std::min(chosen, 1000.0));
    dsp::pedals::SlotSettings s;
    // A choice of 9 is stored as effect 6, yet the unclamped number still picks the parameters
    // below, so it gets no model's values and stays disabled.
    s.effect = static_cast<dsp::pedals::Effect>(std::min<uint32_t>(e, 6));
    // An Effect beyond the six models reads no model parameters.
    const ParamSources::Model none{};
    // Effects count from 1 because 0 is the empty slot, hence the index e - 1; e is at least 1
    // here.
    const ParamSources::Model& model = e <= slot.models.size() ? slot.models[e - 1] : none;
    s.enabled = plain(model.enabled) > 0.5;
    for (size_t k = 0; k < model.knobs.size(); ++k) s.knobs.values[k] = static_cast<float>(plain(model.knobs[k]));
    return s;
}

}  // namespace

// Rates up to 48,480 Hz allow 4x (index 2), rates up to 96,960 Hz allow 2x, and anything above, or
// NaN, stays at 1x.
uint32_t highest_usable_index(double rate) {
    if (4.0 * rate <= USABLE_LIMIT_HZ) return 2;
    if (2.0 * rate <= USABLE_LIMIT_HZ) return 1;
    return 0;
}

// Picks the smallest factor that reaches the target: 44,100 Hz gives 2x, exactly 88,200, while
// 96,000 Hz needs none and 32,000 Hz takes 4x. A rate too low to reach it, such as 8,000 Hz, gets
// the highest usable factor.
uint32_t automatic_index(double rate) {
    const uint32_t highest = highest_usable_index(rate);
    for (uint32_t k = 0; k <= highest; ++k)
        if (rate * static_cast<double>(1u << k) >= AUTO_TARGET_HZ) return k;
    return highest;
}

// Choice 0 or below is automatic, and 1, 2 and 3 ask for indices 0, 1 and 2. The rate can lower
// the request: choice 3 at 96,000 Hz gives index 1. Narrowing to 3 first keeps a large choice from
// wrapping in the 32-bit cast.
uint32_t oversampling_index(int64_t choice, double rate) {
    if (choice <= 0) return automatic_index(rate);
    return std::min(static_cast<uint32_t>(std::min<int64_t>(choice, 3) - 1), highest_usable_index(rate));
}

// In samples at the host rate, as the shift back divides by the factor: 0, 32 and 48 for indices
// 0, 1 and 2.
uint32_t latency_of(uint32_t index) { return ((64u << index) - 64u) >> index; }

// The pointers found here lead into the tree, so this object must not be used after the tree is
// gone.
ParamSources::ParamSources(const params::ProParams& tree) {
    for (uint32_t slot = 0; slot < SLOTS; ++slot) {
        const uint32_t base = ids::pedal_base(slot);
        pedals[slot].effect = tree.find(base + ids::EFFECT);
        for (uint32_t m = 0; m < pedals[slot].models.size(); ++m) {
            // Model blocks start one stride above the slot's base, which matches pedal() reading
            // model e - 1 for effect e.
            const uint32_t model = base + ids::MODEL_STRIDE * (m + 1);
            Model& sources = pedals[slot].models[m];
            sources.enabled = tree.find(model + ids::ENABLED);
            for (uint32_t k = 0; k < sources.knobs.size(); ++k) sources.knobs[k] = tree.find(model + ids::KNOB_A + k);
        }
    }
    const uint32_t path_base[2] = {ids::CAB_LEFT, ids::CAB_RIGHT};
    for (size_t side = 0; side < 2; ++side)
        for (const auto& p : PATH_SOURCES) paths[side].*p.source = tree.find(path_base[side] + p.id);
    const auto knob = [&](uint32_t id) { return Knob{tree.find(id), tree.find(id + ids::SPREAD_OFFSET)}; };
    for (size_t i = 0; i < CABINET_KNOBS; ++i) cabinet_knobs[i] = knob(CABINET_SPREAD_FIELDS[i].id);
    for (size_t i = 0; i < AMP_KNOBS; ++i) amp_knobs[i] = knob(ids::AMP + AMP_SPREAD_FIELDS[i].id);
    for (const auto& scalar : SCALAR_SOURCES) this->*scalar.source = tree.find(scalar.id);
}

// Repeats every lookup on each call; code that takes snapshots often should keep a ParamSources
// and use the other overload.
Settings Settings::from_params(const params::ProParams& params, uint32_t outputs, double sample_rate) {
    return from_params(ParamSources(params), outputs, sample_rate);
}

Settings Settings::from_params(const ParamSources& p, uint32_t outputs, double sample_rate) {
    const bool stereo = outputs >= 2;
    Settings s;

    for (size_t slot = 0; slot < SLOTS; ++slot) s.pedals[slot] = pedal(p.pedals[slot]);

    const bool linked = plain(p.link) > 0.5;
    // The link does not touch these knobs, so linked cabinets can still differ through their
    // Spread.
    for (size_t i = 0; i < ParamSources::CABINET_KNOBS; ++i) {
        const Spread v = spread(p.cabinet_knobs[i], stereo);
        s.cabinets[0].*CABINET_SPREAD_FIELDS[i].field = v.left;
        s.cabinets[1].*CABINET_SPREAD_FIELDS[i].field = v.right;
    }
    for (size_t side = 0; side < 2; ++side) {
        // When linked, both sides read path 0's parameters, and the right side's own values are
        // ignored until the link is released.
        const ParamSources::Path& source = p.paths[linked ? 0 : side];
        auto& c = s.cabinets[side];
        c.speaker = non_negative(source.speaker);
        c.microphone = non_negative(source.microphone);
        c.closed_back = plain(source.closed_back) > 0.5;
        // Speaker and microphone go to both structures, but the closed back and the Spread knobs
        // stay out of the path settings. CabinetKey compares the latter, so changing those alone
        // does not make a model key differ.
        auto& path = s.paths[side];
        path.speaker = c.speaker;
        path.microphone = c.microphone;
        path.size = non_negative(source.size);
        path.position = static_cast<float>(plain(source.position));
        path.distance = static_cast<float>(plain(source.distance));
        path.tilt = static_cast<float>(plain(source.tilt));
    }

    for (size_t i = 0; i < ParamSources::AMP_KNOBS; ++i) {
        const Spread v = spread(p.amp_knobs[i], stereo);
        s.amps[0].*AMP_SPREAD_FIELDS[i].field = v.left;
        s.amps[1].*AMP_SPREAD_FIELDS[i].field = v.right;
    }
    // Stage and mode have no Spread twin, so both amplifiers get the same value.
    for (auto& a : s.amps) {
        a.stage = static_cast<float>(plain(p.stage));
        a.mode = static_cast<float>(plain(p.mode));
    }

    // Stores the resolved index, not the choice: at 48,000 Hz automatic and choice 2 both give 1
    // and so the same snapshot value.
    s.oversampling = oversampling_index(norve_core::round_saturating(plain(p.oversampling)), sample_rate);
    s.gate.level = static_cast<float>(plain(p.gate_level));
    s.gate.time = static_cast<float>(plain(p.gate_time));
    s.reverb.mix = static_cast<float>(plain(p.reverb_mix));
    s.reverb.time = static_cast<float>(plain(p.reverb_time));
    s.input = static_cast<float>(plain(p.input));
    s.output = static_cast<float>(plain(p.output));
    s.width = static_cast<float>(plain(p.width));
    s.balance = static_cast<float>(plain(p.balance));
    s.cabinet_enabled = plain(p.cabinet_enabled) > 0.5;
    s.use_irs = plain(p.use_irs) > 0.5;
    return s;
}

}  // namespace engine

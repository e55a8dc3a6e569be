#include "engine/settings.hpp"

#include <algorithm>
#include <cmath>

#include "norve/core/param.hpp"
#include "params.hpp"

namespace engine {

namespace {

constexpr double USABLE_LIMIT_HZ = 193920.0;
constexpr double AUTO_TARGET_HZ = 88200.0;

using params::ids::AMP;

// Reads a parameter's plain value; absent when the tree has no such id.
const norve_core::Param* find(const params::ProParams& p, uint32_t id) { return p.find(id); }

double plain(const params::ProParams& p, uint32_t id) {
    const norve_core::Param* param = find(p, id);
    return param ? param->get_plain() : 0.0;
}

uint64_t non_negative(const params::ProParams& p, uint32_t id) {
    const double v = plain(p, id);
    return v > 0.0 ? static_cast<uint64_t>(v) : 0;
}

// A knob with a Spread twin: the left value is the knob lowered by the Spread, the right one
// raised by it, both in the knob's normalised range and clamped to it.
struct Spread {
    float left;
    float right;
};

Spread spread(const params::ProParams& p, uint32_t id, uint32_t twin, bool stereo) {
    const norve_core::Param* knob = find(p, id);
    if (!knob) return {0.0f, 0.0f};
    const float s = stereo ? static_cast<float>(plain(p, twin)) : 0.0f;
    const auto& range = knob->info().range;
    const auto value = static_cast<float>(knob->get_plain());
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
constexpr AmpField AMP_SPREAD_FIELDS[] = {
    {params::ids::PREAMP_DRIVE, &dsp::mapping::AmpKnobs::drive},
    {params::ids::PREAMP_TIGHT, &dsp::mapping::AmpKnobs::tight},
    {params::ids::GRIT, &dsp::mapping::AmpKnobs::grit},
    {params::ids::FILTER, &dsp::mapping::AmpKnobs::filter},
    {params::ids::POWER_AMP_DRIVE, &dsp::mapping::AmpKnobs::power_drive},
    {params::ids::POWER_AMP_TIGHT, &dsp::mapping::AmpKnobs::power_tight},
    {params::ids::SAG, &dsp::mapping::AmpKnobs::sag},
    {params::ids::LOW, &dsp::mapping::AmpKnobs::low},
    {params::ids::MID, &dsp::mapping::AmpKnobs::mid},
    {params::ids::HIGH, &dsp::mapping::AmpKnobs::high},
    {params::ids::PRESENCE, &dsp::mapping::AmpKnobs::presence},
};

struct CabinetField {
    uint32_t id;
    uint32_t twin;
    float dsp::mapping::CabinetKnobs::*field;
};
constexpr CabinetField CABINET_SPREAD_FIELDS[] = {
    {params::ids::RESONANCE, params::ids::RESONANCE_SPREAD, &dsp::mapping::CabinetKnobs::resonance},
    {params::ids::HIGHS, params::ids::HIGHS_SPREAD, &dsp::mapping::CabinetKnobs::highs},
    {params::ids::SUSPENSION, params::ids::SUSPENSION_SPREAD, &dsp::mapping::CabinetKnobs::suspension},
};

dsp::pedals::SlotSettings pedal(const params::ProParams& p, uint32_t slot) {
    const uint32_t base = params::ids::pedal_base(slot);
    const norve_core::Param* effect = find(p, base + params::ids::EFFECT);
    if (!effect) return dsp::pedals::EMPTY_SLOT;
    const double chosen = std::round(effect->get_plain());  // half away from zero
    if (!(chosen > 0.0)) return dsp::pedals::EMPTY_SLOT;
    const auto e = static_cast<uint32_t>(std::min(chosen, 1000.0));
    const uint32_t model = base + params::ids::MODEL_STRIDE * e;
    dsp::pedals::SlotSettings s;
    s.effect = static_cast<dsp::pedals::Effect>(std::min<uint32_t>(e, 6));
    const norve_core::Param* enabled = find(p, model + params::ids::ENABLED);
    s.enabled = enabled && enabled->get_plain() > 0.5;
    for (uint32_t k = 0; k < 4; ++k) {
        const norve_core::Param* knob = find(p, model + k);
        s.knobs.values[k] = knob ? static_cast<float>(knob->get_plain()) : 0.0f;
    }
    return s;
}

}  // namespace

uint32_t highest_usable_index(double rate) {
    if (4.0 * rate <= USABLE_LIMIT_HZ) return 2;
    if (2.0 * rate <= USABLE_LIMIT_HZ) return 1;
    return 0;
}

uint32_t automatic_index(double rate) {
    const uint32_t highest = highest_usable_index(rate);
    for (uint32_t k = 0; k <= highest; ++k)
        if (rate * static_cast<double>(1u << k) >= AUTO_TARGET_HZ) return k;
    return highest;
}

uint32_t oversampling_index(int64_t choice, double rate) {
    if (choice <= 0) return automatic_index(rate);
    return std::min(static_cast<uint32_t>(std::min<int64_t>(choice, 3) - 1), highest_usable_index(rate));
}

uint32_t latency_of(uint32_t index) { return ((64u << index) - 64u) >> index; }

Settings Settings::from_params(const params::ProParams& p, uint32_t outputs, double sample_rate) {
    namespace ids = params::ids;
    const bool stereo = outputs >= 2;
    Settings s;

    for (uint32_t slot = 0; slot < SLOTS; ++slot) s.pedals[slot] = pedal(p, slot);

    const bool linked = plain(p, ids::CABINET_LINK) > 0.5;
    const uint32_t cabinet_base[2] = {ids::CAB_LEFT, linked ? ids::CAB_LEFT : ids::CAB_RIGHT};
    for (const auto& f : CABINET_SPREAD_FIELDS) {
        const Spread v = spread(p, f.id, f.twin, stereo);
        s.cabinets[0].*f.field = v.left;
        s.cabinets[1].*f.field = v.right;
    }
    for (size_t side = 0; side < 2; ++side) {
        const uint32_t base = cabinet_base[side];
        auto& c = s.cabinets[side];
        c.speaker = non_negative(p, base + ids::SPEAKER);
        c.microphone = non_negative(p, base + ids::MICROPHONE);
        c.closed_back = plain(p, base + ids::CLOSED_BACK) > 0.5;
        auto& path = s.paths[side];
        path.speaker = c.speaker;
        path.microphone = c.microphone;
        path.size = non_negative(p, base + ids::SIZE);
        path.position = static_cast<float>(plain(p, base + ids::POSITION));
        path.distance = static_cast<float>(plain(p, base + ids::DISTANCE));
        path.tilt = static_cast<float>(plain(p, base + ids::TILT));
    }

    for (const auto& f : AMP_SPREAD_FIELDS) {
        const Spread v = spread(p, AMP + f.id, AMP + f.id + ids::SPREAD_OFFSET, stereo);
        s.amps[0].*f.field = v.left;
        s.amps[1].*f.field = v.right;
    }
    for (auto& a : s.amps) {
        a.stage = static_cast<float>(plain(p, AMP + ids::STAGE));
        a.mode = static_cast<float>(plain(p, AMP + ids::MODE));
    }

    s.oversampling = oversampling_index(norve_core::round_saturating(plain(p, ids::OVERSAMPLING)), sample_rate);
    s.gate.level = static_cast<float>(plain(p, ids::GATE_LEVEL));
    s.gate.time = static_cast<float>(plain(p, ids::GATE_TIME));
    s.reverb.mix = static_cast<float>(plain(p, AMP + ids::REVERB_MIX));
    s.reverb.time = static_cast<float>(plain(p, AMP + ids::REVERB_TIME));
    s.input = static_cast<float>(plain(p, ids::INPUT));
    s.output = static_cast<float>(plain(p, ids::OUTPUT));
    s.width = static_cast<float>(plain(p, ids::WIDTH));
    s.balance = static_cast<float>(plain(p, ids::BALANCE));
    s.cabinet_enabled = plain(p, ids::CABINET_ENABLED) > 0.5;
    s.use_irs = plain(p, ids::USE_IRS) > 0.5;
    return s;
}

}  // namespace engine

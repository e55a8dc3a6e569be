// The 16 factory presets as a sound designer set them: one row per preset with the values
// that give it its character (output, the amplifier knobs, the cabinet, the pedal slots),
// and one voicing per folder for the rest ("HB" for humbucker pickups: closed back, a
// little more cabinet top; "SC" for single coils: open back, more body, softer top).
//
// The build turns this table into the embedded preset files (tools/factory_presets.cpp);
// the tests read it to check what the library loads. The uuids are frozen: saved sessions
// and user libraries may refer to them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "params.hpp"

namespace factory_presets {

struct PedalSlot {
    uint32_t slot;
    uint32_t model;   // 1 Green overdrive .. 6 boost
    double knobs[4];  // in parameter order
    bool enabled;
};

struct Row {
    std::string_view path;  // embedded path: folder "/" name ".norvepreset"
    std::string_view name;
    std::string_view uuid;
    double output;
    // Preamp Drive, Preamp Tight, Grit, Stage, Filter, Power Amp Drive, Power Amp Tight,
    // Sag, Low, Mid, High, Presence, Mode, Reverb Mix, Reverb Time (ids 100..114).
    double amp[15];
    // Size, Speaker, Microphone, Position, Distance, Tilt (ids 200, 201, 203..206).
    double cabinet[6];
    std::vector<PedalSlot> slots;
};

// What a folder sets beyond the rows: both cabinet paths alike, centred and mono-safe
// (no Spread), no gate, no user impulse responses.
struct Voicing {
    std::string_view folder;
    double resonance, highs, suspension;
    bool closed_back;
};

inline constexpr Voicing VOICINGS[] = {
    {"HB", 5.0, 6.0, 5.0, true},
    {"SC", 6.0, 5.0, 4.5, false},
};

inline const std::array<Row, 16>& rows() {
    static const std::array<Row, 16> table = {{
    {"HB/airy drive.norvepreset", "airy drive", "241990f5-56d5-49da-8bcf-754b1320b847", -0.18,
     {4.9778, 10, 5, 3.01, 4.025, 4, 5, 4, 4, 4, 7, 7, 3, 3.95, 7.95},
     {2, 0, 0, 0.99, 0, 0},
     {{0, 5, {5, 5, 5, 5}, true}}},
    {"HB/compact.norvepreset", "compact", "0e832746-907d-46bc-a530-3db067ca0169", -2.27,
     {2.3295, 8.075, 7.95, 1, 5.2, 5, 7.5592, 1, 3.5, 7, 2.5, 7, 2.45, 2.05, 5},
     {0, 2, 0, 0, 0.66, 0},
     {}},
    {"HB/cookin tubes.norvepreset", "cookin tubes", "14ed278c-ec35-4247-bbfc-c4fc991a60d6", 0.96,
     {4.9773, 2.025, 7.4006, 1, 4.1819, 5, 2, 2, 9, 8, 1.5, 6.5, 1, 1.975, 5},
     {1, 2, 0, 0.99, 0, 0},
     {{0, 1, {3, 3.057, 10, 8}, true}}},
    {"HB/hi gain 1.norvepreset", "hi gain 1", "2afa2523-f0ad-4bd8-8ec9-b79bf705c449", 0.25,
     {7.6832, 6, 3.4549, 5.1, 2.3236, 4.5, 5, 0, 6.5, 3.5, 2.5, 4.5, 1.355, 3.025, 5},
     {2, 3, 1, 1, 0, 0},
     {}},
    {"HB/hi gain 2.norvepreset", "hi gain 2", "3ca9dbc4-fa03-44e5-b4f5-836588239875", -1.51,
     {7.3063, 6.975, 2.5792, 1, 5.4259, 3, 6.975, 2, 5, 6, 2.5, 5.5, 1.745, 3.025, 5},
     {2, 0, 0, 1, 0.24, 0},
     {}},
    {"HB/over bright.norvepreset", "over bright", "ca0baf1f-203a-44f6-8c5f-d1186e8a9c4a", -0.68,
     {5, 5, 5, 2, 8.6972, 5, 7, 2, 3, 4, 6.5, 6.5, 3, 2.025, 5},
     {0, 0, 0, 1, 0, 0},
     {}},
    {"HB/pushing power.norvepreset", "pushing power", "ba65e676-accc-4b66-958a-7b0e23655863", -1.11,
     {2.025, 5, 5, 2, 3.6246, 9.5, 10, 0, 2.5, 6.5, 3, 6.5, 1.345, 1.975, 5},
     {2, 2, 1, 1, 0, 0},
     {}},
    {"HB/pushing pre.norvepreset", "pushing pre", "705ae7ab-f1c8-41c0-858b-f4dfc99df4d6", 0.06,
     {10, 0, 0.6406, 5.1, 2.9112, 2.5, 7, 2, 5, 4, 2.5, 4, 1.965, 0, 5},
     {1, 0, 1, 0.9, 0, 0},
     {}},
    {"SC/airy crunch.norvepreset", "airy crunch", "67187a27-e8dd-4802-ab77-e09c982d6a16", 1.45,
     {5, 2.95, 4.025, 1, 5, 5, 5, 2, 2, 7.5, 3.5, 7, 2.045, 3.95, 8},
     {2, 0, 0, 0.99, 0, 0},
     {{0, 1, {2.475, 8.975, 5.975, 6.5}, true}, {1, 5, {0, 5, 6, 5}, true}}},
    {"SC/black sheep.norvepreset", "black sheep", "d2d14c8c-78b0-4a62-9a3b-fd1df31f8379", 4.94,
     {6.4, 1.975, 5, 1.99, 5.9532, 3.5, 5, 2, 6, 5, 2, 4.5, 1.54, 0, 5},
     {2, 2, 0, 2.01, 2.01, 0},
     {{0, 2, {5, 5, 10, 5.025}, true}}},
    {"SC/boxy.norvepreset", "boxy", "7a28f495-1300-4846-91a6-1864a0892d68", 0.48,
     {3.5, 5, 5, 2, 5.8852, 5.5, 5, 2, 4, 5, 1.5, 6, 1, 0, 5},
     {0, 0, 0, 0.99, 0, 1},
     {}},
    {"SC/crispy.norvepreset", "crispy", "d7636eb0-01b1-467a-aae9-f5599ee5c406", 0.07,
     {6.5, 3.975, 4.079, 2.01, 6.4042, 2, 7, 2, 3.5, 4, 6, 6, 3, 2.5, 5},
     {1, 2, 0, 1, 0, 1},
     {}},
    {"SC/mello on edge.norvepreset", "mello on edge", "baa3dd07-fcd9-46ee-b750-aa7a38ea0143", -1.78,
     {4.475, 7.975, 3.475, 1, 5.7654, 3.5, 7, 2, 5.5, 6.5, 1.5, 7.5, 1.46, 3, 5},
     {2, 3, 1, 1, 0, 0},
     {}},
    {"SC/pushing power.norvepreset", "pushing power", "d90c5aa4-3dab-479c-8f30-dad8c29c3427", 1.1,
     {2.05, 5, 5, 2, 5, 10, 3.025, 1.0374, 6, 9, 1.5, 7, 1, 2, 5},
     {1, 2, 2, 1, 0, 0},
     {}},
    {"SC/pushing pre.norvepreset", "pushing pre", "397cb149-e69f-43bd-9a47-9c05a045634b", 1.67,
     {9.5738, 2.975, 3.2865, 2, 4.0055, 2.5, 7, 2, 5, 3.5, 3, 6, 1.955, 2, 5},
     {1, 3, 0, 1, 0, 0},
     {}},
    {"SC/sweet.norvepreset", "sweet", "1454c28d-b248-45e6-8b7c-75db03284615", -0.28,
     {2.6543, 5, 5, 2, 5, 6, 7, 2, 7, 3, 2.5, 7.5, 1, 3.475, 5},
     {2, 2, 3, 1, 0, 0},
     {}},
    }};
    return table;
}

// The 300 (id, value) pairs a factory preset stores, in the tree's order: every parameter
// except Input (0), Cabinet Enabled (4), Oversampling (11) and Cabinet Link (12).
inline std::vector<std::pair<uint32_t, double>> values(const Row& row) {
    namespace ids = params::ids;
    const Voicing& voicing = row.path.starts_with("HB/") ? VOICINGS[0] : VOICINGS[1];
    constexpr uint32_t CAB_IDS[6] = {ids::SIZE, ids::SPEAKER, ids::MICROPHONE, ids::POSITION, ids::DISTANCE, ids::TILT};

    std::vector<std::pair<uint32_t, double>> out;
    for (const auto& info : params::ProParams::param_infos_static()) {
        const uint32_t id = info.id;
        if (id == ids::INPUT || id == ids::CABINET_ENABLED || id == ids::OVERSAMPLING || id == ids::CABINET_LINK) continue;
        double v = info.default_value;
        if (id == ids::OUTPUT) v = row.output;
        if (id == ids::GATE_LEVEL || id == ids::GATE_TIME || id == ids::USE_IRS) v = 0;
        if (id == ids::RESONANCE) v = voicing.resonance;
        if (id == ids::HIGHS) v = voicing.highs;
        if (id == ids::SUSPENSION) v = voicing.suspension;
        if (id == ids::BALANCE || id == ids::WIDTH) v = 5;
        if (id == ids::RESONANCE_SPREAD || id == ids::HIGHS_SPREAD || id == ids::SUSPENSION_SPREAD) v = 0;
        if (id >= ids::AMP && id <= ids::AMP + ids::REVERB_TIME) v = row.amp[id - ids::AMP];
        if (id >= ids::AMP + ids::SPREAD_OFFSET && id < ids::CAB_LEFT) v = 0;
        if (id >= ids::CAB_LEFT && id < ids::PEDALS) {
            const uint32_t local = (id - ids::CAB_LEFT) % 100;  // both paths alike
            for (size_t k = 0; k < 6; ++k)
                if (local == CAB_IDS[k]) v = row.cabinet[k];
            if (local == ids::CLOSED_BACK) v = voicing.closed_back ? 1 : 0;
        }
        if (id >= ids::PEDALS) {
            const uint32_t slot = (id - ids::PEDALS) / ids::PEDAL_STRIDE;
            const uint32_t local = (id - ids::PEDALS) % ids::PEDAL_STRIDE;
            if (local == ids::EFFECT) v = 0;
            for (const auto& s : row.slots) {
                if (s.slot != slot) continue;
                if (local == ids::EFFECT) v = s.model;
                const uint32_t first = ids::MODEL_STRIDE * s.model;
                if (local >= first && local < first + 4) v = s.knobs[local - first];
                if (local == first + ids::ENABLED) v = s.enabled ? 1 : 0;
            }
        }
        out.emplace_back(id, v);
    }
    return out;
}

}  // namespace factory_presets

// Which physical layout is current (the layout and geometry keys), its measured geometry
// (once per key), the baked scene that matches it and the displays drawn into that scene,
// and the live faces of knobs, sliders and pedal power buttons the compositor and the
// widgets draw.
#include "ui.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "artwork/backdrop.hpp"
#include "ui/measure_layout.hpp"

namespace ui {

namespace {

using params::ids::CABINET_ENABLED, params::ids::USE_IRS, params::ids::CABINET_LINK;

// A parameter counts as on above 0.5; an id the cache does not hold reads as 0.0 and therefore as
// off.
bool on(const Cache& cache, uint32_t id) { return cache.get(id).value_or(0.0) > 0.5; }

}  // namespace

// Rounds the slot's plain choice to an effect number, so 2.6 gives 3. A missing, zero or negative
// value gives 0, which callers treat as an empty slot.
uint32_t ProUi::effect_of(size_t slot) const {
    std::optional<double> v = plain(params::ids::pedal_base(static_cast<uint32_t>(slot)));
    if (!v) return 0;
    double r = std::round(*v);
    return r > 0 ? static_cast<uint32_t>(r) : 0;
}

std::string ProUi::layout_key(const Cache& cache) const {
    switch (tab) {
    case Tab::Amp: return "amp";
    case Tab::Pedals: return "pedals";
    case Tab::Cabinet: return on(cache, USE_IRS) ? "cab-ir" : "cab-model";
    }
    return "amp";
}

// On the pedals tab the layout also depends on the scroll position and on the effects in the three
// slots shown: first slot 2 holding effects 5, 0 and 7 gives "pedals:2:5:0:7". Other tabs use the
// layout key alone.
std::string ProUi::geometry_key(const Cache& cache) const {
    std::string key = layout_key(cache);
    if (tab != Tab::Pedals) return key;
    key += fmt::format(":{}", carousel_first);
    for (size_t s = carousel_first; s < carousel_first + 3; ++s) {
        std::optional<double> v = plain(params::ids::pedal_base(static_cast<uint32_t>(s)));
        key += fmt::format(":{}", v ? static_cast<int64_t>(std::round(*v)) : 0);
    }
    return key;
}

// Resolves the layout only when its key is new. This must have run for the current key before
// baked() can find anything, because baked() is const and only looks up.
void ProUi::measure(const Cache& cache) {
    std::string key = geometry_key(cache);
    if (geometry_cache.count(key) != 0) return;
    layout::Manifest manifest = resolve(*this, cache);
    geometry_cache.emplace(std::move(key), layout::ViewGeometry::from_manifest(manifest));
    ++measured_;
}

// Both pointers are null when the current key has not been measured. With geometry but no matching
// scene, only the first is null. The geometry pointer refers to the cache entry itself, not to a
// copy.
std::pair<const artwork::Scene*, const layout::ViewGeometry*> ProUi::baked(const Cache& cache) const {
    auto found = geometry_cache.find(geometry_key(cache));
    if (found == geometry_cache.end()) return {nullptr, nullptr};
    const layout::ViewGeometry* geometry = &found->second;
    if (!artwork) return {nullptr, geometry};
    // A scene is usable only for the very layout it was baked from; the first in package
    // order wins.
    for (const artwork::Scene& scene : artwork::scenes())
        if (scene.physical_sha256 == geometry->physical) return {&scene, geometry};
    return {nullptr, geometry};
}

artwork::Displays ProUi::scene_displays(const artwork::Scene& scene, const layout::ViewGeometry& geometry) const {
    artwork::Displays d;
    d.scene = &scene;
    // Levels are stored in the layout's meter order, while the reading comes from the channel each
    // meter names. The smaller of the two sizes bounds the loop, so meters beyond the level slots
    // are dropped.
    for (size_t i = 0; i < std::min(geometry.meters.size(), d.levels.size()); ++i) {
        const uint32_t c = geometry.meters[i].channel;
        d.levels[i] = meter_level(telemetry_copy.meters[c], c);
    }
    if (geometry.scope) {
        const layout::Bounds& b = *geometry.scope;
        const float lag = scope_scroll.lag(telemetry_copy.points_written);
        d.scope = artwork::ScopePart{b, scope_uniform(b[2], b[3], lag, telemetry_copy.points)};
    }
    return d;
}

// The metronome panel counts as a cover only in the standalone application.
bool ProUi::uncovered() const {
    return !settings_open && !tuner_session && !preset_menu_open && !(standalone && metronome_panel_open);
}

// Decides whether a control is lit, from the switches it depends on; ids that match no rule count
// as enabled. The checks run in order, so the fixed ids are settled before the pedal range.
bool ProUi::section_enabled(const Cache& cache, uint32_t id) const {
    const bool stereo = !mono;
    if (id == 6 || id == 7) return on(cache, CABINET_ENABLED) && !on(cache, USE_IRS);
    if (id == 8 || id == 9) return stereo;
    if (id >= 204 && id <= 206) return on(cache, CABINET_ENABLED);
    if (id >= 304 && id <= 306) return on(cache, CABINET_ENABLED) && stereo && !on(cache, CABINET_LINK);
    if (id >= params::ids::pedal_base(0)) {
        // Each slot spans 100 ids, and effect e keeps its on switch at offset 10 * e + 4. An id
        // 134 above the first base belongs to slot 1; if that slot holds effect 3, the switch is
        // at offset 34.
        const size_t slot = (id - params::ids::pedal_base(0)) / 100;
        const uint32_t e = effect_of(slot);
        return e != 0 && on(cache, params::ids::pedal_base(static_cast<uint32_t>(slot)) + 10 * e + 4);
    }
    return true;
}

widgets::KnobFace ProUi::knob_face(const Cache& cache, uint32_t id, bool large) const {
    widgets::KnobFace face;
    face.value = static_cast<float>(cache.get(id).value_or(0.0));
    // The spread value sits 50 ids above its knob. It is ignored in mono, and within 0.0001 of
    // zero it leaves the arc unset.
    if (params::ids::has_spread_twin(id) && !mono) {
        float s = static_cast<float>(plain(id + 50).value_or(0.0));
        if (std::fabs(s) > 0.0001f) face.arc = s;
    }
    face.glow = section_enabled(cache, id) ? 1.0f : 0.0f;
    face.ring = large;
    if (transition && id >= params::ids::pedal_base(0)) {
        const size_t slot = (id - params::ids::pedal_base(0)) / 100;
        if (slot >= carousel_first && slot < carousel_first + 3) {
            const size_t k = slot - carousel_first;
            // An empty slot is treated as effect 1, so its knob ids at offsets 10 to 13 still
            // blend from the old face. With 0 the range would start at the slot's own choice
            // parameter.
            const uint32_t base = params::ids::pedal_base(static_cast<uint32_t>(slot)) + 10 * std::max<uint32_t>(effect_of(slot), 1);
            if (id >= base && id < base + 4) {
                const float e = Transition::ease(transition->time(now()));
                const Transition::Knob& old = transition->knobs[k][id - base];
                // At ease 0 the old face shows, at 1 the current one: from 0.2 to 0.8 at ease 0.5
                // gives 0.5.
                face.value = old.value + e * (face.value - old.value);
                face.glow = old.live + e * (face.glow - old.live);
            }
        }
    }
    return face;
}

SliderFace ProUi::slider_face(const Cache& cache, uint32_t id) const {
    // While linked, right path sliders show the left path's value, so 304 reads 204. The enabled
    // state still uses the original id, which leaves 304 to 306 unlit.
    const uint32_t shown = on(cache, CABINET_LINK) && id >= 300 && id <= 306 ? id - 100 : id;
    return {section_enabled(cache, id), static_cast<float>(cache.get(shown).value_or(0.0))};
}

PowerGlow ProUi::power_glow(const Cache& cache, size_t position) const {
    // The position counts from the first visible slot, while the transition's old glows are
    // indexed by position directly.
    const size_t slot = carousel_first + position;
    const uint32_t e = effect_of(slot);
    PowerGlow g;
    g.occupied = e != 0 ? 1.0f : 0.0f;
    g.glow = e != 0 && on(cache, params::ids::pedal_base(static_cast<uint32_t>(slot)) + 10 * e + 4) ? 1.0f : 0.0f;
    if (transition) {
        const float ease = Transition::ease(transition->time(now()));
        const auto [glow, occupied] = transition->glows[position];
        g.glow = glow + ease * (g.glow - glow);
        g.occupied = occupied + ease * (g.occupied - occupied);
    }
    return g;
}

}  // namespace ui

// The editor object's life: creation, the per-tick synchronisation with the plug-in, and
// the per-frame questions the frame driver asks (a full frame due, new display data) with
// the displays-only drawing numbers.
#include "ui.hpp"

#include <cmath>

#include "artwork/backdrop.hpp"
#include "metronome.hpp"
#include "norve/gui/widgets/space.hpp"
#include "style.hpp"
#include "ui/editor_settings.hpp"
#include "ui/utility.hpp"
#include "user/interface.hpp"

namespace ui {

namespace {

constexpr uint64_t BEAT_MASK = 0xFFFF;
constexpr uint32_t LIT_BIT = 1u << 16;

BeatCopy beat_of(uint32_t indicator) {
    if (indicator == 0) return {static_cast<uint16_t>(indicator & BEAT_MASK), 2};
    return {static_cast<uint16_t>(indicator & BEAT_MASK), static_cast<uint8_t>((indicator & LIT_BIT) ? 1 : 0)};
}

std::optional<uint32_t> running_of(const telemetry::Telemetry& t) {
    uint32_t index = t.oversampling.load(std::memory_order_relaxed);
    if (index == telemetry::NO_FACTOR) return std::nullopt;
    return index;
}

}  // namespace

float Transition::time(Instant now) const {
    float elapsed = seconds_f32(now - start);
    float length = seconds_f32(duration);
    float t = elapsed / length;
    return t < 1.0f ? t : 1.0f;
}

ProUi::ProUi()
    : library(std::make_shared<presets::Library>()), telemetry(telemetry::Telemetry::create()),
      tuner_tap(tuner::Tap::create()) {
    telemetry->oversampling.store(telemetry::NO_FACTOR);
}

ProUi::ProUi(std::shared_ptr<params::ProParams> tree, Services outside) : ProUi() {
    style::load_fonts();
    // The default state's library is already a fresh one; it is this editor's.
    tuner_tap = tree->tap;
    telemetry = tree->telemetry;
    parameters = std::move(tree);
    standalone = ::metronome::standalone().load();
    services = std::move(outside);
    interface_size_percent = interface::load(services.maker_folder);
    preset_state.list(*library);
    artwork = true;
    // The standalone application opens the settings panel at the first tick when the user
    // has no input to play through, or the output they chose is gone. The plug-ins take no
    // snapshot (running::current gives none there).
    devices = devices::running::current(false);
    settings_pending = devices && (!devices->input || devices->missing_output);
    // A start with nothing to play through says why where the player looks.
    if (devices)
        if (auto line = devices::running::problem_told(devices::Devices{}, *devices)) tell(footer_status(*line));
}

ProUi::~ProUi() = default;

std::optional<double> ProUi::plain(uint32_t id) const {
    if (parameters == nullptr) return std::nullopt;
    return parameters->get_plain(id);
}

uint64_t ProUi::live_generation_sum() const {
    if (parameters == nullptr) return 0;
    return parameters->ir_left.change_counter() + parameters->ir_right.change_counter() +
           parameters->preset.generation();
}

void ProUi::refresh_displays() {
    // The standalone program processes nothing while no output plays (no device yet, or the
    // JACK server stopped): the meters and the scope rest instead of holding the last block.
    const bool resting = standalone && devices && !devices->output;
    if (displays_shown && !resting) {
        if (std::optional<telemetry::Snapshot> s = telemetry->snapshot()) telemetry_copy = *s;
    } else {
        telemetry_copy = telemetry::Snapshot{};
        if (resting) {
            telemetry_copy.change_counter = telemetry->change_counter.load(std::memory_order_relaxed);
            telemetry_copy.points_written = telemetry->points_written.load(std::memory_order_relaxed);
        }
    }
    counter_at_sync = telemetry_copy.change_counter;
    scope_scroll.follow(services.clock.seconds(), telemetry_copy.points_written);
    // The tuner takes in its new samples with the displays, so an open panel follows the
    // guitar on displays-only ticks too; needs_redraw then asks for the frame that shows it.
    if (tuner_session) tuner_session->update();
}

void ProUi::sync(const Cache& cache) {
    // The devices first: whether an output plays decides whether the displays rest.
    if (standalone) {
        if (std::optional<devices::Devices> fresh = devices::running::changed(devices, settings_open)) {
            // A choice the host could not make is told once, where the player looks.
            if (auto line = devices::running::problem_told(devices, *fresh)) tell(footer_status(*line));
            devices = std::move(fresh);
        }
    }
    refresh_displays();
    if (parameters != nullptr) beat_copy = beat_of(parameters->metronome->beat_indicator.load(std::memory_order_relaxed));
    if (services.notice) notice = services.notice();
    mono = telemetry->mono.load(std::memory_order_relaxed);
    running_oversampling = running_of(*telemetry);
    if (settings_pending) {
        settings_pending = false;
        settings_open = true;
    }
    if (settings_open) {
        width_help.reset();
        preset_menu_open = false;
    }
    uint64_t sum = live_generation_sum();
    if (parameters != nullptr) sync_preset(cache);
    generation_sum = sum;
    if (transition && transition->time(now()) >= 1.0f) transition.reset();
    measure(cache);
    tuner_drawn.reset();
    if (tuner_session) tuner_drawn = tuner_face();
}

bool ProUi::needs_redraw() {
    if (transition) return true;
    if (tuner_session && tuner_drawn != tuner_face()) return true;
    if (services.notice && services.notice() != notice) return true;
    if (parameters == nullptr) return false;
    if (telemetry->mono.load(std::memory_order_relaxed) != mono) return true;
    if (running_of(*telemetry) != running_oversampling) return true;
    if (standalone && devices::running::changed(devices, settings_open)) return true;
    if (standalone && metronome_panel_open &&
        beat_of(parameters->metronome->beat_indicator.load(std::memory_order_relaxed)) != beat_copy)
        return true;
    return live_generation_sum() != generation_sum;
}

bool ProUi::displays_changed() const {
    if (displays_shown) {
        if (telemetry->change_counter.load(std::memory_order_relaxed) != counter_at_sync) return true;
        bool drawn = false;
        for (const telemetry::ScopePoint& p : telemetry_copy.points) drawn = drawn || !p.is_zero();
        float lag = scope_scroll.lag(telemetry->points_written.load(std::memory_order_relaxed));
        if (drawn && lag > 0.0f) return true;
    }
    if (tuner_session) return tuner_tap->written.load(std::memory_order_relaxed) != tuner_session->read_position();
    return false;
}

float meter_level(float peak, uint32_t channel) {
    const bool output = channel >= 2;
    const float floor = output ? -60.0f : -27.0f;
    const float range = output ? 60.0f : 35.0f;
    float db = 20.0f * std::log10(std::max(peak, 0.001f));
    return std::clamp((db - floor) / range, 0.0f, 1.0f);
}

scope::Uniform scope_uniform(float w, float h, float lag,
                             const std::array<telemetry::ScopePoint, telemetry::SCOPE_POINTS>& points) {
    scope::Uniform u{};
    u.place = {0, 0, 0, 0};
    u.frame = {w, h, w / 230.0f, (lag - 57.5f) * w / 230.0f};
    u.axis = {h / 2, h / 2 - 6, 5, 0};
    u.input = {0.04323f, 0.36725f, 0.65593f, 1};
    u.output = {0.91141f, 0.17064f, 0.03310f, 1};
    u.muted = {0.24287f, 0.30700f, 0.33034f, 1};
    const float half = h / 2 - 6;
    auto y = [&](float c) { return h / 2 - std::clamp(c, -1.0f, 1.0f) * half; };
    for (size_t i = 0; i < points.size(); ++i) {
        const telemetry::ScopePoint& p = points[i];
        u.columns[i] = {y(p.input_low), y(p.input_high), y(p.output_low), y(p.output_high)};
    }
    return u;
}

void ProUi::draw_displays(const Cache& cache, norve_gui::Painter& layer) {
    // Only a still scene leaves the displays to this path; under an open panel they are part
    // of the full frame, and without a scene the widgets draw them.
    auto [scene, geometry] = baked(cache);
    if (scene == nullptr || geometry == nullptr || !uncovered()) return;
    const norve_gui::Rectangle view{0, 0, static_cast<float>(editor::LOGICAL_WIDTH),
                                    static_cast<float>(editor::LOGICAL_HEIGHT)};
    layer.draw_primitive(view, artwork::displays_program(scene_displays(*scene, *geometry)).primitive);
}

norve_gui::Element<Message> ProUi::view(const Cache& cache) {
    return compose(cache, baked(cache).first != nullptr && uncovered());
}

std::vector<norve_gui::Subscription<UiMessage>> ProUi::subscription() {
    if (!services.picked) return {};
    norve_gui::Subscription<UiMessage> picker;
    picker.key = "picker";
    picker.drain = [picked = services.picked](std::vector<UiMessage>& out) {
        for (dialogs::PickerMessage& m : picked()) out.push_back(from_picker(std::move(m)));
    };
    return {std::move(picker)};
}

}  // namespace ui

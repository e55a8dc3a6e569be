// The editor object: one value per open editor window, holding every piece of editor state
// and touched only on the editor's UI thread. The framework's frame driver builds it when
// the host opens the editor, feeds it messages and poll ticks, asks it each display tick
// whether a full frame or only the live displays are due, and drops it when the window
// closes (which closes a tuner session and releases the shared handles).
//
// What it shares with the audio thread and worker threads it reaches through the parameter
// tree's shared objects: the telemetry record, the tuner tap, the metronome cells, the two
// impulse-response paths and the host text that holds the preset key. It never writes a
// parameter: every edit is a gesture through the plug-in context's bridge, and the new
// value comes back in the parameter cache on a later tick. Every outside effect (folders,
// clock, notice, dialogs, opener, clipboard) goes through its Services.
//
// The behaviour is split by concern over src/ui/: state and frame questions
// (editor_state.cpp), message handling (update.cpp), the carousel (carousel.cpp), the
// metronome and tuner panels (metronome_actions.cpp, tuner_panel.cpp), presets
// (preset_state.cpp), scene selection and control faces (scene.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "displays/scope.hpp"
#include "layout/geometry.hpp"
#include "metronome/tap.hpp"
#include "norve/editor/editor_plugin.hpp"
#include "params.hpp"
#include "presets.hpp"
#include "telemetry.hpp"
#include "tuner/session.hpp"
#include "ui/devices.hpp"
#include "ui/measured.hpp"
#include "ui/message.hpp"
#include "ui/pieces.hpp"
#include "ui/preset_menu.hpp"
#include "ui/services.hpp"
#include "widgets/knob.hpp"

namespace artwork {
struct Scene;
struct Displays;
}  // namespace artwork

namespace ui {

using Cache = norve_editor::ParamCache;
using Context = norve_editor::PluginContext;

// The knob faces and power glows a carousel move starts from, and its timing.
struct Transition {
    struct Knob {
        float value = 0;
        float live = 0;
        bool operator==(const Knob&) const = default;
    };
    Instant start{};
    std::chrono::nanoseconds duration{0};
    size_t to = 0;
    std::array<std::array<Knob, 4>, 3> knobs{};           // visible position x knob index
    std::array<std::pair<float, float>, 3> glows{};       // (glow, occupied) per visible position
    std::array<size_t, 3> old_slots{};
    float from = 0;                                       // carousel position when the move was made

    // min(1, elapsed / duration) in f32 seconds, and its cubic ease-out.
    float time(Instant now) const;
    static float ease(float t) { return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t); }
};

// The metronome's beat indicator at the last tick: lit 0 off, 1 lit, 2 no indicator.
struct BeatCopy {
    uint16_t beat = 0;
    uint8_t lit = 2;
    bool operator==(const BeatCopy&) const = default;
};

// The preset list and selection of one editor; the selection follows the host text.
struct PresetState {
    std::optional<uint64_t> seen_generation;
    presets::Tone reference;
    std::vector<presets::Entry> entries;
    preset_menu::PresetMenu menu;
    std::optional<presets::Entry> selected;

    // Reads the list again, rebuilds the menu (keeping its measured widths) and re-resolves
    // the selection by its key.
    void list(const presets::Library& library);
};

struct PowerGlow {
    float glow = 0;
    float occupied = 0;
    bool operator==(const PowerGlow&) const = default;
};

// The neighbouring preset of `current` in `entries`, forwards or backwards; the list does
// not wrap.
std::optional<size_t> step(const std::vector<presets::Entry>& entries, const presets::Entry& current, bool forward);

// The oversampling button: "Auto", "Auto {}x" or "{}x" with the factor 2^running.
std::string oversampling_label(bool forced, std::optional<uint32_t> running);

// Meter level 0..1 of a linear peak on a channel's scale (input -27..+8 dB, output -60..0 dB).
float meter_level(float peak, uint32_t channel);
// The scope's uniform for a rectangle of w x h points, the trace and the scroll lag.
scope::Uniform scope_uniform(float w, float h, float lag, const std::array<telemetry::ScopePoint, telemetry::SCOPE_POINTS>& points);

// Everything the tuner panel shows of its session: the shown reading, whether the hint asks
// for one string at a time, the live cents the trace marks and the trace with its ages. The
// panel is drawn again exactly when this differs from what the last full frame showed.
struct TunerFace {
    tuner::ShownReading shown;
    bool unpitched = false;
    std::optional<float> live_cents;
    std::vector<std::pair<double, tuner::TracePoint>> trace;
    bool operator==(const TunerFace&) const = default;
};

// The trace points of a detector at time `now` that are at most 4.1 s old, with their age.
std::vector<std::pair<double, tuner::TracePoint>> trace_since(const std::vector<tuner::TracePoint>& trace, double now);

class ProUi final : public norve_editor::EditorPlugin<UiMessage> {
public:
    // The empty state (no parameter tree, no services beyond the clock).
    ProUi();
    // The editor of one opened window over the plug-in's parameter tree.
    ProUi(std::shared_ptr<params::ProParams> parameters, Services services);
    ~ProUi() override;
    ProUi(const ProUi&) = delete;
    ProUi& operator=(const ProUi&) = delete;

    // The framework's contract.
    norve_gui::Element<Message> view(const Cache& cache) override;
    void update(Message message, const Cache& cache, Context& context) override;
    std::vector<norve_gui::Subscription<UiMessage>> subscription() override;
    bool needs_redraw() override;
    bool displays_changed() const override;
    void refresh_displays() override;
    void draw_displays(const Cache& cache, norve_gui::Painter& layer) override;
    uint16_t interface_size() const override { return interface_size_percent; }
    bool has_scene(const Cache& cache) override { return baked(cache).first != nullptr; }

    void sync(const Cache& cache);
    void handle(const UiMessage& message, const Cache& cache, Context& context);

    // Carousel.
    void show_window(const Cache& cache, size_t index);
    size_t shown_slot(size_t position) const;
    float carousel_position() const;
    void advance(std::chrono::nanoseconds by);
    void seek_transition(float fraction);

    // Metronome panel.
    void metronome_action(const metronome::MetronomeAction& action);
    bool finish_typing(::metronome::Metronome& m, bool commit);
    void store_metronome(::metronome::Metronome& m, uint32_t tempo, uint32_t beats, uint32_t subdivision, int32_t volume);

    // Tuner panel.
    void open_tuner(bool open);
    void change_tuning(std::optional<int32_t> reference_step, bool toggle_mute);
    // Trace points no older than 4.1 s, with their age, oldest first.
    std::vector<std::pair<double, tuner::TracePoint>> tuner_trace() const;
    // What the open tuner panel shows now (an empty face without a session).
    TunerFace tuner_face() const;

    // Presets.
    void sync_preset(const Cache& cache);
    void preset_action(const PresetAction& action, const Cache& cache, Context& context);
    std::optional<std::string> apply_preset(const presets::Entry& entry, Context& context);
    void remember_preset(const presets::Entry& entry, presets::Tone tone);
    bool preset_modified() const;
    void preset_named(const std::optional<std::filesystem::path>& path);
    // Shows a failure (a preset, file or settings error) in the footer, over-long words cut
    // in the middle (footer_status), and writes it whole to the log as a warning, so the
    // diagnostics report's recent warnings can tell it later.
    void report(std::string failure);
    // Shows what an action came to (a failure, a refusal, a result) in the footer. It stays
    // while the pointer moves over controls and goes with the next action that succeeds,
    // that is, that tells the footer nothing new (handle()).
    void tell(std::string outcome);

    // Scene and faces.
    std::string layout_key(const Cache& cache) const;
    std::string geometry_key(const Cache& cache) const;
    void measure(const Cache& cache);
    // (the embedded scene baked from the current layout, the measured geometry): the scene
    // only while the artwork switch is on and its physical fingerprint matches; (none, none)
    // while the current geometry key has not been measured.
    std::pair<const artwork::Scene*, const layout::ViewGeometry*> baked(const Cache& cache) const;
    // What the scene shows of the live displays: the meter levels in the geometry's meter
    // order and, when the view has one, the scope's rectangle and trace.
    artwork::Displays scene_displays(const artwork::Scene& scene, const layout::ViewGeometry& geometry) const;
    // Whether nothing covers the editor (settings, tuner, the standalone's metronome panel,
    // the preset menu), so the displays are drawn by the per-frame path over a kept frame.
    bool uncovered() const;
    widgets::KnobFace knob_face(const Cache& cache, uint32_t id, bool large) const;
    SliderFace slider_face(const Cache& cache, uint32_t id) const;
    PowerGlow power_glow(const Cache& cache, size_t position) const;
    bool section_enabled(const Cache& cache, uint32_t id) const;
    // The standalone application runs with no input device open (the plug-ins, which take
    // no device snapshot, never do).
    bool input_off() const { return devices && !devices->input; }

    // Draws the layout of a geometry key (the views issue replaces the placeholder view).
    norve_gui::Element<Message> compose(const Cache& cache, bool still) const;
    // The number of measuring passes run so far.
    size_t measured_layouts() const { return measured_; }

    // Shared objects.
    std::shared_ptr<params::ProParams> parameters;
    std::shared_ptr<presets::Library> library;
    std::shared_ptr<telemetry::Telemetry> telemetry;
    std::shared_ptr<tuner::Tap> tuner_tap;
    Services services;

    // View state.
    Tab tab = Tab::Amp;
    std::optional<std::string> status_text;
    // The outcome an action told the footer, until the next action.
    std::optional<std::string> told;
    // The hover text of the last control the pointer entered.
    std::optional<std::string> hovered;
    std::optional<uint32_t> width_help;
    bool settings_open = false;
    bool preset_menu_open = false;
    bool preset_hover = false;
    bool metronome_panel_open = false;
    bool displays_shown = true;
    bool artwork = false;
    bool copied = false;
    bool standalone = false;
    bool settings_pending = false;
    uint16_t interface_size_percent = 100;
    size_t carousel_first = 0;
    std::optional<Transition> transition;
    std::map<std::string, layout::ViewGeometry> geometry_cache;
    PresetState preset_state;
    // The audio-device section's snapshot; only the standalone application has one.
    std::optional<devices::Devices> devices;

    // Tuner and metronome.
    std::optional<tuner::Session> tuner_session;
    float tuner_reference = 440.0f;
    bool tuner_mute = false;
    std::optional<std::string> tempo_draft;
    ::metronome::Tap tap_tempo;
    float scroll_remainder = 0;
    BeatCopy beat_copy;
    // The tuner panel's face at the last tick; absent while the panel is closed.
    std::optional<TunerFace> tuner_drawn;

    // Displays.
    telemetry::Snapshot telemetry_copy;
    uint64_t counter_at_sync = 0;
    scope::Scroll scope_scroll;
    bool mono = false;
    std::optional<uint32_t> running_oversampling;
    std::optional<release_notice::Notice> notice;
    uint64_t generation_sum = 0;

private:
    Instant now() const { return services.clock.now(); }
    std::optional<double> plain(uint32_t id) const;
    uint64_t live_generation_sum() const;
    // The slot's effect choice rounded half away from zero (0 when absent or negative).
    uint32_t effect_of(size_t slot) const;
    void gesture(Context& context, uint32_t id, double value) const;
    void put_clipboard(Context& context, std::string text);
    // One message's own effect; handle() adds what closing a panel does to the footer.
    void handle_one(const UiMessage& message, const Cache& cache, Context& context);
    size_t measured_ = 0;
};

}  // namespace ui

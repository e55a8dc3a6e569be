#include "walkthrough.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/render.hpp"
#include "engine/limits.hpp"
#include "ir.hpp"
#include "norve/utils/escaped_text.hpp"
#include "norve/utils/files.hpp"
#include "params.hpp"

namespace walkthrough {

namespace {

using render::BLOCK;

// Parameters a preset event leaves alone: the input level, the cabinet switch and the
// oversampling (which would change the latency in the middle of a render).
constexpr uint32_t KEPT_BY_PRESETS[] = {params::ids::INPUT, params::ids::CABINET_ENABLED, params::ids::OVERSAMPLING};

// Below this peak (-120 dBFS) a render holds no sound: the amplifier fed pure silence still
// leaves a residue of its filters near -130 dBFS, which must not pass for a recording.
constexpr float SILENCE_PEAK = 1e-6f;

// The positions of one run, fixed before the first chunk.
struct Clock {
    uint32_t rate = 0;
    uint32_t fps = 0;
    double end = 0;
    uint64_t start_sample = 0, end_sample = 0;
    uint64_t latency = 0, total = 0, record_start = 0;
    uint64_t frame_start = 0, frame_end = 0;

    uint64_t frame_position(uint64_t k) const {
        return position_of(static_cast<double>(k) / fps * rate, 1.0);
    }
    uint64_t event_position(const Cue& cue) const { return position_of(cue.time, rate); }
};

uint64_t add_saturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// What an event does without an editor: a preset replaces the sound, a choice sets its
// option; pointer, button, view and menu events have nothing to act on.
std::optional<std::string> perform_without_editor(const Cue& cue, params::ProParams& params) {
    if (const auto* preset = std::get_if<Action::Preset>(&cue.action.kind)) {
        auto made = render::preset_params(preset->name, {});
        if (auto* error = std::get_if<std::string>(&made)) return *error;
        const auto& sound = *std::get<std::shared_ptr<params::ProParams>>(made);
        for (const auto& info : fresh_param_infos()) {
            if (std::find(std::begin(KEPT_BY_PRESETS), std::end(KEPT_BY_PRESETS), info.id) != std::end(KEPT_BY_PRESETS))
                continue;
            if (const auto value = sound.get_plain(info.id)) params.set_plain(info.id, *value);
        }
    } else if (const auto* choose = std::get_if<Action::Choose>(&cue.action.kind)) {
        const uint64_t n = option_count(fresh_param_infos(), *choose);
        params.set_normalized(choose->id, static_cast<double>(choose->index) / static_cast<double>(n - 1));
    }
    return std::nullopt;
}

// render.json: the segment, the clock and every parameter's final plain value, keys in
// byte order (the JSON object type keeps them sorted), two-space indentation.
// A small file of the run's, written whole into its temporary; committed with the others.
struct TextFile {
    std::string_view name;
    std::string text;
};

std::variant<norve_utils::files::AtomicWriter, std::string> written_whole(const std::filesystem::path& path,
                                                                          std::string_view text) {
    auto begun = norve_utils::files::AtomicWriter::begin(path);
    if (auto* error = std::get_if<norve_utils::files::Error>(&begun)) return error->about(path);
    auto& writer = std::get<norve_utils::files::AtomicWriter>(begun);
    if (auto error = writer.write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())))
        return error->about(path);
    return std::move(writer);
}

std::string render_description(const Clock& clock, const Options& options, const params::ProParams& params,
                               float peak, uint64_t frames) {
    nlohmann::json final_params = nlohmann::json::object();
    for (const auto& info : fresh_param_infos())
        final_params[std::to_string(info.id)] = params.get_plain(info.id).value_or(0.0);
    // Non-finite numbers are written as null.
    nlohmann::json description = {
        {"end", clock.end},
        {"final_params", std::move(final_params)},
        {"fps", options.fps},
        {"frames", frames},
        {"latency_compensation_samples", clock.latency},
        {"peak", static_cast<double>(peak)},
        {"sample_rate", clock.rate},
        {"samples", clock.end_sample - clock.start_sample},
        {"scale", static_cast<double>(options.scale)},
        {"start", options.start},
    };
    return description.dump(2);
}

// A preset or choose event is picked from a menu, whose entry the pointer reaches early.
bool picks_from_menu(const Cue& cue) {
    return std::holds_alternative<Action::Preset>(cue.action.kind) || std::holds_alternative<Action::Choose>(cue.action.kind);
}

// How far ahead of a menu pick its entry is hovered (and its click ripple starts).
constexpr double MENU_LEAD = 0.18;
// The longest approach the pointer makes to the next control.
constexpr double LONGEST_APPROACH = 0.9;

struct Render {
    const Timeline& timeline;
    const Clock& clock;
    params::ProParams& params;
    render::Session& session;
    render::StereoWriter& audio;
    const std::vector<float>& di;
    Stage* stage;
    Encoder* encoder;
    std::ostream& err;

    uint64_t position = 0;
    size_t next_event = 0;
    Ramps ramps;
    std::set<size_t> consumed;
    uint64_t k = 0;
    float peak = 0;
    // The pointer's way to the event at approach_event, and the drag a pointer event started.
    std::optional<PointerPath> approach, drag;
    size_t approach_event = 0;
    std::optional<size_t> planned;  // the last event an approach was planned for

    bool due(const Cue& cue) const { return cue.time <= clock.end && clock.event_position(cue) <= position; }

    std::optional<std::string> perform_due_events() {
        const auto& events = timeline.events;
        for (; next_event < events.size(); ++next_event) {
            const Cue& cue = events[next_event];
            if (!due(cue)) {
                if (stage && picks_from_menu(cue) && position_of(std::max(cue.time - MENU_LEAD, 0.0), clock.rate) <= position)
                    return stage->hover(cue);
                break;
            }
            const auto* param = std::get_if<Action::Param>(&cue.action.kind);
            if (!param) {
                if (auto error = stage ? stage->perform(cue, drag) : perform_without_editor(cue, params)) return error;
                continue;
            }
            if (consumed.contains(next_event)) continue;
            ramps.erase(param->id);
            params.set_plain(param->id, param->value);
            if (auto ramp = build_ramp(events, next_event)) {
                if (stage) ramp->drag = stage->drag_gesture(param->id);
                consumed.insert(ramp->merged.begin(), ramp->merged.end());
                ramps.emplace(param->id, std::move(*ramp));
            }
        }
        return std::nullopt;
    }

    uint64_t chunk_end() const {
        uint64_t end = std::min(add_saturating(position, BLOCK), clock.total);
        if (!ramps.empty()) {
            // The next 60 Hz tick after this position, in whole samples.
            const auto n = static_cast<unsigned __int128>(position) * 60 / clock.rate;
            const auto tick = ((n + 1) * clock.rate + 59) / 60;
            end = std::min<uint64_t>(end, tick > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(tick));
        }
        if (next_event < timeline.events.size() && timeline.events[next_event].time <= clock.end)
            end = std::min(end, clock.event_position(timeline.events[next_event]));
        if (k < clock.frame_end) end = std::min(end, clock.frame_position(k));
        if (auto ramp_end = next_ramp_end(ramps, clock.rate, position)) end = std::min(end, *ramp_end);
        if (position < clock.record_start) end = std::min(end, clock.record_start);
        return end;
    }

    bool frame_due() const { return k < clock.frame_end && clock.frame_position(k) <= position; }

    // Widgets answer a moved pointer (a knob under a held button turns); a running ramp keeps
    // its own value regardless.
    void hold_ramps() {
        for (const auto& [id, ramp] : ramps) params.set_plain(id, ramp.value_at(position, clock.rate));
    }

    // The pointer at time t of a path; the path ends once t reaches its end.
    void follow(std::optional<PointerPath>& path, double t) {
        stage->move_pointer(path->position(t));
        if (t >= path->end) path.reset();
        hold_ramps();
    }

    // The approach to the next event is planned once, at a frame no path is running, no
    // earlier than 0.9 s before the event (and not before the previous event happened).
    void plan_next_approach(double t) {
        const auto& events = timeline.events;
        if (next_event >= events.size() || planned == next_event) return;
        const Cue& cue = events[next_event];
        if (!(cue.time <= clock.end)) return;
        const double effective = picks_from_menu(cue) ? cue.time - MENU_LEAD : cue.time;
        const double previous = next_event > 0 ? events[next_event - 1].time : 0.0;
        if (t < std::max(previous, effective - LONGEST_APPROACH)) return;
        planned = next_event;
        approach = stage->plan_approach(cue, t, effective);
        approach_event = next_event;
    }

    void move_pointer(double t, bool frame) {
        if (approach && approach_event < next_event) approach.reset();
        if (frame && !approach && !drag) plan_next_approach(t);
        if (drag && (stage->pressed() || frame)) follow(drag, t);
        else if (frame && approach) follow(approach, t);
        if (!(frame && stage->pressed())) return;
        // A held button over a ramping control: the pointer travels with the value.
        for (const auto& [id, ramp] : ramps) {
            if (!ramp.drag) continue;
            const auto* info = find_info(id);
            if (!info) continue;
            const auto moved = static_cast<float>(
                ramp.drag->pixels * (params.get_normalized(id).value_or(0.0) - norve_core::normalize(info->range, ramp.start_value)));
            const Point origin{ramp.drag->origin_x, ramp.drag->origin_y};
            stage->move_pointer(ramp.drag->vertical ? Point{origin.x, origin.y - moved} : Point{origin.x + moved, origin.y});
            hold_ramps();
            break;
        }
    }

    static const norve_core::ParamInfo* find_info(uint32_t id) {
        for (const auto& info : fresh_param_infos())
            if (info.id == id) return &info;
        return nullptr;
    }

    std::optional<std::string> capture_due_frame(bool frame) {
        if (!frame) return std::nullopt;
        if (encoder && stage && k >= clock.frame_start) {
            const auto picture = stage->capture();
            // A short or long frame would shift every later one in the encoder's stream.
            const FrameSize size = stage->size();
            if (picture.size() != size.bytes())
                return fmt::format("Frame {} holds {} bytes; a {}x{} frame holds {}", k, picture.size(), size.width,
                                   size.height, size.bytes());
            if (auto error = encoder->write(picture)) return error;
        }
        ++k;
        return std::nullopt;
    }

    std::optional<std::string> record(uint64_t n, std::span<const float> left, std::span<const float> right) {
        if (position < clock.record_start) return std::nullopt;
        for (uint64_t i = 0; i < n; ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return fmt::format("Non-finite audio at sample {}", position);
            peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        }
        return audio.append(left.first(n), right.first(n));
    }

    std::optional<std::string> play() {
        std::array<float, BLOCK> left{}, right{};
        while (position < clock.total) {
            const double t = static_cast<double>(position) / clock.rate;
            if (stage) stage->set_time(t);
            if (auto error = perform_due_events()) return error;
            apply_ramps(ramps, params, position, clock.rate, t);
            const bool frame = frame_due();
            if (stage) move_pointer(t, frame);
            if (auto error = capture_due_frame(frame)) return error;
            const uint64_t end = chunk_end();
            if (end <= position) return fmt::format("Timeline did not advance at sample {}", position);
            const auto n = static_cast<uint32_t>(end - position);
            session.process(di.data() + position, left.data(), right.data(), n);
            if (auto error = record(n, left, right)) return error;
            position = end;
            if (position % (5ull * clock.rate) < BLOCK)
                err << fmt::format("walkthrough {:.1f}/{:.1f}s\n", static_cast<double>(position) / clock.rate, clock.end);
        }
        return std::nullopt;
    }
};

}  // namespace

std::optional<std::string> run(const Paths& paths, const Options& options, std::ostream& out, std::ostream& err,
                               const StageBuilder& build_stage) {
    auto read = Timeline::read(paths.timeline);
    if (auto* error = std::get_if<std::string>(&read)) return *error;
    const auto& timeline = std::get<Timeline>(read);
    auto segment = options.validate(timeline.duration);
    if (auto* error = std::get_if<std::string>(&segment)) return *error;
    if (!options.audio_only && !build_stage)
        return std::string("The walkthrough video is not part of this build; run with --audio-only");

    auto made = render::preset_params(timeline.initial_preset, {});
    if (auto* error = std::get_if<std::string>(&made)) return *error;
    const auto params = std::get<std::shared_ptr<params::ProParams>>(made);

    auto impulse = ir::Impulse::read(paths.di, ir::Impulse::Wording::CommandLine);
    if (auto* error = std::get_if<std::string>(&impulse)) return *error;
    const auto& recording = *std::get<std::shared_ptr<const ir::Impulse>>(impulse);
    Clock clock;
    clock.rate = recording.sample_rate;
    clock.fps = options.fps;
    clock.end = std::get<double>(segment);
    // A rate the engine cannot run would render silence and end in the silence error, which
    // blames the recording's content rather than its rate.
    if (!engine::runs_at(clock.rate))
        return fmt::format("Cannot read DI {}: the sample rate {} Hz is outside the {} to {} Hz the engine runs at",
                           paths.di, clock.rate, engine::MIN_SAMPLE_RATE, engine::MAX_SAMPLE_RATE);
    std::vector<float> di;
    di.reserve(recording.samples->size() / recording.channels);
    for (size_t i = 0; i < recording.samples->size(); i += recording.channels) di.push_back((*recording.samples)[i]);
    clock.start_sample = position_of(options.start, clock.rate);
    clock.end_sample = position_of(clock.end, clock.rate);
    if (di.size() < clock.end_sample)
        return fmt::format("DI ends at {:.6f}s; timeline segment needs {:.6f}s",
                           static_cast<double>(di.size()) / clock.rate, clock.end);

    if (auto error = norve_utils::files::create_folders(paths.output)) return error->about(paths.output);
    std::unique_ptr<Stage> stage;
    if (!options.audio_only) {
        auto built = build_stage(params, timeline.initial_preset, options.scale);
        if (auto* error = std::get_if<std::string>(&built)) return *error;
        stage = std::move(std::get<std::unique_ptr<Stage>>(built));
    }
    for (const auto& [id, value] : timeline.initial_params) params->set_plain(id, value);

    std::optional<Encoder> encoder;
    if (stage) {
        if (auto error = stage->prepare(timeline, paths.output)) return error;
        auto started = Encoder::start(stage->size(), options.fps, paths.output / "ui.mp4");
        if (auto* error = std::get_if<std::string>(&started)) return *error;
        encoder.emplace(std::move(std::get<Encoder>(started)));
    }
    render::Session session(*params, clock.rate);
    clock.latency = session.latency();
    clock.total = add_saturating(clock.end_sample, clock.latency);
    clock.record_start = add_saturating(clock.start_sample, clock.latency);
    // Samples from record_start to total are recorded: the header can say so at once.
    auto created = render::StereoWriter::create(paths.output / "audio.wav", clock.rate,
                                                clock.total - std::min(clock.record_start, clock.total));
    if (auto* error = std::get_if<std::string>(&created)) return *error;
    auto& audio = std::get<render::StereoWriter>(created);
    clock.frame_start = saturate(std::round(options.start * options.fps));
    clock.frame_end = saturate(std::ceil(clock.end * options.fps));
    di.resize(std::max<size_t>(di.size(), clock.total), 0.0f);

    Render render{timeline, clock, *params, session, audio, di, stage.get(), encoder ? &*encoder : nullptr, err, 0, 0, {}, {}, 0, 0.0f, {}, {}, 0, {}};
    if (auto error = render.play()) return error;

    if (auto error = audio.complete()) return error;
    if (encoder)
        if (auto error = encoder->finish()) return error;
    // A silent render still delivers its audio and video, for the user to look at, but no
    // description.
    const bool silent = render.peak < SILENCE_PEAK;
    const uint64_t frame_count = options.audio_only ? 0 : clock.frame_end - clock.frame_start;
    std::vector<TextFile> text_files;
    if (stage) text_files.push_back({"manifest.json", stage->manifest()});
    if (!silent)
        text_files.push_back({"render.json", render_description(clock, options, *params, render.peak, frame_count)});
    std::vector<norve_utils::files::AtomicWriter> texts;
    for (const auto& file : text_files) {
        auto written = written_whole(paths.output / file.name, file.text);
        if (auto* error = std::get_if<std::string>(&written)) return *error;
        texts.push_back(std::move(std::get<norve_utils::files::AtomicWriter>(written)));
    }
    // Every file is whole in its temporary by now, and they move into place one after the
    // other: a run that failed or was interrupted before here left the folder's earlier set
    // of files as it was.
    if (auto error = audio.commit()) return error;
    if (encoder)
        if (auto error = encoder->commit()) return error;
    for (size_t i = 0; i < texts.size(); ++i)
        if (auto error = texts[i].commit()) return error->about(paths.output / text_files[i].name);
    if (silent) return std::string("The rendered segment is silent; check that the DI recording holds sound");
    out << fmt::format("{} — {} samples, {} video frames, peak {:.2f} dBFS\n",
                       norve_utils::escaped_text::escape(paths.output.native()),
                       clock.end_sample - clock.start_sample, frame_count, 20.0f * std::log10(render.peak));
    return std::nullopt;
}

}  // namespace walkthrough

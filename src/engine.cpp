#include "engine.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "dsp/calibration.hpp"
#include "dsp/flush_denormals.hpp"
#include "norve/core/fail.hpp"
#include "norve/log/log.hpp"

namespace engine {

namespace {

constexpr float INPUT_LIMIT = 1000.0f;
constexpr auto IMPULSE_WAIT = std::chrono::seconds(10);
constexpr auto IMPULSE_POLL = std::chrono::milliseconds(1);

dsp::amp::Amp make_amp(float rate) {
    return dsp::amp::Amp::with_calibration(dsp::calibration_data::CALIBRATED, rate);
}

template <size_t... I>
std::array<dsp::pedals::Slot, sizeof...(I)> make_slots(float rate, std::index_sequence<I...>) {
    return {((void)I, dsp::pedals::Slot(rate))...};
}

// Sample j = 1..n of the piece is multiplied by c + j (t - c) / n; the gain ends at t.
// A piece is at most MAX_BLOCK samples, so j + 1 converts from a 32-bit integer (the
// same float, and a conversion vector units have). A gain of 1 still multiplies: with
// denormals read as zero, that is what turns subnormal input into 0.
void ramp(float* x, size_t n, float& current, float target) {
    const float c = current;
    const float step = (target - c) / static_cast<float>(n);
    current = target;
    const auto count = static_cast<int32_t>(n);
    for (int32_t j = 0; j < count; ++j) x[j] *= c + static_cast<float>(j + 1) * step;
}

float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

// Convolver partition: 16 for blocks below 2, else the next power of two of the block,
// limited to 16..64.
size_t partition_for(uint32_t max_block) {
    if (max_block < 2) return 16;
    size_t p = 1;
    while (p < max_block && p < 64) p <<= 1;
    return std::clamp<size_t>(p, 16, 64);
}

}  // namespace

float trim_db(const std::optional<CabinetKey>& key) {
    if (!key) return CABINET_OFF_TRIM_DB;
    if (key->kind == CabinetKey::Kind::User) return USER_IR_TRIM_DB;
    const PathSettings& m = key->model;
    float trim = m.microphone < MICROPHONE_TRIM_DB.size() ? MICROPHONE_TRIM_DB[m.microphone] : 20.0f;
    trim += std::min(std::max(m.position - 1.0f, 0.0f), 1.0f);
    if (m.size < 2) trim -= 1.0f;
    return trim;
}

Engine::Path::Path(int index)
    : amps{make_amp(48000.0f), make_amp(96000.0f), make_amp(192000.0f)},
      oversamplers{dsp::oversample::Oversampler(1, 1), dsp::oversample::Oversampler(2, 1)},
      shape(48000.0f),
      reverb(index, 48000.0f) {}

Engine::Engine()
    : paths_{Path(0), Path(1)},
      gate_(48000.0f, 1),
      slots_(make_slots(48000.0f, std::make_index_sequence<SLOTS>{})),
      preparer_(std::make_unique<dsp::prepare::Preparer>()),
      clicker_(48000.0),
      reference_correction_(reference_correction()) {
    metering_.reset();
}

uint32_t Engine::effective_factor() const { return factor_ ? *factor_ : automatic_index(sample_rate_); }

uint32_t Engine::latency() const { return silent_ ? 0 : latency_of(effective_factor()); }

uint32_t Engine::settled_latency(const params::ProParams& params) const {
    if (silent_) return 0;
    const double choice = params.get_plain(params::ids::OVERSAMPLING).value_or(0.0);
    return latency_of(oversampling_index(norve_core::round_saturating(choice), sample_rate_));
}

const ParamSources& Engine::sources_of(const params::ProParams& params) {
    if (!sources_ || sources_tree_ != &params) {
        sources_.emplace(params);
        sources_tree_ = &params;
    }
    return *sources_;
}

void Engine::configure_amps(size_t p, const dsp::mapping::AmpKnobs& knobs) {
    const auto voicing = dsp::mapping::AmpVoicing::from_knobs(knobs);
    for (uint32_t k = 0; k <= highest_; ++k) paths_[p].amps[k].configure(voicing);
}

void Engine::reset_amps(size_t p) {
    for (uint32_t k = 0; k <= highest_; ++k) paths_[p].amps[k].reset();
}

bool Engine::reset(params::ProParams& params, uint64_t max_block, bool real_time, double sample_rate) {
    if (!runs_at(sample_rate)) {
        // Nothing is sized for this rate, and what was prepared for the last one stays as it
        // was, so a host that comes back to it hears sound again at once.
        const bool same = sample_rate == silent_rate_ || (std::isnan(sample_rate) && std::isnan(silent_rate_));
        if (!silent_ || !same)
            NORVE_WARN("quorva_amp_pro::engine",
                       "set up for {} Hz, outside the {} to {} Hz the amplifier is modelled for: the output "
                       "stays silent until a rate within them is set up",
                       sample_rate, MIN_SAMPLE_RATE, MAX_SAMPLE_RATE);
        silent_ = true;
        silent_rate_ = sample_rate;
        return false;
    }
    silent_ = false;
    const auto b = static_cast<uint32_t>(std::clamp<uint64_t>(max_block, 1, MAX_BLOCK));
    const bool repeat = prepared_ && prepared_->first == sample_rate && prepared_->second == b;
    prepared_ = std::pair{sample_rate, b};
    convolvers_shared_ = false;  // both convolvers are cleared or rebuilt below
    sample_rate_ = sample_rate;
    real_time_ = real_time;
    max_block_ = b;
    clicker_.reset(sample_rate);
    highest_ = highest_usable_index(sample_rate);

    sources_.reset();  // looked up again here, where searching costs the audio thread nothing
    const Settings s = Settings::from_params(sources_of(params), last_outputs_.value_or(2), sample_rate);
    const auto rate = static_cast<float>(sample_rate);
    for (size_t p = 0; p < 2; ++p) {
        Path& path = paths_[p];
        const auto voicing = dsp::mapping::AmpVoicing::from_knobs(s.amps[p]);
        for (uint32_t k = 0; k <= highest_; ++k) {
            path.amps[k].configure(voicing);
            path.amps[k].prepare(rate * static_cast<float>(1u << k), size_t(b) << k);
        }
        path.shape.configure(dsp::cabinet::ShapeSettings::from_knobs(s.cabinets[p]));
        path.shape.prepare(rate, b);
    }

    factor_ = s.oversampling;
    crossfade_.reset();
    crossfade_length_ = static_cast<size_t>(std::max(std::round(0.005 * sample_rate), 0.0));

    if (repeat) {
        for (Path& path : paths_) {
            for (auto& o : path.oversamplers) o.reset();
            path.reverb.reset();
        }
        gate_.reset();
        for (auto& slot : slots_) slot.reset();
        applied_impulses_.reset();
        refresh_user_irs(params, !real_time);
        for (Path& path : paths_) {
            CabinetPath& c = path.cabinet;
            c.convolver.reset();
            c.active.reset();
            // A response that never arrived is asked for again by the next block.
            if (c.applied != c.generation) c.requested.reset();
        }
    } else {
        for (Path& path : paths_) {
            path.oversamplers = {dsp::oversample::Oversampler(1, b), dsp::oversample::Oversampler(2, b)};
            path.buffer.assign(b, 0.0f);
            path.crossfade.assign(b, 0.0f);
        }
        oversampled_.assign(4 * size_t(b), 0.0f);
        clean_.assign(b, 0.0f);
        gate_.prepare(rate, b);
        for (auto& slot : slots_) slot.prepare(rate, b);
        for (Path& path : paths_) path.reverb.prepare(rate, b);
        applied_impulses_.reset();
        refresh_user_irs(params, !real_time);
        const size_t partition = partition_for(b);
        const auto partitions =
            static_cast<size_t>(std::ceil(2.0f * rate / static_cast<float>(partition))) + 2;
        dsp::prepare::BuildInOrder builder;
        for (size_t p = 0; p < 2; ++p) {
            paths_[p].cabinet.convolver = dsp::convolver::Convolver(partition, partitions);
            build_first_response(p, s, builder);
        }
    }

    if (real_time) {
        // The buffers the audio thread writes start as untouched zeroed memory; a real-time
        // engine backs them with memory here, so its audio thread never waits for a page (an
        // offline render lets them come as the audio reaches them).
        dsp::Prefault prefault;
        visit_zeroed_buffers(prefault);
        params.tap->prefault();
    }

    stored_.reset();
    identical_ = false;
    metering_.reset();
    return true;
}

void Engine::visit_zeroed_buffers(dsp::BufferVisitor& visit) {
    for (Path& path : paths_) {
        path.reverb.visit_buffers(visit);
        path.cabinet.convolver.visit_buffers(visit);
    }
    gate_.visit_buffers(visit);
    for (auto& slot : slots_) slot.visit_buffers(visit);
}

void Engine::build_first_response(size_t side, const Settings& s, dsp::prepare::BuildInOrder& builder) {
    build_response_now(side, cabinet_source(side, s), builder);
    paths_[side].cabinet.active.reset();
}

// Builds the side's response on this thread and hands it to the convolver at once; the
// worker only keeps it for release. For reset and offline rendering, where waiting is fine.
// A response equal to the one the builder made just before is shared, not built again.
void Engine::build_response_now(size_t side, const CabinetKey& source, dsp::prepare::BuildInOrder& builder) {
    if (side == 1) split_convolvers();
    CabinetPath& c = paths_[side].cabinet;
    c.generation += 1;
    const dsp::prepare::Job job = job_for(side, source, c.generation);
    const auto built = builder.build(job);
    if (built.fresh) preparer_->adopt(built.response, job);
    c.convolver.set_response(built.response);
    c.applied = c.generation;
    c.requested = source;
}

void Engine::follow_oversampling(uint32_t index) {
    if (index > 2) norve_core::fail("oversampling factor index out of range");
    if (!factor_) {
        factor_ = index;
        return;
    }
    if (*factor_ == index) return;
    for (Path& path : paths_) {
        path.amps[index].reset();
        if (index > 0) path.oversamplers[index - 1].reset();
    }
    crossfade_ = Crossfade{*factor_, crossfade_length_};
    factor_ = index;
}

CabinetKey Engine::cabinet_source(size_t side, const Settings& s) const {
    if (s.use_irs) {
        if (user_impulses_[side]) return CabinetKey::of_user(user_impulses_[side]);
        if (user_impulses_[1 - side]) return CabinetKey::of_user(user_impulses_[1 - side]);
    }
    return CabinetKey::of_model(s.paths[side]);
}

dsp::prepare::Job Engine::job_for(size_t side, const CabinetKey& key, uint64_t generation) const {
    dsp::prepare::Job job;
    if (key.kind == CabinetKey::Kind::User) {
        job.kind = dsp::prepare::Job::Kind::User;
        job.side = static_cast<uint32_t>(side);
        job.impulse = key.impulse;
    } else {
        job.speaker = key.model.speaker;
        job.microphone = key.model.microphone;
        job.size = key.model.size;
        job.position = key.model.position;
        job.distance = key.model.distance;
        job.tilt = key.model.tilt;
    }
    job.partition = paths_[side].cabinet.convolver.partition_size();
    job.generation = generation;
    job.sample_rate = static_cast<float>(sample_rate_);
    return job;
}

// Takes a loader's result into the side's slot. The slot's old impulse may be the last
// reference to a large buffer, so it goes back to the worker for release (refresh_user_irs
// makes sure the ring has room first).
void Engine::adopt_impulse(size_t side, ir::Decoded&& decoded) {
    auto& slot = user_impulses_[side];
    std::shared_ptr<const ir::Impulse> next;
    if (decoded.kind == ir::Decoded::Kind::Ready) next = std::move(decoded.impulse);
    if (slot == next) return;  // the slot holds it too, so dropping this copy frees nothing
    preparer_->give_back(slot);
    slot = std::move(next);
}

void Engine::refresh_user_irs(const params::ProParams& params, bool offline) {
    const auto counters = [&] { return params.ir_left.change_counter() + params.ir_right.change_counter(); };
    uint64_t g = counters();
    if (applied_impulses_ == g) return;

    if (offline && !real_time_ && waited_impulses_ != g) {
        waited_impulses_ = g;
        const auto deadline = std::chrono::steady_clock::now() + IMPULSE_WAIT;
        const auto settled = [](const ir::IrPath& path) {
            const auto k = path.try_decoded().kind;
            return k == ir::Decoded::Kind::Ready || k == ir::Decoded::Kind::None;
        };
        while (!(settled(params.ir_left) && settled(params.ir_right)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(IMPULSE_POLL);
        g = counters();
        waited_impulses_ = g;
    }

    // Room for both sides' old impulses, so nothing taken from a loader is dropped here.
    if (!preparer_->can_give_back(2)) return;
    bool busy = false;
    const ir::IrPath* sides[2] = {&params.ir_left, &params.ir_right};
    for (size_t side = 0; side < 2; ++side) {
        ir::Decoded d = sides[side]->try_decoded();
        switch (d.kind) {
            case ir::Decoded::Kind::Busy:
                busy = true;
                break;
            case ir::Decoded::Kind::Pending:
                break;
            case ir::Decoded::Kind::Ready:
            case ir::Decoded::Kind::None:
                adopt_impulse(side, std::move(d));
                break;
        }
        if (busy && side == 1) return;
    }
    if (!busy) applied_impulses_ = g;
}

void Engine::configure_cabinets(bool offline) {
    const Settings& s = *stored_;
    dsp::prepare::BuildInOrder builder;  // builds only when rendering offline
    for (size_t side = 0; side < 2; ++side) {
        CabinetPath& c = paths_[side].cabinet;
        CabinetKey source = cabinet_source(side, s);
        if (!c.requested || !(source == *c.requested)) {
            if (real_time_ || !offline) {
                c.generation += 1;
                if (preparer_->submit(static_cast<uint32_t>(side), job_for(side, source, c.generation)))
                    c.requested = source;
            } else {
                build_response_now(side, source, builder);
            }
        }
        if (auto built = preparer_->take(static_cast<uint32_t>(side))) {
            if (built->generation > c.applied) {
                if (side == 1) split_convolvers();
                c.convolver.set_response(std::move(built->response));
                c.applied = built->generation;
            }
            // A stale result is dropped here; the worker still holds it and frees it.
        }
        const bool was_on = c.active.has_value();
        if (s.cabinet_enabled) {
            c.active = std::move(source);
        } else {
            c.active.reset();
            if (side == 1) split_convolvers();
            if (was_on) c.convolver.reset();
        }
    }
}

void Engine::reconfigure(const Settings& s, bool first) {
    // Every block is configured from its own record of the snapshot when that record changed
    // since the last block, and all of them on the first block after a reset. A NaN field
    // always counts as a change.
    const Settings& was = first ? s : *stored_;
    const auto changed = [first](const auto& next, const auto& before) { return first || !(next == before); };
    for (size_t p = 0; p < 2; ++p) {
        Path& path = paths_[p];
        if (changed(s.amps[p], was.amps[p])) configure_amps(p, s.amps[p]);
        if (changed(s.cabinets[p], was.cabinets[p]))
            path.shape.configure(dsp::cabinet::ShapeSettings::from_knobs(s.cabinets[p]));
        if (changed(s.reverb, was.reverb)) path.reverb.configure(s.reverb);
    }
    if (changed(s.gate, was.gate)) gate_.configure(s.gate);
    for (size_t slot = 0; slot < SLOTS; ++slot)
        if (changed(s.pedals[slot], was.pedals[slot])) slots_[slot].configure(s.pedals[slot]);
    if (first) {
        reset_amps(0);
        reset_amps(1);
        input_gain_ = db_to_gain(s.input);
    }
    stored_ = s;
}

float Engine::trim_target(size_t p) const {
    return db_to_gain(trim_db(paths_[p].cabinet.active) + stored_->output - 4.0f);
}

void Engine::process(params::ProParams& params, norve_core::AudioBuffers& buffers, telemetry::Telemetry& telemetry,
                     bool offline) {
    // Whoever calls (a plug-in's audio thread, the offline render, a tool), every chunk runs
    // in the same floating-point mode, so they all compute the same numbers at the same speed.
    const dsp::FlushDenormals flush;
    const size_t channels = buffers.outputs.size();
    if (silent_) {
        // At a rate outside the range nothing is followed or rendered: the blocks hold what
        // they were prepared with, for the rate a host may come back to.
        for (size_t ch = 0; ch < channels; ++ch) std::fill_n(buffers.output(ch), buffers.frames, 0.0f);
        return;
    }
    const auto outputs = static_cast<uint32_t>(std::min<size_t>(channels, 2));
    if (channels > 0) last_outputs_ = outputs;

    const Settings s = Settings::from_params(sources_of(params), outputs, sample_rate_);
    const bool identical = channels >= 2 && s.amps[0] == s.amps[1] && s.cabinets[0] == s.cabinets[1];
    if (identical_ && !identical) {
        // Path 1 continues from the sound it shared with path 0: the amplifiers, their
        // oversampler histories and the cabinet shape all take path 0's state.
        Path& from = paths_[0];
        Path& to = paths_[1];
        for (uint32_t k = 0; k <= highest_; ++k) to.amps[k] = from.amps[k];
        to.oversamplers = from.oversamplers;
        to.shape = from.shape;
        to.reverb.follow(from.reverb);
    }
    identical_ = identical;

    const bool first = !stored_;
    if (first || !(s == *stored_)) reconfigure(s, first);
    follow_oversampling(stored_->oversampling);
    refresh_user_irs(params, offline);
    configure_cabinets(offline);
    if (first)
        for (size_t p = 0; p < 2; ++p) paths_[p].trim = trim_target(p);

    if (max_block_ == 0 || clean_.empty()) {
        // Unprepared (no reset yet): silence, never stale host memory.
        for (size_t ch = 0; ch < channels; ++ch)
            std::fill_n(buffers.output(ch), buffers.frames, 0.0f);
        return;
    }
    if (channels == 0 || buffers.frames == 0) return;
    telemetry.write_header(channels < 2, sample_rate_, buffers.frames, effective_factor());

    for (size_t start = 0; start < buffers.frames;) {
        const size_t n = std::min<size_t>(buffers.frames - start, max_block_);
        render_piece(params, buffers, start, n, telemetry);
        start += n;
    }
    clicker_.render(*params.metronome, buffers.outputs, buffers.offset, buffers.frames);
}

void Engine::render_piece(params::ProParams& params, const norve_core::AudioBuffers& buffers, size_t start, size_t n,
                          telemetry::Telemetry& telemetry) {
    const Settings& s = *stored_;
    const size_t channels = buffers.outputs.size();
    const bool stereo = channels >= 2;
    const size_t paths = stereo ? 2 : 1;
    float* const left = paths_[0].buffer.data();
    float* const right = paths_[1].buffer.data();

    // Input: the first channel, sanitised; silence without one.
    if (buffers.inputs.empty()) {
        std::fill_n(left, n, 0.0f);
    } else {
        const float* in = buffers.input(0) + start;
        for (size_t i = 0; i < n; ++i) {
            const float x = in[i];
            left[i] = std::fabs(x) <= INPUT_LIMIT ? x : 0.0f;  // false for NaN too
        }
    }
    ramp(left, n, input_gain_, db_to_gain(s.input));
    params.tap->write(static_cast<float>(sample_rate_), left, n);

    metering_.open(telemetry);
    std::copy_n(left, n, clean_.data());
    metering_.scale = scope_scale(s.output, paths_[0].amps[0].output_correction(), reference_correction_);

    gate_.process(std::span<const float>(left, n));
    for (auto& slot : slots_) slot.process(left, n);

    const auto apply_gate = [&](float* x) {
        if (gate_.threshold() < dsp::gate::Gate::OFF_BELOW) return;
        const auto gains = gate_.gains();
        const size_t m = std::min(n, gains.size());
        for (size_t i = 0; i < m; ++i) x[i] *= gains[i];
    };
    if (identical_) {
        amplify(0, n);
        apply_gate(left);
        if (stereo) std::copy_n(left, n, right);
    } else {
        if (stereo) std::copy_n(left, n, right);
        amplify(0, n);
        apply_gate(left);
        if (stereo) {
            amplify(1, n);
            apply_gate(right);
        }
    }
    if (crossfade_) {
        if (crossfade_->remaining <= n)
            crossfade_.reset();
        else
            crossfade_->remaining -= n;
    }

    reverb_and_cabinets(paths, n);
    for (size_t p = 0; p < paths; ++p) ramp(paths_[p].buffer.data(), n, paths_[p].trim, trim_target(p));

    if (stereo) {
        const float b = s.balance * 0.2f - 1.0f;
        const float w = std::max(s.width * 0.1f, 0.0f);
        for (size_t i = 0; i < n; ++i) {
            const float l = left[i] * (1.0f - b);
            const float r = right[i] * (1.0f + b);
            const float mid = (l + r) / 2.0f;
            left[i] = w * l + (1.0f - w) * mid;
            right[i] = w * r + (1.0f - w) * mid;
        }
    }

    // A sample is not finite when its exponent bits are all set: tested on the bits, so the
    // loop runs in vector registers.
    uint32_t not_finite = 0;
    for (size_t p = 0; p < paths; ++p) {
        const float* x = paths_[p].buffer.data();
        for (size_t i = 0; i < n; ++i)
            not_finite |= static_cast<uint32_t>((std::bit_cast<uint32_t>(x[i]) & 0x7F800000u) == 0x7F800000u);
    }
    if (not_finite != 0)
        for (size_t p = 0; p < paths; ++p) std::fill_n(paths_[p].buffer.data(), n, 0.0f);

    const float mute = params.tap->mutes_output() ? 0.0f : 1.0f;
    for (size_t p = 0; p < paths; ++p) ramp(paths_[p].buffer.data(), n, paths_[p].mute, mute);

    const float* clean = clean_.data();
    metering_.measure({clean, clean, clean, left, stereo ? right : left}, n, sample_rate_, telemetry);

    for (size_t p = 0; p < paths; ++p) std::copy_n(paths_[p].buffer.data(), n, buffers.output(p) + start);
    metering_.close(sample_rate_, telemetry);
}

// Path 1's convolver catches up with path 0's input history before it runs or changes again.
void Engine::split_convolvers() {
    if (!convolvers_shared_) return;
    paths_[1].cabinet.convolver.follow(paths_[0].cabinet.convolver);
    convolvers_shared_ = false;
}

void Engine::reverb_and_cabinets(size_t paths, size_t n) {
    float* const left = paths_[0].buffer.data();
    float* const right = paths_[1].buffer.data();
    // Identical paths carry the same signal into the reverbs, which differ only in the half of
    // the network each side hears.
    if (identical_) {
        paths_[0].reverb.process_shared(left, paths_[1].reverb, right, n);
    } else {
        for (size_t p = 0; p < paths; ++p) paths_[p].reverb.process(paths_[p].buffer.data(), n);
    }
    // With the reverb silent the signal is still the same on both sides; when both convolvers
    // play one response, one convolution serves both.
    CabinetPath& c0 = paths_[0].cabinet;
    CabinetPath& c1 = paths_[1].cabinet;
    const bool one_convolution = identical_ && !paths_[0].reverb.heard() && c0.active && c1.active &&
                                 c0.convolver.plays_like(c1.convolver);
    if (one_convolution) {
        c0.convolver.process(left, n);
        std::copy_n(left, n, right);
        convolvers_shared_ = true;
        return;
    }
    split_convolvers();
    for (size_t p = 0; p < paths; ++p)
        if (paths_[p].cabinet.active) paths_[p].cabinet.convolver.process(paths_[p].buffer.data(), n);
}

void Engine::run_chain(size_t p, uint32_t factor, float* samples, size_t n) {
    Path& path = paths_[p];
    if (factor == 0) {
        path.amps[0].process(std::span<float>(samples, n));
        return;
    }
    const size_t up = n << factor;
    auto& oversampler = path.oversamplers[factor - 1];
    oversampler.up(std::span<const float>(samples, n), std::span<float>(oversampled_.data(), up));
    path.amps[factor].process(std::span<float>(oversampled_.data(), up));
    oversampler.down(std::span<const float>(oversampled_.data(), up), std::span<float>(samples, n));
}

void Engine::amplify(size_t p, size_t n) {
    Path& path = paths_[p];
    float* x = path.buffer.data();
    const uint32_t k = effective_factor();
    if (crossfade_) {
        std::copy_n(x, n, path.crossfade.data());
        run_chain(p, crossfade_->previous, path.crossfade.data(), n);
    }
    run_chain(p, k, x, n);
    if (crossfade_) {
        const auto m = static_cast<int64_t>(crossfade_->remaining);
        const auto length = static_cast<float>(std::max<size_t>(crossfade_length_, 1));
        const float* old = path.crossfade.data();
        for (size_t i = 0; i < n; ++i) {
            const auto left = std::max<int64_t>(m - static_cast<int64_t>(i + 1), 0);
            x[i] = x[i] + (old[i] - x[i]) * (static_cast<float>(left) / length);
        }
    }
    // The shape runs on every block; its output is heard with the model cabinet only (otherwise
    // it goes to the oversampling buffer, free by now).
    const bool model = path.cabinet.active && path.cabinet.active->kind == CabinetKey::Kind::Model;
    const float correction = path.amps[k].output_correction();
    path.shape.process(x, model ? x : oversampled_.data(), n);
    for (size_t i = 0; i < n; ++i) x[i] = x[i] * correction;
}

void Engine::observe(std::span<const float> in_left, std::span<const float> in_right,
                     std::span<const float> out_left, std::span<const float> out_right,
                     telemetry::Telemetry& telemetry) {
    const size_t n = std::min({in_left.size(), in_right.size(), out_left.size(), out_right.size()});
    metering_.open(telemetry);
    // The input trace is the mean of the input channels, made a stretch at a time.
    constexpr size_t STRETCH = 64;
    std::array<float, STRETCH> mean;
    for (size_t start = 0; start < n; start += STRETCH) {
        const size_t m = std::min(STRETCH, n - start);
        for (size_t i = 0; i < m; ++i) mean[i] = (in_left[start + i] + in_right[start + i]) / 2.0f;
        metering_.measure({mean.data(), &in_left[start], &in_right[start], &out_left[start], &out_right[start]}, m,
                          sample_rate_, telemetry);
    }
    metering_.close(sample_rate_, telemetry);
}

}  // namespace engine

/*
 * Renders clips through the amplifier and cabinet, turns input and output levels into gains, and
 * converts calibration values back into knob positions. The constructor does the work that depends
 * only on rate and calibration; process() then sets up the amplifier for each knob setting and
 * clears the stages it runs. level_cells() lists the knob settings that gain_factor() can be run
 * over.
 */
#include "calibrate/rig.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine.hpp"
#include "engine/settings.hpp"
#include "dsp/flush_denormals.hpp"
#include "dsp/irs.hpp"
#include "params.hpp"

namespace calibrate {

namespace {

// The left path of a default parameter tree: both paths hold the same cabinet there.
struct DefaultPath {
    engine::PathSettings model;
    dsp::cabinet::ShapeSettings shape;
    std::vector<float> taps;
};

DefaultPath default_path(float rate) {
    const auto params = params::ProParams::create();
    const auto settings = engine::Settings::from_params(*params, 2, rate);
    const engine::PathSettings& m = settings.paths[0];
    return {m, dsp::cabinet::ShapeSettings::from_knobs(settings.cabinets[0]),
            dsp::irs::model_response(m.speaker, m.microphone, m.size, m.position, m.distance, m.tilt, rate)};
}

dsp::convolver::Convolver loaded_convolver(const std::vector<float>& taps) {
    // Rounds up so that a partial last partition fits: 100 taps need 2 partitions of 64. The
    // minimum of one below covers an empty response.
    const size_t partitions = (taps.size() + Rig::PARTITION - 1) / Rig::PARTITION;
    dsp::convolver::Convolver convolver(Rig::PARTITION, std::max<size_t>(partitions, 1));
    convolver.set_response(std::make_shared<const dsp::convolver::Response>(taps, Rig::PARTITION));
    return convolver;
}

}  // namespace

Rig::Rig(const dsp::calibration::Calibration& calibration, float sample_rate)
    : oversampler_(2, BLOCK),
      oversampled_(BLOCK * FACTOR, 0.0f),
      convolver_(PARTITION, 1),
      shape_(sample_rate),
      amp_(dsp::amp::Amp::with_calibration(calibration, FACTOR * sample_rate)),
      tone_stack_(FACTOR * sample_rate, dsp::tonestack::ToneParams{}),
      cabinet_level_(1.0f),
      rate_(sample_rate) {
    // Until here convolver_ is a one-partition placeholder, because its size depends on the
    // response computed at this rate.
    const DefaultPath path = default_path(sample_rate);
    convolver_ = loaded_convolver(path.taps);
    // As the engine prepares a path: the settings first, then the rate.
    shape_.configure(path.shape);
    shape_.prepare(sample_rate, BLOCK);
    // The engine's output trim of this cabinet, without the Output parameter and headroom.
    cabinet_level_ = std::pow(10.0f, engine::trim_db(engine::CabinetKey::of_model(path.model)) / 20.0f);
}

Clip Rig::process(std::span<const float> clip, const dsp::mapping::AmpKnobs& knobs, RigMode mode) {
    // The blocks run in the floating-point mode the engine runs them in.
    const dsp::FlushDenormals flush;
    const auto voicing = dsp::mapping::AmpVoicing::from_knobs(knobs);
    amp_.configure(voicing);
    // The reset comes after configure and before the tone stack is copied below, so the copy has
    // this cell's settings and no state from the previous clip.
    amp_.reset();
    if (mode == RigMode::UncorrectedFeed) {
        tone_stack_.configure(voicing.tone);
        tone_stack_.reset();
    }
    // The amplifier's own tone stack as reset() left it; Feed runs it sample by sample
    // without the power stage, so a copy behaves exactly like the one inside.
    dsp::tonestack::ToneStack own_tone_stack = amp_.tone_stack();
    const float preamp_level = amp_.preamp_level();
    const float correction = amp_.output_correction();
    oversampler_.reset();
    shape_.reset();
    convolver_.reset();

    Clip out(clip.size());
    for (size_t start = 0; start < clip.size(); start += BLOCK) {
        // The last block may be short: 600 samples run as 256, 256 and 88, the last using 352
        // oversampled values. Nothing is reset between blocks, so the filters run on across block
        // edges.
        const size_t n = std::min(BLOCK, clip.size() - start);
        const std::span<float> up(oversampled_.data(), n * FACTOR);
        oversampler_.up(clip.subspan(start, n), up);
        switch (mode) {
            case RigMode::Feed:
                for (float& x : up) x = own_tone_stack.step(amp_.stages(x)) * preamp_level;
                break;
            case RigMode::UncorrectedFeed:
                for (float& x : up) x = tone_stack_.step(amp_.stages(x));
                break;
            case RigMode::Full: amp_.process(up); break;
        }
        float* block = out.data() + start;
        oversampler_.down(up, std::span<float>(block, n));
        if (mode == RigMode::Full) {
            for (size_t i = 0; i < n; ++i) block[i] = shape_.step(block[i]) * correction;
            convolver_.process(block, n);
            for (size_t i = 0; i < n; ++i) block[i] *= cabinet_level_;
        }
    }
    return out;
}

float rms(std::span<const float> samples) {
    if (samples.empty()) return 0.0f;
    double sum = 0.0;
    for (float x : samples) sum += double(x) * double(x);
    return static_cast<float>(std::sqrt(sum / double(samples.size())));
}

float gain_factor(Rig& rig, std::span<const Clip> clips, const dsp::mapping::AmpKnobs& knobs, RigMode mode,
                  float factor) {
    float sum = 0.0f;
    for (const Clip& clip : clips) {
        const Clip out = rig.process(clip, knobs, mode);
        // Averaging logarithms gives the geometric mean: ratios 2 and 8 yield 4, not 5. This needs
        // at least one clip, and neither a clip nor its render may be silent, or the result is no
        // usable gain.
        sum += std::log(factor * rms(clip) / rms(out));
    }
    return std::exp(sum / static_cast<float>(clips.size()));
}

// Undoes a curve running from sinh(-1.5) to sinh(0.5): -1 gives knob 0, 0 gives about 3.82 and 1
// gives 10.
float preamp_drive_from(float v) {
    return (std::asinh(((v + 1.0f) * 0.5f) * 2.6503747f - 2.1292794f) + 1.5f) / 0.2f;
}

float power_drive_from(float p) {
    const float c = std::min(0.5f, std::max(-1.0f, p));
    // Stretches -1..0.5 onto -1..1 before the sinh curve is undone: -0.25 becomes 0, which lands
    // on knob 5.
    const float y = ((c + 1.0f) / 1.5f) * 2.0f - 1.0f;
    return (std::asinh(((y + 1.0f) * 0.5f) * 2.3504024f - 1.1752012f) + 1.0f) / 0.2f;
}

float grit_from(float g) { return (g + 1.0f) / 0.2f; }

float mode_from(float m) { return m + 1.0f; }

// The step is the range over count - 1, so both ends are grid points and the axis needs at least
// two: 11 points on -1..1 are 0.2 apart.
float axis_value(const dsp::calibration::Axis& axis, uint64_t index) {
    return static_cast<float>(index) * ((axis.max - axis.min) / static_cast<float>(axis.count - 1)) + axis.min;
}

// The cell order is the table's index order, and sweep() pairs cells with the released feeds by
// index. The constants must agree with the axis counts, 41 drives and 3 models. On the neutral
// axes, cell 50 takes drive point 9 (value -0.55) and model point 1, which is Mode 2.
std::vector<dsp::mapping::AmpKnobs> level_cells(const dsp::calibration::Calibration& calibration) {
    constexpr uint64_t DRIVES = 41, CELLS = 123;
    const float power = dsp::mapping::AmpVoicing::from_knobs(BASE_KNOBS).power;
    std::vector<dsp::mapping::AmpKnobs> cells;
    cells.reserve(CELLS);
    for (uint64_t i = 0; i < CELLS; ++i) {
        dsp::mapping::AmpKnobs cell{};
        cell.drive = preamp_drive_from(axis_value(calibration.level_drive, i % DRIVES));
        cell.tight = 5.0f;
        cell.grit = grit_from(0.0f);
        cell.stage = BASE_KNOBS.stage;
        cell.filter = 5.0f;
        cell.power_drive = power_drive_from(power);
        cell.power_tight = 5.0f;
        cell.sag = 0.0f;
        cell.low = cell.mid = cell.high = cell.presence = 5.0f;
        cell.mode = mode_from(axis_value(calibration.model, i / DRIVES));
        cells.push_back(cell);
    }
    return cells;
}

}  // namespace calibrate

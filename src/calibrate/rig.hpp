// The measuring rig: an offline copy of one stereo path's amplifier and model cabinet, used by
// the calibration, release-comparison and loudness tools to render short clips with one knob
// setting after another. It mirrors what the engine does for the left path with default
// parameters: the amplifier at four times the clip's rate behind a 4x oversampler, the cabinet
// shape configured as the engine configures it, the default model cabinet and its output trim.
//
// Every process() call starts from cleared state, so a result depends only on the calibration
// the rig was built with, the clip, the knobs and the mode; one rig is reused for many cells.
// A rig belongs to one thread. Building one computes a cabinet response (allocates); process()
// allocates its result. Nothing here is for the audio thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dsp/amp.hpp"
#include "dsp/cabinet.hpp"
#include "dsp/calibration.hpp"
#include "dsp/convolver.hpp"
#include "dsp/mapping.hpp"
#include "dsp/oversample.hpp"
#include "dsp/tonestack.hpp"

namespace calibrate {

using Clip = std::vector<float>;

// Which part of the chain process() runs.
enum class RigMode : uint8_t {
    Feed = 0,             // preamp stages, the amplifier's tone stack, its preamp-level correction
    UncorrectedFeed = 1,  // preamp stages and the rig's own tone stack, no correction
    Full = 2,             // amplifier, cabinet shape, output correction, model cabinet, cabinet level
};

// Knob cells in AmpKnobs order: Preamp Drive, Preamp Tight, Grit, Stage, Filter, Power Amp Drive,
// Power Amp Tight, Sag, Low, Mid, High, Presence, Mode. The base cell has Mode 1 (the first
// tone-stack circuit), not the parameter default.
inline constexpr dsp::mapping::AmpKnobs BASE_KNOBS{3.5f, 5.0f, 5.0f, 2.0f, 5.0f, 5.0f, 5.0f,
                                                    2.0f, 5.0f, 5.0f, 5.0f, 5.0f, 1.0f};

class Rig {
public:
    static constexpr size_t BLOCK = 256;      // input samples per block
    static constexpr size_t FACTOR = 4;       // oversampling
    static constexpr size_t PARTITION = 64;   // convolver partition

    Rig(const dsp::calibration::Calibration& calibration, float sample_rate);

    // The clip through the chosen part of the chain; exactly as long as the clip.
    Clip process(std::span<const float> clip, const dsp::mapping::AmpKnobs& knobs, RigMode mode);

    float sample_rate() const { return rate_; }
    float cabinet_level() const { return cabinet_level_; }

private:
    dsp::oversample::Oversampler oversampler_;
    std::vector<float> oversampled_;
    dsp::convolver::Convolver convolver_;
    dsp::cabinet::CabinetShape shape_;
    dsp::amp::Amp amp_;
    dsp::tonestack::ToneStack tone_stack_;
    float cabinet_level_;
    float rate_;
};

// The gain that would bring the output level to factor times the input level: over the clips,
// the geometric mean of factor x rms(input) / rms(output).
float gain_factor(Rig& rig, std::span<const Clip> clips, const dsp::mapping::AmpKnobs& knobs, RigMode mode,
                  float factor);

// Root mean square with the sum in double precision, as f32; 0 for an empty clip.
float rms(std::span<const float> samples);

// Knob values from calibration coordinates (the inverses of the amplifier's knob laws).
float preamp_drive_from(float drive_value);   // -1..1 onto 0..10
float power_drive_from(float power_value);    // -1..0.5 onto 0..10 (clamped first)
float grit_from(float grit_value);            // -1..1 onto 0..10
float mode_from(float model_value);           // 0..2 onto 1..3
// Grid point i of an axis, in f32.
float axis_value(const dsp::calibration::Axis& axis, uint64_t index);

// The 123 preamp-level cells, model-major: drive position i mod 41 on level_drive, model
// floor(i / 41); Sag 0, Stage 2, power drive that of BASE_KNOBS, everything else centred.
std::vector<dsp::mapping::AmpKnobs> level_cells(const dsp::calibration::Calibration& calibration);

}  // namespace calibrate

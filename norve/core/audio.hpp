// The framework's view of one chunk of audio and of the host around it.
//
// AudioBuffers borrows the host's channel pointers for one chunk: frames [offset,
// offset + frames) of every channel are the chunk. Inputs are read-only; an output may
// alias an input (hosts process in place), so a plug-in reads an input sample before it
// writes the output sample at the same index. No pointer is ever null: the shell stands in
// silent scratch channels for whatever the host leaves out.
//
// ProcessContext carries what the host says about time and rendering for the chunk: its
// transport (a stopped one when the host gives none), the process mode, the parameter
// changes that take effect at the chunk's first frame, in the host's list order, and the
// MIDI events that fall inside the chunk, in time order.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

namespace norve_core {

// Real time: a live callback. Buffered: the host renders ahead of time (prefetch) but still
// under a deadline. Offline: bounce or export, no deadline at all.
enum class ProcessMode : uint8_t { Realtime = 0, Buffered = 1, Offline = 2 };

// Whether a host's sample rate can be run at all: a finite number above 0. Which of these
// a plug-in makes sound at is its own business.
constexpr bool is_sample_rate(double rate) {
    return rate > 0.0 && rate <= std::numeric_limits<double>::max();  // false for NaN
}

struct BufferConfig {
    double sample_rate = 44100.0;
    uint32_t max_block = 8192;
    ProcessMode mode = ProcessMode::Realtime;
    bool operator==(const BufferConfig&) const = default;
};

struct Transport {
    bool playing = false;
    bool operator==(const Transport&) const = default;
};

// One parameter change: the plain value of a parameter from a sample offset on. The shell
// fills these from the host's events; offsets are relative to the host block.
struct ParamChange {
    uint32_t offset;
    uint32_t id;
    double plain;
    bool operator==(const ParamChange&) const = default;
};

// One short MIDI message at a sample offset: a channel message or a system message of one
// to three bytes, the bytes past its size zero. Longer messages (system exclusive) are not
// carried: nothing the framework's plug-ins take needs them on the audio thread.
struct MidiEvent {
    uint32_t offset;
    uint8_t size;
    std::array<uint8_t, 3> bytes;
    bool operator==(const MidiEvent&) const = default;
};

struct ProcessContext {
    Transport transport;
    ProcessMode mode = ProcessMode::Realtime;
    std::span<const ParamChange> changes;  // the chunk's, applied before its first frame
    // The chunk's MIDI events. Their offsets count in the same frames as AudioBuffers::offset
    // (from the first frame the channel pointers show), so each lies in [offset, offset +
    // frames) (a chunk without frames: at its offset) and indexes the channels directly. A
    // chunk never splits at an event: the plug-in places each one itself.
    std::span<const MidiEvent> midi;
};

struct AudioBuffers {
    std::span<const float* const> inputs;
    std::span<float* const> outputs;
    uint32_t offset = 0;
    uint32_t frames = 0;

    const float* input(size_t channel) const { return inputs[channel] + offset; }
    float* output(size_t channel) const { return outputs[channel] + offset; }
};

}  // namespace norve_core

// One JACK cycle laid out as the device callback expects it. JACK hands each port its own
// buffer; the audio path (audio_path.hpp) takes one non-interleaved block, channel c of n
// frames at c * n. A JackBlock copies the input ports' buffers into such a block, runs the
// callback on it and copies the output block back onto the output ports.
//
// configure() sizes both blocks on the main thread while no cycle uses them, for up to
// `capacity` frames; process() and silence() run on JACK's audio thread and allocate
// nothing, lock nothing and make no system call. A cycle longer than the capacity (a buffer
// size raised past it while the stream runs) plays silence rather than reaching past the
// blocks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace norve_standalone {

// The device callback's signature (the audio library's): output, input, frames, stream
// time, status, user data. The input is null when the stream has no input.
using BlockCallback = int (*)(void* output, void* input, unsigned int frames, double time, unsigned int status, void* user);

class JackBlock {
public:
    void configure(uint32_t inputs, uint32_t outputs, uint32_t capacity);

    // Audio thread: in and out hold one buffer per port, as many as configured.
    void process(std::span<const float* const> in, std::span<float* const> out, uint32_t frames, BlockCallback callback,
                 void* user);

    // Audio thread: zeros onto the output ports, for a cycle that runs no callback.
    static void silence(std::span<float* const> out, uint32_t frames);

    uint32_t capacity() const { return capacity_; }

private:
    uint32_t inputs_ = 0;
    uint32_t outputs_ = 0;
    uint32_t capacity_ = 0;
    std::vector<float> input_;
    std::vector<float> output_;
};

}  // namespace norve_standalone

/*
 * Both blocks are packed by the cycle's own length rather than the capacity, so configure()
 * reserves the most room and process() uses the front of it.
 */
#include "norve/standalone/jack_block.hpp"

#include <cstring>

namespace norve_standalone {

void JackBlock::configure(uint32_t inputs, uint32_t outputs, uint32_t capacity) {
    inputs_ = inputs;
    outputs_ = outputs;
    capacity_ = capacity;
    input_.assign(size_t(inputs) * capacity, 0.0f);
    output_.assign(size_t(outputs) * capacity, 0.0f);
}

void JackBlock::process(std::span<const float* const> in, std::span<float* const> out, uint32_t frames,
                        BlockCallback callback, void* user) {
    const size_t bytes = sizeof(float) * frames;
    if (frames > capacity_ || in.size() != inputs_ || out.size() != outputs_) {
        silence(out, frames);
        return;
    }
    // With 256 frames, channel 1 starts at sample 256 even if the capacity is 8192.
    for (size_t c = 0; c < in.size(); ++c) std::memcpy(input_.data() + c * frames, in[c], bytes);
    // The output block still holds earlier samples here, so the callback must fill every channel;
    // its return value is ignored.
    callback(output_.data(), inputs_ > 0 ? input_.data() : nullptr, frames, 0.0, 0, user);
    for (size_t c = 0; c < out.size(); ++c) std::memcpy(out[c], output_.data() + c * frames, bytes);
}

void JackBlock::silence(std::span<float* const> out, uint32_t frames) {
    for (float* port : out) std::memset(port, 0, sizeof(float) * frames);
}

}  // namespace norve_standalone

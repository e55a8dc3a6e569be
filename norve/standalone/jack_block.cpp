#include "norve/standalone/jack_block.hpp"

#include <cstring>

namespace norve_standalone {

namespace {

// The only reads and writes of JACK's port buffers here. The server orders the clients of a
// cycle through its shared-memory graph, which a race checker cannot see, so they are kept
// out of line under names of their own: its suppressions name exactly these three, and nothing
// that the block's callback does.
[[gnu::noinline]] void read_jack_port(float* block, const float* port, size_t bytes) {
    std::memcpy(block, port, bytes);
}
[[gnu::noinline]] void write_jack_port(float* port, const float* block, size_t bytes) {
    std::memcpy(port, block, bytes);
}
[[gnu::noinline]] void clear_jack_port(float* port, size_t bytes) { std::memset(port, 0, bytes); }

}  // namespace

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
        for (float* port : out) clear_jack_port(port, bytes);
        return;
    }
    for (size_t c = 0; c < in.size(); ++c) read_jack_port(input_.data() + c * frames, in[c], bytes);
    callback(output_.data(), inputs_ > 0 ? input_.data() : nullptr, frames, 0.0, 0, user);
    for (size_t c = 0; c < out.size(); ++c) write_jack_port(out[c], output_.data() + c * frames, bytes);
}

}  // namespace norve_standalone

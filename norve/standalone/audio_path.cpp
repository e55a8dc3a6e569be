#include "norve/standalone/audio_path.hpp"

#include <algorithm>
#include <cstring>

namespace norve_standalone {

std::optional<uint32_t> routed_channel(uint32_t route, uint32_t plugin_input, uint32_t device_inputs) {
    uint32_t channel = plugin_input;                                      // all channels, in order
    if (route % 2 == 1) channel = (route - 1) / 2 + plugin_input;         // a pair
    else if (route > 0) channel = (route - 2) / 2;                        // one channel into every input
    if (channel >= device_inputs) return std::nullopt;
    return channel;
}

void AudioPath::configure(const StreamShape& shape) {
    shape_ = shape;
    const auto& layout = shell_.plugin_class().bus_layouts[shell_.layout()];
    plugin_inputs_ = layout.input_channels;
    plugin_outputs_ = layout.output_channels;
    // Blocks reach the plug-in in chunks of at most its maximum block, so scratch channels
    // of that length serve any device block size.
    const size_t chunk = std::max<uint32_t>(1, shell_.config().max_block);
    silence_.assign(chunk, 0.0f);
    spare_.assign(plugin_outputs_, std::vector<float>(chunk, 0.0f));
    inputs_.assign(plugin_inputs_, nullptr);
    outputs_.assign(plugin_outputs_, nullptr);
}

void AudioPath::process(const float* input, float* output, uint32_t frames) {
    const uint32_t device_outputs = shape_.device_outputs;
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock() || !shell_.is_reset() || silence_.empty()) {
        if (output) std::memset(output, 0, sizeof(float) * size_t(frames) * device_outputs);
        busy_blocks.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t route_now = route.load(std::memory_order_relaxed);
    const bool playing = transport_.playing ? transport_.playing(transport_.context) : true;
    const uint32_t max_chunk = static_cast<uint32_t>(silence_.size());
    const size_t events = midi_source_.read ? midi_source_.read(midi_source_.context, frames, midi_) : 0;

    size_t next_event = 0;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(frames - done, max_chunk);
        // The source gives the events in time order; the last chunk takes any past the block.
        for (; next_event < events && (midi_[next_event].offset < done + n || done + n == frames); ++next_event) {
            const auto& e = midi_[next_event];
            shell_.add_midi(std::max(e.offset, done) - done, std::span(e.bytes.data(), e.size));
        }
        for (uint32_t i = 0; i < plugin_inputs_; ++i) {
            const auto channel = input ? routed_channel(route_now, i, shape_.device_inputs) : std::nullopt;
            inputs_[i] = channel ? input + size_t(*channel) * frames + done : silence_.data();
        }
        for (uint32_t o = 0; o < plugin_outputs_; ++o)
            outputs_[o] = o < device_outputs ? output + size_t(o) * frames + done : spare_[o].data();
        shell_.process_block(inputs_, outputs_, n, norve_core::Transport{playing}, norve_core::ProcessMode::Realtime);
        done += n;
    }

    // A mono plug-in output feeds every device channel; otherwise channels the plug-in
    // does not write stay silent.
    for (uint32_t c = plugin_outputs_; c < device_outputs; ++c) {
        float* channel = output + size_t(c) * frames;
        if (plugin_outputs_ == 1) std::memcpy(channel, output, sizeof(float) * frames);
        else std::memset(channel, 0, sizeof(float) * frames);
    }
}

int audio_path_callback(void* output, void* input, unsigned int frames, double, unsigned int, void* path) {
    static_cast<AudioPath*>(path)->process(static_cast<const float*>(input), static_cast<float*>(output), frames);
    return 0;
}

}  // namespace norve_standalone

#include "norve/shell/shell.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "norve/core/audio_thread.hpp"
#include "norve/core/fail.hpp"
#include "norve/core/plugin_state.hpp"

namespace norve_shell {

namespace {
// Channel pointers are gathered on the stack per piece; no bus of any layout may be wider.
constexpr size_t MAX_CHANNELS = 8;
}  // namespace

std::vector<ParamInfo> param_infos_without_instance(const PluginClass& plugin_class) {
    if (plugin_class.static_param_infos) {
        const auto& infos = plugin_class.static_param_infos();
        if (!infos.empty()) return infos;
    }
    Instance instance = plugin_class.create();
    return instance.params->param_infos();
}

Shell::Shell(const PluginClass& plugin_class, QueuePolicy policy) : Shell(plugin_class, policy, plugin_class.create()) {}

Shell::Shell(const PluginClass& plugin_class, QueuePolicy policy, Instance instance)
    : class_(plugin_class),
      params_(std::move(instance.params)),
      plugin_(std::move(instance.plugin)),
      exchange_(params_, norve_core::plugin_state::shared_plugin_state_hash(class_.descriptor.bundle_id), policy,
                [this](const norve_core::host_state::DeserializedState& state) { apply_now(state); }) {
    if (class_.bus_layouts.empty()) norve_core::fail("a plug-in needs at least one bus layout");
    for (const auto& layout : class_.bus_layouts) {
        if (layout.input_channels > MAX_CHANNELS || layout.output_channels > MAX_CHANNELS)
            norve_core::fail("a bus layout has more channels than the framework carries");
        max_inputs_ = std::max(max_inputs_, layout.input_channels);
        max_outputs_ = std::max(max_outputs_, layout.output_channels);
    }
    infos_ = params_->param_infos();
    by_id_.reserve(infos_.size());
    for (size_t i = 0; i < infos_.size(); ++i) by_id_.emplace_back(infos_[i].id, static_cast<uint32_t>(i));
    std::sort(by_id_.begin(), by_id_.end());

    changes_.resize(MAX_CHANGES);
    ordered_.resize(MAX_CHANGES);
    sort_keys_.resize(MAX_CHANGES);
    midi_.resize(MAX_MIDI_EVENTS);

    latency_.store(plugin_->latency(), std::memory_order_release);
    tail_.store(plugin_->tail(), std::memory_order_release);
}

const ParamInfo* Shell::find_info(uint32_t id) const {
    auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::make_pair(id, uint32_t{0}));
    if (it == by_id_.end() || it->first != id) return nullptr;
    return &infos_[it->second];
}

bool runs_at(const PluginClass& plugin_class, double sample_rate) {
    return norve_core::is_sample_rate(sample_rate) && (!plugin_class.runs_at || plugin_class.runs_at(sample_rate));
}

bool Shell::reset(BufferConfig host) {
    if (!norve_core::is_sample_rate(host.sample_rate)) {
        reset_done_ = false;
        return false;
    }
    config_ = host;
    const uint32_t largest = std::clamp(class_.max_block, MIN_MAX_BLOCK, MAX_MAX_BLOCK);
    config_.max_block = std::clamp(host.max_block, MIN_MAX_BLOCK, largest);
    silent_input_.assign(size_t{max_inputs_} * config_.max_block, 0.0f);
    discard_output_.assign(size_t{max_outputs_} * config_.max_block, 0.0f);

    params_->set_sample_rate(config_.sample_rate);
    params_->snap_smoothers();
    plugin_->reset(config_);
    latency_.store(plugin_->latency(), std::memory_order_release);
    tail_.store(plugin_->tail(), std::memory_order_release);
    reset_done_ = true;
    return true;
}

bool Shell::add_change(uint32_t offset, uint32_t id, double normalized) {
    const ParamInfo* info = find_info(id);
    return add_plain_change(offset, id, info ? norve_core::denormalize(info->range, normalized) : normalized);
}

bool Shell::add_plain_change(uint32_t offset, uint32_t id, double plain) {
    if (change_count_ >= MAX_CHANGES) return false;
    changes_[change_count_++] = ParamChange{offset, id, plain};
    return true;
}

// Hosts send a block's events in time order, so an event almost always lands at the end;
// one that arrives early is moved into place here rather than sorting every block.
bool Shell::add_midi(uint32_t offset, std::span<const uint8_t> message) {
    if (midi_count_ >= MAX_MIDI_EVENTS || message.empty() || message.size() > 3) return false;
    MidiEvent event{offset, static_cast<uint8_t>(message.size()), {}};
    std::copy(message.begin(), message.end(), event.bytes.begin());
    size_t at = midi_count_++;
    for (; at > 0 && midi_[at - 1].offset > offset; --at) midi_[at] = midi_[at - 1];
    midi_[at] = event;
    return true;
}

// Orders the block's changes by offset and, within one offset, by arrival (the host's list
// order). The arrival index rides in the key, so an unstable sort keeps that order and
// nothing is allocated. Offsets beyond the block still count, in their order: their values
// land at the block's last frame.
void Shell::sort_changes(uint32_t frames) {
    for (size_t i = 0; i < change_count_; ++i)
        sort_keys_[i] = (uint64_t{changes_[i].offset} << 32) | static_cast<uint64_t>(i);
    std::sort(sort_keys_.begin(), sort_keys_.begin() + static_cast<std::ptrdiff_t>(change_count_));
    const uint32_t last = frames == 0 ? 0 : frames - 1;
    for (size_t i = 0; i < change_count_; ++i) {
        ordered_[i] = changes_[sort_keys_[i] & 0xFFFFFFFFu];
        ordered_[i].offset = std::min(ordered_[i].offset, last);
    }
}

bool Shell::process_block(std::span<const float* const> inputs, std::span<float* const> outputs, uint32_t frames,
                          Transport transport, ProcessMode mode) {
    const norve_core::audio_thread::Mark audio_thread;
    if (!reset_done_) {
        for (float* out : outputs)
            if (out) std::memset(out, 0, sizeof(float) * frames);
        change_count_ = 0;
        midi_count_ = 0;
        return false;
    }
    // A state loaded while processing runs lands before this block's own changes.
    exchange_.apply_pending([this](const norve_core::host_state::DeserializedState& state) {
        norve_core::plugin_state::apply_state(*params_, state);
        if (state.extra) snapshot_out_of_date_.store(false, std::memory_order_relaxed);
    });
    const BusLayout& layout = class_.bus_layouts[layout_];
    // Channels the layout does not have are silent, never left with stale host memory.
    for (size_t ch = layout.output_channels; ch < outputs.size(); ++ch)
        if (outputs[ch]) std::memset(outputs[ch], 0, sizeof(float) * frames);

    sort_changes(frames);
    const uint32_t last = frames == 0 ? 0 : frames - 1;
    for (size_t i = 0; i < midi_count_; ++i) midi_[i].offset = std::min(midi_[i].offset, last);

    // A host block longer than the block size it announced is taken in pieces the plug-in
    // was sized for; each piece sees its own channel pointers from frame 0.
    std::array<const float*, MAX_CHANNELS> in{};
    std::array<float*, MAX_CHANNELS> out{};
    Delivered delivered;
    uint32_t start = 0;
    do {
        const uint32_t piece = std::min(frames - start, config_.max_block);
        for (size_t ch = 0; ch < layout.input_channels; ++ch) {
            const float* host = ch < inputs.size() ? inputs[ch] : nullptr;
            in[ch] = host ? host + start : silent_input_.data() + ch * config_.max_block;
        }
        for (size_t ch = 0; ch < layout.output_channels; ++ch) {
            float* host = ch < outputs.size() ? outputs[ch] : nullptr;
            out[ch] = host ? host + start : discard_output_.data() + ch * config_.max_block;
        }
        process_piece(in.data(), out.data(), piece, transport, mode, delivered, start);
        start += piece;
    } while (start < frames);
    change_count_ = 0;
    midi_count_ = 0;

    const uint32_t now = plugin_->latency();
    if (now == latency_.load(std::memory_order_relaxed)) return false;
    latency_.store(now, std::memory_order_release);
    return true;
}

// Cuts one piece at the offsets of its changes: each chunk starts at a change offset (or
// the piece's start) and takes every change due there, and the MIDI events inside it with
// their offsets made the piece's (the block's offsets are clamped into it, so every event
// falls in a chunk; a block without frames has one chunk, which takes them all).
void Shell::process_piece(const float* const* inputs, float* const* outputs, uint32_t frames, Transport transport,
                          ProcessMode mode, Delivered& delivered, uint32_t piece_start) {
    const BusLayout& layout = class_.bus_layouts[layout_];
    size_t& next_change = delivered.changes;
    size_t& next_midi = delivered.midi;
    uint32_t pos = 0;
    do {
        const size_t first = next_change;
        while (next_change < change_count_ && ordered_[next_change].offset <= piece_start + pos) ++next_change;
        uint32_t end = frames;
        if (next_change < change_count_ && ordered_[next_change].offset < piece_start + frames)
            end = ordered_[next_change].offset - piece_start;
        const size_t first_midi = next_midi;
        for (; next_midi < midi_count_ && midi_[next_midi].offset < piece_start + std::max(end, 1u); ++next_midi)
            midi_[next_midi].offset -= piece_start;

        AudioBuffers buffers{std::span<const float* const>(inputs, layout.input_channels),
                             std::span<float* const>(outputs, layout.output_channels), pos, end - pos};
        ProcessContext context{transport, mode,
                               std::span<const ParamChange>(ordered_.data() + first, next_change - first),
                               std::span<const MidiEvent>(midi_.data() + first_midi, next_midi - first_midi)};
        plugin_->process(buffers, context);
        republish_snapshot();
        pos = end;
    } while (pos < frames);
}

// Without a snapshot from the plug-in object there is nothing to publish, ever: the first
// publish that finds none switches publishing off for the instance's life.
void Shell::republish_snapshot() {
    const auto published = publishing_.republish(
        [this](std::vector<uint8_t>& out, bool& nothing_written) { plugin_->write_snapshot(out, nothing_written); });
    if (published == norve_core::snapshot::Published::Written)
        snapshot_out_of_date_.store(false, std::memory_order_relaxed);
}

// The immediate apply (main thread, instance inactive): values into the tree, then a
// publication of whatever the plug-in now holds.
void Shell::apply_now(const norve_core::host_state::DeserializedState& state) {
    norve_core::plugin_state::apply_state(*params_, state);
    if (state.extra) snapshot_out_of_date_.store(false, std::memory_order_relaxed);
    republish_snapshot();
}

bool Shell::load_state(std::span<const uint8_t> bytes) {
    if (!exchange_.load(bytes)) return false;
    // The tree holds the loaded values now; the plug-in follows them at its next block (or
    // took them already, while inactive). A host told the new latency only after that
    // block would render until then with the old one.
    settle_latency();
    return true;
}

std::vector<uint8_t> Shell::save_state() {
    return exchange_.save(norve_core::snapshot::save_extra(*publishing_.slot()));
}

}  // namespace norve_shell

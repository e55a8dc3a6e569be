// The device callback's work: one block of device audio through the plug-in's per-block
// path (the shell's process_block), with the input route choosing which device input
// channels the plug-in hears and the plug-in's outputs laid onto the device's channels,
// and the block's MIDI events, from its MIDI source, handed to the shell at their frames.
//
// The callback only try-locks the plug-in: while the main thread holds the lock (a reset,
// a bus-layout change) the block comes out silent instead of waiting. process() runs on
// the device's audio thread and allocates nothing, frees nothing, takes no blocking lock
// and makes no system call; configure() sizes everything it needs beforehand on the main
// thread while no stream runs.
//
// Device buffers are non-interleaved: channel c of a block of n frames starts at c * n.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "norve/shell/shell.hpp"

namespace norve_standalone {

// Input route numbers: 0 all channels, 2k + 1 the pair from channel k, 2k + 2 the single
// channel k. Device channel of plug-in input i, or none (silence) when it is past the
// channels the device gives.
std::optional<uint32_t> routed_channel(uint32_t route, uint32_t plugin_input, uint32_t device_inputs);

// Where the transport comes from: a function the audio thread may call (lock-free, no
// system call), or none for a transport that always plays.
struct TransportSource {
    bool (*playing)(void* context) = nullptr;
    void* context = nullptr;
};

// Where a block's MIDI events come from: a function the audio thread calls once a block,
// within the device's cycle (lock-free, no system call), that writes that cycle's events
// into out in time order, offsets from the block's first frame, and returns how many; or
// none for a stream without MIDI.
struct MidiSource {
    size_t (*read)(void* context, uint32_t frames, std::span<norve_core::MidiEvent> out) = nullptr;
    void* context = nullptr;
};

struct StreamShape {
    uint32_t device_inputs = 0;   // channels of the input stream (0 without input)
    uint32_t device_outputs = 0;  // channels of the output stream (0 without output)
};

class AudioPath {
public:
    AudioPath(norve_shell::Shell& shell, std::mutex& plugin_lock) : shell_(shell), lock_(plugin_lock) {}

    // Main thread, no stream running, after the shell's reset: sizes the scratch channels
    // for this stream, the shell's bus layout and its maximum block.
    void configure(const StreamShape& shape);
    void set_transport(TransportSource source) { transport_ = source; }
    // Main thread, no stream running.
    void set_midi(MidiSource source) { midi_source_ = source; }

    // Audio thread. input: device_inputs non-interleaved channels (may be null without
    // input); output: device_outputs channels, every sample written.
    void process(const float* input, float* output, uint32_t frames);

    // The input route, shared with whoever changes it (the settings panel).
    std::atomic<uint32_t> route{0};
    // Blocks that came out silent because the plug-in was busy; for tests and diagnostics.
    std::atomic<uint64_t> busy_blocks{0};

private:
    norve_shell::Shell& shell_;
    std::mutex& lock_;
    TransportSource transport_;
    MidiSource midi_source_;
    StreamShape shape_;
    uint32_t plugin_inputs_ = 0;
    uint32_t plugin_outputs_ = 0;
    std::vector<float> silence_;              // one chunk of zeros
    std::vector<std::vector<float>> spare_;   // plug-in outputs the device has no channel for
    std::vector<const float*> inputs_;        // plug-in inputs, per chunk
    std::vector<float*> outputs_;             // plug-in outputs, per chunk
    std::vector<norve_core::MidiEvent> midi_ = std::vector<norve_core::MidiEvent>(norve_shell::MAX_MIDI_EVENTS);
};

// RtAudio's callback signature, forwarding to AudioPath::process (user data: the path).
int audio_path_callback(void* output, void* input, unsigned int frames, double time, unsigned int status, void* path);

}  // namespace norve_standalone

// The framework's shell around one plug-in instance: the seam between host wrappers (VST3,
// the library exports, the standalone host) and a plug-in object.
//
// A plug-in type registers a PluginClass: its descriptor, its bus layouts and a create
// function that builds the parameter tree and the plug-in object. The shell owns both for
// the instance's life and does for every host what no plug-in should repeat: the maximum
// block of at least 1,024 frames and at most what the plug-in is prepared for (longer host
// blocks are taken in pieces), silent scratch channels for whatever the host leaves out,
// silence until the first reset, cutting each host block at the sample offsets of its
// parameter changes (every parameter splits), handing each chunk the MIDI events that fall
// inside it (events never split), and checking the latency after every block and after
// every state load.
//
// Every set-up with a sample rate is taken: a finite rate above 0 and any maximum block. At
// a rate the plug-in does not make sound at, its own reset keeps it silent with latency 0.
//
// Threads: construction, reset and the description queries run on the host's main thread;
// process_block runs on the audio thread and allocates nothing, frees nothing and takes no
// lock. Hosts never reset while they process, so the shell has no lock of its own.
//
// Host state: the shell keeps the instance's plug-in hash (from the bundle identifier),
// the state exchange with its one-state pending queue, and the snapshot slot with its
// publishing switch. A state the host loads while processing runs reaches the plug-in at
// the start of the next block, before that block's own parameter changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "norve/core/audio.hpp"
#include "norve/core/host_state.hpp"
#include "norve/core/params.hpp"
#include "norve/core/snapshot.hpp"
#include "norve/editor/app.hpp"

namespace norve_shell {

using norve_core::AudioBuffers;
using norve_core::BufferConfig;
using norve_core::MidiEvent;
using norve_core::ParamChange;
using norve_core::ParamInfo;
using norve_core::ProcessContext;
using norve_core::ProcessMode;
using norve_core::Transport;

// What a host is told about the plug-in. Codes are four characters.
struct PluginDescriptor {
    std::string name;
    std::string vendor;
    std::string url;
    std::string email;
    std::string version;
    std::string identifier;
    std::string bundle_id;
    std::string category;
    std::string plugin_code;
    std::string au_type;
    std::string maker_code;
    std::string preset_folder;
    bool operator==(const PluginDescriptor&) const = default;
};

// One main input bus and one main output bus with their channel counts.
struct BusLayout {
    std::string input_name;
    uint32_t input_channels;
    std::string output_name;
    uint32_t output_channels;
    bool operator==(const BusLayout&) const = default;
};

// The framework's view of a plug-in object. The object holds its own typed reference to
// the parameter tree where it needs one; the shell never hands the tree back to it.
class Plugin {
public:
    virtual ~Plugin() = default;
    // Main thread, never while processing.
    virtual void reset(const BufferConfig& config) = 0;
    virtual uint32_t latency() const = 0;
    // The latency once the plug-in has followed the parameter values the tree holds now (a
    // state just loaded, an edit from the host): what latency() gives after the next block.
    // Main thread.
    virtual uint32_t settled_latency() const { return latency(); }
    virtual uint32_t tail() const { return 0; }
    // Audio thread, one chunk: store context.changes, then render buffers.
    virtual void process(AudioBuffers& buffers, const ProcessContext& context) = 0;
    // Writes the object's snapshot into out (cleared, with reserved room); sets
    // nothing_written when it has none. Called after each chunk while publishing is on.
    virtual void write_snapshot(std::vector<uint8_t>& out, bool& nothing_written) {
        (void)out;
        nothing_written = true;
    }
};

struct Instance {
    std::shared_ptr<norve_core::Params> params;
    std::unique_ptr<Plugin> plugin;
};

// The reset rule of every host: at least 1,024 frames per block, whatever the host says.
inline constexpr uint32_t MIN_MAX_BLOCK = 1024;
// The largest maximum block the shell sizes its scratch channels for, whatever the plug-in
// accepts: 4 MiB a channel.
inline constexpr uint32_t MAX_MAX_BLOCK = 1u << 20;

struct PluginClass {
    PluginDescriptor descriptor;
    std::vector<BusLayout> bus_layouts;  // the first is the default
    Instance (*create)();
    // The process-wide description list in host order; may be empty.
    const std::vector<ParamInfo>& (*static_param_infos)();
    // Whether the plug-in makes sound at a sample rate. A host's set-up at another rate is
    // taken all the same (the plug-in's reset keeps the instance silent, latency 0); the
    // standalone host refuses it up front. Absent: every rate.
    bool (*runs_at)(double sample_rate) = nullptr;
    // The largest maximum block the plug-in is prepared for; blocks a host announces beyond
    // it reach the plug-in in pieces of this (never below MIN_MAX_BLOCK, never above
    // MAX_MAX_BLOCK).
    uint32_t max_block = MAX_MAX_BLOCK;
    // The editor factory, on the host's main thread each time the host opens the editor,
    // with a share of the instance's parameter tree. Absent: the plug-in has no editor.
    norve_editor::EditorSetup (*editor)(const std::shared_ptr<norve_core::Params>& params) = nullptr;
};

// The parameter descriptions asked for at class registration: the static list, or, when
// that is empty, those of a whole instance that is created and dropped again.
std::vector<ParamInfo> param_infos_without_instance(const PluginClass& plugin_class);

// Whether the plug-in class makes sound at a sample rate (which must be one, see
// norve_core::is_sample_rate).
bool runs_at(const PluginClass& plugin_class, double sample_rate);
// Parameter changes one host block can carry; a host that sends more loses its
// intermediate points first (see the VST3 layer).
inline constexpr size_t MAX_CHANGES = 8192;
// MIDI events one host block can carry: far more than a keyboard or a controller sends in
// one block, which a host that sends more loses from its end.
inline constexpr size_t MAX_MIDI_EVENTS = 1024;

using norve_core::host_state::QueuePolicy;

class Shell {
public:
    // policy: when a loaded state waits for the audio thread (VST3: only while active).
    explicit Shell(const PluginClass& plugin_class, QueuePolicy policy = QueuePolicy::WhenActive);
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    const PluginClass& plugin_class() const { return class_; }
    norve_core::Params& params() const { return *params_; }
    const std::shared_ptr<norve_core::Params>& shared_params() const { return params_; }
    Plugin& plugin() const { return *plugin_; }

    // Host order, and the description of an id (null for an unknown one) by binary search.
    const std::vector<ParamInfo>& infos() const { return infos_; }
    const ParamInfo* find_info(uint32_t id) const;

    // The current bus layout (an index into the class's list); main thread, inactive.
    size_t layout() const { return layout_; }
    void set_layout(size_t index) { layout_ = index; }

    // Main thread. Applies the 1,024-frame minimum and the class's maximum, sizes the
    // scratch channels, resets the parameters' smoothers and the plug-in, caches latency.
    // Only a set-up without a sample rate (NaN, an infinity, 0 or below) is refused, before
    // anything is allocated: false, and the instance outputs silence until one with a rate
    // arrives.
    bool reset(BufferConfig host);
    bool is_reset() const { return reset_done_; }
    const BufferConfig& config() const { return config_; }
    double sample_rate() const { return config_.sample_rate; }

    // The latency to report to the host, and the tail. Any thread. The latency is taken
    // after every reset, after every processed block and after every accepted state load
    // (from the loaded values, before any block runs).
    uint32_t latency() const { return latency_.load(std::memory_order_acquire); }
    // Main thread: takes the latency from the values the tree holds now (the plug-in's
    // settled latency) instead of waiting for a block. Done after every accepted state load;
    // a host wrapper does it whenever it knows that no block runs.
    void settle_latency() { latency_.store(plugin_->settled_latency(), std::memory_order_release); }
    uint32_t tail() const { return tail_.load(std::memory_order_acquire); }

    // Audio thread: the change list of the next block. add_change takes a normalised
    // value and converts it with the id's range (an unknown id keeps it as it is: the tree
    // ignores it). False when the storage is full and the change was dropped.
    void clear_changes() { change_count_ = 0; }
    size_t change_room() const { return MAX_CHANGES - change_count_; }
    bool add_change(uint32_t offset, uint32_t id, double normalized);
    bool add_plain_change(uint32_t offset, uint32_t id, double plain);
    // Audio thread: a MIDI message of the next block at its offset from the block's first
    // frame. The events are kept in time order, those at one offset in arrival order, and
    // offsets past the block land on its last frame, as changes do. False, and the event
    // dropped, when the storage is full or the message is not one to three bytes long.
    bool add_midi(uint32_t offset, std::span<const uint8_t> message);

    // Audio thread: one host block. inputs/outputs are the host's channel pointers (any may
    // be null, there may be fewer or more than the layout has); the stored changes are
    // applied at their offsets, clamped into the block, and the stored MIDI events reach
    // the chunks they fall in. Returns true when the latency changed and the host must be
    // asked to restart.
    bool process_block(std::span<const float* const> inputs, std::span<float* const> outputs, uint32_t frames,
                       Transport transport, ProcessMode mode);

    // Main or audio thread: publishes the plug-in's snapshot while publishing is on.
    void republish_snapshot();
    bool publishing() const { return publishing_.on(); }
    const std::shared_ptr<norve_core::snapshot::SnapshotSlot>& snapshot_slot() const { return publishing_.slot(); }

    // Host state, main thread. load: true when accepted (applied at once while inactive,
    // else queued for the audio thread); the latency then follows the loaded values. save:
    // the state blob. set_active: the host's activation; deactivation applies a waiting
    // state.
    bool load_state(std::span<const uint8_t> bytes);
    std::vector<uint8_t> save_state();
    void set_active(bool active) { exchange_.set_active(active); }
    bool active() const { return exchange_.active(); }
    uint64_t plugin_hash() const { return exchange_.plugin_hash(); }

private:
    Shell(const PluginClass& plugin_class, QueuePolicy policy, Instance instance);
    void sort_changes(uint32_t frames);
    void apply_now(const norve_core::host_state::DeserializedState& state);
    // How far a block's processing has come through its stored changes and MIDI events.
    struct Delivered {
        size_t changes = 0;
        size_t midi = 0;
    };
    void process_piece(const float* const* inputs, float* const* outputs, uint32_t frames, Transport transport,
                       ProcessMode mode, Delivered& delivered, uint32_t piece_start);

    PluginClass class_;
    std::shared_ptr<norve_core::Params> params_;
    std::unique_ptr<Plugin> plugin_;
    std::vector<ParamInfo> infos_;
    std::vector<std::pair<uint32_t, uint32_t>> by_id_;  // (id, host index), sorted by id

    size_t layout_ = 0;
    BufferConfig config_{};
    bool reset_done_ = false;
    std::atomic<uint32_t> latency_{0};
    std::atomic<uint32_t> tail_{0};

    uint32_t max_inputs_ = 0;
    uint32_t max_outputs_ = 0;
    std::vector<float> silent_input_;   // stays zero
    std::vector<float> discard_output_; // written and never read

    std::vector<ParamChange> changes_;  // MAX_CHANGES, in arrival order
    std::vector<ParamChange> ordered_;  // MAX_CHANGES, by offset then arrival
    std::vector<uint64_t> sort_keys_;   // MAX_CHANGES: offset << 32 | arrival index
    size_t change_count_ = 0;

    std::vector<MidiEvent> midi_;  // MAX_MIDI_EVENTS, by offset then arrival
    size_t midi_count_ = 0;

    norve_core::snapshot::PublishingSwitch publishing_{norve_core::snapshot::SnapshotSlot::with_capacity(256)};
    std::atomic<bool> snapshot_out_of_date_{true};
    norve_core::host_state::StateExchange exchange_;
};

}  // namespace norve_shell

// The framework's hot-reload interface as plain C functions: what the Audio Unit library
// exports so that a host-side wrapper built separately can drive the plug-in object. The
// library defines them; nothing inside the system calls them.
//
// The plug-in object and the editor are opaque handles; the parameter tree, the audio
// buffers and the process context are the framework's own types, so the library and its
// caller must come from the same build of the framework.
//
// Threads: init/drop/reset/build_editor/state calls on the host's main thread; process on
// the audio thread (allocation-free); latency and tail from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norve/core/audio.hpp"
#include "norve/core/params.hpp"

extern "C" {

typedef struct NorvePlugin NorvePlugin;
typedef struct NorveEditor NorveEditor;

// Process modes as in norve_core::ProcessMode: 0 real time, 1 buffered, 2 offline.
struct NorveSetup {
    double sample_rate;
    size_t max_block;
    uint32_t process_mode;
};

struct NorveBytes {
    uint8_t* data;
    size_t size;
};

NorvePlugin* norve_init_state(norve_core::Params* params);
void norve_drop_state(NorvePlugin* plugin);
NorveEditor* norve_build_editor(norve_core::Params* params);
size_t norve_latency(const NorvePlugin* plugin);
uint32_t norve_tail(const NorvePlugin* plugin);
// Results of norve_reset. Refused: a null argument, or a sample rate that is not a finite
// number above 0. Every maximum block is done (the plug-in takes longer chunks in pieces),
// and so is every rate; at a rate the plug-in does not make sound at it allocates nothing,
// renders silence and reports latency 0, as it does after a refused set-up, until a reset
// at a rate it runs at.
enum { NORVE_RESET_DONE = 0, NORVE_RESET_REFUSED = -1 };
int32_t norve_reset(NorvePlugin* plugin, norve_core::Params* params, const NorveSetup* setup);
// events is not read: the caller stores parameter changes in the tree itself.
int32_t norve_process(NorvePlugin* plugin, norve_core::Params* params, norve_core::AudioBuffers* buffers,
                      const void* events, const norve_core::ProcessContext* context);
NorveBytes norve_save_state(NorvePlugin* plugin);
bool norve_load_state(NorvePlugin* plugin, const uint8_t* bytes, size_t size);
bool norve_preserve_dsp_state(void);
size_t norve_snapshot_into(NorvePlugin* plugin, uint8_t* out, size_t capacity);
uint32_t norve_snapshot_version(void);
void norve_state_changed(NorvePlugin* plugin);

}  // extern "C"

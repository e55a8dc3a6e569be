// The C exports of libquorva_amp_pro. Three carry product logic (latency, process, reset);
// the rest give the framework's fixed answers for a plug-in without snapshots, whose host
// state travels through the wrapper rather than through these calls.
#include "maintenance/deliverable.hpp"
#include "maintenance/editor_log.hpp"
#include "lib.hpp"
#include "norve/au/exports.hpp"
#include "norve/core/audio_thread.hpp"

#define NORVE_EXPORT __attribute__((visibility("default")))

namespace {

QuorvaAmpPro& object(NorvePlugin* plugin) { return *reinterpret_cast<QuorvaAmpPro*>(plugin); }
const QuorvaAmpPro& object(const NorvePlugin* plugin) { return *reinterpret_cast<const QuorvaAmpPro*>(plugin); }
// The tree handed in is the product's own: the caller built it with the same framework.
params::ProParams& tree(norve_core::Params* params) { return static_cast<params::ProParams&>(*params); }

norve_core::ProcessMode mode_of(uint32_t mode) {
    switch (mode) {
        case 1: return norve_core::ProcessMode::Buffered;
        case 2: return norve_core::ProcessMode::Offline;
        default: return norve_core::ProcessMode::Realtime;
    }
}

// While the library loads: the log and the diagnostics report name this process's
// deliverable, and the log hears the product from then on, editor or not. The library has
// no exit call: its background threads are stopped and joined by their list's destructor,
// when the library is unloaded or the process exits (background.hpp).
[[maybe_unused]] const bool entered =
    (deliverable::set_current(deliverable::Format::au), editor_log::install(), true);

}  // namespace

extern "C" {

NORVE_EXPORT NorvePlugin* norve_init_state(norve_core::Params*) {
    return reinterpret_cast<NorvePlugin*>(new QuorvaAmpPro());
}

NORVE_EXPORT void norve_drop_state(NorvePlugin* plugin) { delete reinterpret_cast<QuorvaAmpPro*>(plugin); }

NORVE_EXPORT NorveEditor* norve_build_editor(norve_core::Params* params) {
    if (params == nullptr) return nullptr;
    // The tree is shared with the editor but owned by the caller.
    auto shared = std::shared_ptr<params::ProParams>(std::shared_ptr<void>(), &tree(params));
    // The factory runs for its once-per-process work (pinning the image, the fonts). No editor
    // leaves the library: the wrapper that would host it needs macOS, and the interface has
    // no call that would give a handed-out editor back.
    (void)QuorvaAmpPro::editor(shared);
    return nullptr;
}

NORVE_EXPORT size_t norve_latency(const NorvePlugin* plugin) { return plugin ? object(plugin).latency() : 0; }

NORVE_EXPORT uint32_t norve_tail(const NorvePlugin*) { return QuorvaAmpPro::tail(); }

NORVE_EXPORT int32_t norve_reset(NorvePlugin* plugin, norve_core::Params* params, const NorveSetup* setup) {
    if (plugin == nullptr || params == nullptr || setup == nullptr) return NORVE_RESET_REFUSED;
    // No block minimum here: the caller's maximum is the engine's, judged as the full
    // machine word (a block of 2^40 is prepared at the engine's largest, not cut to 32
    // bits). A refused rate still reaches the engine, which goes silent for it.
    object(plugin).engine.reset(tree(params), setup->max_block,
                                mode_of(setup->process_mode) != norve_core::ProcessMode::Offline, setup->sample_rate);
    return norve_core::is_sample_rate(setup->sample_rate) ? NORVE_RESET_DONE : NORVE_RESET_REFUSED;
}

NORVE_EXPORT int32_t norve_process(NorvePlugin* plugin, norve_core::Params* params, norve_core::AudioBuffers* buffers,
                                   const void*, const norve_core::ProcessContext* context) {
    if (plugin == nullptr || params == nullptr || buffers == nullptr) return 0;
    const norve_core::audio_thread::Mark audio_thread;
    const norve_core::ProcessContext stopped{};
    object(plugin).render(tree(params), *buffers, *tree(params).telemetry, context ? *context : stopped);
    return 0;
}

NORVE_EXPORT NorveBytes norve_save_state(NorvePlugin*) { return {nullptr, 0}; }
NORVE_EXPORT bool norve_load_state(NorvePlugin*, const uint8_t*, size_t) { return false; }
NORVE_EXPORT bool norve_preserve_dsp_state(void) { return true; }
NORVE_EXPORT size_t norve_snapshot_into(NorvePlugin*, uint8_t*, size_t) { return 0; }
NORVE_EXPORT uint32_t norve_snapshot_version(void) { return 0; }
NORVE_EXPORT void norve_state_changed(NorvePlugin*) {}

}  // extern "C"

// Cost of the whole engine per second of 48 kHz stereo audio in 128-frame host blocks,
// against a plain copy of the same samples as the baseline of this run. The counter
// "audio_seconds" is seconds of audio rendered per second: the real-time factor on one core.
//   Initial: the parameters' defaults (2x oversampling, identical paths, model cabinet).
//   Heavy:   4x, all eight slots with a pedal, reverb, different left and right cabinets and
//            a stereo Spread, so both paths run the whole chain.
// Beside them, where the build found lilv, a peer chain in the same run: Debian's
// guitarix-lv2 amplifier (gx_amp) and cabinet (gx_cabinet), their controls at their
// defaults, hosted in this process over the same signal in the same blocks (mono in, mono
// out). Without the plug-ins installed that row is skipped.
#include <benchmark/benchmark.h>

#include "signals.hpp"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine.hpp"

#if defined(QUORVA_PEER_LV2)
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstring>
#include <memory>
#include <string>
#endif

namespace {

constexpr size_t HOST_RATE = 48000, BLOCK = 128, BLOCKS = HOST_RATE / BLOCK;
namespace ids = params::ids;

std::vector<float> guitar_like() { return bench_signals::guitar_like(BLOCKS * BLOCK, HOST_RATE); }

void heavy(params::ProParams& p) {
    p.set_plain(ids::OVERSAMPLING, 3);
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const uint32_t effect = 1 + slot % 6;
        const uint32_t base = ids::pedal_base(slot);
        p.set_plain(base + ids::EFFECT, effect);
        p.set_plain(base + ids::MODEL_STRIDE * effect + ids::ENABLED, 1.0);
    }
    p.set_plain(ids::AMP + ids::REVERB_MIX, 5.0);
    p.set_plain(ids::CAB_RIGHT + ids::SPEAKER, 2);
    p.set_plain(ids::CAB_RIGHT + ids::MICROPHONE, 2);
    p.set_plain(ids::CAB_RIGHT + ids::POSITION, 1.5);
    p.set_plain(ids::AMP + ids::PREAMP_DRIVE + ids::SPREAD_OFFSET, 0.2);
    p.set_plain(ids::RESONANCE_SPREAD, 0.1);
}

void BM_CopyBaseline(benchmark::State& state) {
    const std::vector<float> in = guitar_like();
    std::vector<float> left(in.size()), right(in.size());
    for (auto _ : state) {
        for (size_t b = 0; b < BLOCKS; ++b)
            for (size_t i = 0; i < BLOCK; ++i) {
                left[b * BLOCK + i] = in[b * BLOCK + i];
                right[b * BLOCK + i] = in[b * BLOCK + i];
            }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The engine sets flush-to-zero and denormals-are-zero around every chunk itself.
void BM_Engine(benchmark::State& state) {
    auto tree = params::ProParams::create();
    if (state.range(0) == 1) heavy(*tree);
    engine::Engine engine;
    engine.reset(*tree, BLOCK, true, HOST_RATE);
    const std::vector<float> in = guitar_like();
    std::vector<float> left(in.size()), right(in.size());
    const auto second = [&] {
        for (size_t b = 0; b < BLOCKS; ++b) {
            const float* ins[] = {in.data() + b * BLOCK};
            float* outs[] = {left.data() + b * BLOCK, right.data() + b * BLOCK};
            norve_core::AudioBuffers buffers{ins, outs, 0, BLOCK};
            engine.process(*tree, buffers, *tree->telemetry, false);
        }
    };
    // Until both paths play the responses asked for by the settings.
    for (int i = 0; i < 200; ++i) {
        second();
        if (engine.cabinet(0).applied == engine.cabinet(0).generation &&
            engine.cabinet(1).applied == engine.cabinet(1).generation)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto _ : state) {
        second();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 1 ? "heavy" : "initial");
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

#if defined(QUORVA_PEER_LV2)
// A minimal LV2 host for the peer chain: URIDs, the block-length options and a worker that
// runs its jobs at once (the benchmark has no real-time constraint).
struct PeerHost {
    std::vector<std::string> uris;
    LV2_URID map(const char* uri) {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return LV2_URID(i + 1);
        uris.emplace_back(uri);
        return LV2_URID(uris.size());
    }
    // The plug-ins keep pointers to the features they are given: these live as long as the host.
    struct Plugin {
        LilvInstance* instance = nullptr;
        const LV2_Worker_Interface* worker = nullptr;
        LV2_Worker_Schedule schedule{nullptr, PeerHost::schedule};
        std::vector<float> controls;
        alignas(16) char atoms[4096]{};
    };
    LilvWorld* world = lilv_world_new();
    std::vector<std::unique_ptr<Plugin>> chain;
    int32_t block = int32_t(BLOCK);
    float rate = float(HOST_RATE);
    std::vector<float> in = std::vector<float>(BLOCK), out = std::vector<float>(BLOCK);

    static LV2_URID map_uri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<PeerHost*>(h)->map(uri); }
    static const char* unmap_uri(LV2_URID_Unmap_Handle h, LV2_URID id) {
        auto* host = static_cast<PeerHost*>(h);
        return id >= 1 && id <= host->uris.size() ? host->uris[id - 1].c_str() : nullptr;
    }
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
        auto* p = static_cast<Plugin*>(h);
        if (p->worker && p->worker->work_response)
            p->worker->work_response(lilv_instance_get_handle(p->instance), size, data);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
        auto* p = static_cast<Plugin*>(h);
        if (p->worker) p->worker->work(lilv_instance_get_handle(p->instance), respond, p, size, data);
        return LV2_WORKER_SUCCESS;
    }

    LV2_URID_Map urid_map{this, map_uri};
    LV2_URID_Unmap urid_unmap{this, unmap_uri};
    std::vector<LV2_Options_Option> options;

    PeerHost() {
        lilv_world_load_all(world);
        const LV2_URID atom_int = map(LV2_ATOM__Int), atom_float = map(LV2_ATOM__Float);
        options = {
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atom_int, &block},
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atom_int, &block},
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atom_int, &block},
            {LV2_OPTIONS_INSTANCE, 0, map("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float), atom_float, &rate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    }
    ~PeerHost() {
        for (auto& p : chain) {
            lilv_instance_deactivate(p->instance);
            lilv_instance_free(p->instance);
        }
        lilv_world_free(world);
    }
    // False when the plug-in is not installed or does not start.
    bool add(const char* uri) {
        LilvNode* node = lilv_new_uri(world, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
        lilv_node_free(node);
        if (!plugin) return false;
        auto p = std::make_unique<Plugin>();
        p->schedule.handle = p.get();
        LV2_Feature f_map{LV2_URID__map, &urid_map}, f_unmap{LV2_URID__unmap, &urid_unmap},
            f_options{LV2_OPTIONS__options, options.data()}, f_bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr},
            f_worker{LV2_WORKER__schedule, &p->schedule};
        const LV2_Feature* features[] = {&f_map, &f_unmap, &f_options, &f_bounded, &f_worker, nullptr};
        p->instance = lilv_plugin_instantiate(plugin, HOST_RATE, features);
        if (!p->instance) return false;
        p->worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(p->instance, LV2_WORKER__interface));
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        std::vector<float> mins(ports), maxs(ports), defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
        p->controls.assign(ports, 0.0f);
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            if (lilv_port_is_a(plugin, port, audio)) {
                lilv_instance_connect_port(p->instance, i, lilv_port_is_a(plugin, port, input) ? in.data() : out.data());
            } else if (lilv_port_is_a(plugin, port, control)) {
                p->controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port(p->instance, i, &p->controls[i]);
            } else if (lilv_port_is_a(plugin, port, atom)) {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(p->atoms);
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->atom.type = map(LV2_ATOM__Sequence);
                lilv_instance_connect_port(p->instance, i, sequence);
            } else {
                lilv_instance_connect_port(p->instance, i, nullptr);
            }
        }
        for (LilvNode* n : {audio, control, input, atom}) lilv_node_free(n);
        lilv_instance_activate(p->instance);
        chain.push_back(std::move(p));
        return true;
    }
    // One block of `in` through the chain into `out`.
    void run() {
        for (size_t k = 0; k < chain.size(); ++k) {
            lilv_instance_run(chain[k]->instance, uint32_t(BLOCK));
            if (k + 1 < chain.size()) std::memcpy(in.data(), out.data(), BLOCK * sizeof(float));
        }
    }
};

void BM_PeerChain(benchmark::State& state) {
    PeerHost host;
    if (!host.add("http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX") ||
        !host.add("http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET")) {
        state.SkipWithError("guitarix-lv2's gx_amp and gx_cabinet are not installed");
        return;
    }
    const std::vector<float> in = guitar_like();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (size_t b = 0; b < BLOCKS; ++b) {
            std::memcpy(host.in.data(), in.data() + b * BLOCK, BLOCK * sizeof(float));
            host.run();
            std::memcpy(out.data() + b * BLOCK, host.out.data(), BLOCK * sizeof(float));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("gx_amp + gx_cabinet");
    state.counters["audio_seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
#endif

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#if defined(QUORVA_PEER_LV2)
BENCHMARK(BM_PeerChain)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

// Cost of saving and loading the host state (304 values and the persisted fields) and of
// the audio thread's pickup, each against a plain copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "build_settings.hpp"
#include "norve/core/host_state.hpp"
#include "norve/utils/preset_file.hpp"
#include "params.hpp"

namespace {

// Built by the lambda on the first call and kept in a function-local static, so the benchmarks
// here share one blob. It is saved under the same PLUGIN_HASH that the parsing benchmarks pass
// back.
const norve_core::state_blob::Bytes& sample_blob() {
    static const auto blob = [] {
        params::ProParams tree;
        tree.preset.set("user:Live/Lead");
        return norve_core::host_state::save(tree, build_settings::PLUGIN_HASH);
    }();
    return blob;
}

void BM_CopyBlobBaseline(benchmark::State& state) {
    const auto& blob = sample_blob();
    // Sized before the loop, so the baseline times the copy and not the allocation.
    std::vector<uint8_t> out(blob.size());
    for (auto _ : state) {
        std::memcpy(out.data(), blob.data(), blob.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy as dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * blob.size()));
}
BENCHMARK(BM_CopyBlobBaseline);

void BM_SaveHostState(benchmark::State& state) {
    params::ProParams tree;
    for (auto _ : state) benchmark::DoNotOptimize(norve_core::host_state::save(tree, build_settings::PLUGIN_HASH));
    // Counts the sample blob's size per iteration, which puts this rate on the same footing as the
    // copy's; the call sits after the loop, so building the blob is never timed.
    state.SetBytesProcessed(int64_t(state.iterations() * sample_blob().size()));
}
BENCHMARK(BM_SaveHostState);

void BM_ParseStateBlob(benchmark::State& state) {
    const auto& blob = sample_blob();
    for (auto _ : state) benchmark::DoNotOptimize(norve_core::state_blob::deserialize_state(blob, build_settings::PLUGIN_HASH));
    state.SetBytesProcessed(int64_t(state.iterations() * blob.size()));
}
BENCHMARK(BM_ParseStateBlob);

void BM_PresetFileRoundTrip(benchmark::State& state) {
    const auto& blob = sample_blob();
    norve_utils::preset_file::PresetMeta meta;
    meta.name = "Lead";
    meta.tags = {"a"};
    for (auto _ : state) {
        // Written anew in each iteration and parsed straight away, so the figure covers both
        // directions; the byte count below is the blob's alone, without the metadata.
        auto file = norve_utils::preset_file::write_preset_file(meta, blob);
        benchmark::DoNotOptimize(norve_utils::preset_file::parse_sections(file));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * blob.size()));
}
BENCHMARK(BM_PresetFileRoundTrip);

// The audio thread's share of a load: apply 304 values and snap the smoothers.
void BM_ApplyPendingOnAudioThread(benchmark::State& state) {
    params::ProParams tree;
    // Parsed once, outside the timed loop, leaving only the apply step to measure. The result is
    // dereferenced unchecked, which relies on the blob having been saved under this hash.
    const auto parsed = *norve_core::state_blob::deserialize_state(sample_blob(), build_settings::PLUGIN_HASH);
    for (auto _ : state) {
        norve_core::plugin_state::apply_state(tree, parsed);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * sample_blob().size()));
}
BENCHMARK(BM_ApplyPendingOnAudioThread);

}  // namespace

// Costs of the preset library's text work, each against a plain copy of the same bytes in
// the same run: converting a full 1.3 preset (every PARAM of the old tree), reading damaged
// 1.3 files of 1 and 4 MiB, cleaning a long display name with grapheme segmentation, and
// listing the library with 50 user presets.
// The ratios to BM_CopyText are the figures that matter.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "params.hpp"
#include "presets.hpp"
#include "presets/legacy.hpp"
#include "presets/names.hpp"

namespace {

const std::string& legacy_text() {
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APVTSQuorvaAmpPro>\n";
        const char* names[] = {"id_outputLevel", "id_gateLevel", "id_preAmp_drive_m", "id_preAmp_drive_s",
                               "id_preAmp_tight_m", "id_toneStack_low", "id_toneStack_mid", "id_toneStack_high",
                               "id_cab_mic_l", "id_cab_mic_r", "id_cab_size", "id_cab_distance_r"};
        for (int slot = 0; slot < 8; ++slot) {
            t += "  <PARAM id=\"id_pedalSlot_" + std::to_string(slot) + "_selection\" value=\"1\"/>\n";
            t += "  <PARAM id=\"id_pedal_GreenOD_" + std::to_string(slot) + "_drive\" value=\"6.5\"/>\n";
        }
        for (int round = 0; round < 20; ++round)
            for (const char* n : names) t += std::string("  <PARAM id=\"") + n + "\" value=\"0.25\"/>\n";
        return t + "</APVTSQuorvaAmpPro>\n";
    }();
    return text;
}

void BM_CopyText(benchmark::State& state) {
    const std::string& text = legacy_text();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CopyText);

void BM_LegacyConvert(benchmark::State& state) {
    const std::string& text = legacy_text();
    for (auto _ : state) benchmark::DoNotOptimize(presets::legacy::convert(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LegacyConvert);

// Damaged 1.3 files of a given size, in the two shapes that once took time growing with the
// square of the size: one valid PARAM followed by incomplete "<PARAM " openings (every
// element then ran to the end of the file), and a spread twin repeated between other
// values (each spread searched the whole list). Arguments: the shape, then the size in
// MiB (1 and 4 in one run: linear work takes four times as long, not sixteen).
enum Shape : int64_t { IncompleteElements, RepeatedSpreads };

std::string damaged_text(Shape shape, size_t bytes) {
    std::string text = "<APVTSQuorvaAmpPro>\n<PARAM id=\"id_outputLevel\" value=\"1\"/>\n";
    const std::string unit = shape == IncompleteElements
                                 ? "<PARAM "
                                 : "<PARAM id=\"id_preAmp_drive_s\" value=\"0.5\"/><PARAM id=\"id_gateLevel\" value=\"1\"/>\n";
    while (text.size() + unit.size() < bytes) text += unit;
    return text + "</APVTSQuorvaAmpPro>\n";
}

// What the import does with the text of one file: the check, the conversion and the values
// it leaves out.
void BM_LegacyDamaged(benchmark::State& state) {
    const std::string text = damaged_text(Shape(state.range(0)), size_t(state.range(1)) << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(presets::legacy::refusal(text));
        benchmark::DoNotOptimize(presets::legacy::convert(text));
        benchmark::DoNotOptimize(presets::legacy::ignored(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LegacyDamaged)
    ->ArgNames({"shape", "MiB"})
    ->Args({IncompleteElements, 1})
    ->Args({IncompleteElements, 4})
    ->Args({RepeatedSpreads, 1})
    ->Args({RepeatedSpreads, 4})
    ->Unit(benchmark::kMillisecond);

void BM_ListedLongName(benchmark::State& state) {
    std::string name;
    for (int i = 0; i < 40; ++i) name += "Cafe\xcc\x81 \xd0\x91\xd0\xb0\xd1\x81  ";
    for (auto _ : state) benchmark::DoNotOptimize(presets::listed(name));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(name.size()));
}
BENCHMARK(BM_ListedLongName);

void BM_EntriesWithFiftyUserPresets(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / fmt::format("quorva-bench-{}", ::getpid());
    presets::Library library;
    library.user_folder = folder;
    params::ProParams tree;
    for (int i = 0; i < 50; ++i)
        presets::Library::write(library.state_hash, folder, folder / fmt::format("F{}/Preset {}", i % 5, i), tree);
    for (auto _ : state) benchmark::DoNotOptimize(library.entries());
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_EntriesWithFiftyUserPresets)->Unit(benchmark::kMicrosecond);

}  // namespace

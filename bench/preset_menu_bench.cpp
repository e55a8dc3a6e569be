// The cost of building the preset menu's rows for a library with 500 user presets in ten
// folders: with a cold width cache (every name and folder measured) and with the previous
// menu's cache (only headings and the import row measured), each against listing the same
// entries from the preset folder in the same run. The ratios to BM_ListEntries are the
// figures that matter.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "params.hpp"
#include "presets.hpp"
#include "style.hpp"
#include "ui/preset_menu.hpp"

namespace {

namespace fs = std::filesystem;

struct Library {
    fs::path folder = fs::temp_directory_path() / fmt::format("quorva-menu-bench-{}", ::getpid());
    presets::Library library;
    std::vector<presets::Entry> entries;

    Library() {
        library.user_folder = folder;
        params::ProParams tree;
        for (int i = 0; i < 500; ++i)
            presets::Library::write(library.state_hash, folder,
                                    folder / fmt::format("Set {}/Crunch number {} with a longer name", i % 10, i), tree);
        entries = library.entries();
        style::load_fonts();
    }
    ~Library() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Library& library() {
    static Library l;
    return l;
}

void BM_ListEntries(benchmark::State& state) {
    auto& l = library();
    for (auto _ : state) benchmark::DoNotOptimize(l.library.entries());
}
BENCHMARK(BM_ListEntries)->Unit(benchmark::kMicrosecond);

void BM_MenuColdCache(benchmark::State& state) {
    auto& l = library();
    const ui::preset_menu::PresetMenu empty;
    for (auto _ : state) benchmark::DoNotOptimize(ui::preset_menu::PresetMenu(l.entries, empty));
}
BENCHMARK(BM_MenuColdCache)->Unit(benchmark::kMicrosecond);

void BM_MenuWarmCache(benchmark::State& state) {
    auto& l = library();
    const ui::preset_menu::PresetMenu previous(l.entries, ui::preset_menu::PresetMenu{});
    for (auto _ : state) benchmark::DoNotOptimize(ui::preset_menu::PresetMenu(l.entries, previous));
}
BENCHMARK(BM_MenuWarmCache)->Unit(benchmark::kMicrosecond);

}  // namespace

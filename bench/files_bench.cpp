// The shared file writer writing many files into one folder, as an import of 1.3 presets
// does: every file created exclusively (create_new_file) into a fresh folder, 100 and then
// 2000 of them in one run. The figure that matters is per_file, the cost of one file, at
// 2000 against 100: a writer whose cost does not grow with what the folder already holds
// keeps it about the same, while one that lists the folder at every write (as it once did)
// pays for every file already there and grows with the number of files. The folder is in
// memory (/dev/shm) where there is one: a disk's flushes, which every file waits for and
// which vary with whatever else the machine writes, would drown the writer's own cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "norve/utils/files.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = norve_utils::files;

// About the size of a preset file.
const std::vector<uint8_t> PRESET_BYTES(3000, uint8_t{'p'});

void BM_CreateFilesInOneFolder(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    const fs::path base = (fs::is_directory(memory, ec) ? memory : fs::temp_directory_path()) /
                          fmt::format("quorva-files-bench-{}", ::getpid());
    int64_t round = 0;
    for (auto _ : state) {
        // A folder of its own each round, so that every round starts empty and unlisted.
        state.PauseTiming();
        const fs::path folder = base / fmt::format("{}-{}", count, round++);
        fs::create_directories(folder);
        state.ResumeTiming();
        for (int64_t i = 0; i < count; ++i)
            if (files::create_new_file(folder / fmt::format("Preset {}.norvepreset", i), PRESET_BYTES))
                state.SkipWithError("a file could not be created");
        state.PauseTiming();
        fs::remove_all(folder, ec);
        state.ResumeTiming();
    }
    fs::remove_all(base, ec);
    state.counters["per_file"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateFilesInOneFolder)->ArgName("files")->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

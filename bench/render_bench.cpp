// The render tool as a whole process: a 60-second recording and a 0.1-second one through a
// factory preset, against `cp` of the same 60-second file in the same run. The short render
// gives the fixed start-up cost; (60 s render - short render) / 60 the cost per second. The
// same program refusing a render without arguments is the floor under the start-up: loading
// the program and its libraries, before any parameter tree, engine or response exists.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/render.hpp"
#include "ir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path executable_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// CPU time (user + system) of the programs run so far, in seconds: on a busy machine the
// wall time of a short process says little, its CPU time still does.
double child_cpu_seconds = 0.0;

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The tool's progress line and messages would interleave with the benchmark table; a
    // failure still shows in the exit status.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    child_cpu_seconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("quorva-render-bench-" + std::to_string(getpid()));
    fs::path long_input = folder / "sixty-seconds.wav";
    fs::path short_input = folder / "tenth-second.wav";
    fs::path output = folder / "out.wav";
    fs::path copy = folder / "copy.wav";
    fs::path standalone = executable_folder() / "quorva-amp-pro-standalone";

    Fixture() {
        fs::create_directories(folder);
        auto read = ir::Impulse::read(std::string(QUORVA_BENCH_SOURCE_DIR) +
                                      "/verification/audition/single-coil-plucks-strum-chord.wav");
        const auto& clip = *std::get<std::shared_ptr<const ir::Impulse>>(read);
        std::vector<float> mono;
        for (size_t i = 0; i < clip.samples->size(); i += clip.channels) mono.push_back((*clip.samples)[i]);
        std::vector<float> sixty;
        while (sixty.size() < 60 * size_t(clip.sample_rate)) sixty.insert(sixty.end(), mono.begin(), mono.end());
        sixty.resize(60 * size_t(clip.sample_rate));
        render::write_stereo(long_input, clip.sample_rate, sixty, sixty);
        std::vector<float> tenth(mono.begin(), mono.begin() + clip.sample_rate / 10);
        render::write_stereo(short_input, clip.sample_rate, tenth, tenth);
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Reports the CPU time of the programs run by this benchmark, per iteration, in milliseconds.
void count_child_cpu(benchmark::State& state, double before) {
    state.counters["cpu_ms"] = benchmark::Counter((child_cpu_seconds - before) * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_CopyWithCp(benchmark::State& state) {
    auto& f = fixture();
    const double before = child_cpu_seconds;
    for (auto _ : state) run({"cp", f.long_input.string(), f.copy.string()});
    count_child_cpu(state, before);
}

void render_bench(benchmark::State& state, const fs::path& input) {
    auto& f = fixture();
    const double before = child_cpu_seconds;
    for (auto _ : state) {
        if (run({f.standalone.string(), "render", "factory:SC/crispy.norvepreset", input.string(), f.output.string()}) != 0)
            state.SkipWithError("render failed");
    }
    count_child_cpu(state, before);
}

void BM_ProgramStartOnly(benchmark::State& state) {
    auto& f = fixture();
    const double before = child_cpu_seconds;
    for (auto _ : state) run({f.standalone.string(), "render"});
    count_child_cpu(state, before);
}

void BM_RenderTenthOfASecond(benchmark::State& state) { render_bench(state, fixture().short_input); }
void BM_RenderSixtySeconds(benchmark::State& state) { render_bench(state, fixture().long_input); }

BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RenderTenthOfASecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RenderSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

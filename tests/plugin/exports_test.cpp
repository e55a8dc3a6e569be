// The library deliverable's C exports, loaded from the built libquorva_amp_pro with dlopen:
// latency, reset (no block minimum; refusing only what is no rate, silent at rates the
// engine does not run at), render without parameter storage, the fixed answers, and the
// editor factory pinning the library in memory.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "norve/au/exports.hpp"
#include "params.hpp"
#include "support/deadline.hpp"

namespace {

template <typename F>
F* sym(void* handle, const char* name) {
    auto* f = reinterpret_cast<F*>(dlsym(handle, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// The library, its per-user files in the test process's own home (support/main.cpp).
struct Library {
    void* handle = dlopen(QUORVA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle) dlclose(handle);
    }
};

TEST(LibraryExports, LatencyResetAndProcess) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto* init = sym<decltype(norve_init_state)>(lib.handle, "norve_init_state");
    auto* drop = sym<decltype(norve_drop_state)>(lib.handle, "norve_drop_state");
    auto* latency = sym<decltype(norve_latency)>(lib.handle, "norve_latency");
    auto* reset = sym<decltype(norve_reset)>(lib.handle, "norve_reset");
    auto* process = sym<decltype(norve_process)>(lib.handle, "norve_process");
    auto* tail = sym<decltype(norve_tail)>(lib.handle, "norve_tail");

    params::ProParams tree;
    NorvePlugin* plugin = init(&tree);
    NorvePlugin* reference = init(&tree);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(latency(plugin), 32u);
    EXPECT_EQ(tail(plugin), 0u);

    struct Case { double rate; int choice; uint32_t mode; size_t latency; };
    const Case cases[] = {{44100, 0, 0, 32}, {96000, 0, 2, 0}, {32000, 0, 1, 48}, {96000, 3, 0, 32}, {48000, 1, 0, 0}};
    for (const auto& c : cases) {
        tree.set_plain(params::ids::OVERSAMPLING, c.choice);
        const NorveSetup setup{c.rate, 256, c.mode};
        reset(plugin, &tree, &setup);
        reset(reference, &tree, &setup);
        EXPECT_EQ(latency(plugin), c.latency) << c.rate << " " << c.choice;
    }

    // The caller stores parameter values itself; process renders with what the tree holds:
    // Output -6 dB against a twin instance rendered at 0 dB.
    const norve_core::ProcessContext context{};
    const int events = 1234;  // never read
    std::vector<float> in(300, 0.5f);
    const float* ins[] = {in.data()};
    const auto render = [&](NorvePlugin* instance, double output_db) {
        tree.set_plain(params::ids::OUTPUT, output_db);
        std::vector<float> left(300, 9.0f), right(300, 9.0f);
        float* outs[] = {left.data(), right.data()};
        norve_core::AudioBuffers buffers{ins, outs, 44, 256};
        EXPECT_EQ(process(instance, &tree, &buffers, &events, &context), 0);
        return std::pair{left, right};
    };
    const auto [left, right] = render(plugin, -6.0);
    const auto [ref_left, ref_right] = render(reference, 0.0);
    EXPECT_EQ(left[43], 9.0f);
    for (size_t i = 44; i < 300; ++i) {
        EXPECT_NEAR(left[i], ref_left[i] * 0.5011872f, 1e-6f + 1e-5f * std::fabs(ref_left[i])) << i;
        EXPECT_EQ(right[i], left[i]) << i;
    }
    drop(reference);
    drop(plugin);
}

TEST(LibraryExports, ResetRefusesOnlyWhatIsNoRateAndIsSilentWhereTheEngineDoesNotRun) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto* init = sym<decltype(norve_init_state)>(lib.handle, "norve_init_state");
    auto* drop = sym<decltype(norve_drop_state)>(lib.handle, "norve_drop_state");
    auto* reset = sym<decltype(norve_reset)>(lib.handle, "norve_reset");
    auto* process = sym<decltype(norve_process)>(lib.handle, "norve_process");
    auto* latency = sym<decltype(norve_latency)>(lib.handle, "norve_latency");

    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { double rate; size_t block; int32_t result; bool sound; };
    const Case cases[] = {
        {48000, 256, NORVE_RESET_DONE, true},          {8000, 65536, NORVE_RESET_DONE, true},
        {48000, size_t{1} << 40, NORVE_RESET_DONE, true}, {48000, SIZE_MAX, NORVE_RESET_DONE, true},
        {1e9, 256, NORVE_RESET_DONE, false},           {4000, 256, NORVE_RESET_DONE, false},
        {std::nan(""), 256, NORVE_RESET_REFUSED, false}, {inf, 256, NORVE_RESET_REFUSED, false},
        {0, 256, NORVE_RESET_REFUSED, false},          {-48000, 256, NORVE_RESET_REFUSED, false},
    };
    params::ProParams tree;
    for (const auto& c : cases) {
        NorvePlugin* plugin = init(&tree);
        const NorveSetup good{48000, 256, 0};
        ASSERT_EQ(reset(plugin, &tree, &good), NORVE_RESET_DONE);
        const NorveSetup setup{c.rate, c.block, 0};
        EXPECT_EQ(reset(plugin, &tree, &setup), c.result) << c.rate << " " << c.block;
        std::vector<float> in(256, 0.5f), left(256, 9.0f), right(256, 9.0f);
        const float* ins[] = {in.data()};
        float* outs[] = {left.data(), right.data()};
        norve_core::AudioBuffers buffers{ins, outs, 0, 256};
        EXPECT_EQ(process(plugin, &tree, &buffers, nullptr, nullptr), 0);
        const bool silent = std::all_of(left.begin(), left.end(), [](float x) { return x == 0.0f; });
        EXPECT_EQ(silent, !c.sound) << c.rate << " " << c.block;
        if (!c.sound) {
            EXPECT_EQ(latency(plugin), 0u) << c.rate;
        }
        drop(plugin);
    }
    // Missing arguments are refused the same way.
    NorvePlugin* plugin = init(&tree);
    const NorveSetup good{48000, 256, 0};
    EXPECT_EQ(reset(nullptr, &tree, &good), NORVE_RESET_REFUSED);
    EXPECT_EQ(reset(plugin, nullptr, &good), NORVE_RESET_REFUSED);
    EXPECT_EQ(reset(plugin, &tree, nullptr), NORVE_RESET_REFUSED);
    drop(plugin);
}

TEST(LibraryExports, FixedAnswers) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    params::ProParams tree;
    NorvePlugin* plugin = sym<decltype(norve_init_state)>(lib.handle, "norve_init_state")(&tree);
    const NorveBytes saved = sym<decltype(norve_save_state)>(lib.handle, "norve_save_state")(plugin);
    EXPECT_EQ(saved.data, nullptr);
    EXPECT_EQ(saved.size, 0u);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_FALSE(sym<decltype(norve_load_state)>(lib.handle, "norve_load_state")(plugin, bytes, sizeof bytes));
    EXPECT_TRUE(sym<decltype(norve_preserve_dsp_state)>(lib.handle, "norve_preserve_dsp_state")());
    uint8_t out[8];
    EXPECT_EQ(sym<decltype(norve_snapshot_into)>(lib.handle, "norve_snapshot_into")(plugin, out, sizeof out), 0u);
    EXPECT_EQ(sym<decltype(norve_snapshot_version)>(lib.handle, "norve_snapshot_version")(), 0u);
    sym<decltype(norve_state_changed)>(lib.handle, "norve_state_changed")(plugin);
    sym<decltype(norve_drop_state)>(lib.handle, "norve_drop_state")(plugin);
}

// The ids of the process's threads, from /proc.
std::set<std::string> thread_ids() {
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(task.path().filename());
    return ids;
}

// Waits until every thread that is not among `before` has ended (false, and the test fails,
// if one is still there at the deadline, far beyond the update check's own three-second
// limit). The
// library's image is unloaded only once threads that ran its code are gone, and the
// process must not end under them; on a loaded machine they may take any time, so the test
// waits for them rather than for a while.
bool threads_ended_since(const std::set<std::string>& before) {
    return test_support::wait_until("the threads started since to end", [&] {
        const auto now = thread_ids();
        return std::includes(before.begin(), before.end(), now.begin(), now.end());
    }, std::chrono::minutes(5), std::chrono::milliseconds(2));
}

// Runs last in this file: once the editor factory has run, the library stays mapped.
TEST(LibraryExports, ZEditorFactoryPinsTheLibrary) {
    // The editor factory starts the update check, whose thread writes to the user's folders:
    // here the process's own (see Library), fresh, so the check always runs.
    // A sanitizer may start a helper thread of its own with the first thread of the process;
    // one started and joined here puts it among the threads that were there before.
    std::thread([] {}).join();
    const auto before = thread_ids();
    {
        Library lib;
        ASSERT_NE(lib.handle, nullptr);
        EXPECT_EQ(dlopen(QUORVA_LIBRARY, RTLD_NOW | RTLD_NOLOAD), lib.handle);
        dlclose(lib.handle);  // balance the NOLOAD reference
        ASSERT_TRUE(threads_ended_since(before));
    }
    EXPECT_EQ(dlopen(QUORVA_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded without an editor";
    {
        Library lib;
        params::ProParams tree;
        EXPECT_EQ(sym<decltype(norve_build_editor)>(lib.handle, "norve_build_editor")(&tree), nullptr)
            << "no editor leaves the library";
        ASSERT_TRUE(threads_ended_since(before)) << "the update check ends";
    }
    void* still = dlopen(QUORVA_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr) << "the editor factory pins the image";
    if (still) dlclose(still);
}

}  // namespace

// The deliverables in processes of their own, started as a host would use them: a program
// that loads the plug-in library, builds the editor (which starts the update check) and
// returns from main at once, with and without unloading the library first, ends without a
// crash while the check waits for a server that answers slowly; a VST3 host's module exit
// abandons a check in flight and leaves no thread of the product behind; and a rate the
// engine does not model reaches the log file through either deliverable, with no editor.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "norve/au/exports.hpp"
#include "norve/vst3/host.hpp"
#include "params.hpp"
#include "support/child_process.hpp"
#include "support/exit_code.hpp"
#include "support/https_server.hpp"
#include "support/temp_folder.hpp"
#include "support/thread_names.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Child;
using test_support::status_text;

// Exit codes of the children besides 0; a crash shows as a signal or the sanitizer's code.
constexpr int NOT_LOADED = 10, NO_EDITOR = 11, NOT_TOLD = 12, THREAD_LEFT = 13, REFUSED = 14;

template <typename F>
F* exported(void* library, const char* name) {
    return reinterpret_cast<F*>(dlsym(library, name));
}

// Whether a thread of the product still runs: every one of them is named after it.
bool product_thread_runs() {
    for (std::string name : test_support::thread_names()) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name.starts_with("quorva")) return true;
    }
    return false;
}

// Loads the library, builds the editor and returns from main at once ("return"), or after
// unloading the library ("dlclose").
int library_editor_main(const std::vector<std::string>& args) {
    void* library = dlopen(QUORVA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return NOT_LOADED;
    auto* build_editor = exported<decltype(norve_build_editor)>(library, "norve_build_editor");
    if (build_editor == nullptr) return NOT_LOADED;
    params::ProParams tree;
    (void)build_editor(&tree);
    if (!args.empty() && args[0] == "dlclose") dlclose(library);
    return 0;
}
const test_support::ChildEntry library_editor{"library-editor", &library_editor_main};

constexpr double UNMODELLED_RATE = 4000.0;

// Sets the library's plug-in up at a rate the engine does not model; no editor.
int library_rate_main(const std::vector<std::string>&) {
    void* library = dlopen(QUORVA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return NOT_LOADED;
    auto* init = exported<decltype(norve_init_state)>(library, "norve_init_state");
    auto* reset = exported<decltype(norve_reset)>(library, "norve_reset");
    auto* drop = exported<decltype(norve_drop_state)>(library, "norve_drop_state");
    if (!init || !reset || !drop) return NOT_LOADED;
    params::ProParams tree;
    NorvePlugin* plugin = init(&tree);
    const NorveSetup setup{UNMODELLED_RATE, 256, 0};
    const bool taken = reset(plugin, &tree, &setup) == NORVE_RESET_DONE;
    drop(plugin);
    dlclose(library);
    return taken ? 0 : REFUSED;
}
const test_support::ChildEntry library_rate{"library-rate", &library_rate_main};

// The same through the VST3 component, as a host sets it up before processing.
int vst3_rate_main(const std::vector<std::string>&) {
    test_host::Module module(QUORVA_VST3_MODULE);
    if (module.factory() == nullptr) return NOT_LOADED;
    test_host::HostApplication app(nullptr);
    test_host::Plugin plugin(module, &app);
    if (plugin.processor == nullptr) return NOT_LOADED;
    if (plugin.setup(UNMODELLED_RATE, 64) != Steinberg::kResultOk) return REFUSED;
    plugin.component->setActive(true);
    plugin.component->setActive(false);
    return 0;
}
const test_support::ChildEntry vst3_rate{"vst3-rate", &vst3_rate_main};

// A VST3 host opens the editor (which starts the update check), waits until the parent has
// seen the check connect, closes everything and calls the module's exit: no thread of the
// product may run after it.
int vst3_exit_main(const std::vector<std::string>&) {
    {
        test_host::Module module(QUORVA_VST3_MODULE);
        if (module.factory() == nullptr) return NOT_LOADED;
        test_host::RunLoop loop;
        test_host::HostApplication app(&loop);
        {
            test_host::Plugin plugin(module, &app);
            if (plugin.controller == nullptr) return NOT_LOADED;
            Steinberg::IPlugView* view = plugin.controller->createView(Steinberg::Vst::ViewType::kEditor);
            if (view == nullptr) return NO_EDITOR;
            const bool told = test_support::wait_for_parent();
            view->release();
            if (!told) return NOT_TOLD;
        }
    }  // ModuleExit, then dlclose
    return product_thread_runs() ? THREAD_LEFT : 0;
}
const test_support::ChildEntry vst3_exit{"vst3-exit", &vst3_exit_main};

// The environment of a child whose per-user files lie in `home`, its update check asking
// `server` (an empty address: the maker's own).
std::vector<std::string> environment(const test_support::TempFolder& home, const std::string& server = {}) {
    std::vector<std::string> variables{"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string()};
    if (!server.empty()) variables.push_back(fmt::format("{}={}", build_settings::RELEASE_NOTICE_ADDRESS_VARIABLE, server));
    return variables;
}

fs::path cache_file(const test_support::TempFolder& home) {
    return home / "data" / build_settings::VENDOR / "release-notice.json";
}

// Each child exits while its update check may be anywhere: setting up, connecting, in the TLS
// handshake with a server that holds every connection until the client hangs up. Under a
// sanitizer a child costs about half a second of processor time (most of it starting the
// instrumented executable and library), so few run there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int RUNS = 6;
#else
constexpr int RUNS = 50;
#endif

TEST(LibraryExit, AProgramThatBuiltTheEditorEndsCleanlyWhileTheUpdateCheckRuns) {
    test_https::Authority authority;
    test_https::Server server(authority.localhost.get(), authority.server_key.get(),
                              test_https::http_reply("200 OK", "{}"), test_https::Server::HOLD_UNTIL_HANGUP);
    for (const std::string how : {"return", "dlclose"}) {
        int failures = 0;
        std::string first;
        for (int run = 0; run < RUNS; ++run) {
            test_support::TempFolder home;  // no cache yet: every check asks
            Child child("library-editor", {how}, environment(home, server.url()));
            ASSERT_TRUE(child.started());
            const int status = child.wait();
            if (test_support::exit_code(status) != 0) {
                if (failures++ == 0) first = status_text(status);
            }
        }
        EXPECT_EQ(failures, 0) << how << ": " << failures << " of " << RUNS << " runs failed, the first " << first;
    }
    std::printf("%zu of %d checks reached the server before their program ended\n", server.accepted(), 2 * RUNS);
}

TEST(ModuleExit, AbandonsAnUpdateCheckInFlightAndLeavesNoThread) {
    test_https::Authority authority;
    test_https::Server server(authority.localhost.get(), authority.server_key.get(),
                              test_https::http_reply("200 OK", "{}"), test_https::Server::HOLD_UNTIL_HANGUP);
    test_support::TempFolder home;
    Child child("vst3-exit", {}, environment(home, server.url()));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(server.wait_accepted(1)) << "the editor's update check never reached the server";
    child.tell();
    const int status = child.wait();
    EXPECT_EQ(test_support::exit_code(status), 0) << status_text(status) << " (" << THREAD_LEFT << ": a thread was left)";
    // A check that ran into its own time-out would have recorded the failed attempt.
    EXPECT_FALSE(fs::exists(cache_file(home))) << "the check was waited out, not abandoned";
}

// The log file of a process that set up 4000 Hz: its header, then the engine's warning.
TEST(DeliverableLog, ARateTheEngineDoesNotModelIsLoggedWithoutAnEditor) {
    struct Case {
        const char* child;
        const char* format;
    };
    constexpr Case cases[] = {{"library-rate", "AU"}, {"vst3-rate", "VST3"}};
    for (const auto& c : cases) {
        test_support::TempFolder home;
        Child child(c.child, {}, environment(home));
        ASSERT_TRUE(child.started());
        const int status = child.wait();
        ASSERT_EQ(test_support::exit_code(status), 0) << c.child << ": " << status_text(status);
        std::ifstream file(home / "data" / "Logs" / build_settings::VENDOR / build_settings::LOG_FILE);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u) << c.child;
        EXPECT_NE(lines[0].find(fmt::format(" {}] ==== {}, {} in ", c.format, build_settings::product_line(), c.format)),
                  std::string::npos)
            << lines[0];
        EXPECT_TRUE(lines[1].ends_with(fmt::format(
            " {}] WARN  quorva_amp_pro::engine: set up for 4000 Hz, outside the 8000 to 384000 Hz the amplifier is "
            "modelled for: the output stays silent until a rate within them is set up",
            c.format)))
            << lines[1];
        for (const auto& line : lines) std::printf("%s\n", line.c_str());
    }
}

}  // namespace

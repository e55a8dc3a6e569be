// Entry point of the standalone program: a tool command, or the standalone host. The host
// (editor window, GL, audio devices) and the commands that draw the editor live in a module
// loaded only when one of them runs, so the other tool commands start without those
// libraries (src/entry/standalone_host.hpp).
#include <dlfcn.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "commands/editor_tools.hpp"
#include "commands/standard_streams.hpp"
#include "entry/standalone_host.hpp"
#include "maintenance/deliverable.hpp"

namespace {

// An entry of the host module beside the program, which is loaded on first use and stays
// loaded (its static objects are destroyed at exit, after main); nullptr with the reason.
void* module_entry(const char* name, std::string& why) {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / standalone_host::MODULE_FILE;
    static void* module = nullptr;
    if (!module) module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? dlsym(module, name) : nullptr;
    if (!entry) {
        const char* error = dlerror();
        why = "cannot load " + path.string() + ": " + (error ? error : "no entry");
    }
    return entry;
}

int start_host(const std::vector<std::string>& args) {
    // The host ends its run in order on a quit signal, keeping the sound; until it listens
    // for them (loading its module takes a moment), they wait rather than end the program.
    sigset_t quit;
    sigemptyset(&quit);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quit, signal);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    std::string why;
    const auto entry = reinterpret_cast<standalone_host::Entry>(module_entry(standalone_host::ENTRY_NAME, why));
    if (!entry) {
        std::cerr << "Error: " << why << "\n";
        return 1;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return entry(int(argv.size()), argv.data());
}

std::optional<commands::ToolError> run_in_module(const commands::Invocation& call) {
    std::string why;
    const auto entry =
        reinterpret_cast<standalone_host::EditorToolsEntry>(module_entry(standalone_host::EDITOR_TOOLS_NAME, why));
    if (!entry) return commands::ToolError::text(why);
    std::optional<commands::ToolError> result;
    entry(&call, &result);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    commands::open_missing_standard_descriptors();
    commands::check_standard_output();
    deliverable::set_current(deliverable::Format::standalone);
    commands::editor_tools() = &run_in_module;
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = commands::run(args, std::cout, std::cerr, [&] { return start_host(args); });
    if (auto lost = commands::finish_standard_output()) {
        std::cerr << "Error: " << commands::quoted("standard output: " + *lost) << "\n";
        status = 1;
    }
    return status;
}

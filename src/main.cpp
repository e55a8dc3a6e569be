// Entry point of the standalone program: a tool command, or the standalone host. The host
// (editor window, GL, audio devices) lives in a module loaded only when it starts, so tool
// commands start without those libraries (src/entry/standalone_host.hpp).
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "entry/standalone_host.hpp"
#include "maintenance/deliverable.hpp"

namespace {

int start_host(const std::vector<std::string>& args) {
    std::error_code ec;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    const auto path = folder / standalone_host::MODULE_FILE;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<standalone_host::Entry>(dlsym(module, standalone_host::ENTRY_NAME)) : nullptr;
    if (!entry) {
        const char* why = dlerror();
        std::cerr << "Error: cannot load " << path.string() << ": " << (why ? why : "no entry") << "\n";
        return 1;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    // The module stays loaded: its static objects are destroyed at exit, after main.
    return entry(int(argv.size()), argv.data());
}

}  // namespace

int main(int argc, char** argv) {
    deliverable::set_current(deliverable::Format::standalone);
    std::vector<std::string> args(argv + 1, argv + argc);
    return commands::run(args, std::cout, std::cerr, [&] { return start_host(args); });
}

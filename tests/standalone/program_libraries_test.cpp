// The standalone program's tool commands start without the host's libraries: the editor
// window, GL, text shaping and the audio devices live in the host module beside the program,
// which the program loads only to start the host. Mapping and relocating those libraries
// cost a short render several times its own work. The dynamic loader's own listing (what it
// would map, without running the program) is compared against the libraries only the host
// needs; the same names must appear in the module's listing, so the table stays honest.
#include <gtest/gtest.h>

#include "support/shell_run.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path program = QUORVA_STANDALONE_PROGRAM;
const fs::path module = program.parent_path() / "quorva-amp-pro-standalone-host.so";

using Finished = test_support::ShellRun;
using test_support::run_shell;

std::string quoted(const fs::path& file) {
    std::string text = "'";
    text += file.string();
    text += "'";
    return text;
}

// The loader's list of the objects `file` needs, directly and through other libraries.
std::string loaded_objects(const fs::path& file) {
    return run_shell("/lib64/ld-linux-x86-64.so.2 --list " + quoted(file)).output;
}

constexpr const char* host_only_libraries[] = {
    "libX11.so", "libxkbcommon.so", "libEGL.so", "libOpenGL.so", "libharfbuzz.so",
    "libfreetype.so", "libcairo.so", "libjack.so", "librtaudio.so", "librtmidi.so", "libcurl.so",
};

TEST(ProgramLibraries, ToolCommandsMapNoneOfTheHostsLibraries) {
    ASSERT_TRUE(fs::exists(module)) << module;
    const std::string in_program = loaded_objects(program);
    const std::string in_module = loaded_objects(module);
    ASSERT_NE(in_program.find("libc.so"), std::string::npos) << in_program;
    for (const char* library : host_only_libraries) {
        EXPECT_EQ(in_program.find(library), std::string::npos) << library << " in\n" << in_program;
        EXPECT_NE(in_module.find(library), std::string::npos) << library << " not in\n" << in_module;
    }
}

// A program installed without its host module still runs its tool commands, and starting
// the host or a command that draws the editor says which file is missing and ends with
// status 1 instead of crashing.
TEST(ProgramLibraries, AMissingHostModuleIsReportedAndEndsWithStatusOne) {
    const fs::path folder = fs::temp_directory_path() / ("quorva-no-host-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path copy = folder / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);

    const Finished host = run_shell(quoted(copy) + " --help");
    EXPECT_EQ(host.status, 1);
    EXPECT_NE(host.output.find("Error: cannot load " + (folder / module.filename()).string()), std::string::npos)
        << host.output;
    const Finished image = run_shell(quoted(copy) + " export-layout " + quoted(folder / "layout"));
    EXPECT_EQ(image.status, 1);
    EXPECT_NE(image.output.find("Error: \"cannot load " + (folder / module.filename()).string()), std::string::npos)
        << image.output;
    const Finished tool = run_shell(quoted(copy) + " render");
    EXPECT_EQ(tool.status, 1);
    EXPECT_NE(tool.output.find("Error: \"render <preset key|init>"), std::string::npos) << tool.output;
    fs::remove_all(folder);
}

}  // namespace

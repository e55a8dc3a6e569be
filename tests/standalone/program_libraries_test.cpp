// The standalone program's tool commands start without the host's libraries: the editor
// window, GL, text shaping and the audio devices live in the host module beside the program,
// which the program loads only to start the host. Mapping and relocating those libraries
// cost a short render several times its own work. The dynamic loader's own listing (what it
// would map, without running the program) is compared against the libraries only the host
// needs; the same names must appear in the module's listing, so the table stays honest.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path program = QUORVA_STANDALONE_PROGRAM;
const fs::path module = program.parent_path() / "quorva-amp-pro-standalone-host.so";

// The loader's list of the objects `file` needs, directly and through other libraries.
std::string loaded_objects(const fs::path& file) {
    const std::string command = "/lib64/ld-linux-x86-64.so.2 --list '" + file.string() + "' 2>&1";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
    return text;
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

}  // namespace

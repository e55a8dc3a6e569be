// Runs a tool command line through the program's dispatcher, as the standalone program would,
// with the project root pointed at a test's own folder; and splits printed text into lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"

namespace test_support {

struct ToolRun {
    int status;
    std::string out, err;
};

inline ToolRun run_tool(const std::filesystem::path& root, const std::vector<std::string>& args) {
    setenv("QUORVA_PROJECT_ROOT", root.c_str(), 1);
    std::ostringstream out, err;
    const int status = commands::run(args, out, err, [] { return 99; });
    unsetenv("QUORVA_PROJECT_ROOT");
    return {status, out.str(), err.str()};
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace test_support

// The names of the calling process's threads, as the system keeps them (at most 15 bytes),
// read from /proc: for tests of which threads run.
#pragma once

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

#include <fmt/format.h>

namespace test_support {

inline std::multiset<std::string> thread_names() {
    std::multiset<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            std::ifstream comm(fmt::format("/proc/self/task/{}/comm", task->d_name));
            std::string name;
            std::getline(comm, name);
            names.insert(name);
        }
        closedir(tasks);
    }
    return names;
}

}  // namespace test_support

// Runs part of a test as a user the file system's permission bits hold back. Root reads and
// lists everything whatever the mode, so a test about an unreadable file or folder running
// as root runs that part in a forked child that has become the unprivileged user "nobody";
// any other user runs it in place. The part returns its findings as text. The folders the
// part touches must be open to others (the test's own temporary folder is 0700). The child
// is in no group but "nogroup" (NOBODY_ID): root's supplementary groups are dropped with the
// rest, or it could still give files root's group.
#pragma once

#include <grp.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/exit_code.hpp"

namespace test_support {

inline constexpr uid_t NOBODY_ID = 65534;

// What the part returned, or none when the child could not become "nobody".
inline std::optional<std::string> unprivileged(const std::function<std::string()>& part) {
    if (::geteuid() != 0) return part();
    constexpr int NO_SWITCH = 3;
    const ChildRun run = in_child([&] {
        const gid_t only = NOBODY_ID;
        if (::setgroups(1, &only) != 0 || ::setgid(NOBODY_ID) != 0 || ::setuid(NOBODY_ID) != 0) ::_exit(NO_SWITCH);
        return part();
    });
    if (exit_code(run.status) != 0) return std::nullopt;
    return run.text;
}

}  // namespace test_support

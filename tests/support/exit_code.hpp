// A child's wait status as a shell reports it: the code it exited with, or 128 + the signal
// that ended it. A check of the code alone (WEXITSTATUS) reads 0 for a child that crashed,
// so every test that reads a child's status reads it through this.
#pragma once

#include <sys/wait.h>

namespace test_support {

// -1 for a status that is neither (a stopped child, or none: -1 as given).
inline int exit_code(int wait_status) {
    if (wait_status == -1) return -1;
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

}  // namespace test_support

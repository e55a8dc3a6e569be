/*
 * Prints the message by explicit length, since a string_view may lack a terminator, then aborts.
 */
#include "norve/core/fail.hpp"

#include <cstdio>
#include <cstdlib>

namespace norve_core {
void fail(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}
}  // namespace norve_core

// Stops the program on a broken internal invariant, with the fixed message the caller gives.
// Used only for conditions the shipped tables and code can never reach.
#pragma once

#include <string_view>

namespace norve_core {
[[noreturn]] void fail(std::string_view message);
}

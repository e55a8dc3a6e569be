// Feeds arbitrary bytes to the os-release reader behind the diagnostics report's system
// line: it must never crash, and what it reads is UTF-8 text on one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maintenance/diagnostics.hpp"
#include "norve/core/custom_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto name = diagnostics::pretty_name(std::string_view(reinterpret_cast<const char*>(data), size));
    if (name && (!norve_core::custom_state::is_valid_utf8(*name) || name->find('\n') != std::string::npos))
        std::abort();
    (void)diagnostics::os_text(name);
    return 0;
}

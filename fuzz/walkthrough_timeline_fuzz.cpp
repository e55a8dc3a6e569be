// Feeds arbitrary bytes to the walkthrough timeline reader and validates what it reads: it
// must never crash, refuse with a reason, and every timeline it reads must validate without
// crashing either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "walkthrough/timeline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto read = walkthrough::parse({reinterpret_cast<const char*>(data), size});
    if (const auto* reason = std::get_if<std::string>(&read)) {
        if (reason->empty()) std::abort();
        return 0;
    }
    const auto& timeline = std::get<walkthrough::Timeline>(read);
    if (const auto error = timeline.validate(); error && error->empty()) std::abort();
    return 0;
}

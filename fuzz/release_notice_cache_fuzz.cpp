// Feeds arbitrary bytes to the update-check cache reader: it must never crash, and a cache
// it reads must come back the same after being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maintenance/release_notice.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto cache = release_notice::read_cache({reinterpret_cast<const char*>(data), size});
    if (!cache) return 0;
    const auto again = release_notice::read_cache(release_notice::write_cache(*cache));
    if (!again || !(*again == *cache)) std::abort();
    return 0;
}

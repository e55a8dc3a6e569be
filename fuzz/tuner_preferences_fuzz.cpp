// Feeds arbitrary bytes to the tuner preferences reader: it must never crash and always give
// a reference inside 425..455 Hz.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tuner/preferences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto p = tuner::Preferences::parse({reinterpret_cast<const char*>(data), size});
    if (!(p.reference >= tuner::REFERENCE_MIN && p.reference <= tuner::REFERENCE_MAX)) std::abort();
    (void)p.format();
    return 0;
}

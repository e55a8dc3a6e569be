// Feeds arbitrary text to the reader of standalone.cfg. It must never crash, and whatever
// it keeps must survive a save and a reload unchanged and without a warning: the file the
// host writes is always one it reads back cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norve/standalone/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norve_standalone;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto first = settings::parse(text, "fuzz");
    const auto again = settings::parse(format_settings(first.options), "fuzz");
    if (!(again.options == first.options) || again.warning) std::abort();
    return 0;
}

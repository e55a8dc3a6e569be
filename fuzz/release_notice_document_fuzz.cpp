// Feeds arbitrary bytes to the update document reader, as a response body would arrive: it
// must never crash, and a document it accepts as counting carries only a stable version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maintenance/release_notice.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = release_notice::read_document(text);
    if (document && size > release_notice::MAX_BYTES) std::abort();
    if (document && release_notice::counts(*document) && document->current_version &&
        !release_notice::stable_version(*document->current_version))
        std::abort();
    return 0;
}

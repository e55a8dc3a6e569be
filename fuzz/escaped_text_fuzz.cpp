// Feeds arbitrary bytes to the escaped form of listed preset keys and names: the escaped
// text is one line of valid UTF-8 without tabs that reads back to the same bytes, and
// reading any typed text back never crashes; what it accepts escapes to a text that reads
// back to it too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norve/core/custom_state.hpp"
#include "norve/utils/escaped_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace escaped_text = norve_utils::escaped_text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string escaped = escaped_text::escape(bytes);
    if (escaped.find_first_of("\t\n\r") != std::string::npos) std::abort();
    if (!norve_core::custom_state::is_valid_utf8(escaped)) std::abort();
    if (escaped_text::unescape(escaped) != bytes) std::abort();
    if (const auto typed = escaped_text::unescape(bytes))
        if (escaped_text::unescape(escaped_text::escape(*typed)) != *typed) std::abort();
    return 0;
}

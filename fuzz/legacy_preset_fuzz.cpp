// Feeds arbitrary bytes to the 1.3 preset scanner the way the import reads a file: UTF-8
// with replacement, then the PARAM scan, the import's check, the ignored values and the
// conversion. It must never crash, every value read is finite, every ignored value's reason
// is one line, no element is both kept and named (nor named twice), an importable text
// always converts, and a converted preset always holds 301 finite values, none outside its
// parameter's range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "params.hpp"
#include "presets/legacy.hpp"
#include "presets/names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = presets::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto values = presets::legacy::values(text);
    for (const auto& [id, value] : values)
        if (!std::isfinite(value)) std::abort();
    (void)presets::legacy::map_id(text);
    // Each reason is one line of the import's report, and says how often it came up.
    size_t named = 0;
    for (const auto& reason : presets::legacy::ignored(text)) {
        if (reason.times == 0 || reason.text.find_first_of("\n\r") != std::string::npos) std::abort();
        named += reason.times;
    }
    // Each PARAM element is kept, named, or (a parameter this version does not have) neither.
    size_t elements = 0;
    for (size_t at = text.find("<PARAM "); at != std::string::npos; at = text.find("<PARAM ", at + 1)) ++elements;
    if (values.size() + named > elements) std::abort();
    // A text the import accepts is one the conversion accepts.
    const bool importable = !presets::legacy::refusal(text);
    const auto converted = presets::legacy::convert(text);
    if (importable && !converted) std::abort();
    if (const auto& out = converted) {
        if (out->size() != 301) std::abort();
        for (const auto& [id, value] : *out) {
            const auto& info = params::info(id);
            if (!std::isfinite(value) || value < norve_core::range_min(info.range) ||
                value > norve_core::range_max(info.range))
                std::abort();
        }
    }
    return 0;
}

// Feeds arbitrary bytes to the artwork package parser and inflates every level of every
// scene it accepts: bad input must be refused with a message, never read outside the
// bytes, and never make the inflater allocate more than its stream can fill.
#include "artwork/package.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const artwork::Bytes package(data, size);
    auto parsed = artwork::parse(package);
    auto* scenes = std::get_if<std::vector<artwork::Scene>>(&parsed);
    if (!scenes) return 0;
    for (const auto& s : *scenes)
        for (const auto* image : {&s.base, &s.shadow, &s.reflections, &s.thumbs})
            for (size_t l = 0; l < image->levels.size(); ++l) (void)image->texels(package, s.data_start, l);
    return 0;
}

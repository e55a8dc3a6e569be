// Feeds arbitrary bytes to the artwork package parser and inflates every level of every
// scene it accepts: bad input must be refused with a message, never read outside the
// bytes, and never make the inflater allocate more than its stream can fill. So that the
// fuzzer gets past the source check, a source_sha256 of 64 zeros (as in the seeds) stands
// for this build's fingerprint.
#include "artwork/package.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    static const std::string fingerprint = artwork::source_fingerprint();
    const std::string zeros(64, '0');
    for (auto at = std::search(bytes.begin(), bytes.end(), zeros.begin(), zeros.end()); at != bytes.end();
         at = std::search(at + 64, bytes.end(), zeros.begin(), zeros.end()))
        std::copy(fingerprint.begin(), fingerprint.end(), at);
    const artwork::Bytes package(bytes);
    auto parsed = artwork::parse(package);
    auto* scenes = std::get_if<std::vector<artwork::Scene>>(&parsed);
    if (!scenes) return 0;
    for (const auto& s : *scenes)
        for (const auto* image : {&s.base, &s.shadow, &s.reflections, &s.thumbs})
            for (size_t l = 0; l < image->levels.size(); ++l) (void)image->texels(package, s.data_start, l);
    return 0;
}

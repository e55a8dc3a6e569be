// Feeds arbitrary bytes to the WAV reader and reads every sample it offers: the reader must
// refuse bad input with an error and never read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto opened = wav::Reader::from_bytes(std::span<const uint8_t>(data, size));
    auto* reader = std::get_if<wav::Reader>(&opened);
    if (!reader || !reader->readable()) return 0;
    int32_t ints[257];
    float floats[257];
    // Bounded by the bytes actually present, whatever the header declares.
    // Odd sizes read through read_samples, which scales integers to f32 as render does.
    const bool scaled = size % 2 == 1;
    for (;;) {
        std::variant<size_t, wav::Error> got = scaled ? reader->read_samples(floats)
                                               : reader->format().sample_format == wav::SampleFormat::Int
                                                   ? reader->read_ints(ints)
                                                   : reader->read_floats(floats);
        if (std::holds_alternative<wav::Error>(got) || std::get<size_t>(got) == 0) break;
    }
    return 0;
}

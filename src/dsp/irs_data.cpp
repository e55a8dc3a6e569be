// The embedded bank tables, pulled in byte for byte from assets/irs by the assembler.
#include <cstddef>
#include <cstdint>
#include <span>

#ifndef QUORVA_IRS_DIR
#error "QUORVA_IRS_DIR must name the folder of the bank files (cmake/parts/irs.cmake)"
#endif

#define QUORVA_EMBED(symbol, file)                                   \
    __asm__(".section .rodata\n"                                     \
            ".global " #symbol "\n"                                  \
            ".hidden " #symbol "\n"                                  \
            ".balign 16\n" #symbol ":\n"                             \
            ".incbin \"" QUORVA_IRS_DIR "/" file "\"\n"              \
            ".global " #symbol "_end\n" #symbol "_end:\n"            \
            ".previous\n")

QUORVA_EMBED(quorva_irs_speakers, "speakers.f32");
QUORVA_EMBED(quorva_irs_microphones, "microphones.f32");

// Declared as floats (the tables are 16-byte aligned arrays of 4-byte values); byte views of
// them are always allowed.
extern "C" const float quorva_irs_speakers[], quorva_irs_microphones[];
extern "C" const uint8_t quorva_irs_speakers_end[], quorva_irs_microphones_end[];

namespace dsp::irs {

namespace {

std::span<const uint8_t> bytes_between(const float* begin, const uint8_t* end) {
    const auto* first = reinterpret_cast<const uint8_t*>(begin);
    return {first, static_cast<size_t>(end - first)};
}

}  // namespace

std::span<const uint8_t> embedded_speakers() { return bytes_between(quorva_irs_speakers, quorva_irs_speakers_end); }
std::span<const uint8_t> embedded_microphones() {
    return bytes_between(quorva_irs_microphones, quorva_irs_microphones_end);
}
std::span<const float> embedded_speaker_floats() { return {quorva_irs_speakers, embedded_speakers().size() / 4}; }
std::span<const float> embedded_microphone_floats() {
    return {quorva_irs_microphones, embedded_microphones().size() / 4};
}

}  // namespace dsp::irs

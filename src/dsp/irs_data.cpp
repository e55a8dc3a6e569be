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

extern "C" const uint8_t quorva_irs_speakers[], quorva_irs_speakers_end[];
extern "C" const uint8_t quorva_irs_microphones[], quorva_irs_microphones_end[];

namespace dsp::irs {

std::span<const uint8_t> embedded_speakers() {
    return {quorva_irs_speakers, static_cast<size_t>(quorva_irs_speakers_end - quorva_irs_speakers)};
}
std::span<const uint8_t> embedded_microphones() {
    return {quorva_irs_microphones, static_cast<size_t>(quorva_irs_microphones_end - quorva_irs_microphones)};
}

}  // namespace dsp::irs

// The embedded font files, pulled in byte for byte by the assembler (cmake/parts/fonts.cmake
// names the installed files), and their once-per-process registration.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "norve/gui/font_registry.hpp"

#if !defined(NORVE_FONT_PT_SANS_REGULAR) || !defined(NORVE_FONT_PT_SANS_BOLD) || \
    !defined(NORVE_FONT_JETBRAINS_MONO)
#error "the font file paths come from cmake/parts/fonts.cmake"
#endif

// The path must be a string literal, because it is pasted between the neighbouring literals to
// form the .incbin line. The _end label sits right after the last byte, which is how the size is
// found later. The closing .previous returns the assembler to the section it was in, so the code
// that follows does not land in .rodata.
#define NORVE_EMBED_FONT(symbol, path)                 \
    __asm__(".section .rodata\n"                       \
            ".global " #symbol "\n"                    \
            ".hidden " #symbol "\n"                    \
            ".balign 16\n" #symbol ":\n"               \
            ".incbin \"" path "\"\n"                   \
            ".global " #symbol "_end\n"                \
            ".hidden " #symbol "_end\n" #symbol "_end:\n" \
            ".previous\n")

NORVE_EMBED_FONT(norve_font_pt_sans_regular, NORVE_FONT_PT_SANS_REGULAR);
NORVE_EMBED_FONT(norve_font_pt_sans_bold, NORVE_FONT_PT_SANS_BOLD);
NORVE_EMBED_FONT(norve_font_jetbrains_mono, NORVE_FONT_JETBRAINS_MONO);

// C linkage keeps these names unmangled, so they match the assembler labels above.
extern "C" const uint8_t norve_font_pt_sans_regular[], norve_font_pt_sans_regular_end[];
extern "C" const uint8_t norve_font_pt_sans_bold[], norve_font_pt_sans_bold_end[];
extern "C" const uint8_t norve_font_jetbrains_mono[], norve_font_jetbrains_mono_end[];

namespace norve_gui::text {

// The length is the distance between the two labels. The span points into the program's own
// read-only data, so it stays valid for the whole run and nobody frees it.
std::span<const uint8_t> pt_sans_regular_bytes() {
    return {norve_font_pt_sans_regular,
            static_cast<size_t>(norve_font_pt_sans_regular_end - norve_font_pt_sans_regular)};
}
std::span<const uint8_t> pt_sans_bold_bytes() {
    return {norve_font_pt_sans_bold,
            static_cast<size_t>(norve_font_pt_sans_bold_end - norve_font_pt_sans_bold)};
}
std::span<const uint8_t> jetbrains_mono_regular_bytes() {
    return {norve_font_jetbrains_mono,
            static_cast<size_t>(norve_font_jetbrains_mono_end - norve_font_jetbrains_mono)};
}

// Callers that arrive while the first one is still registering wait for it, so the faces are
// present when any call returns. With an empty registry the ids come out as 0, 1 and 2 in this
// order.
void load_embedded_fonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_font(pt_sans_regular_bytes(), DEFAULT_FAMILY, Weight::Normal);
        register_font(pt_sans_bold_bytes(), DEFAULT_FAMILY, Weight::Bold);
        register_font(jetbrains_mono_regular_bytes(), MONOSPACE_FAMILY, Weight::Normal);
    });
}

}  // namespace norve_gui::text

// The process-wide font registry: every face the toolkit may draw with, registered from
// bytes that live as long as the process (embedded data). Nothing is ever loaded from the
// system. A face is known by its family name and weight; registering the same family and
// weight again changes nothing, so two editors opening at once register each face once.
//
// Threads: registration takes the registry's lock for writing; lookups and the text
// engine take it for reading. Faces are never removed, so a FontId stays valid.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norve_gui::text {

enum class Weight : uint8_t { Normal, Bold };

inline constexpr std::string_view DEFAULT_FAMILY = "PT Sans";
// The last face of every fallback chain: it has the arrows and U+FFFD that the others lack.
inline constexpr std::string_view MONOSPACE_FAMILY = "JetBrains Mono";

// A font reference as views write it. The family names a static string (a literal).
struct Font {
    std::string_view family = DEFAULT_FAMILY;
    Weight weight = Weight::Normal;
    bool operator==(const Font&) const = default;
};

using FontId = uint32_t;
// The pseudo-font of the built-in vector icons (icons.hpp); no registered face has it.
inline constexpr FontId ICON_FONT = 0xffffffffu;

struct FontFace {
    std::span<const uint8_t> bytes;  // the font file, valid until the process ends
    std::string family;
    Weight weight = Weight::Normal;
};

// Registers a face and returns its id; a family and weight already present keep their
// first bytes and id. Bytes that are not a font still get an id, with no glyphs.
FontId register_font(std::span<const uint8_t> bytes, std::string_view family, Weight weight);

// The exact face (family and weight), if registered.
std::optional<FontId> find_font(Font font);
std::optional<FontFace> font_face(FontId id);
size_t font_count();

// Registers the embedded PT Sans Regular, PT Sans Bold and JetBrains Mono Regular, in
// that order, once per process; concurrent callers wait for the first, later ones return.
void load_embedded_fonts();

// The embedded font files themselves (hashing, tests).
std::span<const uint8_t> pt_sans_regular_bytes();
std::span<const uint8_t> pt_sans_bold_bytes();
std::span<const uint8_t> jetbrains_mono_regular_bytes();

}  // namespace norve_gui::text

#include "style.hpp"

#include "layout/digest.hpp"
#include "norve/gui/font_registry.hpp"

namespace style {

// The toolkit's registry keeps the once-guard and the order (PT Sans Regular, PT Sans Bold,
// JetBrains Mono Regular), with the faces read from the embedded bytes in place.
void load_fonts() { norve_gui::text::load_embedded_fonts(); }

std::array<std::string, 2> font_sha256() {
    static const std::array<std::string, 2> hashes{layout::sha256_hex(norve_gui::text::pt_sans_regular_bytes()),
                                                   layout::sha256_hex(norve_gui::text::pt_sans_bold_bytes())};
    return hashes;
}

}  // namespace style
